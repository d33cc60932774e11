// A share whose server went away, met by what the user does in the window rather than by a listing
// or a refill: opening a node of the tree that fills when opened, and Enter in the path box and
// "...", whose folder checks ask the share. The window takes keys while the share hangs, and once it answers
// the node fills, or the tree is refilled, as if it had answered at once.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/tavrelfrm.h"
#include "platform/os/readahead.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/slowfs.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrel;
using tavrel::testing::RecordingDialogHost;
using tavrel::testing::SlowFs;
using tavrel::testing::TagSpec;
using tavrel::testing::TempFolder;
using tavrel::testing::WaitUntil;
using tavrel::testing::WriteMp3;

std::vector<std::string> Captions(TTreeNodes* items) {
    std::vector<std::string> out;
    for (int i = 0; i < items->TopCount(); ++i) out.push_back(items->TopItem(i)->Text());
    return out;
}

TTreeNode* Child(TTreeNode* node, const std::string& caption) {
    for (int i = 0; node && i < node->Count(); ++i)
        if (node->Item(i)->Text() == caption) return node->Item(i);
    return nullptr;
}

// A share mounted at tree/Share from `source`, hanging as `hang` says while the marker exists; the
// settings file names `tree` as the root. The marker is removed by the time the share is let go,
// and after at most 15 s, so that a window that does not answer fails the test instead of hanging
// it.
class HungShare {
public:
    HungShare(const TempFolder& root, const char* hang)
        : source_(root.path() / "source"), tree_(root.path() / "tree"), marker_(root.path() / "hang") {
        fs::create_directories(source_);
        fs::create_directories(tree_);
        share_ = std::make_unique<SlowFs>(source_.string(), (tree_ / "Share").string(),
                                          std::vector<std::string>{hang, marker_.string()});
        std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + tree_.string() + "\r\n";
    }
    ~HungShare() {
        done_ = true;
        if (release_.joinable()) release_.join();
        Answer();
        std::remove(SettingsFilePath().c_str());
    }
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;

    bool Mounted() const { return share_->Mounted(); }
    const fs::path& Source() const { return source_; }
    const fs::path& Tree() const { return tree_; }
    std::string SharePath() const { return (tree_ / "Share").string(); }

    void Hang() {
        std::ofstream(marker_.string()) << "hang";
        release_ = std::thread([this] {
            for (int i = 0; i < 1500 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Answer();
        });
    }
    bool Hanging() const { return fs::exists(marker_); }
    void Answer() {
        std::error_code ec;
        fs::remove(marker_, ec);
    }

private:
    fs::path source_, tree_, marker_;
    std::unique_ptr<SlowFs> share_;
    std::atomic<bool> done_{false};
    std::thread release_;
};

// Runs `press` (a key that reaches the share) while the share hangs; as soon as the window handles
// events during it, `whileHung` runs (the keys a person types meanwhile), and the share answers
// only after that. True when `whileHung` ran while the share still hung.
bool PressWhileHung(HungShare& share, const std::function<void()>& press, const std::function<void()>& whileHung) {
    bool pressed = false, ran = false, hung = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!pressed || ran || !share.Hanging()) return;
        ran = true;
        whileHung();
        hung = share.Hanging();
        share.Answer();
    });
    look.start(20);
    share.Hang();
    pressed = true;
    press();
    look.stop();
    return ran && hung;
}

class HungShareTest : public ::testing::Test {
protected:
    void SetUp() override { SetApplicationTitle(NativeText("Tavrel α版")); }
};

