// The two models, the tree's nodes and the table's rows, held to Qt's model/view rules by
// QAbstractItemModelTester through everything the program does with them.
#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <vector>
#include <stdexcept>

#include "platform/qt/listview.h"
#include "platform/qt/treeview.h"
#include "tests/support/modelchecker.h"
#include "tests/support/table.h"

namespace tavrel {
namespace {

using testing::FillRows;
using testing::ModelChecker;

TEST(ModelChecker, ReportsAModelThatBreaksTheRules) {
    // One row and one column, yet no index for them.
    class Broken : public QAbstractTableModel {
    public:
        int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
        int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
        QVariant data(const QModelIndex&, int) const override { return {}; }
        QModelIndex index(int, int, const QModelIndex&) const override { return {}; }
    } broken;
    ModelChecker check(&broken);
    EXPECT_FALSE(check.Failures().isEmpty());
}

TEST(TreeNodesModel, KeepsTheRulesThroughAddingUpdatingSelectingAndClearing) {
    TTreeView tree;
    ModelChecker check(tree.Items());
    TTreeNodes* nodes = tree.Items();
    for (int round = 0; round < 2; ++round) {
        TTreeNode* a = nodes->AddChild(nullptr, "A");
        nodes->BeginUpdate();
        TTreeNode* a1 = nodes->AddChild(a, "音楽", 0, 1);
        nodes->AddChild(a1, "deep");
        nodes->AddChild(a, "A2");
        nodes->BeginUpdate();
        nodes->AddChild(nullptr, "\xff not UTF-8");
        nodes->EndUpdate();
        nodes->EndUpdate();
        a1->SetImageIndex(1);
        a1->SetSelectedIndex(0);
        tree.SetSelected(a1);
        tree.expandAll();
        tree.SetSelected(nullptr);
        ASSERT_EQ(nodes->Count(), 5);
        nodes->Clear();
    }
    nodes->Clear();  // already empty
    EXPECT_EQ(check.Failures().toStdString(), "");
}

int CompareData(TListItem* a, TListItem* b, std::int32_t key) {
    if (key == 0) throw std::runtime_error("stop");
    const auto x = a->Data(), y = b->Data();
    return key * ((x > y) - (x < y));
}

// The nodes know no view: they say when redrawing is held and when a node wants its children,
// and work with nobody listening.
TEST(TreeNodesModel, TellsWhoeverListensAndNeedsNoView) {
    TTreeNodes nodes;
    ModelChecker check(&nodes);
    std::vector<bool> held;
    QObject::connect(&nodes, &TTreeNodes::RedrawHeld, [&](bool h) { held.push_back(h); });
    nodes.BeginUpdate();
    nodes.BeginUpdate();
    nodes.EndUpdate();
    nodes.EndUpdate();
    nodes.EndUpdate();  // one too many: nothing
    EXPECT_EQ(held, (std::vector<bool>{true, false}));

    // Connected first: the model checker may ask for children as soon as a node is there.
    TTreeNode* lazy = nullptr;
    std::vector<TTreeNode*> wanted;
    QObject::connect(&nodes, &TTreeNodes::ChildrenWanted, [&](TTreeNode* node) {
        wanted.push_back(node);
        if (node == lazy) nodes.AddChild(node, "child");
    });
    lazy = nodes.AddChild(nullptr, "lazy");
    lazy->SetHasChildren(true);
    TTreeNode* empty = nodes.AddChild(nullptr, "empty");
    empty->SetHasChildren(true);
    for (TTreeNode* node : {lazy, empty}) nodes.fetchMore(nodes.IndexOf(node));
    // Each asked once, whoever asked first.
    std::sort(wanted.begin(), wanted.end());
    std::vector<TTreeNode*> both{lazy, empty};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(wanted, both);
    EXPECT_EQ(lazy->Count(), 1);
    EXPECT_TRUE(lazy->HasChildren());
    EXPECT_FALSE(empty->HasChildren());  // asked once, found none: the button goes
    EXPECT_FALSE(nodes.canFetchMore(nodes.IndexOf(lazy)));

    // The pictures are the nodes' own.
    EXPECT_FALSE(nodes.data(nodes.IndexOf(lazy), Qt::DecorationRole).isValid());
    QPixmap red(16, 16);
    red.fill(Qt::red);
    nodes.SetImages({QIcon(red)});
    EXPECT_TRUE(nodes.data(nodes.IndexOf(lazy), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage().pixelColor(8, 8) ==
                QColor(Qt::red));
    EXPECT_EQ(check.Failures().toStdString(), "");
}

TEST(ListItemsModel, KeepsTheRulesThroughFillingSortingAndClearing) {
    TListView view;
    ModelChecker check(view.Items());
    view.Columns()->Add(QStringLiteral("アルバム名"), 120, taLeftJustify);
    FillRows(view, {{"b"}, {"a"}});  // rows before all of their columns
    view.Columns()->Add(QStringLiteral("№"), 25, taRightJustify);
    view.Columns()->Add(QStringLiteral("トラック名"), 90, taLeftJustify);
    FillRows(view, {{"c", "3", "x"}, {"d", "1", "y"}, {"e", "2"}});
    view.Items()->Item(0)->SetCaption("\x82\xA0", TextEncoding::Cp932);  // あ
    view.Items()->Item(1)->AddSubItem("7", TextEncoding::Cp932);
    EXPECT_TRUE(view.AlphaSort());
    EXPECT_TRUE(view.CustomSort(CompareData, -1));
    EXPECT_THROW(view.CustomSort(CompareData, 0), std::runtime_error);
    view.Items()->Clear();
    FillRows(view, {{"f", "9", "z"}});
    view.Items()->Clear();
    EXPECT_EQ(check.Failures().toStdString(), "");
}

}  // namespace
}  // namespace tavrel
