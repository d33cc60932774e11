// The one seam through which the program shows message boxes and the folder picker.
//
// The window installs a host that shows real boxes, the command-line tool one that writes to
// standard error, and tests one that records each request and answers at once, so no test ever
// blocks on a dialog. Texts are in the platform's file-name encoding (see encoding.h).
#pragma once

#include <string>

namespace tavrel {

// The Windows flag words the program uses; each host maps them to its own boxes.
enum MessageBoxFlags : unsigned {
    kMbOk = 0x0,
    kMbIconHand = 0x10,          // the stop (error) icon
    kMbIconInformation = 0x40,   // the information icon
    kMbTopmost = 0x40000,        // stays on top of other windows
};

enum class BoxOwner {
    Application,  // modal to the whole program
    None,         // no owner window: the program's windows stay usable while it is shown
};

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned flags = kMbOk;
    BoxOwner owner = BoxOwner::Application;
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Shows the box and returns when the user has closed it; the result is the button pressed
    // (1 for OK).
    virtual int ShowMessage(const MessageBoxRequest& request) = 0;
    // The folder picker: `folder` holds the folder to show selected (may be empty); on true it
    // holds the chosen folder's full path.
    virtual bool PickFolder(const std::string& title, std::string& folder) = 0;
};

// Shows a message box through the host in use, as the platform's MessageBox does: `text` and
// `caption` in the file-name encoding, `flags` the Windows flag words. Returns the button pressed.
int ShowMessageBox(std::string text, std::string caption, unsigned flags, BoxOwner owner = BoxOwner::Application);

// The host in use. Until one is installed, messages go to standard error and pickers fail.
DialogHost& Dialogs();
// Installs `host` (not owned); nullptr restores the standard-error host. Returns the previous one.
DialogHost* SetDialogHost(DialogHost* host);

// Writes each message to standard error as UTF-8 ("caption: text"), answers OK, picks nothing.
class StderrDialogHost : public DialogHost {
public:
    int ShowMessage(const MessageBoxRequest& request) override;
    bool PickFolder(const std::string& title, std::string& folder) override;
};

}  // namespace tavrel
