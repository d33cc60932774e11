/*
 * Return and the keypad's Enter both click; other keys go on to QPushButton.
 */
#include "platform/qtlook/button.h"

#include <QKeyEvent>

namespace tavrel {

void TButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace tavrel
