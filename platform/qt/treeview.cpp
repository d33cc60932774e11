#include "platform/qt/treeview.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <utility>

#include "platform/qt/application.h"
#include "platform/qt/viewfocus.h"
#include "platform/qt/widgettext.h"
#include "platform/qtlook/contrast.h"
#include "platform/qtlook/hideselection.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

namespace {

// A node's icon: one picture in the normal, active and disabled modes and another in the
// selected mode, which is the mode the item delegate paints a selected item in.
class NodeIconEngine : public QIconEngine {
public:
    NodeIconEngine(QIcon normal, QIcon selected) : normal_(std::move(normal)), selected_(std::move(selected)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        if (mode == QIcon::Selected) selected_.paint(painter, rect, Qt::AlignCenter, QIcon::Normal, state);
        else normal_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode == QIcon::Selected) return selected_.pixmap(size, QIcon::Normal, state);
        return normal_.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const QIcon& icon = mode == QIcon::Selected ? selected_ : normal_;
        const QIcon::Mode used = mode == QIcon::Selected ? QIcon::Normal : mode;
        QPixmap result = icon.pixmap(size / scale, scale, used, state);
        return result;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode == QIcon::Selected) return selected_.actualSize(size, QIcon::Normal, state);
        return normal_.actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new NodeIconEngine(normal_, selected_); }
    QString key() const override { return QStringLiteral("tavrel-node"); }
    bool isNull() override { return normal_.isNull() && selected_.isNull(); }

private:
    QIcon normal_;
    QIcon selected_;
};

