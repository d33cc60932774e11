// The folder picker on real folders, one of them named in Shift-JIS bytes that are no UTF-8.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/qtdialogs/folderpicker.h"
#include "tests/support/tempfolder.h"

namespace tavrel {
namespace {

using testing::TempFolder;

// テスト in Shift-JIS: not valid UTF-8.
const std::string kSjisName = "\x83\x65\x83\x58\x83\x67";

QTreeWidgetItem* ItemOf(QTreeWidget* tree, const std::string& folder) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (FolderPicker::FolderOf(*it) == folder) return *it;
    return nullptr;
}

class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) home_ = old;
        // A home of the test's own, so the tree does not depend on the machine's.
        ::setenv("HOME", home.str().c_str(), 1);
        music = home.Folder("Music");
        sjis = home.Folder("Music/" + kSjisName);
        home.Folder("Music/" + kSjisName + "/CD1");
        home.Folder("Music/.hidden/inner");
        home.File("Music/file.mp3");
    }
    void TearDown() override {
        if (home_) ::setenv("HOME", home_->c_str(), 1);
        else ::unsetenv("HOME");
    }

    TempFolder home;
    std::string music, sjis;

private:
    std::optional<std::string> home_;
};

TEST_F(FolderPickerTest, OpensWithTheFolderSelectedByItsBytes) {
    FolderPicker picker(nullptr, QStringLiteral("フォルダ選択"), sjis);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("フォルダ選択"));
    EXPECT_EQ(picker.SelectedFolder(), sjis);
    EXPECT_TRUE(picker.OkButton()->isEnabled());
    // The home folder holds it, opened on the way; the file system's root comes second.
    ASSERT_EQ(picker.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(FolderPicker::FolderOf(picker.Tree()->topLevelItem(0)), home.str());
    EXPECT_EQ(FolderPicker::FolderOf(picker.Tree()->topLevelItem(1)), "/");
    EXPECT_TRUE(ItemOf(picker.Tree(), music)->isExpanded());
    // Shown with replacement marks, kept as it is.
    EXPECT_EQ(picker.Tree()->currentItem()->text(0), QStringLiteral("\uFFFDe\uFFFDX\uFFFDg"));

    // A hidden folder is shown only on the way to the folder asked for.
    EXPECT_EQ(ItemOf(picker.Tree(), music + "/.hidden"), nullptr);
    FolderPicker hidden(nullptr, QStringLiteral("フォルダ選択"), music + "/.hidden/inner");
    EXPECT_EQ(hidden.SelectedFolder(), music + "/.hidden/inner");

    // Nothing selected for a folder that does not exist, a file, or nothing.
    for (const std::string& none : {std::string(), music + "/missing", music + "/file.mp3", std::string("relative")}) {
        FolderPicker empty(nullptr, QStringLiteral("フォルダ選択"), none);
        EXPECT_EQ(empty.SelectedFolder(), "") << none;
        EXPECT_FALSE(empty.OkButton()->isEnabled()) << none;
    }
}

TEST_F(FolderPickerTest, ReachesAndReturnsAFolderByItsBytes) {
    FolderPicker picker(nullptr, QStringLiteral("フォルダ選択"), music);
    QTreeWidgetItem* musicItem = picker.Tree()->currentItem();
    ASSERT_NE(musicItem, nullptr);
    // Opening a folder lists its folders, files and hidden folders left out.
    musicItem->setExpanded(true);
    ASSERT_EQ(musicItem->childCount(), 1);
    QTreeWidgetItem* sjisItem = musicItem->child(0);
    EXPECT_EQ(FolderPicker::FolderOf(sjisItem), sjis);
    sjisItem->setExpanded(true);
    ASSERT_EQ(sjisItem->childCount(), 1);
    EXPECT_EQ(sjisItem->child(0)->text(0), QStringLiteral("CD1"));
    // A folder with none below it shows no expander once opened.
    sjisItem->child(0)->setExpanded(true);
    EXPECT_EQ(sjisItem->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    picker.Tree()->setCurrentItem(sjisItem);
    picker.OkButton()->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.SelectedFolder(), sjis);
}

TEST_F(FolderPickerTest, AFolderThatWentAwayCannotBeChosen) {
    FolderPicker picker(nullptr, QStringLiteral("フォルダ選択"), sjis + "/CD1");
    std::filesystem::remove(std::filesystem::path(sjis + "/CD1"));
    picker.OkButton()->click();
    EXPECT_NE(picker.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace tavrel
