// Filling the folder tree for a generated hierarchy of 20,000 folders (with _Update and _Interrupt
// on, the window shown offscreen), against `find ROOT -type d` over the same hierarchy and against
// the same fill without read-ahead (each folder read when the walk comes to it), in the same run.
// Prints the median of several alternating rounds and their ratios.
//
// Then folders whose links branch and meet again (d0 ... d22, each with links a and b to the next;
// 2^22 ways to the last): the fill's time against a bare walk of the distinct folders (opendir,
// readdir, stat, a set of the folders seen), and the heap the filled tree holds per folder on the
// disk against that of a tree of as many folders without links.
//
//   QT_QPA_PLATFORM=offscreen build/bench/foldertree/foldertree_bench [rounds] [linked folders]
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <utility>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foldertree/treeviewdirectory.h"
#include "platform/os/readahead.h"
#include "platform/qt/application.h"
#include "tests/support/meetinglinks.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// 20 top-level folders, each with 9 sub-folders of 10 sub-folders of 10: 20 + 180 + 1800 + 18000
// = 20,000 folders, each holding one file, which the walk must pass over.
int MakeHierarchy(const fs::path& root) {
    int folders = 0;
    const auto make = [&](const fs::path& dir) {
        fs::create_directory(dir);
        std::ofstream(dir / "track.mp3") << "x";
        ++folders;
    };
    for (int a = 0; a < 20; ++a) {
        const fs::path pa = root / ("artist " + std::to_string(a));
        make(pa);
        for (int b = 0; b < 9; ++b) {
            const fs::path pb = pa / ("album " + std::to_string(b));
            make(pb);
            for (int c = 0; c < 10; ++c) {
                const fs::path pc = pb / ("disc " + std::to_string(c));
                make(pc);
                for (int d = 0; d < 10; ++d) make(pc / ("part " + std::to_string(d)));
            }
        }
    }
    return folders;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double TimeFind(const fs::path& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string rootText = root.string();
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(rootText.c_str()), const_cast<char*>("-type"),
                    const_cast<char*>("d"), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) {
        std::perror("find");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return Seconds(end - start);
}

double TimeRefresh(tavrel::TTreeViewDirectory& tree) {
    const auto start = Clock::now();
    tree._refreshDirectoryView();
    const auto end = Clock::now();
    benchmark::DoNotOptimize(tree.Items()->Count());
    return Seconds(end - start);
}

// The least a walk of the distinct folders can do: read each folder once, follow links to folders,
// and remember which folders it has been in.
int BareWalk(const std::string& path, std::set<std::pair<dev_t, ino_t>>& seen) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return 0;
    std::vector<std::string> folders;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.' && (!d->d_name[1] || (d->d_name[1] == '.' && !d->d_name[2]))) continue;
        if (d->d_type == DT_DIR || d->d_type == DT_LNK) folders.push_back(path + "/" + d->d_name);
    }
    closedir(dir);
    int count = 0;
    for (const std::string& folder : folders) {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
        count += 1 + BareWalk(folder, seen);
    }
    return count;
}

double TimeBareWalk(const fs::path& root) {
    const auto start = Clock::now();
    std::set<std::pair<dev_t, ino_t>> seen;
    benchmark::DoNotOptimize(BareWalk(root.string(), seen));
    return Seconds(Clock::now() - start);
}