// The platform's tree joins its nodes with dotted lines and draws a box with a plus or a minus
// for the expand button, whatever the style of the rest. The classic Windows style draws exactly
// that; every other part of the tree keeps the application's style.
class BranchLinesStyle : public QProxyStyle {
public:
    BranchLinesStyle() : lines_(QStyleFactory::create(QStringLiteral("Windows"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && lines_) {
            // The lines and boxes in the palette's colours, legible on the tree's background
            // whatever the palette (the classic grey is too faint even on white); the plus and
            // minus are drawn with the painter's pen, so it gets the text colour.
            const QColor base = option->palette.color(QPalette::Base);
            QStyleOption lines = *option;
            lines.palette.setColor(QPalette::Dark, LegibleColour(option->palette.color(QPalette::Dark), base));
            painter->save();
            painter->setPen(LegibleColour(option->palette.color(QPalette::Text), base));
            lines_->drawPrimitive(element, &lines, painter, widget);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // The platform highlights a selected node's label, never the lines and buttons beside it.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ItemView_ShowDecorationSelected) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // One for every tree, owned by the application: a style must outlive the widgets that use it.
    static QStyle* Instance() {
        static QPointer<QStyle> style;
        if (!style) {
            style = new BranchLinesStyle;
            style->setParent(QCoreApplication::instance());
        }
        return style;
    }

private:
    std::unique_ptr<QStyle> lines_;
};

// A node's caption as a tooltip: the characters themselves, never markup ("<b>" in a folder's name
// is three characters). Qt's tooltips guess whether a text is markup, so the text is given as
// markup that shows it literally, spaces included.
QString PlainToolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

// Paints a node as the platform's tree does: its picture (the selected one while it is selected)
// and its label, on the highlight while selected, the highlight only as wide as the label. While
// the right button is down over a node, that node alone shows highlighted.
class NodeDelegate : public QStyledItemDelegate {
public:
    explicit NodeDelegate(TTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    // Where the picture and the label of the node in `rect` stand.
    void Layout(const QModelIndex& index, const QRect& rect, QRect& picture, QRect& label) const {
        QStyleOptionViewItem option;
        view_->initViewItemOption(&option);
        option.rect = rect;
        Layout(index, option, picture, label);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const override {
        QStyleOptionViewItem option = given;
        QRect picture, label;
        Layout(index, option, picture, label);
        bool selected = option.state.testFlag(QStyle::State_Selected);
        if (view_->hotNode_.isValid()) selected = index == view_->hotNode_;
        const bool enabled = option.state.testFlag(QStyle::State_Enabled);
        const QPalette::ColorGroup group = !enabled ? QPalette::Disabled
                                           : option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                         : QPalette::Inactive;
        if (!option.icon.isNull())
            option.icon.paint(painter, picture, option.decorationAlignment,
                              !enabled ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal, QIcon::Off);
        painter->save();
        if (selected) painter->fillRect(label, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(label.adjusted(Margin(), 0, -Margin(), 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.text);
        painter->restore();
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            // The focused node's label in a dotted frame, as the platform draws it.
            painter->save();
            painter->setPen(QPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text), 1,
                                 Qt::DotLine));
            painter->drawRect(label.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

private:
    int Margin() const { return view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1; }

    void Layout(const QModelIndex& index, QStyleOptionViewItem& option, QRect& picture, QRect& label) const {
        initStyleOption(&option, index);
        QStyle* style = view_->style();
        picture = option.icon.isNull() ? QRect()
                                       : style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, view_);
        label = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view_);
        label.setWidth(option.fontMetrics.horizontalAdvance(option.text) + 2 * Margin());
    }

    TTreeView* view_;
};

// ---- TTreeNode

void TTreeNode::SetImageIndex(int index) {
    if (imageIndex_ == index) return;
    imageIndex_ = index;
    owner_->NodeImagesChanged(this);
}

void TTreeNode::SetSelectedIndex(int index) {
    if (selectedIndex_ == index) return;
    selectedIndex_ = index;
    owner_->NodeImagesChanged(this);
}

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return children_[static_cast<std::size_t>(index)].get();
}

// ---- TTreeNodes

TTreeNodes::TTreeNodes(QObject* parent) : QAbstractItemModel(parent) {}

TTreeNodes::~TTreeNodes() = default;

void TTreeNodes::Clear() {
    beginResetModel();
    // Detach first: a node's destructor must not find itself still reachable.
    std::vector<std::unique_ptr<TTreeNode>> old;
    old.swap(roots_);
    count_ = 0;
    ++clearCount_;
    old.clear();
    endResetModel();
}

void TTreeNodes::BeginUpdate() {
    if (updateCount_++ == 0) emit RedrawHeld(true);
}

void TTreeNodes::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0) emit RedrawHeld(false);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& caption) {
    return AddChild(parent, caption, 0, 0);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& caption, int imageIndex, int selectedIndex) {
    auto& siblings = parent ? parent->children_ : roots_;
    const int row = static_cast<int>(siblings.size());
    auto node = std::unique_ptr<TTreeNode>(new TTreeNode(this, parent, row, caption));
    node->imageIndex_ = imageIndex;
    node->selectedIndex_ = selectedIndex;
    beginInsertRows(IndexOf(parent), row, row);
    siblings.push_back(std::move(node));
    ++count_;
    endInsertRows();
    return siblings.back().get();
}

TTreeNode* TTreeNodes::TopItem(int index) const {
    if (index < 0 || index >= TopCount()) ThrowListIndexError(index);
    return roots_[static_cast<std::size_t>(index)].get();
}

QModelIndex TTreeNodes::IndexOf(const TTreeNode* node) const {
    if (!node) return QModelIndex();
    return createIndex(node->row_, 0, const_cast<TTreeNode*>(node));
}

TTreeNode* TTreeNodes::NodeAt(const QModelIndex& index) {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

void TTreeNodes::SetImages(const QList<QIcon>& images) {
    images_ = images;
    icons_.clear();
}

QIcon TTreeNodes::NodeIcon(int imageIndex, int selectedIndex) const {
    if (images_.isEmpty()) return QIcon();
    const auto key = std::make_pair(imageIndex, selectedIndex);
    auto it = icons_.find(key);
    if (it == icons_.end()) {
        const auto pick = [this](int i) { return i >= 0 && i < images_.size() ? images_[i] : QIcon(); };
        QIcon normal = pick(imageIndex);
        QIcon selected = pick(selectedIndex);
        QIcon icon = normal.isNull() && selected.isNull() ? QIcon() : QIcon(new NodeIconEngine(normal, selected));
        it = icons_.emplace(key, icon).first;
    }
    return it->second;
}

void TTreeNodes::NodeImagesChanged(TTreeNode* node) {
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DecorationRole});
}

QModelIndex TTreeNodes::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return QModelIndex();
    const TTreeNode* parentNode = NodeAt(parent);
    const auto& siblings = parentNode ? parentNode->children_ : roots_;
    if (row >= static_cast<int>(siblings.size())) return QModelIndex();
    return createIndex(row, 0, siblings[static_cast<std::size_t>(row)].get());
}

