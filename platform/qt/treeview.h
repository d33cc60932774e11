// The tree view the folder tree is written against: nodes with byte-string captions and image
// indexes, a node collection that appends, clears and holds redrawing, and a change event for the
// selected node. Only what the program's own code calls, and a node's picture changed after it was
// added (SetImageIndex, SetSelectedIndex), which the components' tests use.
//
// It behaves as the platform's tree does: user input never clears the selection; getting the
// focus with no selected node selects the first visible one; collapsing over the selected node
// selects the collapsed one; names are never cut (the tree scrolls sideways); lines join the nodes
// and their expand buttons; a tooltip shows, as plain text, a name cut at the tree's edge.
// Only a node's picture and label take a click, and the highlight covers the label; a right click
// highlights a node while the button is down and selects nothing; Ctrl with the arrow, page and
// Home/End keys scrolls, Backspace selects the parent, and only the keypad's + - * expand and
// collapse. The change event of a key or a click comes once the view has finished handling it, so
// a choice made while its handler runs (a listing that handles events) is the one that stays.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

class TTreeNodes;
class TTreeView;

// One node. Owned by the tree; its address identifies it until the node is deleted.
class TTreeNode {
public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    // The caption bytes exactly as given (the platform's file-name encoding).
    std::string Text() const { return text_; }
    // The parent node; nullptr for a top-level node.
    TTreeNode* GetParent() const { return parent_; }
    // The node's position among its siblings.
    int Index() const { return row_; }

    int ImageIndex() const { return imageIndex_; }
    int SelectedIndex() const { return selectedIndex_; }
    void SetImageIndex(int index);
    void SetSelectedIndex(int index);

    // Children, in the order they were added. Item() throws tavrel::Exception (a list-index
    // error) when the index is out of range.
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int index) const;

    // Set on a node whose children are added when it is first expanded (TTreeView::Expanding):
    // it shows an expand button before it has any. Cleared when that finds none.
    bool HasChildren() const { return hasChildren_ || !children_.empty(); }
    void SetHasChildren(bool value) { hasChildren_ = value; }
    // Set while the children Expanding asked for are still on their way: the node keeps its
    // expand button meanwhile and is not asked again.
    void SetChildrenComing(bool value) { childrenComing_ = value; }

private:
    friend class TTreeNodes;
    TTreeNode(TTreeNodes* owner, TTreeNode* parent, int row, std::string text)
        : owner_(owner), parent_(parent), text_(std::move(text)), row_(row) {}

    TTreeNodes* owner_;
    TTreeNode* parent_;
    std::string text_;
    int row_;
    int imageIndex_ = 0;
    int selectedIndex_ = 0;
    bool hasChildren_ = false;
    bool childrenComing_ = false;
    std::vector<std::unique_ptr<TTreeNode>> children_;
};

// The node collection, which is also the model the view shows. It tells the view what it needs
// through its signals and knows nothing of it.
class TTreeNodes : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TTreeNodes(QObject* parent = nullptr);
    ~TTreeNodes() override;

    // Deletes every node. Node pointers held from before are invalid afterwards.
    void Clear();
    // Suspend and resume redrawing of the tree; nesting counted.
    void BeginUpdate();
    void EndUpdate();
    // Appends a node as the last child of `parent`, or as the last top-level node when `parent` is
    // nullptr, and returns it.
    TTreeNode* AddChild(TTreeNode* parent, const std::string& caption);
    // The same, with the node's image indexes set before anyone sees it.
    TTreeNode* AddChild(TTreeNode* parent, const std::string& caption, int imageIndex, int selectedIndex);
    // All nodes, at every depth.
    int Count() const { return count_; }
    int TopCount() const { return static_cast<int>(roots_.size()); }
    // Throws tavrel::Exception (a list-index error) when the index is out of range.
    TTreeNode* TopItem(int index) const;

    // Advances with every Clear(): a walk that remembers it can tell that the nodes it was adding
    // under are gone.
    unsigned long long ClearCount() const { return clearCount_; }

    QModelIndex IndexOf(const TTreeNode* node) const;
    static TTreeNode* NodeAt(const QModelIndex& index);

    // The image list: a node shows image ImageIndex, and image SelectedIndex while it is the
    // selected node. An index outside the list shows no image.
    void SetImages(const QList<QIcon>& images);
    // The icon a node with these indexes shows: the first image in the normal modes, the second
    // in the selected mode.
    QIcon NodeIcon(int imageIndex, int selectedIndex) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // A node that shows an expand button without children gets them when the view expands it.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // BeginUpdate held redrawing (true), or the last EndUpdate released it (false).
    void RedrawHeld(bool held);
    // A node that shows an expand button without children is being expanded: whoever shows the
    // tree adds them now, before this returns.
    void ChildrenWanted(tavrel::TTreeNode* node);

