// The window on KDE Plasma's compositor (tests/support/kwinsession.sh: KWin headless, the program
// on Wayland, or on X11 in KWin's Xwayland): the boxes and the folder picker must stand over the
// window from the first box of the run on, and a box with no window to stand over in the
// screen's middle; so too the real program's first box, before its window and (on X11, where keys
// reach it) after. A box never asks for a place of its own: on X11 its size hints name none.
//
// Where the windows stand is read from KWin itself: a script of the session reports each window's
// frame as KWin manages and moves it, to the log TAVREL_KWIN_LOG names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/application.h"
#include "platform/qtdialogs/dialoghost.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/dialogwatch.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"
#include "tests/support/xsession.h"

namespace fs = std::filesystem;
using namespace tavrel;
using tavrel::testing::TempFolder;
using tavrel::testing::WaitUntil;
using tavrel::testing::XTool;

namespace {

// The virtual output of the session.
const QRect kScreen(0, 0, 1280, 800);

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// One report of the session's script: a window's frame as KWin has it.
struct Report {
    QString id;
    QRect frame;
    QString parent;  // the id of the window it is transient for, or "none"
    QString caption;
};

std::vector<Report> Reports() {
    QFile log(qEnvironmentVariable("TAVREL_KWIN_LOG"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression line(QStringLiteral(
        "tavrel-kwin: window (\\{[-0-9a-f]+\\}) at (-?\\d+),(-?\\d+) (\\d+)x(\\d+) parent (\\S+) modal \\w+ caption ([^\\n]*)"));
    std::vector<Report> reports;
    for (auto it = line.globalMatch(QString::fromUtf8(log.readAll())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        reports.push_back({m.captured(1),
                           QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt()),
                           m.captured(6), m.captured(7).trimmed()});
    }
    return reports;
}

// The first and the latest report on the newest window KWin manages under `caption`, but none of
// `known`: where KWin placed it, and where it stands now.
struct Placed {
    QString id;
    QRect first, latest;
    QString parent;
};
std::optional<Placed> NewWindow(const QString& caption, const QStringList& known = {}) {
    std::optional<Placed> found;
    for (const Report& r : Reports()) {
        if (r.caption != caption || known.contains(r.id)) continue;
        if (!found || found->id != r.id) found = Placed{r.id, r.frame, r.frame, r.parent};
        found->latest = r.frame;
    }
    return found;
}
QStringList KnownWindows() {
    QStringList ids;
    for (const Report& r : Reports())
        if (!ids.contains(r.id)) ids << r.id;
    return ids;
}

std::string Log() {
    std::string text;
    for (const Report& r : Reports())
        text += r.id.left(9).toStdString() + " " + std::to_string(r.frame.x()) + "," + std::to_string(r.frame.y()) + " " +
                std::to_string(r.frame.width()) + "x" + std::to_string(r.frame.height()) + " " + r.caption.toStdString() + "\n";
    return text;
}

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Runs `body` for the window `id` in a KWin script (its `w`), as the user's own doing: a drag
// of its title bar, a click on its close button.
void RunForWindowInKWin(const QString& id, const QString& body) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.js"));
    static int scripts = 0;
    const QString name = QStringLiteral("tavrel-test-%1").arg(++scripts);
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("workspace.clientList().forEach(function (w) {\n"
                                "    if (String(w.internalId) === '%1') { %2 }\n"
                                "});\n"
                                "print('tavrel-kwin: ran %3');\n")
                     .arg(id, body, name)
                     .toUtf8());
    script.close();
    const auto call = [](const QString& method, const QStringList& args) {
        XTool(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                       QStringLiteral("--dest=org.kde.KWin"), QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting.") + method} +
                                               args);
    };
    call(QStringLiteral("loadScript"), {QStringLiteral("string:") + path, QStringLiteral("string:") + name});
    call(QStringLiteral("start"), {});
    // KWin reads and runs the file on its own time after start: unloaded (or its file gone)
    // before that, it never runs.
    const QByteArray ran = "tavrel-kwin: ran " + name.toUtf8() + '\n';
    EXPECT_TRUE(WaitUntil([&] {
        QFile log(qEnvironmentVariable("TAVREL_KWIN_LOG"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(ran);
    }, 30000)) << name.toStdString();
    call(QStringLiteral("unloadScript"), {QStringLiteral("string:") + name});
}

// Moves the window `id` to `topLeft` through KWin and waits until KWin reports it there.
void MoveThroughKWin(const QString& id, const QPoint& topLeft) {
    RunForWindowInKWin(id, QStringLiteral("var g = w.frameGeometry; g.x = %1; g.y = %2; w.frameGeometry = g;")
                               .arg(topLeft.x())
                               .arg(topLeft.y()));
    EXPECT_TRUE(WaitUntil([&] {
        const auto reports = Reports();
        for (auto r = reports.rbegin(); r != reports.rend(); ++r)
            if (r->id == id) return r->frame.topLeft() == topLeft;
        return false;
    })) << Log();
}

// The box or picker the program shows, once its window is exposed.
QWidget* ShownDialog() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QDialog*>(top) && top->windowHandle() && top->windowHandle()->isExposed())
            return top;
    return nullptr;
}

// Opens a box through `open`, waits until KWin has placed its window (a new one under the box's
// caption) and runs `check` on it and the box; the box is then closed as a user would.
void WithPlacedBox(const std::function<void()>& open, const std::function<void(const Placed&, QWidget&)>& check) {
    const QStringList known = KnownWindows();
    bool checked = false;
    tavrel::testing::WhenDialogShown watch([&] {
        QWidget* box = nullptr;
        std::optional<Placed> placed;
        const bool shown = WaitUntil([&] {
            box = ShownDialog();
            if (box) placed = NewWindow(box->windowTitle(), known);
            return placed.has_value();
        });
        EXPECT_TRUE(shown) << Log();
        if (shown) {
            check(*placed, *box);
            checked = true;
        }
        if (box) QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    open();
    EXPECT_TRUE(checked);
}

// KWin centres a dialog over its main window, or, with none, on the screen, by its frame's
// middle; the box may still widen to its caption after (a few pixels), and stands then where it
// stood. A box at a place of its own (the screen's corner, Qt's guess) stands hundreds away.
void ExpectCentredOver(const QRect& over, const Placed& box) {
    EXPECT_LE(std::abs(box.first.center().x() - over.center().x()), 16) << Text(over) << " / " << Text(box.first);
    EXPECT_LE(std::abs(box.first.center().y() - over.center().y()), 16) << Text(over) << " / " << Text(box.first);
    EXPECT_TRUE(over.contains(box.latest.center())) << Text(over) << " / " << Text(box.latest);
}

// On X11 a window asks for a place through its size hints' "user specified" or "program
// specified" location; a box names none, so that the window manager places it.
void ExpectNoPlaceAskedFor(QWidget& box) {
    if (!OnX11()) return;
    const QString hints = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(box.winId()),
                                                          QStringLiteral("WM_NORMAL_HINTS")});
    EXPECT_TRUE(hints.contains(QStringLiteral("WM_NORMAL_HINTS"))) << hints.toStdString();
    EXPECT_FALSE(hints.contains(QStringLiteral("location"))) << hints.toStdString();
}

class KWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("TAVREL_KWIN_LOG")) << "runs under tests/support/kwinsession.sh";
        ASSERT_TRUE(OnX11() || QGuiApplication::platformName().startsWith(QStringLiteral("wayland")));
        fs::remove(fs::path(SettingsFilePath()));
        SetApplicationTitle(NativeText("Tavrel α版"));
        previous_ = SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        SetDialogHost(previous_);
        fs::remove(fs::path(SettingsFilePath()));
    }

    QtDialogHost dialogs_;
    DialogHost* previous_ = nullptr;
};

