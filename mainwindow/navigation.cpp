// Choosing the tree's root: the path box, the refresh command and the folder picker.
#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/os/binaryfile.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "platform/text/text.h"

namespace tavrel {

void TfrmMain::RefreshFolderTree() {
    TreeRefreshing = 1;
    SetStatusText(QString::fromUtf8(texts::kListingFolders));
    try {
        LeftView->_SetDirectoryName(DirectoryText());
        LeftView->_refreshDirectoryView();
    } catch (...) {
        // A failed refill must not leave the tree deaf to selections and the status line stuck.
        SetStatusText(QString());
        TreeRefreshing = 0;
        throw;
    }
    SetStatusText(QString());
    TreeRefreshing = 0;
}

void TfrmMain::cmdRefreshClick(QObject*) {
    SetDirectoryText(Trim(DirectoryText()));
    if (DirectoryExists(DirectoryText())) {
        RefreshFolderTree();
        return;
    }
    ShowMessageBox(ProgramText(texts::kFolderMissing), ProgramText(texts::kFileReadError), kMbOk);
}

void TfrmMain::txtDirectoryKeyDown(QObject* Sender, unsigned short& Key, Qt::KeyboardModifiers) {
    if (Key == VK_RETURN_KEY) cmdRefreshClick(Sender);
}

void TfrmMain::cmdFindDirectoryClick(QObject*) {
    // The picker opens at the root of the last refill, not at the text in the box.
    std::string folder = LeftView->_GetDirectoryName();
    if (!DirectoryExists(folder)) folder.clear();
    if (!Dialogs().PickFolder(ProgramText(texts::kPickFolder), folder)) return;
    SetDirectoryText(folder);
    // The next step is Enter in the box, which shows the chosen folder.
    txtDirectory->setFocus(Qt::OtherFocusReason);
}

}  // namespace tavrel
