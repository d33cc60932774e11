// The selection of a tree or list control shows only while the control has the keyboard focus,
// as the platform's controls do by default: without it, selected rows are drawn like the others
// (a selected node keeps its selected picture). Opening a menu or another popup does not hide it.
#pragma once

#include <QAbstractItemView>

namespace tavrel {

class HideSelectionWithoutFocus : public QObject {
public:
    // Watches `view` from now on; owned by it.
    explicit HideSelectionWithoutFocus(QAbstractItemView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(bool shown);

    QAbstractItemView* view_;
    bool shown_ = true;
};

// Called at the end of a view's paintEvent: while the view has the focus and no current row that
// shows it (an empty tree or table), a focus frame inside the view shows where the focus is.
void PaintFocusWithoutCurrentRow(QAbstractItemView* view);

}  // namespace tavrel
