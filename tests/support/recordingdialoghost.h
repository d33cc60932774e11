// A dialog host for tests: records every box and picker request and answers at once, so no test
// ever waits on a dialog.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/dialogs.h"

namespace tavrel::testing {

class RecordingDialogHost : public DialogHost {
public:
    RecordingDialogHost() : previous_(SetDialogHost(this)) {}
    ~RecordingDialogHost() override { SetDialogHost(previous_); }
    RecordingDialogHost(const RecordingDialogHost&) = delete;
    RecordingDialogHost& operator=(const RecordingDialogHost&) = delete;

    std::vector<MessageBoxRequest> messages;
    std::vector<std::pair<std::string, std::string>> pickers;  // title, folder shown
    std::vector<std::string> pickerShownTitles;                // the titles as the screen shows them
    // What the picker answers: nothing (cancel) or this folder.
    bool pickerConfirms = false;
    std::string pickerAnswer;
    // Runs while a box is "open", before it is answered.
    std::function<void(const MessageBoxRequest&)> onMessage;

    int ShowMessage(const MessageBoxRequest& request) override {
        messages.push_back(request);
        if (onMessage) onMessage(request);
        return 1;
    }
    bool PickFolder(const DialogText& title, std::string& folder) override {
        pickers.emplace_back(title.bytes, folder);
        pickerShownTitles.push_back(title.shown);
        if (!pickerConfirms) return false;
        folder = pickerAnswer;
        return true;
    }

private:
    DialogHost* previous_;
};

}  // namespace tavrel::testing
