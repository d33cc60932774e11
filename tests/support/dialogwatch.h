// A check run on a box while the code that opened it waits in the box's own event loop. That code
// may turn the event loop before the box is there (the folder picker first asks the read-ahead
// pool whether its folder is still there): a check started at the loop's first turn would look
// for the box before it is opened, give up, and leave it open for good.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace tavrel::testing {

// The dialog shown among the top-level windows; null when none is.
inline QWidget* VisibleDialog() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QDialog*>(top)) return top;
    return nullptr;
}

// Runs `then` once, from the event loop, as soon as a dialog is shown, for as long as it lives.
class WhenDialogShown {
public:
    explicit WhenDialogShown(std::function<void()> then) : then_(std::move(then)) {
        QObject::connect(&look_, &QTimer::timeout, [this] {
            if (!VisibleDialog()) return;
            look_.stop();  // `then` turns the event loop itself
            then_();
        });
        look_.start(10);
    }
    WhenDialogShown(const WhenDialogShown&) = delete;
    WhenDialogShown& operator=(const WhenDialogShown&) = delete;

private:
    std::function<void()> then_;
    QTimer look_;
};

}  // namespace tavrel::testing