// A folder reached a second time through a link fills its node when it is opened; opened with the
// keypad's + while the share hangs, the window takes keys: typed into the path box, a folder chosen
// in the tree (listed at once, not once the share answers), or a refill of the tree from another
// folder. Once the share answers, the node fills, unless the refill has thrown it away.
TEST_F(HungShareTest, OpeningANodeLeavesTheWindowAnswering) {
    if (!SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    enum class Meanwhile { Typing, ChoosingAFolder, Refilling };
    for (const Meanwhile meanwhile : {Meanwhile::Typing, Meanwhile::ChoosingAFolder, Meanwhile::Refilling}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        TempFolder root;
        HungShare share(root, "--hang-folders-while");
        fs::create_directories(share.Source() / "A" / "inner" / "deep");
        fs::create_directories(share.Source() / "A" / "leaf");
        fs::create_directory_symlink("A", share.Source() / "B");
        fs::create_directories(share.Tree() / "Local");
        TagSpec tag{.title = "t", .album = "local", .genre = 0};
        ASSERT_TRUE(WriteMp3(share.Tree() / "Local" / "l.mp3", &tag));
        const fs::path other = root.path() / "other";
        fs::create_directories(other / "o1");
        ASSERT_TRUE(share.Mounted());
        RecordingDialogHost boxes;
        TfrmMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(Captions(w.LeftView->Items()), (std::vector<std::string>{"Local", "Share"}));
        TTreeNode* b = Child(w.LeftView->Items()->TopItem(1), "B");
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->Count(), 0) << "B was walked, not left to fill when opened";
        ASSERT_TRUE(b->HasChildren());
        w.LeftView->setFocus();
        w.LeftView->SetSelected(b);
        ASSERT_FALSE(ListingActive);

        QString typed;
        int rowsWhileHung = -1;
        const bool answeredWhileHung = PressWhileHung(
            share, [&] { QTest::keyClick(w.LeftView, Qt::Key_Plus, Qt::KeypadModifier); },
            [&] {
                switch (meanwhile) {
                    case Meanwhile::Typing:
                        w.txtDirectory->setFocus();
                        w.txtDirectory->selectAll();
                        QTest::keyClicks(w.txtDirectory, QStringLiteral("typed"));
                        typed = w.txtDirectory->text();
                        break;
                    case Meanwhile::ChoosingAFolder:
                        QTest::keyClick(w.LeftView, Qt::Key_Home);
                        rowsWhileHung = w.RightView->Items()->Count();
                        break;
                    case Meanwhile::Refilling:
                        w.txtDirectory->setFocus();
                        w.txtDirectory->selectAll();
                        QTest::keyClicks(w.txtDirectory, QString::fromStdString(other.string()));
                        QTest::keyClick(w.txtDirectory, Qt::Key_Return);
                        break;
                }
            });
        EXPECT_TRUE(answeredWhileHung);
        if (meanwhile == Meanwhile::Refilling) {
            // The node is gone with the old tree; nothing of the share's late answer is added.
            EXPECT_EQ(w.LeftView->_GetDirectoryName(), other.string());
            EXPECT_EQ(Captions(w.LeftView->Items()), std::vector<std::string>{"o1"});
            EXPECT_EQ(w.LeftView->Items()->Count(), 1);
            EXPECT_EQ(w.TreeRefreshing, 0);
            continue;
        }
        if (meanwhile == Meanwhile::Typing) {
            EXPECT_EQ(typed, QStringLiteral("typed"));
        }
        if (meanwhile == Meanwhile::ChoosingAFolder) {
            EXPECT_EQ(rowsWhileHung, 1) << "the chosen folder was not listed while the share hung";
            EXPECT_EQ(w.LeftView->Selected(), w.LeftView->Items()->TopItem(0));
            EXPECT_EQ(w.RightView->Items()->Count(), 1);
        }
        // Filled once the share answered, in the folder search's order, each sub-folder with the
        // expand button the walk would give it.
        ASSERT_EQ(b->Count(), 2);
        EXPECT_EQ(b->Item(0)->Text(), "inner");
        EXPECT_TRUE(b->Item(0)->HasChildren());
        EXPECT_EQ(b->Item(1)->Text(), "leaf");
        EXPECT_FALSE(b->Item(1)->HasChildren());
        EXPECT_TRUE(w.LeftView->isExpanded(w.LeftView->Items()->IndexOf(b)));
        EXPECT_TRUE(boxes.messages.empty());
    }
}

