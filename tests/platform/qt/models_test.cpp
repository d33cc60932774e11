// The two models, the tree's nodes and the table's rows, held to Qt's model/view rules by
// QAbstractItemModelTester through everything the program does with them.
#include <gtest/gtest.h>

#include <QAbstractTableModel>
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

TEST(ListItemsModel, KeepsTheRulesThroughFillingSortingAndClearing) {
    TListView view;
    ModelChecker check(view.Items());
    view.Columns()->Add(QStringLiteral("アルバム名"), 120, taLeftJustify);
    FillRows(view, {{"b"}, {"a"}});  // rows before all of their columns
    view.Columns()->Add(QStringLiteral("№"), 25, taRightJustify);
    view.Columns()->Add(QStringLiteral("トラック名"), 90, taLeftJustify);
    FillRows(view, {{"c", "3", "x"}, {"d", "1", "y"}, {"e", "2"}});
    view.Items()->Item(0)->SetCaption("\x82\xA0");  // あ
    view.Items()->Item(1)->AddSubItem("7");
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
