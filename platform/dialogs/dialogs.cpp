/*
 * Carries message boxes to a replaceable host. Each text travels as a pair, bytes and displayed
 * UTF-8, which ShowMessageBox moves into one request for the current host to answer.
 */
#include "platform/dialogs/dialogs.h"

#include <cstdio>
#include <utility>

#include "platform/text/encoding.h"

namespace tavrel {

namespace {
StderrDialogHost g_stderrHost;
// Never null, since SetDialogHost swaps a null for the built-in host; Dialogs() relies on this.
DialogHost* g_host = &g_stderrHost;
}  // namespace

DialogHost& Dialogs() { return *g_host; }

// The result may be the built-in host, so handing it back later restores the earlier state.
DialogHost* SetDialogHost(DialogHost* host) {
    DialogHost* previous = g_host;
    g_host = host ? host : &g_stderrHost;
    return previous;
}

// Relies on `bytes` being declared before `shown`: `native` is already moved from when the second
// initializer runs.
DialogText::DialogText(std::string native) : bytes(std::move(native)), shown(NativeToUtf8(bytes)) {}

DialogText ProgramText(std::string_view utf8) {
    DialogText text;
    text.bytes = NativeText(utf8);
    // Kept whole where the bytes lose nothing; else the written text, made valid.
    text.shown = SanitizeUtf8(utf8);
    return text;
}

// Joining the halves separately keeps each part's own displayed form.
DialogText operator+(DialogText left, const DialogText& right) {
    left.bytes += right.bytes;
    left.shown += right.shown;
    return left;
}

int ShowMessageBox(DialogText text, DialogText caption, unsigned flags, BoxOwner owner) {
    MessageBoxRequest box;
    box.text = std::move(text.bytes);
    box.caption = std::move(caption.bytes);
    box.shownText = std::move(text.shown);
    box.shownCaption = std::move(caption.shown);
    box.flags = flags;
    box.owner = owner;
    return Dialogs().ShowMessage(box);
}

std::string ShownText(const MessageBoxRequest& request) {
    return request.shownText.empty() ? NativeToUtf8(request.text) : request.shownText;
}

std::string ShownCaption(const MessageBoxRequest& request) {
    return request.shownCaption.empty() ? NativeToUtf8(request.caption) : request.shownCaption;
}

int StderrDialogHost::ShowMessage(const MessageBoxRequest& request) {
    // Caption "A" with text "b" gives "A: b" and a newline.
    const std::string line = ShownCaption(request) + ": " + ShownText(request) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 1;
}

// Leaves `folder` untouched.
bool StderrDialogHost::PickFolder(const DialogText&, std::string&) { return false; }

}  // namespace tavrel
