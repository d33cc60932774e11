// The window's saved placement in a real X session with a window manager, where frames, sizes the
// server can hold and the moment a frame appears are real: hostile tavrel.ini files give a window
// the desktop can show, the close saves what the window had, and a close right after the window
// appears saves the size it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QSplitter>
#include <QScreen>
#include <QTest>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mainwindow/tavrelfrm.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/xsession.h"

namespace fs = std::filesystem;
using namespace tavrel;
using tavrel::testing::RecordingDialogHost;

namespace {

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs under tests/support/xsession.sh";
        Remove();
        SetApplicationTitle(NativeText("Tavrel α版"));
    }
    void TearDown() override { Remove(); }
    static fs::path File() { return fs::path(SettingsFilePath()); }
    static void Remove() {
        std::error_code ec;
        fs::remove(File(), ec);
    }
    static void Write(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
    static std::map<std::string, int> Saved() {
        TMemIniFile ini(File().string());
        std::map<std::string, int> values;
        for (const char* key : {"Top", "Left", "Height", "Width", "LeftViewWidth"})
            values[key] = ini.ReadInteger("MainWindow", key, INT_MIN);
        return values;
    }
    // Shown, with its frame from the window manager and the saved size applied.
    static void ShowAndSettle(TfrmMain& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry().size() != w.geometry().size(); }, 5000))
            << "the window manager gave the window no frame";
        QTest::qWait(1200);
    }

    RecordingDialogHost dialogs;
};

// Each file is applied as far as the window system can show it; the close then saves exactly what
// the window had, and a start from that file gives the same window again.
TEST_F(PlacementTest, HostileSizesGiveAWindowTheDesktopCanShow) {
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    const char* const files[] = {
        "Height=100000\r\nWidth=100000",
        "Height=-2147483648\r\nWidth=-2147483648",
        "LeftViewWidth=2147483640",
        "LeftViewWidth=-2147483648",
        "Top=-2147483648\r\nLeft=-2147483648",
        "Top=2147483647\r\nLeft=2147483647\r\nHeight=2147483647\r\nWidth=2147483647",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Write(std::string("[MainWindow]\r\n") + file + "\r\n");
        QRect had;
        int treeHad = 0;
        {
            TfrmMain w;
            ShowAndSettle(w);
            had = w.frameGeometry();
            const QSize frame = had.size() - w.geometry().size();
            EXPECT_LE(had.width(), desktop.width() + frame.width());
            EXPECT_LE(had.height(), desktop.height() + frame.height());
            EXPECT_GE(w.width(), w.minimumSizeHint().width());
            EXPECT_GE(w.height(), w.minimumSizeHint().height());
            // Tree and table stay within the window, and the table keeps room to be seen.
            const QList<int> parts = w.Splitter->sizes();
            treeHad = parts.value(0);
            EXPECT_GE(treeHad, 0);
            EXPECT_GE(parts.value(1), 30);
            EXPECT_LE(treeHad + parts.value(1), w.Splitter->width());
            EXPECT_TRUE(w.RightView->isVisible());
            EXPECT_TRUE(w.close());
        }
        const auto saved = Saved();
        EXPECT_EQ(QRect(saved.at("Left"), saved.at("Top"), saved.at("Width"), saved.at("Height")), had);
        EXPECT_EQ(saved.at("LeftViewWidth"), treeHad);

        TfrmMain again;
        ShowAndSettle(again);
        EXPECT_EQ(again.frameGeometry(), had);
        EXPECT_EQ(again.Splitter->sizes().value(0), treeHad);
        EXPECT_TRUE(again.close());
    }
}

// The frame comes a moment after the window appears, and the saved size is applied again then:
// a close at any moment saves the size the window shows, never one grown by the frame.
TEST_F(PlacementTest, ACloseRightAfterTheWindowAppearsSavesTheSizeItShows) {
    for (const bool savedBefore : {false, true}) {
        for (const int delay : {0, 20, 50, 80, 150, 400}) {
            SCOPED_TRACE(std::to_string(delay) + " ms" + (savedBefore ? ", saved 733x512 at 211,97" : ", first start"));
            Remove();
            if (savedBefore) Write("[MainWindow]\r\nTop=97\r\nLeft=211\r\nHeight=512\r\nWidth=733\r\n");
            {
                TfrmMain w;
                w.show();
                QTest::qWait(delay);
                EXPECT_TRUE(w.close());
            }
            const auto saved = Saved();
            EXPECT_EQ(QRect(saved.at("Left"), saved.at("Top"), saved.at("Width"), saved.at("Height")),
                      savedBefore ? QRect(211, 97, 733, 512) : QRect(140, 140, 800, 570));
        }
    }
}


// A file a window closed at 1x wrote, opened at 2x: the screen is half as large, and the window
// comes wholly onto it, frame, path box buttons and status line included.
TEST_F(PlacementTest, AFileFromOneTimesScaleOpensWhollyOnTheScreenAtTwoTimes) {
    using tavrel::testing::XTool;
    const fs::path folder = fs::temp_directory_path() / ("tavrel-scale-" + std::to_string(QCoreApplication::applicationPid()));
    fs::create_directories(folder);
    fs::copy_file(fs::path(TAVREL_BINARY_DIR) / "app" / "tavrel", folder / "tavrel",
                  fs::copy_options::overwrite_existing);
    std::ofstream(folder / "tavrel.ini", std::ios::binary)
        << "[MainWindow]\r\nTop=140\r\nLeft=140\r\nHeight=570\r\nWidth=800\r\nLeftViewWidth=250\r\n";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString((folder / "tavrel").string()), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString id = tavrel::testing::VisibleWindowOf(program.processId(), 20000);
    ASSERT_FALSE(id.isEmpty()) << program.readAllStandardError().toStdString();
    // The client area from the X server, in the screen's own pixels, and the frame around it, once
    // the window manager has framed and sized the window.
    QString extents;
    const QString info = tavrel::testing::Settled([&] {
        extents = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"),
                                                  QStringLiteral("_NET_FRAME_EXTENTS")});
        if (extents.section(u'=', 1).split(u',').size() != 4) return QString();
        return XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}) + extents;
    });
    ASSERT_FALSE(info.isEmpty()) << "never framed, or never done moving: " << extents.toStdString();
    const auto value = [&](const QString& label) {
        const qsizetype at = info.indexOf(label);
        return at < 0 ? INT_MIN : info.mid(at + label.size()).section(u'\n', 0, 0).trimmed().toInt();
    };
    const QRect client(value(QStringLiteral("Absolute upper-left X:")), value(QStringLiteral("Absolute upper-left Y:")),
                       value(QStringLiteral("Width:")), value(QStringLiteral("Height:")));
    const QStringList frame = extents.section(u'=', 1).split(u',');
    ASSERT_EQ(frame.size(), 4) << extents.toStdString();
    const QRect outer = client.adjusted(-frame[0].trimmed().toInt(), -frame[2].trimmed().toInt(),
                                        frame[1].trimmed().toInt(), frame[3].trimmed().toInt());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();  // this test runs at 1x
    EXPECT_TRUE(screen.contains(outer)) << info.toStdString() << extents.toStdString();
    EXPECT_GT(client.width(), screen.width() / 2);  // and it takes the screen it has
    program.terminate();
    program.waitForFinished();
    fs::remove_all(folder);
}

}  // namespace
