// The one seam through which the program shows message boxes and the folder picker.
//
// The window installs a host that shows real boxes, the command-line tool one that writes to
// standard error, and tests one that records each request and answers at once, so no test ever
// blocks on a dialog. Texts are in the platform's file-name encoding (see encoding.h), each with
// the form the screen shows beside it (DialogText).
#pragma once

#include <string>
#include <string_view>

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

// A text of a box or of the folder picker, twice: the bytes the program keeps, in the file-name
// encoding, and the UTF-8 the screen shows. The two say the same wherever the file-name encoding
// can spell the program's own texts. Where it cannot (Japanese on a Windows whose ANSI code page
// is a Western one) the program's texts still show as they are written, and a name inside them
// as the system shows it: its ANSI bytes read through the ANSI code page.
struct DialogText {
    DialogText() = default;
    // Bytes in the file-name encoding (a name, or a text the program keeps), shown as they decode.
    DialogText(std::string native);  // NOLINT(google-explicit-constructor): every kept text is one
    std::string bytes;
    std::string shown;
};

// One of the program's own texts, as the sources write it (UTF-8).
DialogText ProgramText(std::string_view utf8);
DialogText operator+(DialogText left, const DialogText& right);

struct MessageBoxRequest {
    std::string text;     // the bytes, as DialogText keeps them
    std::string caption;
    // What the box shows, in UTF-8; empty means the bytes as they decode.
    std::string shownText;
    std::string shownCaption;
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
    virtual bool PickFolder(const DialogText& title, std::string& folder) = 0;
};

// Shows a message box through the host in use, as the platform's MessageBox does: `text` and
// `caption` in the file-name encoding, `flags` the Windows flag words. Returns the button pressed.
int ShowMessageBox(DialogText text, DialogText caption, unsigned flags, BoxOwner owner = BoxOwner::Application);

// What a box shows of its text and caption, in UTF-8.
std::string ShownText(const MessageBoxRequest& request);
std::string ShownCaption(const MessageBoxRequest& request);

// The host in use. Until one is installed, messages go to standard error and pickers fail.
DialogHost& Dialogs();
// Installs `host` (not owned); nullptr restores the standard-error host. Returns the previous one.
DialogHost* SetDialogHost(DialogHost* host);

// Writes each message to standard error as UTF-8 ("caption: text"), answers OK, picks nothing.
class StderrDialogHost : public DialogHost {
public:
    int ShowMessage(const MessageBoxRequest& request) override;
    bool PickFolder(const DialogText& title, std::string& folder) override;
};

}  // namespace tavrel
