// Requests from outside to end the program, met as the window's close box meets the user: the
// settings are saved, then the program ends.
#pragma once

namespace tavrel {

// While the message loop runs: SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal) close the
// main window as its close box does, once the loop takes them; a second one ends the program at
// once, also while the first waits (a box open, the close's own error box among them). The
// desktop's request to save before the session ends (on Windows WM_QUERYENDSESSION) saves the
// settings as the close does, leaving the window to the session's end. Made on the UI thread
// once the window is shown; the signals' own handling comes back when it goes.
class EndRequests {
public:
    EndRequests();
    ~EndRequests();
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;
};

}  // namespace tavrel
