// Modal boxes on a Wayland desktop, placed over the window they belong to.
//
// xdg-shell lets a client name a toplevel's parent but not say that it is a dialog. KWin and
// weston place a toplevel with a parent over it; GNOME's compositor (mutter 43) places it as any
// new window, in the first free place of the screen, unless the client marks it modal through
// GNOME's own protocol (gtk_shell1's gtk_surface1.set_modal), as GTK's dialogs do. Qt 6.4 speaks
// no such protocol, so the program does, for its modal boxes and its folder picker.
#pragma once

class QWidget;

namespace tavrel {

// Marks `dialog`, a modal box with a parent or a box with none, as a modal dialog to the
// compositor once it shows (GNOME centres it over the parent, or on the screen); does nothing
// where the compositor has no such protocol, off Wayland, or in a build without it.
void MarkModalOnWayland(QWidget* dialog);

}  // namespace tavrel
