// The tree view stand-in: nodes, the collection, selection and its change event, the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <vector>

#include "platform/qt/application.h"
#include "platform/qt/treeview.h"
#include "platform/qtlook/contrast.h"
#include "platform/text/encoding.h"

namespace tavrel {
namespace {

QIcon SolidIcon(QColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QColor CenterOf(const QPixmap& pixmap) { return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2); }

std::vector<TTreeNode*> ChangeLog(const QSignalSpy& spy) {
    std::vector<TTreeNode*> nodes;
    for (const auto& call : spy) nodes.push_back(call.at(0).value<TTreeNode*>());
    return nodes;
}

TEST(TreeView, NodesKeepCaptionBytesParentsAndOrder) {
    TTreeView tree;
    TTreeNodes* items = tree.Items();
    const std::string odd = "\xff\xfe name";  // not UTF-8: kept as it is, shown with U+FFFD
    TTreeNode* a = items->AddChild(nullptr, "A");
    TTreeNode* b = items->AddChild(nullptr, odd);
    TTreeNode* a1 = items->AddChild(a, NativeText("音楽"));  // a name in the system's bytes
    TTreeNode* a2 = items->AddChild(a, "A2");
    TTreeNode* a11 = items->AddChild(a1, "deep");

    EXPECT_EQ(items->Count(), 5);
    EXPECT_EQ(items->TopCount(), 2);
    EXPECT_EQ(items->TopItem(0), a);
    EXPECT_EQ(items->TopItem(1), b);
    EXPECT_EQ(b->Text(), odd);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a11->GetParent(), a1);
    EXPECT_EQ(a1->GetParent(), a);
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ(a->Item(0), a1);
    EXPECT_EQ(a->Item(1), a2);
    EXPECT_EQ(a2->Index(), 1);

    // What the view shows: the caption decoded from the file-name encoding.
    EXPECT_EQ(items->data(items->IndexOf(a1)).toString(), QStringLiteral("音楽"));
    EXPECT_EQ(items->data(items->IndexOf(b)).toString(), QStringLiteral("\uFFFD\uFFFD name"));
    EXPECT_EQ(items->rowCount(items->IndexOf(a)), 2);
    EXPECT_EQ(TTreeNodes::NodeAt(items->index(0, 0, items->IndexOf(a1))), a11);
    EXPECT_EQ(TTreeNodes::NodeAt(items->parent(items->IndexOf(a11))), a1);
    EXPECT_FALSE(items->flags(items->IndexOf(a)) & Qt::ItemIsEditable);

