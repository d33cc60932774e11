// The tree view stand-in: nodes, the collection, selection and its change event, the pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <vector>

#include "platform/qt/application.h"
#include "platform/qt/treeview.h"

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
    TTreeNode* a1 = items->AddChild(a, "音楽");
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

}  // namespace
}  // namespace tavrel
