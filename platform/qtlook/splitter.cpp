#include "platform/qtlook/splitter.h"

#include <QMouseEvent>

namespace tavrel {

namespace {

class SnappingHandle : public QSplitterHandle {
public:
    SnappingHandle(Qt::Orientation orientation, TSplitter* splitter) : QSplitterHandle(orientation, splitter) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) grabOffset_ = Pick(event->position().toPoint());
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || grabOffset_ < 0) return;
        // Where the control before the handle would end: its size, counted from its start. The
        // handle's margins widen the area it is grabbed by; its line starts after them.
        const QMargins margins = contentsMargins();
        int pos = Pick(parentWidget()->mapFromGlobal(event->globalPosition().toPoint())) - grabOffset_ +
                  (orientation() == Qt::Horizontal ? margins.left() : margins.top());
        const auto* owner = static_cast<const TSplitter*>(splitter());
        const int index = owner->indexOf(this);
        const QWidget* before = index > 0 ? owner->widget(index - 1) : nullptr;
        if (before) {
            const int start = orientation() == Qt::Horizontal ? before->geometry().left() : before->geometry().top();
            if (pos - start <= owner->MinSize()) pos = start;
        }
        moveSplitter(pos);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) grabOffset_ = -1;
        QSplitterHandle::mouseReleaseEvent(event);
    }

private:
    int Pick(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    int grabOffset_ = -1;
};

}  // namespace

TSplitter::TSplitter(QWidget* owner) : TSplitter(Qt::Horizontal, owner) {}

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* owner) : QSplitter(orientation, owner) {
    // The size follows the pointer; the snap rule needs each position as it comes.
    setOpaqueResize(true);
}

QSplitterHandle* TSplitter::createHandle() { return new SnappingHandle(orientation(), this); }

}  // namespace tavrel