    for (int bad : {-1, 2}) {
        EXPECT_THROW(items->TopItem(bad), Exception) << bad;
        EXPECT_THROW(a->Item(bad), Exception) << bad;
    }

    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(items->TopCount(), 0);
    EXPECT_EQ(items->rowCount(), 0);
}

TEST(TreeView, ChangeFollowsTheSelectedNodeAndClearReportsNone) {
    TTreeView tree;
    TTreeNode* a = tree.Items()->AddChild(nullptr, "A");
    TTreeNode* a1 = tree.Items()->AddChild(a, "A1");
    QSignalSpy spy(&tree, &TTreeView::Change);

    tree.SetSelected(a1);
    EXPECT_EQ(tree.Selected(), a1);
    EXPECT_TRUE(tree.isExpanded(tree.Items()->IndexOf(a)));  // made visible
    tree.SetSelected(a1);  // no change, no event
    tree.SetSelected(a);
    tree.SetSelected(nullptr);
    EXPECT_EQ(tree.Selected(), nullptr);
    tree.SetSelected(a);
    tree.Items()->Clear();
    EXPECT_EQ(tree.Selected(), nullptr);
    tree.Items()->Clear();  // nothing selected any more: no event
    EXPECT_EQ(ChangeLog(spy), (std::vector<TTreeNode*>{a1, a, nullptr, a, nullptr}));

    // A user's selection is reported the same way.
    TTreeNode* b = tree.Items()->AddChild(nullptr, "B");
    tree.selectionModel()->select(tree.Items()->IndexOf(b), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(tree.Selected(), b);
    EXPECT_EQ(ChangeLog(spy).back(), b);
}

TEST(TreeView, UpdateLockNestsAndHoldsRedrawing) {
    TTreeView tree;
    tree.Items()->BeginUpdate();
    tree.Items()->BeginUpdate();
    EXPECT_FALSE(tree.updatesEnabled());
    tree.Items()->EndUpdate();
    EXPECT_FALSE(tree.updatesEnabled());
    tree.Items()->EndUpdate();
    EXPECT_TRUE(tree.updatesEnabled());
    tree.Items()->EndUpdate();  // one too many: ignored, the next lock still holds
    tree.Items()->BeginUpdate();
    EXPECT_FALSE(tree.updatesEnabled());
    tree.Items()->EndUpdate();
    EXPECT_TRUE(tree.updatesEnabled());
}

TEST(TreeView, NodeShowsItsImageAndItsSelectedImageWhileSelected) {
    TTreeView tree;
    tree.SetImages({SolidIcon(Qt::red), SolidIcon(Qt::blue), SolidIcon(Qt::green)});
    TTreeNode* plain = tree.Items()->AddChild(nullptr, "plain");
    TTreeNode* chosen = tree.Items()->AddChild(nullptr, "chosen");
    TTreeNode* none = tree.Items()->AddChild(nullptr, "none");
    chosen->SetImageIndex(2);
    chosen->SetSelectedIndex(1);
    none->SetImageIndex(-1);
    none->SetSelectedIndex(7);

    const auto icon = [&](TTreeNode* node) {
        return tree.Items()->data(tree.Items()->IndexOf(node), Qt::DecorationRole).value<QIcon>();
    };
    EXPECT_EQ(CenterOf(icon(plain).pixmap(16, QIcon::Normal)), QColor(Qt::red));
    EXPECT_EQ(CenterOf(icon(plain).pixmap(16, QIcon::Selected)), QColor(Qt::red));
    EXPECT_EQ(CenterOf(icon(chosen).pixmap(16, QIcon::Normal)), QColor(Qt::green));
    EXPECT_EQ(CenterOf(icon(chosen).pixmap(16, QIcon::Selected)), QColor(Qt::blue));
    EXPECT_TRUE(icon(none).isNull());  // indexes outside the list show nothing

    // Painted: the selected node in its selected picture, the others in their normal one.
    tree.resize(200, 120);
    tree.show();
    tree.SetSelected(chosen);
    ProcessMessages();
    // The first pure picture colour along the middle of the node's row.
    const auto pictureColor = [&](const QImage& shot, TTreeNode* node) {
        const QRect row = tree.visualRect(tree.Items()->IndexOf(node));
        for (int x = std::max(row.left(), 0); x < row.left() + 48 && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, row.center().y());
            if (c == QColor(Qt::red) || c == QColor(Qt::green) || c == QColor(Qt::blue)) return c;
        }
        return QColor();
    };
    const QImage shot = tree.viewport()->grab().toImage();
    EXPECT_EQ(pictureColor(shot, chosen), QColor(Qt::blue));
    EXPECT_EQ(pictureColor(shot, plain), QColor(Qt::red));
    tree.SetSelected(plain);
    ProcessMessages();
    const QImage after = tree.viewport()->grab().toImage();
    EXPECT_EQ(pictureColor(after, chosen), QColor(Qt::green));
    EXPECT_EQ(pictureColor(after, plain), QColor(Qt::red));
}

// A tree shown in a window beside a path box, as the main window has it.
struct ShownTree {
    QWidget window;
    QLineEdit* box = new QLineEdit(&window);
    TTreeView* tree = new TTreeView(&window);
    ShownTree() {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(tree);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
    }
    // A point on the node's label (or its picture): a click right of the label selects nothing.
    QPoint OnLabel(TTreeNode* node) const {
        const QRect row = tree->visualRect(tree->Items()->IndexOf(node));
        return QPoint(row.left() + 8, row.center().y());
    }
};

TEST(TreeView, UserInputNeverClearsTheSelection) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    TTreeNode* a = tree.Items()->AddChild(nullptr, "A");
    TTreeNode* b = tree.Items()->AddChild(nullptr, "B");
    QSignalSpy spy(&tree, &TTreeView::Change);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, shown.OnLabel(a));
    ASSERT_EQ(tree.Selected(), a);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(10, tree.viewport()->height() - 5));  // blank space
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, shown.OnLabel(a));
    QTest::keyClick(&tree, Qt::Key_Space, Qt::ControlModifier);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, tree.viewport()->height() - 5));
    EXPECT_EQ(tree.Selected(), a);
    // Other nodes are still selected as ever, by mouse and by keyboard.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, shown.OnLabel(b));
    EXPECT_EQ(tree.Selected(), b);
    QTest::keyClick(&tree, Qt::Key_Up);
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(ChangeLog(spy), (std::vector<TTreeNode*>{a, b, a}));
}

