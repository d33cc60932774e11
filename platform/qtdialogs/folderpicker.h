// The folder picker: a modal tree of the file system's folders, opening with a given folder
// selected, that accepts only real folders.
//
// It works on the folders' own names, byte for byte, as the folder tree does: a folder whose name
// is not valid in the file-name encoding (a Shift-JIS name on a UTF-8 disk) shows with replacement
// marks, can be opened and chosen all the same, and comes back with its real bytes. Qt's file
// dialog names files by text and cannot reach such a folder.
#pragma once

#include <QDialog>
#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavrel {

class FolderPicker : public QDialog {
    Q_OBJECT

public:
    // `folder`, when it names an existing folder, is selected, the folders above it opened.
    FolderPicker(QWidget* owner, const QString& title, const std::string& folder);

    // The selected folder's path, or an empty text when none is selected.
    std::string SelectedFolder() const;
    // Selects an existing folder given by its full path; false when there is no such folder.
    bool SelectFolder(const std::string& folder);

    QTreeWidget* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }
    // The folder an item stands for.
    static std::string FolderOf(const QTreeWidgetItem* item);

    void accept() override;

private:
    QTreeWidgetItem* AddFolder(QTreeWidgetItem* parent, const std::string& path, const QString& shown);
    // Reads an item's sub-folders the first time it is opened.
    void Fill(QTreeWidgetItem* item);
    QTreeWidgetItem* Child(QTreeWidgetItem* item, const std::string& name);
    void UpdateOk();

    QTreeWidget* tree_;
    QPushButton* ok_;
};

}  // namespace tavrel