// Enter in the path box on the share while it hangs: the window takes keys, and the request that
// counts is the newest. Typing alone leaves the request as it was (the tree shows the folder that
// was asked for, the box what was typed); Enter on another folder replaces it, and the earlier
// answer, when it comes, is not used.
TEST_F(HungShareTest, EnterInThePathBoxLeavesTheWindowAnsweringAndTheNewestRequestCounts) {
    if (!SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    struct Case {
        const char* name;
        const char* typed;  // appended to the box while the share hangs
        bool enter;         // and Enter pressed after it
        bool replace;       // the box emptied first
        bool treeIsShare;   // afterwards the tree shows the share, else `other` (or, with a box, the old root)
        bool missingBox;
    };
    const Case cases[] = {
        {"typing only", "x", false, false, true, false},
        {"Enter on another folder", "other", true, true, false, false},
        {"Enter on a missing folder", "missing", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        HungShare share(root, "--hang-stats-while");
        for (const char* f : {"f0", "f1", "f2"}) fs::create_directories(share.Source() / f);
        const fs::path other = root.path() / "other";
        fs::create_directories(other / "o1");
        ASSERT_TRUE(share.Mounted());
        RecordingDialogHost boxes;
        TfrmMain w;
        ASSERT_EQ(Captions(w.LeftView->Items()), std::vector<std::string>{"Share"});
        w.SetDirectoryText(share.SharePath());
        w.txtDirectory->setFocus();
        w.txtDirectory->end(false);
        const std::string typedPath = c.replace ? (root.path() / c.typed).string() : share.SharePath() + c.typed;

        QString shown;
        const bool typedWhileHung = PressWhileHung(
            share, [&] { QTest::keyClick(w.txtDirectory, Qt::Key_Return); },
            [&] {
                if (c.replace) w.txtDirectory->selectAll();
                QTest::keyClicks(w.txtDirectory, QString::fromStdString(c.replace ? typedPath : std::string(c.typed)));
                shown = w.txtDirectory->text();
                if (c.enter) QTest::keyClick(w.txtDirectory, Qt::Key_Return);
            });
        EXPECT_TRUE(typedWhileHung);
        EXPECT_EQ(shown, QString::fromStdString(typedPath));
        // Whatever the share's late answer brings, it has come once the pool has no call running.
        EXPECT_TRUE(WaitUntil([] { return ReadAheadPool::Shared().Running() == 0; }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(w.txtDirectory->text(), QString::fromStdString(typedPath));
        EXPECT_EQ(w.TreeRefreshing, 0);
        if (c.treeIsShare) {
            EXPECT_EQ(w.LeftView->_GetDirectoryName(), share.SharePath());
            EXPECT_EQ(Captions(w.LeftView->Items()), (std::vector<std::string>{"f0", "f1", "f2"}));
        } else if (c.missingBox) {
            EXPECT_EQ(w.LeftView->_GetDirectoryName(), share.Tree().string());
            EXPECT_EQ(Captions(w.LeftView->Items()), std::vector<std::string>{"Share"});
        } else {
            EXPECT_EQ(w.LeftView->_GetDirectoryName(), other.string());
            EXPECT_EQ(Captions(w.LeftView->Items()), std::vector<std::string>{"o1"});
        }
        ASSERT_EQ(boxes.messages.size(), c.missingBox ? 1u : 0u);
        if (c.missingBox) {
            EXPECT_EQ(boxes.messages[0].text, NativeText("指定したフォルダは存在しません。"));
        }
        EXPECT_TRUE(w.StatusText().isEmpty());
    }
}

// "..." with the tree's root on the share while it hangs: the window takes keys, and the picker
// opens once the share answers, at the root; a second click meanwhile opens it in the first one's
// place, once.
TEST_F(HungShareTest, ThePickerOpensOnceTheShareAnswersAndOnlyOnce) {
    if (!SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    for (const bool clickAgain : {false, true}) {
        SCOPED_TRACE(clickAgain ? "clicked again" : "clicked once");
        TempFolder root;
        HungShare share(root, "--hang-stats-while");
        fs::create_directories(share.Source() / "f0");
        ASSERT_TRUE(share.Mounted());
        std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + share.SharePath() + "\r\n";
        RecordingDialogHost boxes;
        TfrmMain w;
        ASSERT_EQ(Captions(w.LeftView->Items()), std::vector<std::string>{"f0"});
        bool typedWhileHung = false;
        PressWhileHung(
            share, [&] { QTest::mouseClick(w.cmdFindDirectory, Qt::LeftButton); },
            [&] {
                w.txtDirectory->setFocus();
                w.txtDirectory->selectAll();
                QTest::keyClicks(w.txtDirectory, QStringLiteral("typed"));
                typedWhileHung = share.Hanging() && w.txtDirectory->text() == QStringLiteral("typed") &&
                                 boxes.pickers.empty();
                if (!clickAgain) return;
                share.Answer();
                QTest::mouseClick(w.cmdFindDirectory, Qt::LeftButton);
            });
        EXPECT_TRUE(typedWhileHung);
        EXPECT_TRUE(WaitUntil([] { return ReadAheadPool::Shared().Running() == 0; }, 10000));
        QTest::qWait(50);
        ASSERT_EQ(boxes.pickers.size(), 1u);
        EXPECT_EQ(boxes.pickers[0].second, share.SharePath());
        EXPECT_EQ(w.txtDirectory->text(), QStringLiteral("typed"));
    }
}

}  // namespace