TEST(TreeView, FocusWithoutASelectedNodeSelectsTheFirstVisibleNode) {
    {
        // One top-level folder: tabbing in selects it, so a keyboard user can list it.
        ShownTree shown;
        TTreeNode* only = shown.tree->Items()->AddChild(nullptr, "only");
        shown.tree->Items()->AddChild(only, "inside");
        QSignalSpy spy(shown.tree, &TTreeView::Change);
        QTest::keyClick(shown.box, Qt::Key_Tab);
        ASSERT_TRUE(shown.tree->hasFocus());
        EXPECT_EQ(ChangeLog(spy), (std::vector<TTreeNode*>{only}));
    }
    {
        // Scrolled: the node in the top row, not the first node.
        ShownTree shown;
        TTreeView& tree = *shown.tree;
        std::vector<TTreeNode*> nodes;
        for (int i = 0; i < 40; ++i) nodes.push_back(tree.Items()->AddChild(nullptr, "node " + std::to_string(i)));
        tree.scrollTo(tree.Items()->IndexOf(nodes[30]), QAbstractItemView::PositionAtTop);
        const TTreeNode* top = TTreeNodes::NodeAt(tree.indexAt(QPoint(1, 1)));
        ASSERT_NE(top, nodes[0]);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(10, tree.viewport()->height() + 50));
        tree.setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(tree.Selected(), top);

        // With a selected node, the focus changes nothing; nor does a menu giving the focus back.
        QSignalSpy spy(&tree, &TTreeView::Change);
        shown.box->setFocus();
        tree.setFocus(Qt::TabFocusReason);
        tree.SetSelected(nullptr);
        QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
        QApplication::sendEvent(&tree, &back);
        EXPECT_EQ(ChangeLog(spy), (std::vector<TTreeNode*>{nullptr}));
    }
    {
        ShownTree empty;
        empty.tree->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(empty.tree->Selected(), nullptr);
    }
}

TEST(TreeView, CollapsingOverTheSelectedNodeSelectsTheCollapsedNode) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    TTreeNode* a = tree.Items()->AddChild(nullptr, "A");
    TTreeNode* a1 = tree.Items()->AddChild(a, "A1");
    TTreeNode* a11 = tree.Items()->AddChild(a1, "A11");
    TTreeNode* b = tree.Items()->AddChild(nullptr, "B");
    tree.Items()->AddChild(b, "B1");
    tree.expandAll();
    tree.SetSelected(a11);
    QSignalSpy spy(&tree, &TTreeView::Change);

    // Collapsing a node the selection is not under changes nothing.
    const auto clickButton = [&](TTreeNode* node) {
        const QRect row = tree.visualRect(tree.Items()->IndexOf(node));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() - tree.indentation() / 2, row.center().y()));
    };
    clickButton(b);
    ASSERT_FALSE(tree.isExpanded(tree.Items()->IndexOf(b)));
    EXPECT_EQ(tree.Selected(), a11);
    clickButton(a);
    ASSERT_FALSE(tree.isExpanded(tree.Items()->IndexOf(a)));
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(ChangeLog(spy), (std::vector<TTreeNode*>{a}));
}

TEST(TreeView, LongNamesScrollSidewaysAndAreNeverCut) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    tree.setFixedWidth(150);
    const std::string name(120, 'W');
    TTreeNode* deep = tree.Items()->AddChild(tree.Items()->AddChild(tree.Items()->AddChild(nullptr, "a"), "b"), name);
    tree.expandAll();
    ProcessMessages();
    const QRect rect = tree.visualRect(tree.Items()->IndexOf(deep));
    EXPECT_GE(rect.width(), tree.fontMetrics().horizontalAdvance(QString::fromStdString(name)));
    EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
    // Scrolled to its end, the name's last letters are on screen.
    tree.horizontalScrollBar()->setValue(tree.horizontalScrollBar()->maximum());
    EXPECT_LE(tree.visualRect(tree.Items()->IndexOf(deep)).right(), tree.viewport()->width() + 30);
}

