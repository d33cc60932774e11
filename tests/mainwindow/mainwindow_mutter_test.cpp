// The window on GNOME's Wayland compositor (tests/support/muttersession.sh: mutter headless), which
// places a toplevel with a parent as any new window unless it is told the toplevel is a modal
// dialog: the version box, an error box and the folder picker must stand over the window, and
// a box with no window to stand over in the screen's middle. The same test runs in GNOME Shell
// itself (mainwindow_gnomeshell_test), whose settings attach a modal dialog to its parent.
//
// Where the windows stand is read from mutter's own account of its placements (its placement and
// geometry log): a Wayland client is told no positions, and mutter alone has no interface that
// lists its windows (GNOME Shell's Introspect needs the whole shell in its unsafe mode).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/application.h"
#include "platform/qtdialogs/dialoghost.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/dialogwatch.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"

namespace fs = std::filesystem;
using namespace tavrel;
using tavrel::testing::TempFolder;
using tavrel::testing::WaitUntil;

namespace {

QString MutterLog() {
    QFile log(qEnvironmentVariable("TAVREL_MUTTER_LOG"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll());
}

// The windows mutter has placed, in order ("W0", "W1" ...).
QStringList Placed(const QString& log) {
    QStringList windows;
    static const QRegularExpression placing(QStringLiteral("Placing window (W\\d+)"));
    for (auto it = placing.globalMatch(log); it.hasNext();) windows << it.next().captured(1);
    return windows;
}

// Where mutter placed a window: the frame rectangle after the given step of its constraints, as
// logged after it placed the window. The first step shows where it put the window at the size it
// knew; the last, where it stands once the sizes the box asked for meanwhile are applied.
enum class Step { Placed, Settled };
QRect PlacedRect(const QString& log, const QString& window, Step step = Step::Settled) {
    const qsizetype at = log.indexOf(QStringLiteral("Placing window ") + window + u'\n');
    if (at < 0) return {};
    const QRegularExpression placed(
        QStringLiteral("info->current is (-?\\d+),(-?\\d+) \\+(\\d+),(\\d+) after ") +
        (step == Step::Placed ? QStringLiteral("constrain_custom_rule") : QStringLiteral("constrain_partially_onscreen")));
    const QRegularExpressionMatch m = placed.match(log, at);
    if (!m.hasMatch()) return {};
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// Mutter's placements as its log tells them, for a failure's message.
std::string Placements(const QString& log) {
    QStringList lines;
    for (const QString& line : log.split(u'\n'))
        if (line.contains(QStringLiteral("Placing window")) || line.contains(QStringLiteral("Centered window")) ||
            line.contains(QStringLiteral("after constrain_custom_rule")) ||
            line.contains(QStringLiteral("after constrain_partially_onscreen")))
            lines << line.section(QStringLiteral(": "), 1);
    return lines.join(u'\n').toStdString();
}

class MutterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
            << "runs under tests/support/muttersession.sh";
        ASSERT_FALSE(MutterLog().isEmpty());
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

TEST_F(MutterTest, TheModalBoxesAndThePickerStandOverTheWindow) {
    TempFolder root;
    fs::create_directories(root.path() / "A");
    std::ofstream(SettingsFilePath(), std::ios::binary)
        << "[MainWindow]\r\nTop=300\r\nLeft=600\r\nHeight=420\r\nWidth=560\r\n[root]\r\ndirectory=" << root.str()
        << "\r\n";
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(WaitUntil([] { return Placed(MutterLog()).size() == 1; })) << Placements(MutterLog());
    const QString window = Placed(MutterLog()).first();
    // Mutter's first free place for a window is the screen's top left: the window stands there,
    // so a box placed as a new window of its own would stand at the window's corner, not over its
    // middle.
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"the version box", [&] { w.mnuVersionClick(nullptr); }},
        {"an error box", [] { ShowMessageBox(NativeText("x.mp3 の読み込みに失敗しました"), NativeText("ファイル読み込みエラー"),
                                             kMbOk | kMbIconHand); }},
        {"the folder picker", [&] { w.cmdFindDirectoryClick(nullptr); }},
    };
    for (const auto& [what, open] : boxes) {
        SCOPED_TRACE(what);
        const int before = static_cast<int>(Placed(MutterLog()).size());
        bool checked = false;
        tavrel::testing::WhenDialogShown watch([&] {
            QWidget* box = nullptr;
            const bool shown = WaitUntil([&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible() && qobject_cast<QDialog*>(top)) box = top;
                if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return false;
                const QString log = MutterLog();
                return static_cast<int>(Placed(log).size()) > before && !PlacedRect(log, Placed(log).last()).isNull();
            });
            EXPECT_TRUE(shown) << Placements(MutterLog());
            if (shown) {
                const QString log = MutterLog();
                const QString placed = Placed(log).last();
                EXPECT_TRUE(log.contains(QStringLiteral("Centered window ") + placed + QStringLiteral(" over transient parent")))
                    << Placements(log);
                const QRect main = PlacedRect(log, window), boxRect = PlacedRect(log, placed, Step::Placed);
                EXPECT_FALSE(main.isNull() || boxRect.isNull()) << Placements(log);
                // Mutter centres the box by the size it has then; the box still widens to its
                // caption and the log's rectangle may be taken after (seen: 3 and 12 px off). A box
                // placed as a window of its own stands at the window's corner, hundreds away.
                EXPECT_LE(std::abs(boxRect.center().x() - main.center().x()), main.width() / 8)
                    << main.x() << "," << main.y() << " " << main.width() << "x" << main.height() << " / " << boxRect.x()
                    << "," << boxRect.y() << " " << boxRect.width() << "x" << boxRect.height();
                // Mutter puts a dialog a third of the way down its parent, or as near as it fits;
                // the box, as it settles, stays over the window.
                EXPECT_TRUE(main.contains(boxRect.center())) << Placements(log);
                EXPECT_TRUE(main.contains(PlacedRect(log, placed).center())) << Placements(log);
                checked = true;
            }
            if (box) QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        });
        open();
        EXPECT_TRUE(checked);
    }
}


