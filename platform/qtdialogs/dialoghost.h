// The window's dialog host: real message boxes and the folder picker.
#pragma once

#include "platform/dialogs/dialogs.h"

namespace tavrel {

class QtDialogHost : public DialogHost {
public:
    int ShowMessage(const MessageBoxRequest& request) override;
    bool PickFolder(const DialogText& title, std::string& folder) override;
};

}  // namespace tavrel