QModelIndex TTreeNodes::parent(const QModelIndex& child) const {
    const TTreeNode* node = NodeAt(child);
    return node ? IndexOf(node->parent_) : QModelIndex();
}

int TTreeNodes::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const TTreeNode* node = NodeAt(parent);
    return static_cast<int>(node ? node->children_.size() : roots_.size());
}

int TTreeNodes::columnCount(const QModelIndex&) const { return 1; }

bool TTreeNodes::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const TTreeNode* node = NodeAt(parent);
    return node ? node->HasChildren() : !roots_.empty();
}

bool TTreeNodes::canFetchMore(const QModelIndex& parent) const {
    const TTreeNode* node = NodeAt(parent);
    return node && node->hasChildren_ && node->children_.empty() && !node->childrenComing_;
}

void TTreeNodes::fetchMore(const QModelIndex& parent) {
    TTreeNode* node = NodeAt(parent);
    if (!canFetchMore(parent)) return;
    const unsigned long long clears = clearCount_;
    emit ChildrenWanted(node);
    // Asked once: a node that got no children loses its button, unless they are on their way.
    if (clearCount_ == clears && !node->childrenComing_) node->hasChildren_ = false;
}

QVariant TTreeNodes::headerData(int section, Qt::Orientation orientation, int role) const {
    // The tree shows no header, but screen readers are offered its one column: it goes by the
    // name of the widget that shows the nodes rather than the model's default number "1".
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        if (const auto* shownIn = qobject_cast<const QWidget*>(QObject::parent())) return shownIn->accessibleName();
    return QVariant();
}

QVariant TTreeNodes::data(const QModelIndex& index, int role) const {
    const TTreeNode* node = NodeAt(index);
    if (!node) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return DecodeText(node->text_);
    case Qt::DecorationRole: {
        const QIcon icon = NodeIcon(node->imageIndex_, node->selectedIndex_);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags TTreeNodes::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- TTreeView

TTreeView::TTreeView(QWidget* owner) : QTreeView(owner), items_(new TTreeNodes(this)) {
    setModel(items_);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    new HideSelectionWithoutFocus(this);
    setUniformRowHeights(true);
    // One column, as wide as the widest shown name (see updateGeometries): a long or deep name
    // scrolls sideways, by pixels.
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyle(BranchLinesStyle::Instance());
    setItemDelegate(new NodeDelegate(this));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TTreeView::SelectionChanged);
    // Connected after the selection model's own handling, so the selection is already empty.
    connect(items_, &QAbstractItemModel::modelReset, this, &TTreeView::NodesReset);
    connect(this, &QTreeView::collapsed, this, &TTreeView::NodeCollapsed);
    // The nodes tell; the view holds its drawing and lets a subclass add children when asked.
    connect(items_, &TTreeNodes::RedrawHeld, this, [this](bool held) { setUpdatesEnabled(!held); });
    connect(items_, &TTreeNodes::ChildrenWanted, this, [this](TTreeNode* node) { Expanding(node); });
}

TTreeView::~TTreeView() {
    // The nodes go with the model; nobody is told about a selection that disappears with the view.
    blockSignals(true);
}

void TTreeView::SetSelected(TTreeNode* node) {
    if (!node) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = items_->IndexOf(node);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TTreeView::ToggleExpanded(const QModelIndex& index) {
    HoldingChange([&] { setExpanded(index, !isExpanded(index)); });
}

void TTreeView::SetImages(const QList<QIcon>& images) {
    items_->SetImages(images);
    viewport()->update();
}

QItemSelectionModel::SelectionFlags TTreeView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(index, event);
    // A click on blank space, Ctrl+click or Ctrl+Space on the selected node leave it selected.
    if (!index.isValid() || command.testFlag(QItemSelectionModel::Deselect) ||
        command.testFlag(QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void TTreeView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // A menu closing gives the focus back; that is no new focus.
    if (event->reason() != Qt::PopupFocusReason && !selected_)
        if (TTreeNode* first = FirstVisibleNode()) SetSelected(first);
    // Told after the selection: the listing it starts handles events while it waits for the
    // disk, and the cell told from inside it would come before the focus event of the tree
    // itself, which Qt sends once this returns, and be lost behind it.
    ViewTookFocus(this);
}

bool TTreeView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data(Qt::ToolTipRole).toString();
    // The whole name shows over a node whose name the tree's edge cuts; any other needs none.
    if (text.isEmpty() || viewport()->rect().contains(LabelRect(index))) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), PlainToolTip(text), viewport(), visualRect(index));
    return true;
}

