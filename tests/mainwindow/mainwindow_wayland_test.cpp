// The window in a real Wayland session (tests/support/waylandsession.sh: a headless weston with
// its desktop shell), where a client is told neither where its window stands nor may keep a box
// on top by a flag: start, list a folder, the "cannot open" box above the window while the window
// is raised, and a close that saves the settings with the place read at start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/application.h"
#include "platform/qtdialogs/dialoghost.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using namespace tavrel;
using tavrel::testing::TagSpec;
using tavrel::testing::TempFolder;
using tavrel::testing::WriteMp3;

namespace {

// The compositor's scene graph, from the topmost view down, one line per view.
QStringList SceneViews() {
    QProcess debug;
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    debug.waitForFinished(10000);
    if (debug.state() != QProcess::NotRunning) {
        debug.kill();
        debug.waitForFinished();
    }
    QStringList views;
    for (const QString& line : QString::fromUtf8(debug.readAllStandardOutput()).split(u'\n'))
        if (line.trimmed().startsWith(QStringLiteral("View "))) views << line.trimmed();
    return views;
}

// Where the view titled `title` (or the shell's "panel") stands in the scene, 0 the topmost; -1
// when it is not there.
int StackPlace(const QStringList& views, const QString& title) {
    for (int i = 0; i < views.size(); ++i)
        if (views[i].contains(u'\'' + title + u'\'') || views[i].contains(QStringLiteral(", ") + title + QStringLiteral(" for output"))) return i;
    return -1;
}

// The protocol object of the toplevel the log shows titled `title` ("xdg_toplevel@14"), or "".
QString ToplevelTitled(const QString& log, const QString& title) {
    const QString call = QStringLiteral(".set_title(\"") + title + QStringLiteral("\")");
    const qsizetype at = log.indexOf(call);
    if (at < 0) return {};
    const qsizetype start = log.lastIndexOf(QStringLiteral("xdg_toplevel@"), at);
    return start < 0 ? QString() : log.mid(start, at - start);
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
            << "runs under tests/support/waylandsession.sh";
        Remove();
        SetApplicationTitle(NativeText("Tavrel α版"));
        previous_ = SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        SetDialogHost(previous_);
        Remove();
    }
    static fs::path File() { return fs::path(SettingsFilePath()); }
    static void Remove() {
        std::error_code ec;
        fs::remove(File(), ec);
    }

    QtDialogHost dialogs_;
    DialogHost* previous_ = nullptr;
};

TEST_F(WaylandTest, StartListTheBoxAboveTheWindowAndCloseWithSettingsSaved) {
    TempFolder root;
    const fs::path music = root.path() / "Music";
    fs::create_directories(music / "gone.mp3");  // a folder named like a file: it cannot be opened
    TagSpec tag{.title = "Song", .album = "Album", .genre = 0};
    WriteMp3(music / "song.mp3", &tag);
    std::ofstream(File(), std::ios::binary)
        << "[MainWindow]\r\nTop=97\r\nLeft=211\r\nHeight=512\r\nWidth=733\r\n[root]\r\ndirectory=" << root.str()
        << "\r\n";

    const QString title = QStringLiteral("Tavrel α版");
    const QString cannotOpen = QStringLiteral("ファイルのオープン失敗");
    QSize shown;
    {
        // What the program says to the compositor, as the compositor hears it.
        QProcess protocol;
        QByteArray heard;
        QObject::connect(&protocol, &QProcess::readyReadStandardOutput, [&] { heard += protocol.readAllStandardOutput(); });
        protocol.start(QStringLiteral("weston-debug"), {QStringLiteral("proto")});
        ASSERT_TRUE(protocol.waitForStarted());
        QTest::qWait(200);
        TfrmMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return StackPlace(SceneViews(), title) >= 0; }, 10000))
            << SceneViews().join(u'\n').toStdString();

        // Listing the folder meets the file that cannot be opened: its box waits for the user
        // while the window stays usable. The window is then raised (a click does that on a
        // desktop; here it goes full screen, which the shell raises the same way) and the box
        // must still stand above it. The listing's own box follows, modal.
        bool checked = false;
        bool busy = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (busy) return;
            busy = true;
            for (QWidget* box : QApplication::topLevelWidgets()) {
                if (!box->isVisible() || !qobject_cast<QDialog*>(box)) continue;
                if (box->windowTitle() == cannotOpen && !checked) {
                    if (StackPlace(SceneViews(), cannotOpen) < 0) break;  // not on screen yet
                    EXPECT_EQ(box->windowHandle()->transientParent(), w.windowHandle());
                    // The compositor heard that the box belongs above the window: the box's
                    // toplevel has the window's as its parent, which xdg-shell stacks below its
                    // children whatever raises it (a click on the window included).
                    const QString said = QString::fromUtf8(heard);
                    const QString window = ToplevelTitled(said, title), boxId = ToplevelTitled(said, cannotOpen);
                    ASSERT_FALSE(window.isEmpty()) << said.right(4000).toStdString();
                    ASSERT_FALSE(boxId.isEmpty()) << said.right(4000).toStdString();
                    EXPECT_TRUE(said.contains(boxId + QStringLiteral(".set_parent(") + window + u')'))
                        << said.right(4000).toStdString();
                    const QStringList views = SceneViews();
                    EXPECT_GE(StackPlace(views, title), 0) << views.join(u'\n').toStdString();
                    EXPECT_LT(StackPlace(views, cannotOpen), StackPlace(views, title)) << views.join(u'\n').toStdString();
                    checked = true;
                }
                // This box, and the listing's own box that follows it, are closed as a user would.
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            }
            busy = false;
        });
        watch.start(50);
        for (int i = 0; i < w.LeftView->Items()->TopCount(); ++i)
            if (w.LeftView->Items()->TopItem(i)->Text() == "Music") w.LeftView->SetSelected(w.LeftView->Items()->TopItem(i));
        EXPECT_TRUE(checked);
        ASSERT_EQ(w.RightView->Items()->Count(), 1);
        EXPECT_EQ(w.RightView->Items()->Item(0)->CaptionText(), QStringLiteral("Album"));

        QTest::qWait(300);
        shown = w.frameGeometry().size();
        EXPECT_TRUE(w.close());
        protocol.kill();
        protocol.waitForFinished();
    }
    // Wayland told the window no place: the one read at start goes back. The size is the one shown.
    TMemIniFile ini(File().string());
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", INT_MIN), 211);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Top", INT_MIN), 97);
    EXPECT_EQ(QSize(ini.ReadInteger("MainWindow", "Width", 0), ini.ReadInteger("MainWindow", "Height", 0)), shown);
    EXPECT_EQ(ini.ReadString("root", "directory", ""), root.str());
}

}  // namespace