// A box with no owner, shown while the program has no window to stand over, is not placed as a
// new window of its own (at the screen's first free place, its top left): GNOME centres it on
// the screen, as a dialog that blocks no window.
TEST_F(MutterTest, TheCannotOpenBoxWithNoWindowStandsInTheScreensMiddle) {
    const int before = static_cast<int>(Placed(MutterLog()).size());
    bool checked = false;
    tavrel::testing::WhenDialogShown watch([&] {
        QWidget* box = nullptr;
        const bool shown = WaitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && qobject_cast<QDialog*>(top)) box = top;
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return false;
            const QString log = MutterLog();
            return static_cast<int>(Placed(log).size()) > before && !PlacedRect(log, Placed(log).last()).isNull();
        });
        EXPECT_TRUE(shown) << Placements(MutterLog());
        if (shown) {
            const QString log = MutterLog();
            const QString placed = Placed(log).last();
            EXPECT_TRUE(log.contains(QStringLiteral("Centered window ") + placed + QStringLiteral(" on monitor")))
                << Placements(log);
            // Centred by the size it had then; it may widen to its caption after, by a few pixels.
            const QRect screen(0, 0, 1280, 800), boxRect = PlacedRect(log, placed, Step::Placed);
            EXPECT_LE(std::abs(boxRect.center().x() - screen.center().x()), 16) << Placements(log);
            EXPECT_LE(std::abs(boxRect.center().y() - screen.center().y()), 16) << Placements(log);
            checked = true;
        }
        if (box) QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    ShowMessageBox(NativeText("/music/gone.mp3 がオープンできませんでした"), NativeText("ファイルのオープン失敗"),
                   kMbOk | kMbIconHand | kMbTopmost, BoxOwner::None);
    EXPECT_TRUE(checked);
}

}  // namespace
