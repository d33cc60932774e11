// The window's listing read ahead: the same rows, paths and boxes as each file read in its turn; a
// listing ended by another leaves no read-ahead behind; storage that hangs leaves the window
// answering, and the listing goes on once the storage answers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "filelist/listing/folderlisting.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/os/readahead.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/readahead.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/slowfs.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrel;
using tavrel::testing::ReadAheadChoice;
using tavrel::testing::RecordingDialogHost;
using tavrel::testing::SlowFs;
using tavrel::testing::TagSpec;
using tavrel::testing::TempFolder;
using tavrel::testing::WaitUntil;
using tavrel::testing::WriteMp3;

class ReadAheadWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Remove();
        SetApplicationTitle(NativeText("Tavrel α版"));
    }
    void TearDown() override { Remove(); }
    static void Remove() {
        std::error_code ec;
        fs::remove(fs::path(SettingsFilePath()), ec);
    }
    static void WriteRoot(const TempFolder& root) {
        std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + root.str() + "\r\n";
    }
    static TTreeNode* TopNode(TfrmMain& w, const std::string& caption) {
        for (int i = 0; i < w.LeftView->Items()->TopCount(); ++i)
            if (w.LeftView->Items()->TopItem(i)->Text() == caption) return w.LeftView->Items()->TopItem(i);
        return nullptr;
    }
    // The table as it stands (rows in their order, every cell and the row's path), then the boxes.
    static std::vector<std::string> Snapshot(TfrmMain& w, const RecordingDialogHost& boxes) {
        std::vector<std::string> out;
        for (int row = 0; row < w.RightView->Items()->Count(); ++row) {
            TListItem* item = w.RightView->Items()->Item(row);
            std::string line = item->CaptionText().toStdString();
            for (int c = 0; c < 4; ++c) line += "|" + item->SubItemText(c).toStdString();
            line += "|" + (*w.FilePathList)[static_cast<std::size_t>(item->Data())];
            out.push_back(line);
        }
        for (const MessageBoxRequest& box : boxes.messages) out.push_back("box: " + box.caption + ": " + box.text);
        return out;
    }
};

TEST_F(ReadAheadWindowTest, RowsPathsAndBoxesAreThoseOfReadingEachFileInTurn) {
    TempFolder root;
    const fs::path plain = root.path() / "Plain";
    const fs::path failing = root.path() / "Failing";
    const fs::path many = root.path() / "Many";
    for (const fs::path& f : {plain, failing, many}) fs::create_directories(f);
    for (int i = 0; i < 12; ++i) {
        TagSpec tag{.title = i % 3 ? "t" + std::to_string(i) : "", .artist = "a", .album = "al" + std::to_string(i % 4),
                    .comment = "c", .track = static_cast<std::uint8_t>(i), .genre = 2};
        WriteMp3(plain / ("p" + std::to_string(i) + ".mp3"), &tag);
    }
    // Failures in the middle: a folder named like a file, a FIFO, a file too short for a header.
    TagSpec tag{.title = "x", .album = "same", .genre = 0};
    WriteMp3(failing / "1.mp3", &tag);
    fs::create_directories(failing / "2.mp3");
    WriteMp3(failing / "3.mp3", &tag);
    ASSERT_EQ(::mkfifo((failing / "4.mp3").c_str(), 0600), 0);
    tavrel::testing::WriteBytes((failing / "5.mp3").string(), "ab");
    WriteMp3(failing / "6.mp3", &tag);
    for (std::size_t i = 0; i < 2 * FolderListing::kAhead + 7; ++i) {
        if (i % 50 == 3) fs::create_directories(many / ("m" + std::to_string(i) + ".mp3"));
        else WriteMp3(many / ("m" + std::to_string(i) + ".mp3"), &tag);
    }
    WriteRoot(root);
    for (const char* folder : {"Plain", "Failing", "Many"}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> seen[2];
        for (const bool readAhead : {false, true}) {
            const ReadAheadChoice choice(readAhead);
            RecordingDialogHost boxes;
            TfrmMain w;
            w.LeftView->SetSelected(TopNode(w, folder));
            seen[readAhead] = Snapshot(w, boxes);
        }
        EXPECT_FALSE(seen[0].empty());
        EXPECT_EQ(seen[1], seen[0]);
    }
}

TEST_F(ReadAheadWindowTest, AListingEndedByAnotherLeavesNoReadAheadRunning) {
    TempFolder root;
    fs::create_directories(root.path() / "First" / "0.mp3");  // its boxes open while the rest is read ahead
    TagSpec tag{.title = "t", .album = "first", .genre = 0};
    for (std::size_t i = 1; i < 3 * FolderListing::kAhead; ++i) WriteMp3(root.path() / "First" / ("f" + std::to_string(i) + ".mp3"), &tag);
    fs::create_directories(root.path() / "Second");
    tag.album = "second";
    WriteMp3(root.path() / "Second" / "s.mp3", &tag);
    WriteRoot(root);
    RecordingDialogHost boxes;
    TfrmMain w;
    ReadAheadPool& pool = ReadAheadPool::Shared();
    ASSERT_EQ(pool.Sources(), 0u) << "the refill's read-ahead ended with it";
    std::size_t sourcesDuringFirst = 0;
    boxes.onMessage = [&](const MessageBoxRequest& box) {
        if (box.caption != NativeText("ファイルのオープン失敗") || sourcesDuringFirst != 0) return;
        sourcesDuringFirst = pool.Sources();
        w.LeftView->SetSelected(TopNode(w, "Second"));
    };
    w.LeftView->SetSelected(TopNode(w, "First"));
    EXPECT_EQ(sourcesDuringFirst, 1u);
    ASSERT_EQ(w.RightView->Items()->Count(), 1);
    EXPECT_EQ(w.RightView->Items()->Item(0)->CaptionText().toStdString(), "second");
    // Both listings have ended: the pool has nothing of either to run, and what ran has ended.
    EXPECT_EQ(pool.Sources(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return pool.Running() == 0; }, 5000));
}

