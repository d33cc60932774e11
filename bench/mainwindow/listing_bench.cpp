// Listing a folder of 10,000 tagged files into the table — with the per-file event processing and
// the closing sort — against the bare tag-read loop (open, read the last 128 bytes, close) over
// the same files, in one run. Prints both times and the ratio.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "mainwindow/tavrelfrm.h"
#include "platform/os/foldersearch.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Yields the floor that the listing is measured against, in seconds for one pass. The folder must
// end in a slash, because file names are appended to it directly. A file that cannot be opened is
// skipped.
static double BareLoop(const std::string& folder) {
    const auto start = Clock::now();
    tavrel::FolderSearch search;
    tavrel::FolderEntry entry;
    char tag[128];
    long long sum = 0;
    if (search.Open(folder, "*.mp3")) {
        while (search.Next(entry)) {
            const int fd = ::open((folder + entry.name).c_str(), O_RDONLY);
            if (fd < 0) continue;
            const off_t size = ::lseek(fd, 0, SEEK_END);
            // For a file shorter than 128 bytes the offset turns negative, pread fails and nothing
            // is added to the sum.
            if (::pread(fd, tag, sizeof tag, size - 128) == 128) sum += tag[3];
            ::close(fd);
        }
    }
    // Keeps the reads from being optimised away.
    benchmark::DoNotOptimize(sum);
    return Seconds(start);
}

int main(int argc, char** argv) {
    // Must run before the application object is built, since Qt picks its platform plugin there. A
    // value already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    tavrel::TavrelApplication app(argc, argv);
    tavrel::testing::RecordingDialogHost dialogs;
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

    tavrel::testing::TempFolder temp;
    const std::string folder = temp.str() + "/";
    for (int i = 0; i < count; ++i) {
        // 7919 shares no factor with 1000, so 10,000 files spread evenly over 1000 albums, ten
        // each, and neighbours land far apart: files 0, 1, 2 and 3 get albums 0, 919, 838 and 757.
        // Creation order is therefore not album order.
        const tavrel::testing::TagSpec tag{.title = "Title " + std::to_string(i),
                                           .artist = "Artist " + std::to_string(i % 97),
                                           .album = "Album " + std::to_string((i * 7919) % 1000),
                                           .year = "2001",
                                           .comment = "comment",
                                           .track = i % 30 + 1,
                                           .genre = static_cast<unsigned char>(i % 148)};
        tavrel::testing::WriteMp3(temp / ("track" + std::to_string(i) + ".mp3"), &tag, 256);
    }
    // Done before the window is constructed, so that settings left by an earlier run cannot
    // influence it. A file that does not exist is no error here.
    fs::remove(tavrel::SettingsFilePath());
    tavrel::TfrmMain window;
    window.show();
    QCoreApplication::processEvents();

    // Larger than any real round, so the first measurement replaces it.
    double bare = 1e9, listing = 1e9;
    for (int round = 0; round < 3; ++round) {  // best of three, caches warm for both
        bare = std::min(bare, BareLoop(folder));
        const auto start = Clock::now();
        window.ShowFileList(folder);
        listing = std::min(listing, Seconds(start));
    }
    // Checked after the last round, so rows piling up from one listing to the next would fail too:
    // three rounds of 10,000 would leave 30,000. A recorded dialog message also voids the result.
    if (window.RightView->Items()->Count() != count || !dialogs.messages.empty()) {
        std::fprintf(stderr, "listing went wrong: %d rows\n", window.RightView->Items()->Count());
        return 1;
    }
    std::printf("files: %d\nbare tag-read loop: %.3f s\nlisting into the table: %.3f s\nratio: %.2f (target 3.0 or less)\n",
                count, bare, listing, listing / bare);
    return 0;
}
