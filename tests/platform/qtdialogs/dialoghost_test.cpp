// The window's real dialog host: the message box as a person meets it, closed from the keyboard
// while it is open, so the test never waits on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

#include "platform/qtdialogs/dialoghost.h"
#include "platform/text/encoding.h"
#include "tests/support/waituntil.h"

namespace tavrel {
namespace {

using testing::WaitUntil;

// What an open box showed.
struct SeenBox {
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    bool staysOnTop = false;
    int buttons = 0;
};

// The message box shown now, if any.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// Shows `request` through the real host; once the box is open, notes what it shows and closes it
// with `key`, as a person would. Returns what the host returned.
int ShowAndClose(const MessageBoxRequest& request, std::optional<SeenBox>& seen, Qt::Key key = Qt::Key_Return) {
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return OpenBox() != nullptr; })) return;
        QMessageBox* box = OpenBox();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen = SeenBox{box->windowTitle(),
                       label ? label->text() : QString(),
                       label ? label->textFormat() : Qt::AutoText,
                       box->icon(),
                       box->windowModality(),
                       box->parentWidget(),
                       box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                       static_cast<int>(box->buttons().size())};
        QTest::keyClick(box, key);
    });
    QtDialogHost host;
    return host.ShowMessage(request);
}

TEST(QtDialogHost, TheBoxShowsItsTextsPlainWithTheIconAndModalityAsked) {
    QMainWindow main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    const struct {
        const char* kind;
        unsigned flags;
        BoxOwner owner;
        QMessageBox::Icon icon;
        Qt::WindowModality modality;
        QWidget* parent;
        bool staysOnTop;
    } cases[] = {
        {"error, the program's", kMbOk | kMbIconHand, BoxOwner::Application, QMessageBox::Critical,
         Qt::ApplicationModal, &main, false},
        {"information, the program's", kMbOk | kMbIconInformation, BoxOwner::Application,
         QMessageBox::Information, Qt::ApplicationModal, &main, false},
        {"no icon", kMbOk, BoxOwner::Application, QMessageBox::NoIcon, Qt::ApplicationModal, &main, false},
        {"error with no owner, on top", kMbOk | kMbIconHand | kMbTopmost, BoxOwner::None, QMessageBox::Critical,
         Qt::NonModal, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MessageBoxRequest request;
        // Markup and entities in a file name are shown as they are, never interpreted.
        request.text = NativeText("<b>曲</b>&amp;.mp3 がオープンできませんでした");
        request.caption = NativeText("<i>ファイルのオープン失敗</i>");
        request.flags = c.flags;
        request.owner = c.owner;
        std::optional<SeenBox> seen;
        EXPECT_EQ(ShowAndClose(request, seen), 1);
        ASSERT_TRUE(seen.has_value()) << "no box was shown";
        EXPECT_EQ(seen->caption, QStringLiteral("<i>ファイルのオープン失敗</i>"));
        EXPECT_EQ(seen->text, QStringLiteral("<b>曲</b>&amp;.mp3 がオープンできませんでした"));
        EXPECT_EQ(seen->format, Qt::PlainText);
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->modality, c.modality);
        EXPECT_EQ(seen->parent, c.parent);
        EXPECT_EQ(seen->staysOnTop, c.staysOnTop);
        EXPECT_EQ(seen->buttons, 1) << "OK alone";
        // Closed, it is gone: no box is left behind, hidden or shown.
        EXPECT_TRUE(WaitUntil([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w)) return false;
            return true;
        }));
    }
}

TEST(QtDialogHost, EscapeClosesTheBoxAsItsOnlyButtonWould) {
    MessageBoxRequest request;
    request.text = NativeText("指定したフォルダは存在しません。");
    request.caption = NativeText("ファイル読み込みエラー");
    std::optional<SeenBox> seen;
    EXPECT_EQ(ShowAndClose(request, seen, Qt::Key_Escape), 1);
    EXPECT_TRUE(seen.has_value());
}

TEST(QtDialogHost, TheWindowTakesInputOnlyPastABoxWithoutOwner) {
    QMainWindow main;
    auto* button = new QPushButton(QStringLiteral("button"));
    main.setCentralWidget(button);
    button->setFocus();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    const struct {
        BoxOwner owner;
        int clicks;  // the presses the button takes while the box is open
    } cases[] = {{BoxOwner::Application, 0}, {BoxOwner::None, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner == BoxOwner::None ? "no owner" : "the program's");
        clicks = 0;
        bool open = false;
        QTimer::singleShot(0, [&] {
            // Open and active, as a person sees it: the box's activation, were it still queued,
            // would come between the key's press and release and take the press back from the
            // button with the focus. Windows' event loop runs this timer before the window
            // system's queued events, Linux's after them.
            if (!WaitUntil([] {
                    QMessageBox* box = OpenBox();
                    return box && QApplication::activeWindow() == box;
                }))
                return;
            open = true;
            // The space bar on the button that has the window's focus, through the window
            // system, where a modal box blocks what it must.
            QTest::keyClick(main.windowHandle(), Qt::Key_Space);
            QTest::keyClick(OpenBox(), Qt::Key_Return);
        });
        MessageBoxRequest request;
        request.text = NativeText("a.mp3 がオープンできませんでした");
        request.caption = NativeText("ファイルのオープン失敗");
        request.flags = kMbOk | kMbIconHand;
        request.owner = c.owner;
        QtDialogHost host;
        EXPECT_EQ(host.ShowMessage(request), 1);
        EXPECT_TRUE(open);
        EXPECT_EQ(clicks, c.clicks);
    }
}

}  // namespace
}  // namespace tavrel