// Opens of files, or the read of the folder itself, hang on a share whose server went away: the
// window takes keys meanwhile, and the listing goes on when the share answers.
TEST_F(ReadAheadWindowTest, TheWindowAnswersWhileTheStorageHangs) {
    if (!SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    for (const char* hang : {"--hang-files-while", "--hang-folders-while"}) {
        SCOPED_TRACE(hang);
        TempFolder root;
        const fs::path source = root.path() / "source";
        fs::create_directories(source);
        TagSpec tag{.title = "t", .album = "shared", .genre = 0};
        for (int i = 0; i < 20; ++i) WriteMp3(source / ("s" + std::to_string(i) + ".mp3"), &tag);
        const fs::path tree = root.path() / "tree";
        const fs::path marker = root.path() / "hang";
        SlowFs share(source.string(), (tree / "Share").string(), {hang, marker.string()});
        ASSERT_TRUE(share.Mounted());
        std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + tree.string() + "\r\n";
        RecordingDialogHost boxes;
        TfrmMain w;
        ASSERT_NE(TopNode(w, "Share"), nullptr);
        std::ofstream(marker.string()) << "hang";
        // Should the window not answer, the share answers after a while, and the test fails
        // instead of hanging.
        std::atomic<bool> done{false};
        std::thread release([&] {
            for (int i = 0; i < 1500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::error_code ec;
            fs::remove(marker, ec);
        });
        bool typedWhileHung = false;
        QString typed;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!ListingActive || typedWhileHung || !fs::exists(marker)) return;
            // A person types into the path box while the listing waits for the share.
            w.txtDirectory->setFocus();
            w.txtDirectory->selectAll();
            QTest::keyClicks(w.txtDirectory, QStringLiteral("typed"));
            typed = w.txtDirectory->text();
            typedWhileHung = fs::exists(marker);
            fs::remove(marker);
        });
        look.start(20);
        w.LeftView->SetSelected(TopNode(w, "Share"));
        look.stop();
        done = true;
        release.join();
        EXPECT_TRUE(typedWhileHung);
        EXPECT_EQ(typed, QStringLiteral("typed"));
        // Once the share answered, the listing went on to its end.
        EXPECT_EQ(w.RightView->Items()->Count(), 20);
        EXPECT_TRUE(boxes.messages.empty());
        EXPECT_FALSE(ListingActive);
    }
}

// The refill meets a share whose folder reads hang: the window takes keys meanwhile, and the tree
// is filled once the share answers.
TEST_F(ReadAheadWindowTest, TheWindowAnswersWhileARefillWaitsForHangingStorage) {
    if (!SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    TempFolder root;
    const fs::path source = root.path() / "source";
    for (int i = 0; i < 5; ++i) fs::create_directories(source / ("f" + std::to_string(i)) / "inner");
    const fs::path tree = root.path() / "tree";
    const fs::path marker = root.path() / "hang";
    SlowFs share(source.string(), (tree / "Share").string(), {"--hang-folders-while", marker.string()});
    ASSERT_TRUE(share.Mounted());
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + tree.string() + "\r\n";
    RecordingDialogHost boxes;
    TfrmMain w;
    ASSERT_EQ(w.LeftView->Items()->Count(), 1 + 5 * 2);
    std::ofstream(marker.string()) << "hang";
    std::atomic<bool> done{false};
    std::thread release([&] {
        for (int i = 0; i < 1500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code ec;
        fs::remove(marker, ec);
    });
    bool typedWhileHung = false;
    QString typed;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (w.TreeRefreshing == 0 || typedWhileHung || !fs::exists(marker)) return;
        w.txtDirectory->setFocus();
        w.txtDirectory->end(false);
        QTest::keyClicks(w.txtDirectory, QStringLiteral("/"));
        typed = w.txtDirectory->text();
        typedWhileHung = fs::exists(marker);
        fs::remove(marker);
    });
    look.start(20);
    w.cmdRefreshClick(nullptr);
    look.stop();
    done = true;
    release.join();
    EXPECT_TRUE(typedWhileHung);
    EXPECT_EQ(typed, QString::fromStdString(tree.string() + "/"));
    EXPECT_EQ(w.TreeRefreshing, 0);
    EXPECT_EQ(w.LeftView->Items()->Count(), 1 + 5 * 2);
}

}  // namespace
