// The listing and the tree fill on slow storage: a FUSE passthrough (slowfs) that answers every
// call after 1 ms and after 5 ms, over 2,000 files of 4,224 bytes and a tree of 2,000 folders.
// Each is measured against two floors in the same run: a bare sequential loop of the calls it
// cannot do without (files: open, fstat, the first 4 bytes, the last 128, close; folders: read
// each folder, stat each entry) and the same loop spread over 64 threads. On the local disk
// (warm cache) the listing and the tree fill are measured with and without read-ahead, paired,
// and the window's CPU time for a slow listing against a local one (the least of three listings
// each, as other programs' load only ever adds to it).
//
//   QT_QPA_PLATFORM=offscreen build/bench/readahead/readahead_bench [files] [folders] [--window]
//
// --window measures the window's CPU alone: the local listing and the slow ones, no floors.
//
// Without /dev/fuse (or slowfs) it says so and measures the local part only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foldertree/treeviewdirectory.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/os/readahead.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/slowfs.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tavrel;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// This thread's CPU time, user and system.
double ThreadCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `work(i)` for i in [0, count) on `threads` threads.
void Spread(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) work(i);
        });
    for (std::thread& thread : pool) thread.join();
}

std::atomic<long long> g_sink{0};

// The calls the reader cannot do without, for one file.
void ReadOne(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    char head[4], tag[128];
    if (::fstat(fd, &st) == 0 && ::pread(fd, head, 4, 0) == 4 && ::pread(fd, tag, 128, st.st_size - 128) == 128)
        g_sink += tag[3];
    ::close(fd);
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (std::string(e->d_name).size() > 4) names.push_back(folder + "/" + e->d_name);
        ::closedir(dir);
    }
    return names;
}

double FilesFloor(const std::string& folder, unsigned threads) {
    const auto start = Clock::now();
    const std::vector<std::string> files = Names(folder);
    Spread(files.size(), threads, [&](std::size_t i) { ReadOne(files[i]); });
    return Seconds(start);
}

// A walk as `find -type d` does it: read each folder, stat each entry, go into the folders. With
// threads, the folders found are shared out as they are found.
double FoldersFloor(const std::string& root, unsigned threads) {
    const auto start = Clock::now();
    std::mutex mutex;
    std::vector<std::string> queue{root};
    std::size_t busy = 0;
    std::condition_variable more;
    std::atomic<long long> found{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                more.wait(lock, [&] { return !queue.empty() || busy == 0; });
                if (queue.empty()) return;
                const std::string folder = queue.back();
                queue.pop_back();
                ++busy;
                lock.unlock();
                std::vector<std::string> sub;
                if (DIR* dir = ::opendir(folder.c_str())) {
                    while (dirent* e = ::readdir(dir)) {
                        const std::string name = e->d_name;
                        if (name == "." || name == "..") continue;
                        struct stat st;
                        const std::string path = folder + "/" + name;
                        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) sub.push_back(path);
                    }
                    ::closedir(dir);
                }
                found += static_cast<long long>(sub.size());
                lock.lock();
                --busy;
                queue.insert(queue.end(), sub.begin(), sub.end());
                more.notify_all();
            }
        });
    for (std::thread& thread : pool) thread.join();
    g_sink += found;
    return Seconds(start);
}

double TagsCommand(const std::string& folder) {
    QProcess tags;
    tags.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    tags.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-tags/tavrel-tags"),
               {QStringLiteral("--jsonl"), QString::fromStdString(folder)});
    tags.waitForFinished(-1);
    return Seconds(start);
}

struct Window {
    double seconds = 0;
    double cpu = 0;
    int rows = 0;
};

Window ListInWindow(TfrmMain& window, const std::string& folder) {
    const double cpu = ThreadCpu();
    const auto start = Clock::now();
    window.ShowFileList(folder + "/");
    return {Seconds(start), ThreadCpu() - cpu, window.RightView->Items()->Count()};
}

double FillTree(const std::string& root, int* nodes) {
    TTreeViewDirectory tree;
    tree._SetUpdate(true);
    tree._SetInterrupt(true);
    tree._SetDirectoryName(root);
    const auto start = Clock::now();
    tree._refreshDirectoryView();
    const double seconds = Seconds(start);
    if (nodes) *nodes = tree.Items()->Count();
    return seconds;
}