void TTreeView::updateGeometries() {
    // The column spans the view, or the widest shown name where that is wider. Measured here
    // rather than by the header, which would measure its own (empty) caption in a bold face.
    const int wanted = std::max(viewport()->width(), sizeHintForColumn(0));
    if (header()->sectionSize(0) != wanted) header()->resizeSection(0, wanted);
    QTreeView::updateGeometries();
}

TTreeNode* TTreeView::FirstVisibleNode() const {
    if (items_->TopCount() == 0) return nullptr;
    const QModelIndex top = indexAt(QPoint(0, 0));
    return top.isValid() ? TTreeNodes::NodeAt(top) : items_->TopItem(0);
}

void TTreeView::NodeCollapsed(const QModelIndex& index) {
    TTreeNode* collapsed = TTreeNodes::NodeAt(index);
    if (!collapsed) return;
    for (TTreeNode* node = selected_ ? selected_->GetParent() : nullptr; node; node = node->GetParent()) {
        if (node == collapsed) {
            // The selected node is hidden now: the selection moves to the node that hides it.
            SetSelected(collapsed);
            return;
        }
    }
}

void TTreeView::SelectionChanged() {
    const QModelIndexList rows = selectionModel()->selectedRows();
    TTreeNode* now = rows.isEmpty() ? nullptr : TTreeNodes::NodeAt(rows.first());
    if (now == selected_) return;
    selected_ = now;
    if (inputDepth_ > 0) {
        changePending_ = true;
        return;
    }
    ++changesTold_;
    emit Change(now);
}

bool TTreeView::LettingInputThrough(const std::function<void()>& wait) {
    const QPointer<TTreeView> self(this);
    const int depth = std::exchange(inputDepth_, 0);
    const unsigned long long serial = inputSerial_;
    const bool pending = std::exchange(changePending_, false);
    const unsigned long long told = changesTold_;
    wait();
    if (!self) return false;
    // The handlers that ran meanwhile have all returned.
    inputDepth_ = depth;
    inputSerial_ = serial;
    changePending_ = changePending_ || (pending && changesTold_ == told);
    return true;
}

