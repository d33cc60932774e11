#include "platform/qtdialogs/x11dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <private/qwindow_p.h>

namespace tavrel {

namespace {

// Qt's dialog has taken its own place by the time its window shows (it moves itself as it is
// shown); the window then maps with its size hints, which now say nothing of a place. The
// window still starts where Qt put it, which the window manager reads as no request.
class AutomaticPositionAtShow : public QObject {
public:
    explicit AutomaticPositionAtShow(QWindow* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) qt_window_private(static_cast<QWindow*>(watched))->positionAutomatic = true;
        return false;
    }
};

}  // namespace

void LeavePlaceToWindowManager(QWidget* dialog) {
    if (!dialog || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    dialog->winId();
    if (QWindow* window = dialog->windowHandle()) new AutomaticPositionAtShow(window);
}

}  // namespace tavrel