// Runs first, so that its first box is the first box of the run.
TEST_F(KWinTest, FromTheFirstBoxOfTheRunTheBoxesAndThePickerStandOverTheWindow) {
    TempFolder root;
    fs::create_directories(root.path() / "A");
    std::ofstream(SettingsFilePath(), std::ios::binary)
        << "[MainWindow]\r\nTop=300\r\nLeft=600\r\nHeight=420\r\nWidth=560\r\n[root]\r\ndirectory=" << root.str()
        << "\r\n";
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    std::optional<Placed> main;
    ASSERT_TRUE(WaitUntil([&] { return (main = NewWindow(w.windowTitle())).has_value(); })) << Log();
    // On X11 the window stands where it was saved; on Wayland KWin centres it on the screen, where
    // a box centred on the screen would seem to stand over it: the user drags it aside.
    const QPoint saved(600, 300);
    if (main->latest.topLeft() != saved) MoveThroughKWin(main->id, saved);
    main = NewWindow(w.windowTitle());
    ASSERT_EQ(main->latest.topLeft(), saved) << Log();
    const QRect window = main->latest;

    struct Case {
        const char* what;
        std::function<void()> open;
        bool owned;
    };
    const Case cases[] = {
        {"an error box, the run's first box",
         [] { ShowMessageBox(NativeText("x.mp3 の読み込みに失敗しました"), NativeText("ファイル読み込みエラー"), kMbOk | kMbIconHand); },
         true},
        {"the version box", [&] { w.mnuVersion->trigger(); }, true},
        {"the folder picker", [&] { QTest::mouseClick(w.cmdFindDirectory, Qt::LeftButton); }, true},
        {"the cannot-open box, which leaves the window usable",
         [] {
             ShowMessageBox(NativeText("/music/gone.mp3 がオープンできませんでした"), NativeText("ファイルのオープン失敗"),
                            kMbOk | kMbIconHand | kMbTopmost, BoxOwner::None);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithPlacedBox(c.open, [&](const Placed& box, QWidget& shown) {
            // The owner-less box belongs to the program's window (on X11 to its group, which KWin
            // reports as no parent) and stays above it.
            if (c.owned || !OnX11()) {
                EXPECT_EQ(box.parent, main->id) << Log();
            }
            ExpectCentredOver(window, box);
            ExpectNoPlaceAskedFor(shown);
        });
    }
}

TEST_F(KWinTest, TheCannotOpenBoxWithNoWindowToStandOverStandsInTheScreensMiddle) {
    WithPlacedBox(
        [] {
            ShowMessageBox(NativeText("/music/gone.mp3 がオープンできませんでした"), NativeText("ファイルのオープン失敗"),
                           kMbOk | kMbIconHand | kMbTopmost, BoxOwner::None);
        },
        [](const Placed& box, QWidget& shown) {
            EXPECT_EQ(box.parent, QStringLiteral("none"));
            ExpectCentredOver(kScreen, box);
            ExpectNoPlaceAskedFor(shown);
        });
}

// The real program, started with settings it cannot read: its first box, the construction's
// error box, comes before any window of its own, and stands in the screen's middle.
TEST_F(KWinTest, TheFirstBoxOfTheProgramWithNoWindowYetStandsInTheScreensMiddle) {
    TempFolder folder;
    const fs::path program = folder.path() / "tavrel";
    fs::copy_file(TAVREL_BINARY_DIR "/app/tavrel", program);
    // A settings "file" that is a folder cannot be read.
    fs::create_directories(folder.path() / "tavrel.ini");
    const QStringList known = KnownWindows();
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(run.waitForStarted());
    const QString caption = QStringLiteral("Tavrel α版");
    std::optional<Placed> box;
    EXPECT_TRUE(WaitUntil([&] { return (box = NewWindow(caption, known)).has_value(); }, 30000)) << Log();
    if (box) {
        EXPECT_EQ(box->parent, QStringLiteral("none"));
        ExpectCentredOver(kScreen, *box);
        // The user closes it; the program ends, its window never shown.
        RunForWindowInKWin(box->id, QStringLiteral("w.closeWindow();"));
    }
    const bool ended = WaitUntil([&] { return run.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    QStringList windows;
    for (const Report& r : Reports())
        if (!known.contains(r.id) && !windows.contains(r.id)) windows << r.id;
    EXPECT_EQ(windows.size(), 1) << Log();
}

// The real program, its window shown at its saved place: the run's first box, the one Enter in
// the empty path box brings ("the folder does not exist"), stands over the window. Keys reach
// another program only through X here.
TEST_F(KWinTest, TheRealProgramsFirstBoxStandsOverItsWindow) {
    if (!OnX11()) GTEST_SKIP() << "keys reach another program's window through X only";
    TempFolder folder;
    const fs::path program = folder.path() / "tavrel";
    fs::copy_file(TAVREL_BINARY_DIR "/app/tavrel", program);
    std::ofstream(folder.path() / "tavrel.ini", std::ios::binary)
        << "[MainWindow]\r\nTop=300\r\nLeft=600\r\nHeight=420\r\nWidth=560\r\n";
    const QStringList known = KnownWindows();
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(run.waitForStarted());
    std::optional<Placed> main;
    EXPECT_TRUE(WaitUntil([&] { return (main = NewWindow(QStringLiteral("Tavrel α版"), known)).has_value(); }, 30000))
        << Log();
    const auto end = [&] {
        if (main) RunForWindowInKWin(main->id, QStringLiteral("w.closeWindow();"));
        if (!WaitUntil([&] { return run.state() == QProcess::NotRunning; }, 30000)) {
            run.kill();
            run.waitForFinished();
        }
    };
    if (!main) return end();
    EXPECT_EQ(main->latest.topLeft(), QPoint(600, 300)) << Log();
    // The path box has the focus as the window opens; the user presses Enter in it.
    const QString id = tavrel::testing::VisibleWindowOf(run.processId(), 10000);
    ASSERT_FALSE(id.isEmpty());
    XTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    XTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    std::optional<Placed> box;
    EXPECT_TRUE(WaitUntil([&] { return (box = NewWindow(QStringLiteral("ファイル読み込みエラー"), known)).has_value(); }))
        << Log();
    if (box) {
        EXPECT_EQ(box->parent, main->id);
        ExpectCentredOver(NewWindow(QStringLiteral("Tavrel α版"), known)->latest, *box);
        RunForWindowInKWin(box->id, QStringLiteral("w.closeWindow();"));
    }
    end();
    EXPECT_EQ(run.exitCode(), 0);
}

}  // namespace
