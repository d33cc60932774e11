// The window in a real X session with a window manager (tests/support/xsession.sh), for what only a
// real window system shows: the captions it displays, a box that stays on top, a splitter dragged
// with the pointer, and the program started with arguments it must not use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "tests/support/xsession.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/qt/application.h"
#include "platform/qt/dialoghost.h"

namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Every test starts without a settings file beside the test program and leaves none behind.
class XSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove(fs::path(TfrmMain::SettingsPath()));
        SetApplicationTitle(NativeText("Tavrel α版"));
        previous_ = SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        SetDialogHost(previous_);
        fs::remove(fs::path(TfrmMain::SettingsPath()));
    }

    static void ShowAndWait(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window manager has framed it and named it.
        ASSERT_TRUE(WaitUntil([&] { return !WindowTitle(window).isEmpty(); }));
    }

    // Shows a box or the picker (each a dialog) through the real host and runs `whileOpen` on it once the window
    // manager shows it; the box is closed afterwards.
    static void WithDialog(const std::function<void()>& open, const std::function<void(QWidget&)>& whileOpen) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && qobject_cast<QDialog*>(w)) dialog = w;
                return dialog && !WindowTitle(*dialog).isEmpty();
            }));
            whileOpen(*dialog);
            ran = true;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        open();
        EXPECT_TRUE(ran);
    }

    QtDialogHost dialogs_;
    DialogHost* previous_ = nullptr;
};

TEST_F(XSessionTest, CaptionsAreExactlyTheGivenTexts) {
    TfrmMain w;
    ShowAndWait(w);
    EXPECT_EQ(WindowTitle(w), QStringLiteral("Tavrel α版"));

    const std::pair<std::string, BoxOwner> boxes[] = {{"ファイル読み込みエラー", BoxOwner::Application},
                                                      {"ファイルのオープン失敗", BoxOwner::None}};
    for (const auto& [caption, owner] : boxes) {
        WithDialog(
            [&] {
                MessageBoxRequest box;
                box.text = NativeText("text");
                box.caption = NativeText(caption);
                box.owner = owner;
                Dialogs().ShowMessage(box);
            },
            [&](QWidget& box) { EXPECT_EQ(WindowTitle(box).toStdString(), caption); });
    }
    WithDialog([&] { ShowException("broken"); },
               [&](QWidget& box) { EXPECT_EQ(WindowTitle(box), QStringLiteral("Tavrel α版")); });
    WithDialog(
        [&] {
            std::string folder;
            Dialogs().PickFolder(NativeText("フォルダ選択"), folder);
        },
        [&](QWidget& picker) { EXPECT_EQ(WindowTitle(picker), QStringLiteral("フォルダ選択")); });
}

TEST_F(XSessionTest, TheCannotOpenBoxStaysOnTopOfTheWindow) {
    TfrmMain w;
    ShowAndWait(w);
    WithDialog(
        [&] {
            MessageBoxRequest box;
            box.text = NativeText("/music/gone.mp3 がオープンできませんでした");
            box.caption = NativeText("ファイルのオープン失敗");
            box.flags = kMbOk | kMbIconHand | kMbTopmost;
            box.owner = BoxOwner::None;
            Dialogs().ShowMessage(box);
        },
        [&](QWidget& box) {
            EXPECT_TRUE(WindowStates(box).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
            // The user clicks the main window, which stays usable: the box stays in front of it.
            PointerClick(w.RightView->mapToGlobal(w.RightView->rect().center()));
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &w; }));
            QTest::qWait(200);  // the window manager restacks after the click
            EXPECT_TRUE(StacksAbove(box, w));
        });
}

TEST_F(XSessionTest, DraggingTheSplitterToThirtyOrLessClosesTheTree) {
    TfrmMain w;
    ShowAndWait(w);
    ASSERT_EQ(w.Splitter->sizes().value(0), 250);
    // Grabbed by the middle of its line, and let go where the tree's right edge is to be.
    const auto dragTo = [&](int width) {
        QSplitterHandle* handle = w.Splitter->handle(1);
        const int middle = w.Splitter->handleWidth() / 2;
        const int y = handle->height() / 2;
        PointerDrag(handle->mapToGlobal(QPoint(handle->contentsMargins().left() + middle, y)),
                    w.Splitter->mapToGlobal(QPoint(width + middle, y)));
        QTest::qWait(100);
        return w.Splitter->sizes().value(0);
    };
    const std::pair<int, int> drags[] = {{25, 0}, {20, 0}, {100, 100}, {31, 31}, {30, 0}, {200, 200}, {5, 0}, {60, 60}};
    for (const auto& [to, width] : drags) {
        const int got = dragTo(to);
        ASSERT_TRUE(WaitUntil([&] { return w.Splitter->sizes().value(0) == width; }, 2000))
            << "dragged to " << to << ": " << got;
    }
}

// The real program, copied into a folder of its own (its settings file goes beside it), started
// with Qt's arguments: it uses none of them.
TEST_F(XSessionTest, TheProgramUsesNoneOfItsArguments) {
    const fs::path folder = fs::temp_directory_path() / ("tavrel-args-" + std::to_string(QCoreApplication::applicationPid()));
    fs::create_directories(folder);
    const fs::path exe = folder / "tavrel";
    fs::copy_file(fs::path(TAVREL_BINARY_DIR) / "mainwindow" / "tavrel", exe, fs::copy_options::overwrite_existing);
    QProcess program;
    program.start(QString::fromStdString(exe.string()),
                  {QStringLiteral("-reverse"), QStringLiteral("-style"), QStringLiteral("nosuch"),
                   QStringLiteral("-platform"), QStringLiteral("offscreen")});
    ASSERT_TRUE(program.waitForStarted());
    // On this display, not offscreen: a window of its own, titled as it is.
    QString id;
    ASSERT_TRUE(WaitUntil(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(program.processId())});
            search.waitForFinished();
            id = QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
            return !id.isEmpty();
        },
        10000))
        << program.readAllStandardError().toStdString();
    QTest::qWait(500);  // painted
    const QString title = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"),
                                                          QStringLiteral("_NET_WM_NAME")});
    EXPECT_TRUE(title.contains(QStringLiteral("\"Tavrel α版\""))) << title.toStdString();
    // Left to right: the first menu stands at the left end of the menu bar, none at the right.
    const QString shot = QString::fromStdString((folder / "shot.png").string());
    XTool(QStringLiteral("import"), {QStringLiteral("-window"), id, shot});
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    const auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = from; x < to; ++x) ink += qGray(image.pixel(x, y)) < 100;
        return ink;
    };
    EXPECT_GT(inkIn(0, 80), 0);
    EXPECT_EQ(inkIn(image.width() - 150, image.width()), 0);
    program.terminate();
    program.waitForFinished();
    EXPECT_FALSE(program.readAllStandardError().contains("nosuch"));
    fs::remove_all(folder);
}

}  // namespace
