// The push button the window's "..." and "再表示" are: as the platform's buttons, a focused button
// is clicked by Enter as well as by Space.
#pragma once

#include <QPushButton>

namespace tavrel {

class TButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tavrel