private:
    friend class TTreeNode;
    void NodeImagesChanged(TTreeNode* node);

    QList<QIcon> images_;
    mutable std::map<std::pair<int, int>, QIcon> icons_;
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    int count_ = 0;
    int updateCount_ = 0;
    unsigned long long clearCount_ = 0;
};

class TTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TTreeView(QWidget* owner = nullptr);
    ~TTreeView() override;

    TTreeNodes* Items() const { return items_; }

    // The selected node, or nullptr.
    TTreeNode* Selected() const { return selected_; }
    // Selects `node` (making it visible), or clears the selection for nullptr.
    void SetSelected(TTreeNode* node);
    // Opens a closed node or closes an open one, as the user's own input does (a screen
    // reader's action).
    void ToggleExpanded(const QModelIndex& index);

    // The image list, kept by the nodes (see TTreeNodes::SetImages).
    void SetImages(const QList<QIcon>& images);
    QIcon NodeIcon(int imageIndex, int selectedIndex) const { return items_->NodeIcon(imageIndex, selectedIndex); }

signals:
    // The selected node changed (to nullptr too, as when the nodes are cleared).
    void Change(tavrel::TTreeNode* node);

protected:
    // A node with HasChildren set and no children is about to be expanded: a subclass adds them
    // here, as the platform's expanding handlers do.
    virtual void Expanding(TTreeNode* node) { (void)node; }
    // The input handler running now, a new number for each outermost one (0: none). Work it
    // starts and cannot finish at once (Expanding on slow storage) is left for InputHandled.
    unsigned long long InputSerial() const { return inputDepth_ > 0 ? inputSerial_ : 0; }
    // Called once the outermost input handler `serial` is through with Qt's own handling, before
    // its change event: a subclass waits here, handling events, for what the input left to do.
    // Input meanwhile is handled as if no handler were running, so a node chosen then reports its
    // change when its own handler is done, not when this one is.
    virtual void InputHandled(unsigned long long serial) { (void)serial; }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void SelectionChanged();
    void NodesReset();
    void NodeCollapsed(const QModelIndex& index);
    // The node in the top row the tree shows, or nullptr when it has none.
    TTreeNode* FirstVisibleNode() const;

    friend class NodeDelegate;
    // Runs one of the view's own input handlers, holding the change event back until it is done.
    template <typename Handler>
    void HoldingChange(Handler&& handler);
    void KeyPress(QKeyEvent* event);
    // Where a node's picture and label stand, and its label alone (viewport coordinates).
    QRect NodeRect(const QModelIndex& index) const;
    QRect LabelRect(const QModelIndex& index) const;
    // True where a press of the left button is the view's: a node's picture or label, its expand
    // button, or no node at all.
    bool TakesClick(const QPoint& pos) const;

    TTreeNodes* items_;
    TTreeNode* selected_ = nullptr;
    // Input handlers running, and whether the selection changed under them.
    int inputDepth_ = 0;
    bool changePending_ = false;
    unsigned long long inputSerial_ = 0;
    // Change events told so far.
    unsigned long long changesTold_ = 0;
    // Runs `wait`, which handles events, as if no input handler were running; a change still
    // held then is dropped once a newer one was told. False when the view is gone after it.
    bool LettingInputThrough(const std::function<void()>& wait);
    // The node highlighted while the right button is down.
    QPersistentModelIndex hotNode_;
    // A press the view did not take: its release is not the view's either.
    bool pressIgnored_ = false;
};

}  // namespace tavrel