TEST(TreeView, LinesJoinTheNodesAndTheirExpandButtons) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    TTreeNode* parent = tree.Items()->AddChild(nullptr, "parent");
    tree.Items()->AddChild(parent, "child");
    TTreeNode* leaf = tree.Items()->AddChild(nullptr, "leaf");
    ProcessMessages();
    const QImage shot = tree.viewport()->grab().toImage();
    // The palette's line colour, made legible on the tree's background.
    const QRgb line = LegibleColour(tree.palette().color(QPalette::Dark), tree.palette().color(QPalette::Base)).rgb();
    // The branch cell left of a node: the dotted line's pixels, and the expand button's box.
    const auto linePixels = [&](TTreeNode* node) {
        const QRect row = tree.visualRect(tree.Items()->IndexOf(node));
        int count = 0;
        for (int x = row.left() - tree.indentation(); x < row.left(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (x >= 0 && shot.pixel(x, y) == line) ++count;
        return count;
    };
    EXPECT_GT(linePixels(leaf), 2);
    EXPECT_GE(linePixels(parent), 32);  // the box alone has 32
}

QLabel* ShownToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("qtooltip_label") && w->isVisible()) return qobject_cast<QLabel*>(w);
    return nullptr;
}

TEST(TreeView, ATooltipShowsOnlyOnANameCutAtTheTreesEdge) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    tree.setFixedWidth(150);
    TTreeNode* whole = tree.Items()->AddChild(nullptr, "short");
    TTreeNode* cut = tree.Items()->AddChild(nullptr, std::string(60, 'W'));
    ProcessMessages();
    const auto hover = [&](TTreeNode* node) {
        const QPoint at = shown.OnLabel(node);
        QHelpEvent help(QEvent::ToolTip, QPoint(20, at.y()), tree.viewport()->mapToGlobal(QPoint(20, at.y())));
        QApplication::sendEvent(tree.viewport(), &help);
        return ShownToolTip();
    };
    EXPECT_EQ(hover(whole), nullptr);
    EXPECT_NE(hover(cut), nullptr);
}

TEST(TreeView, TooltipsShowNamesAsPlainText) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    tree.setFixedWidth(120);  // the name is cut: its tooltip shows
    const std::string name = "<font size=7 color=red>big</font>  <img src=x> &amp; <b>";
    TTreeNode* node = tree.Items()->AddChild(nullptr, name);
    ProcessMessages();
    const QPoint at = shown.OnLabel(node);
    QHelpEvent help(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &help);
    QLabel* tip = ShownToolTip();
    ASSERT_NE(tip, nullptr);
    // What the label shows, read as it reads its text.
    QTextDocument shownText;
    if (Qt::mightBeRichText(tip->text())) shownText.setHtml(tip->text());
    else shownText.setPlainText(tip->text());
    EXPECT_EQ(shownText.toPlainText().toStdString(), name);
}

// How many points of `area` the tree shows in the highlight colour.
int HighlightIn(TTreeView& tree, const QRect& area) {
    const QImage shot = tree.viewport()->grab().toImage();
    const QColor highlight = tree.palette().color(QPalette::Active, QPalette::Highlight);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += shot.pixelColor(x, y) == highlight;
    return count;
}

TEST(TreeView, OnlyThePictureAndTheLabelTakeAClickAndOnlyTheLabelIsHighlighted) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    tree.SetImages({SolidIcon(Qt::red), SolidIcon(Qt::blue)});
    TTreeNode* parent = tree.Items()->AddChild(nullptr, "parent");
    TTreeNode* leaf = tree.Items()->AddChild(parent, "leaf", 0, 1);
    TTreeNode* other = tree.Items()->AddChild(nullptr, "other", 0, 1);
    tree.expandAll();
    tree.SetSelected(other);
    ProcessMessages();
    QSignalSpy spy(&tree, &TTreeView::Change);
    const QRect row = tree.visualRect(tree.Items()->IndexOf(leaf));  // picture and label, then blank
    const int label = row.left() + 20 + tree.fontMetrics().horizontalAdvance(QStringLiteral("leaf")) / 2;
    const struct {
        const char* where;
        QPoint at;
        bool selects;
    } clicks[] = {
        {"right of the label", QPoint(label + 60, row.center().y()), false},
        {"the lines left of it", QPoint(row.left() - tree.indentation() / 2, row.center().y()), false},
        {"the parent's line further left", QPoint(row.left() - tree.indentation() - 3, row.center().y()), false},
        {"the picture", QPoint(row.left() + 8, row.center().y()), true},
        {"the label", QPoint(label, row.center().y()), true},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        tree.SetSelected(other);
        spy.clear();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(tree.Selected(), c.selects ? leaf : other);
        EXPECT_EQ(ChangeLog(spy), c.selects ? std::vector<TTreeNode*>{leaf} : std::vector<TTreeNode*>{});
    }
    ASSERT_EQ(tree.Selected(), leaf);
    ProcessMessages();
    // The highlight behind the label, not beside it nor on the lines; the selected picture.
    const int line = row.center().y();
    EXPECT_GT(HighlightIn(tree, QRect(QPoint(label - 5, line), QPoint(label + 5, line))), 0);
    EXPECT_EQ(HighlightIn(tree, QRect(QPoint(label + 40, row.top()), QPoint(tree.viewport()->width() - 1, row.bottom()))), 0);
    EXPECT_EQ(HighlightIn(tree, QRect(QPoint(0, row.top()), QPoint(row.left() - 1, row.bottom()))), 0);
    EXPECT_EQ(tree.viewport()->grab().toImage().pixelColor(row.left() + 10, line), QColor(Qt::blue));
}

