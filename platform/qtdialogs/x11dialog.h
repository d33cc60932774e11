// Boxes on an X11 desktop, placed by the window manager over the window they belong to.
//
// Qt centres a dialog over its parent itself and asks the window manager for that place as the
// user's (a USPosition size hint), which window managers obey. The place is reckoned from where Qt
// last heard the parent and the screen stand, which may be stale (a box shown as the program
// starts once asked for the screen's corner). Every window manager of the free desktops centres
// a transient dialog over its parent of its own accord (over the program's window for a box
// that has none, or on the screen), from where the windows really stand.
#pragma once

class QWidget;

namespace tavrel {

// Lets the window manager place `dialog`, a box about to be shown, as it places dialogs; does
// nothing off X11.
void LeavePlaceToWindowManager(QWidget* dialog);

}  // namespace tavrel