template <typename Handler>
void TTreeView::HoldingChange(Handler&& handler) {
    // Qt's handlers go on after the selection changes (a key selects the node it moved to once
    // more); a listing started in the middle would let a newer choice be overwritten by them.
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    };
    if (inputDepth_ == 0) ++inputSerial_;
    const unsigned long long serial = inputSerial_;
    {
        ++inputDepth_;
        const Depth depth{inputDepth_};
        handler();
    }
    if (inputDepth_ > 0) return;
    // What the input left to do is done before its change is told, as it was when it ran to its
    // end inside the handler; the view's own handling is over by now, so events may run.
    if (!LettingInputThrough([&] { InputHandled(serial); })) return;
    if (!changePending_) return;
    changePending_ = false;
    ++changesTold_;
    emit Change(selected_);
}

QRect TTreeView::NodeRect(const QModelIndex& index) const {
    if (!index.isValid()) return QRect();
    QRect picture, label;
    static_cast<NodeDelegate*>(itemDelegate())->Layout(index, visualRect(index), picture, label);
    return picture.isNull() ? label : picture.united(label);
}

QRect TTreeView::LabelRect(const QModelIndex& index) const {
    if (!index.isValid()) return QRect();
    QRect picture, label;
    static_cast<NodeDelegate*>(itemDelegate())->Layout(index, visualRect(index), picture, label);
    return label;
}

bool TTreeView::TakesClick(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return true;
    if (NodeRect(index).contains(pos)) return true;
    // The expand button: the cell of the lines just left of a node that has children.
    const QRect row = visualRect(index);
    return items_->hasChildren(index) && pos.x() < row.left() && pos.x() >= row.left() - indentation();
}

void TTreeView::keyPressEvent(QKeyEvent* event) {
    HoldingChange([&] { KeyPress(event); });
}

void TTreeView::KeyPress(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        // Ctrl scrolls the tree and leaves the selection where it is.
        const std::pair<int, QAbstractSlider::SliderAction> scrolls[] = {
            {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},  {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub}, {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
            {Qt::Key_Home, QAbstractSlider::SliderToMinimum},     {Qt::Key_End, QAbstractSlider::SliderToMaximum}};
        for (const auto& [key, action] : scrolls) {
            if (event->key() != key) continue;
            verticalScrollBar()->triggerAction(action);
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier) {
        if (selected_ && selected_->GetParent()) SetSelected(selected_->GetParent());
        event->accept();
        return;
    }
    const bool expandKey = event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus ||
                           event->key() == Qt::Key_Asterisk;
    if (expandKey && !event->modifiers().testFlag(Qt::KeypadModifier)) {
        // The main keyboard's + - * are characters like any other: they look for a node by name.
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TTreeView::mousePressEvent(QMouseEvent* event) {
    HoldingChange([&] {
        pressIgnored_ = false;
        if (event->button() == Qt::RightButton) {
            // Highlighted while the button is down; selection and change event stay as they are.
            const QModelIndex index = indexAt(event->position().toPoint());
            if (NodeRect(index).contains(event->position().toPoint())) hotNode_ = index;
            viewport()->update();
            pressIgnored_ = true;
            return;
        }
        if (event->button() != Qt::LeftButton || !TakesClick(event->position().toPoint())) {
            pressIgnored_ = true;
            return;
        }
        QTreeView::mousePressEvent(event);
    });
}

void TTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (hotNode_.isValid() && event->button() == Qt::RightButton) {
        hotNode_ = QPersistentModelIndex();
        viewport()->update();
    }
    if (pressIgnored_) {
        if (event->buttons() == Qt::NoButton) pressIgnored_ = false;
        return;
    }
    HoldingChange([&] { QTreeView::mouseReleaseEvent(event); });
}

void TTreeView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging over the nodes selects none of them: the press alone chose.
    if (event->buttons() != Qt::NoButton) return;
    QTreeView::mouseMoveEvent(event);
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !TakesClick(event->position().toPoint())) {
        pressIgnored_ = true;
        return;
    }
    HoldingChange([&] { QTreeView::mouseDoubleClickEvent(event); });
}

void TTreeView::NodesReset() {
    if (!selected_) return;
    selected_ = nullptr;
    emit Change(nullptr);
}

void TTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    PaintFocusWithoutCurrentRow(this);
}

}  // namespace tavrel