TEST(TreeView, ARightClickHighlightsANodeWhileTheButtonIsDownAndSelectsNothing) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    TTreeNode* a = tree.Items()->AddChild(nullptr, "A node");
    TTreeNode* b = tree.Items()->AddChild(nullptr, "B node");
    tree.setFocus();
    tree.SetSelected(a);
    ProcessMessages();
    QSignalSpy spy(&tree, &TTreeView::Change);
    const auto highlighted = [&](TTreeNode* node) {
        return HighlightIn(tree, tree.visualRect(tree.Items()->IndexOf(node))) > 0;
    };
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, shown.OnLabel(b));
    EXPECT_TRUE(highlighted(b));
    EXPECT_FALSE(highlighted(a));
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, shown.OnLabel(b));
    EXPECT_FALSE(highlighted(b));
    EXPECT_TRUE(highlighted(a));
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_TRUE(spy.isEmpty());
    // The next key moves on from the selected node, not from the one right-clicked.
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.Selected(), b);
}

TEST(TreeView, CtrlKeysScrollBackspaceSelectsTheParentOnlyTheKeypadExpands) {
    ShownTree shown;
    TTreeView& tree = *shown.tree;
    std::vector<TTreeNode*> nodes;
    for (int i = 0; i < 60; ++i) nodes.push_back(tree.Items()->AddChild(nullptr, "node " + std::to_string(i)));
    TTreeNode* child = tree.Items()->AddChild(nodes[30], "child");
    TTreeNode* grandchild = tree.Items()->AddChild(child, "grandchild");
    tree.setFocus();
    tree.SetSelected(nodes[30]);
    ProcessMessages();
    QSignalSpy spy(&tree, &TTreeView::Change);
    QScrollBar* bar = tree.verticalScrollBar();
    const int start = bar->value();
    ASSERT_GT(start, 0);
    const struct {
        Qt::Key key;
        int value;
    } scrolls[] = {{Qt::Key_Down, start + 1}, {Qt::Key_Up, start},  {Qt::Key_PageDown, start + bar->pageStep()},
                   {Qt::Key_PageUp, start},   {Qt::Key_End, bar->maximum()}, {Qt::Key_Home, 0}};
    for (const auto& s : scrolls) {
        QTest::keyClick(&tree, s.key, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), s.value) << s.key;
    }
    EXPECT_EQ(tree.Selected(), nodes[30]);
    EXPECT_TRUE(spy.isEmpty());

    // + - * of the main keyboard look for a name; the keypad's expand and collapse.
    const QModelIndex node = tree.Items()->IndexOf(nodes[30]);
    for (Qt::Key key : {Qt::Key_Plus, Qt::Key_Asterisk}) {
        QTest::keyClick(&tree, key);
        EXPECT_FALSE(tree.isExpanded(node)) << key;
    }
    QTest::keyClick(&tree, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(tree.isExpanded(node));
    QTest::keyClick(&tree, Qt::Key_Minus);
    EXPECT_TRUE(tree.isExpanded(node));
    QTest::keyClick(&tree, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(tree.isExpanded(node));
    QTest::keyClick(&tree, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(tree.isExpanded(tree.Items()->IndexOf(child)));
    EXPECT_EQ(tree.Selected(), nodes[30]);

    // Backspace goes up one level at a time, and no further than the top.
    tree.SetSelected(grandchild);
    spy.clear();
    for (int i = 0; i < 3; ++i) QTest::keyClick(&tree, Qt::Key_Backspace);
    EXPECT_EQ(ChangeLog(spy), (std::vector<TTreeNode*>{child, nodes[30]}));
}

}  // namespace
}  // namespace tavrel
