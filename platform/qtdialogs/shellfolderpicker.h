// Windows only: the shell's own folder browser, as the program's folder picker there.
#pragma once

#include <string>

#include "platform/dialogs/dialogs.h"

namespace tavrel {

// Shows the shell's folder browser over the whole shell namespace, `title` as the text above its
// tree, `folder` selected when it names an existing folder. Only folders of the file system can
// be confirmed. The program's windows are disabled while it is open, and the window `owner` (an
// HWND, may be null) is active again when it closes. True when a folder was confirmed; `folder`
// then holds its full path. The folder is in the ANSI code page; the title goes through the ANSI
// call where that code page spells it, else through the wide-character one.
bool BrowseForFolder(void* owner, const DialogText& title, std::string& folder);

}  // namespace tavrel