void MakeData(const fs::path& source, int files, int folders) {
    fs::create_directories(source / "files");
    for (int i = 0; i < files; ++i) {
        const testing::TagSpec tag{.title = "Title " + std::to_string(i), .artist = "Artist", .album = "Album " + std::to_string(i % 50),
                                   .year = "2001", .comment = "c", .track = i % 30 + 1, .genre = 1};
        testing::WriteMp3(source / "files" / ("track" + std::to_string(i) + ".mp3"), &tag, 4224 - 128);
    }
    // Two levels: about the square root of the count at each.
    int made = 0;
    const int wide = std::max(1, static_cast<int>(std::sqrt(folders)));
    for (int a = 0; made < folders; ++a) {
        fs::create_directories(source / "tree" / ("a" + std::to_string(a)));
        ++made;
        for (int b = 0; b < wide && made < folders; ++b, ++made)
            fs::create_directories(source / "tree" / ("a" + std::to_string(a)) / ("b" + std::to_string(b)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TavrelApplication app(argc, argv);
    testing::RecordingDialogHost dialogs;
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto option = std::find(args.begin(), args.end(), "--window");
    const bool windowOnly = option != args.end();
    if (windowOnly) args.erase(option);
    const int files = args.size() > 0 ? std::atoi(args[0].c_str()) : 2000;
    const int folders = args.size() > 1 ? std::atoi(args[1].c_str()) : 2000;

    testing::TempFolder temp;
    const fs::path source = temp.path() / "source";
    MakeData(source, files, folders);
    fs::remove(SettingsFilePath());
    TfrmMain window;
    window.show();
    QCoreApplication::processEvents();

    std::printf("%d files of 4,224 bytes, a tree of %d folders; read-ahead pool of %u threads\n", files, folders,
                ReadAheadPool::kThreads);

    // Local disk, warm cache: read-ahead against reading each in turn, paired, best of five.
    {
        const std::string local = (source / "files").string();
        const std::string tree = (source / "tree").string();
        double list[2] = {1e9, 1e9}, fill[2] = {1e9, 1e9}, cpu = 1e9;
        for (int round = 0; round < 5; ++round)
            for (const bool readAhead : {false, true}) {
                ReadAheadPool::SetDefault(readAhead ? &ReadAheadPool::Shared() : nullptr);
                const Window w = ListInWindow(window, local);
                list[readAhead] = std::min(list[readAhead], w.seconds);
                if (readAhead) cpu = std::min(cpu, w.cpu);
                fill[readAhead] = std::min(fill[readAhead], FillTree(tree, nullptr));
            }
        ReadAheadPool::SetDefault(&ReadAheadPool::Shared());
        std::printf("\nlocal disk, warm cache\n");
        std::printf("  window listing   %8.4f s read ahead, %8.4f s in turn: %.3fx\n", list[1], list[0], list[1] / list[0]);
        std::printf("  tree fill        %8.4f s read ahead, %8.4f s in turn: %.3fx\n", fill[1], fill[0], fill[1] / fill[0]);
        std::printf("  window CPU for the listing: %.4f s\n", cpu);
        g_sink += static_cast<long long>(cpu * 1e6);

        if (!testing::SlowFs::Available()) {
            std::printf("\nno /dev/fuse (or slowfs not built): the slow-storage part is left out\n");
            return 0;
        }
        for (const int delayMs : {1, 5}) {
            const fs::path mount = temp.path() / ("slow" + std::to_string(delayMs));
            testing::SlowFs share(source.string(), mount.string(), {"--delay-us", std::to_string(delayMs * 1000)});
            if (!share.Mounted()) {
                std::printf("\nslowfs could not mount at %s: the slow-storage part is left out\n", mount.c_str());
                return 0;
            }
            const std::string slowFiles = (mount / "files").string();
            const std::string slowTree = (mount / "tree").string();
            Window w = ListInWindow(window, slowFiles);
            for (int round = 1; round < 3; ++round) {
                const Window again = ListInWindow(window, slowFiles);
                w.cpu = std::min(w.cpu, again.cpu);
                w.seconds = std::min(w.seconds, again.seconds);
            }
            if (windowOnly) {
                std::printf("\n%d ms a call (slowfs)\n", delayMs);
                std::printf("  window listing       %7.3f s (%d rows)\n", w.seconds, w.rows);
                std::printf("  window CPU           %7.4f s: %.2fx the local listing's\n", w.cpu, w.cpu / cpu);
                if (w.rows != files) {
                    std::fprintf(stderr, "wrong result: %d rows\n", w.rows);
                    return 1;
                }
                continue;
            }
            const double seq = FilesFloor(slowFiles, 1);
            const double par = FilesFloor(slowFiles, 64);
            const double tags = TagsCommand(slowFiles);
            const double treeSeq = FoldersFloor(slowTree, 1);
            const double treePar = FoldersFloor(slowTree, 64);
            int nodes = 0;
            const double fillSlow = FillTree(slowTree, &nodes);
            std::printf("\n%d ms a call (slowfs)\n", delayMs);
            std::printf("  files: sequential floor %.3f s, 64-thread floor %.3f s\n", seq, par);
            std::printf("  tavrel-tags --jsonl  %7.3f s: %5.1fx faster than sequential, %.2fx the 64-thread floor\n", tags,
                        seq / tags, tags / par);
            std::printf("  window listing       %7.3f s: %5.1fx faster than sequential, %.2fx the 64-thread floor (%d rows)\n",
                        w.seconds, seq / w.seconds, w.seconds / par, w.rows);
            std::printf("  window CPU           %7.4f s: %.2fx the local listing's\n", w.cpu, w.cpu / cpu);
            std::printf("  folders: sequential floor %.3f s, 64-thread floor %.3f s\n", treeSeq, treePar);
            std::printf("  tree fill            %7.3f s: %5.1fx faster than sequential, %.2fx the 64-thread floor (%d nodes)\n",
                        fillSlow, treeSeq / fillSlow, fillSlow / treePar, nodes);
            if (w.rows != files || nodes != folders) {
                std::fprintf(stderr, "wrong result: %d rows, %d nodes\n", w.rows, nodes);
                return 1;
            }
        }
    }
    return g_sink == 42 ? 2 : 0;
}
