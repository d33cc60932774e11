// Choosing the tree's root: the path box, the refresh command and the folder picker.
#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/os/binaryfile.h"
#include "platform/os/readahead.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "platform/text/text.h"

#include <optional>
#include <string>
#include <utility>

namespace tavrel {

void TfrmMain::RefreshFolderTree() { RefreshFolderTree(DirectoryText()); }

void TfrmMain::RefreshFolderTree(const std::string& root) {
    TreeRefreshing = 1;
    SetStatusText(QString::fromUtf8(texts::kListingFolders));
    try {
        LeftView->_SetDirectoryName(root);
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
    std::string folder = DirectoryText();
    if (checkedFolder_) {
        // A check made for an earlier request still waits for the storage: this newer one takes
        // its place, and the earlier answer is not used.
        *checkedFolder_ = std::move(folder);
        return;
    }

    // The check may hang (a share whose server went away): it is made by the pool, and the
    // window's events go on while its answer is not there. Requests made meanwhile replace the
    // one checked; the folder refilled is the one checked, as it stood in the box when asked.
    checkedFolder_ = folder;
    struct Checking {
        std::optional<std::string>& folder;
        ~Checking() { folder.reset(); }
    } checking{checkedFolder_};
    std::optional<PooledCall<bool>> call;
    std::string asked;
    bool exists = false;
    for (;;) {
        if (!call || asked != *checkedFolder_) {
            // Asked anew only for another folder: a check of the same one still under way answers.
            asked = *checkedFolder_;
            call.emplace([asked] { return DirectoryExists(asked); });
            call->SetWaker(WakeMessageLoop);
            if (call->TryTake(exists, PooledCall<bool>::kPatience)) break;
        } else if (call->TryTake(exists)) {
            break;
        }
        WaitForMessages();
        // Once the program is to end, nobody will see the tree.
        if (Terminated()) return;
    }
    folder = asked;
    checkedFolder_.reset();
    if (exists) {
        RefreshFolderTree(folder);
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
    // Whether it is still there is asked of the pool, as for the refresh command: the root may
    // be on a share that hangs. A newer click meanwhile opens the picker in this one's place.
    const unsigned long long request = ++pickRequests_;
    PooledCall<bool> call([folder] { return DirectoryExists(folder); });
    call.SetWaker(WakeMessageLoop);
    bool exists = false;
    if (!call.TryTake(exists, PooledCall<bool>::kPatience)) {
        do {
            WaitForMessages();
            if (Terminated() || pickRequests_ != request) return;
        } while (!call.TryTake(exists));
    }
    if (!exists) folder.clear();
    if (!Dialogs().PickFolder(ProgramText(texts::kPickFolder), folder)) return;
    SetDirectoryText(folder);
    // The next step is Enter in the box, which shows the chosen folder.
    txtDirectory->setFocus(Qt::OtherFocusReason);
}

}  // namespace tavrel
