#include "platform/dialogs/dialogs.h"

#include <cstdio>
#include <utility>

#include "platform/text/encoding.h"

namespace tavrel {

namespace {
StderrDialogHost g_stderrHost;
DialogHost* g_host = &g_stderrHost;
}  // namespace

DialogHost& Dialogs() { return *g_host; }

DialogHost* SetDialogHost(DialogHost* host) {
    DialogHost* previous = g_host;
    g_host = host ? host : &g_stderrHost;
    return previous;
}

int ShowMessageBox(std::string text, std::string caption, unsigned flags, BoxOwner owner) {
    MessageBoxRequest box;
    box.text = std::move(text);
    box.caption = std::move(caption);
    box.flags = flags;
    box.owner = owner;
    return Dialogs().ShowMessage(box);
}

int StderrDialogHost::ShowMessage(const MessageBoxRequest& request) {
    const std::string line = NativeToUtf8(request.caption) + ": " + NativeToUtf8(request.text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 1;
}

bool StderrDialogHost::PickFolder(const std::string&, std::string&) { return false; }

}  // namespace tavrel
