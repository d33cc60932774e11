// Filling the folder tree for a generated hierarchy of 20,000 folders (with _Update and _Interrupt
// on, the window shown offscreen), against `find ROOT -type d` over the same hierarchy in the same
// run. Prints the median of several alternating rounds and their ratio.
//
//   QT_QPA_PLATFORM=offscreen build/bench/foldertree/foldertree_bench [rounds]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/qt/application.h"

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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    tavrel::TavrelApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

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

    std::vector<double> find, fill;
    for (int i = 0; i < rounds; ++i) {
        find.push_back(TimeFind(root));
        fill.push_back(TimeRefresh(tree));
    }
    const double f = Median(find), t = Median(fill);
    std::printf("folders                       %d\n", folders);
    std::printf("find ROOT -type d (median)    %.1f ms\n", f * 1e3);
    std::printf("tree refresh (median)         %.1f ms\n", t * 1e3);
    std::printf("ratio tree / find             %.2f  (target 2.0 or less)\n", t / f);

    tree.Items()->Clear();
    fs::remove_all(root);
    return 0;
}
