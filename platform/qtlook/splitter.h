// The splitter between the folder tree and the table, as the platform's splitter: dragged to its
// minimum size (30 pixels) or less, the control before it closes to width 0, and the splitter stays
// where it can open it again. Widths the program sets are applied as they are given.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

namespace tavrel {

class TSplitter : public QSplitter {
    Q_OBJECT

public:
    explicit TSplitter(QWidget* owner = nullptr);
    TSplitter(Qt::Orientation orientation, QWidget* owner = nullptr);

    // The size below which a drag closes the control before the splitter.
    int MinSize() const { return minSize_; }
    void SetMinSize(int pixels) { minSize_ = pixels; }

protected:
    QSplitterHandle* createHandle() override;

private:
    int minSize_ = 30;
};

}  // namespace tavrel
