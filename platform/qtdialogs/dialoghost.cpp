#include "platform/qtdialogs/dialoghost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include "platform/os/binaryfile.h"
#include "platform/qt/widgettext.h"
#ifdef _WIN32
#include "platform/qtdialogs/shellfolderpicker.h"
#else
#include "platform/qtdialogs/folderpicker.h"
#include "platform/qtdialogs/waylanddialog.h"
#include "platform/qtdialogs/x11dialog.h"
#endif

namespace tavrel {

namespace {
QWidget* ApplicationWindow() {
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && !qobject_cast<QMessageBox*>(w)) return w;
    }
    return window;
}

// A modal box or picker stands over its parent. Qt centres it there itself on Windows; an X11
// window manager places it from where the windows really stand, once Qt asks for no place; a
// Wayland compositor places it, and GNOME's only once told that it is a modal dialog.
void PlaceAsDialogOfParent(QDialog* dialog) {
#ifdef _WIN32
    (void)dialog;
#else
    LeavePlaceToWindowManager(dialog);
    MarkModalOnWayland(dialog);
#endif
}

// The program's main window, if it is shown.
QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

// A box with no owner is placed as the desktop places a dialog that leaves the program usable:
// on X11 by the window manager's own rule (KDE's over the program's window, openbox's about the
// screen's middle). GNOME centres a Wayland box only as a modal dialog, which it makes the focus
// of its parent while it is open; with no window to stand over there is nothing for it to take
// the keys from, and it stands in the screen's middle. Over a window it stays a dialog GNOME
// places where it finds room.
void PlaceWithoutOwner(QDialog* box) {
#ifdef _WIN32
    (void)box;
#else
    LeavePlaceToWindowManager(box);
    if (!box->windowHandle() || !box->windowHandle()->transientParent()) MarkModalOnWayland(box);
#endif
}

// The platform's message box is wide enough for its frame to show the caption whole beside the
// window's icon and the frame's buttons.
class SystemMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The box sizes itself whenever it is shown or laid out, for its caption too, but leaves the
    // frame less room than the caption takes.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        WidenForCaption();
    }
    bool event(QEvent* event) override {
        const bool result = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest) WidenForCaption();
        return result;
    }

private:
    void WidenForCaption() {
        if (!isVisible()) return;
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const QFontMetrics metrics(font);
        // Beside the caption the frame draws the window's icon and its buttons (the close button,
        // and the minimize button some window managers give every dialog) with their margins:
        // about seven lines' height, and one to spare.
        const int width = metrics.horizontalAdvance(windowTitle()) + 8 * metrics.height();
        if (this->width() >= width) return;
        const int height = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : this->height();
        setFixedSize(width, height);
        // As the box's own sizing: the new size asks for no further layout.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
};

// A text as the screen shows it (UTF-8): the program's own texts whatever the code page spells.
QString Shown(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

int QtDialogHost::ShowMessage(const MessageBoxRequest& request) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (request.flags & kMbIconHand) icon = QMessageBox::Critical;
    else if (request.flags & kMbIconInformation) icon = QMessageBox::Information;

    const bool owned = request.owner == BoxOwner::Application;
    QPointer<SystemMessageBox> box = new SystemMessageBox(icon, Shown(ShownCaption(request)), Shown(ShownText(request)),
                                                          QMessageBox::Ok, owned ? ApplicationWindow() : nullptr);
    // A file may be named "<b>x</b>.mp3": texts are never rich text.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    if (owned) {
        box->setWindowModality(Qt::ApplicationModal);
        PlaceAsDialogOfParent(box);
        box->exec();
    } else {
        // No owner: the main window stays usable while the box is open, and the caller waits
        // for it in a local event loop. The modality first: setting it rebuilds the box's window
        // flags, which would drop the stay-on-top flag.
        box->setWindowModality(Qt::NonModal);
        if (request.flags & kMbTopmost) {
            box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            // Wayland has no "stay on top": there the box stays above the program's window as
            // its transient, which the compositor keeps above it; the window stays usable.
            if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
                if (QWidget* main = MainWindow()) {
                    box->winId();
                    box->windowHandle()->setTransientParent(main->windowHandle());
                }
        }
        PlaceWithoutOwner(box);
        QEventLoop loop;
        QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
        box->show();
        loop.exec();
    }
    delete box;
    return 1;
}

bool QtDialogHost::PickFolder(const DialogText& title, std::string& folder) {
#ifdef _WIN32
    // The shell's own folder browser, owned by the program's window.
    QWidget* owner = ApplicationWindow();
    const bool chosen =
        BrowseForFolder(owner ? reinterpret_cast<void*>(owner->winId()) : nullptr, title, folder);
    // The system made the window active again as the browser went; Qt gives the focus back to
    // its widget once it knows.
    if (owner) owner->activateWindow();
    return chosen;
#else
    // Folder names on Linux are bytes in no fixed encoding: the picker works on the bytes.
    FolderPicker dialog(ApplicationWindow(), Shown(title.shown), folder);
    dialog.setWindowModality(Qt::ApplicationModal);
    PlaceAsDialogOfParent(&dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = dialog.SelectedFolder();
    return true;
#endif
}

}  // namespace tavrel
