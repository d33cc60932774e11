// Program start: the title, the one window, the message loop.
#pragma once

namespace tavrel {

class TfrmMain;

// The one main window while the program runs; none before it is built and after it is gone.
extern TfrmMain* frmMain;

// Builds the window, runs the message loop until the program ends and returns the exit code,
// which is 0 on every path. An exception while the window is built is shown in the standard
// error box and ends the program without the window having been shown.
int RunProgram();

}  // namespace tavrel