// Heap bytes in use now.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Heap bytes a tree filled from `root` holds.
std::size_t TreeHeap(const fs::path& root, int* nodes) {
    tavrel::TTreeViewDirectory tree;
    tree._SetUpdate(true);
    tree._SetInterrupt(true);
    tree._SetDirectoryName(root.string());
    const std::size_t before = HeapInUse();
    tree._refreshDirectoryView();
    *nodes = tree.Items()->Count();
    return HeapInUse() - before;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

void MeetingLinks(int rounds, int count) {
    char pattern[] = "/tmp/tavrel-tree-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::exit(1);
    const fs::path root = pattern;
    const int folders = tavrel::testing::MakeMeetingLinks(root, count);
    // As many folders without links, side by side: what the folders on the disk cost.
    const fs::path plain = root.string() + "-plain";
    fs::create_directory(plain);
    for (int k = 0; k < folders; ++k) fs::create_directory(plain / ("d" + std::to_string(k)));

    tavrel::TTreeViewDirectory tree;
    tree._SetUpdate(true);
    tree._SetInterrupt(true);
    tree._SetDirectoryName(root.string());
    tree.resize(300, 600);
    tree.show();
    tavrel::ProcessMessages();
    TimeBareWalk(root);
    const auto firstStart = Clock::now();
    tree._refreshDirectoryView();
    const double first = Seconds(Clock::now() - firstStart);
    const int nodes = tree.Items()->Count();

    tavrel::TTreeViewDirectory plainTree;
    plainTree._SetUpdate(true);
    plainTree._SetInterrupt(true);
    plainTree._SetDirectoryName(plain.string());
    TimeRefresh(plainTree);

    std::vector<double> bare, fill, plainFill;
    for (int i = 0; i < rounds; ++i) {
        bare.push_back(TimeBareWalk(root));
        fill.push_back(TimeRefresh(tree));
        plainFill.push_back(TimeRefresh(plainTree));
    }
    plainTree.Items()->Clear();
    tree.Items()->Clear();
    int linkedNodes = 0, plainNodes = 0;
    const std::size_t linkedHeap = TreeHeap(root, &linkedNodes);
    const std::size_t plainHeap = TreeHeap(plain, &plainNodes);

    const double b = Median(bare), t = Median(fill), p = Median(plainFill);
    std::printf("\nlinks that meet again         %d folders, 2^%d ways to the last\n", folders, folders - 1);
    std::printf("tree nodes                    %d\n", nodes);
    std::printf("first fill                    %.2f ms\n", first * 1e3);
    std::printf("bare walk (median)            %.3f ms\n", b * 1e3);
    std::printf("tree refresh (median)         %.3f ms\n", t * 1e3);
    std::printf("ratio tree / bare walk        %.2f\n", t / b);
    std::printf("tree refresh, without links   %.3f ms\n", p * 1e3);
    std::printf("ratio linked / without links  %.2f\n", t / p);
    std::printf("heap held by the tree         %zu bytes, %zu per folder on the disk\n", linkedHeap,
                linkedHeap / std::size_t(folders));
    std::printf("heap, %d folders without links %zu bytes\n", folders, plainHeap);
    std::printf("ratio heap linked / plain     %.2f\n", double(linkedHeap) / double(std::max<std::size_t>(plainHeap, 1)));
    fs::remove_all(root);
    fs::remove_all(plain);
}

int main(int argc, char** argv) {
    tavrel::TavrelApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int linked = argc > 2 ? std::max(2, std::atoi(argv[2])) : 23;

    char pattern[] = "/tmp/tavrel-tree-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    const int folders = MakeHierarchy(root);

    tavrel::TTreeViewDirectory tree;
    tree._SetUpdate(true);
    tree._SetInterrupt(true);
    tree._SetIndexSelected(1);
    tree._SetDirectoryName(root.string());
    tree.resize(300, 600);
    tree.show();
    tavrel::ProcessMessages();

    // One untimed round each, so both start from a warm cache.
    TimeFind(root);
    TimeRefresh(tree);
    if (tree.Items()->Count() != folders) {
        std::fprintf(stderr, "tree holds %d nodes, expected %d\n", tree.Items()->Count(), folders);
        return 1;
    }

    std::vector<double> find, fill, inTurn;
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        find.push_back(TimeFind(root));
        // Paired, the order turned each round, so that a drift in the machine's load hits both.
        double pair[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const bool readAhead = (i + k) % 2 == 0;
            tavrel::ReadAheadPool::SetDefault(readAhead ? &tavrel::ReadAheadPool::Shared() : nullptr);
            pair[readAhead ? 1 : 0] = TimeRefresh(tree);
        }
        tavrel::ReadAheadPool::SetDefault(&tavrel::ReadAheadPool::Shared());
        inTurn.push_back(pair[0]);
        fill.push_back(pair[1]);
        ratios.push_back(pair[1] / pair[0]);
    }
    const double f = Median(find), t = Median(fill), s = Median(inTurn);
    std::printf("folders                       %d\n", folders);
    std::printf("find ROOT -type d (median)    %.1f ms\n", f * 1e3);
    std::printf("tree refresh (median)         %.1f ms\n", t * 1e3);
    std::printf("ratio tree / find             %.2f  (target 2.0 or less)\n", t / f);
    std::printf("refresh without read-ahead    %.1f ms\n", s * 1e3);
    std::printf("ratio read ahead / in turn    %.3f  (median of the rounds' ratios; target 1.05 or less)\n", Median(ratios));

    tree.Items()->Clear();
    fs::remove_all(root);

    MeetingLinks(rounds, linked);
    return 0;
}
