// A view taking the focus, told to whatever speaks for the views to screen readers
// (platform/qtaccess), which installs itself here from the layer above; until it does, nothing
// is told.
#pragma once

class QAbstractItemView;

namespace tavrel {

using ViewFocusHook = void (*)(QAbstractItemView* view);

// Replaces the hook; nullptr for none. From the GUI thread, as the views' events come.
void SetViewFocusHook(ViewFocusHook hook);

// Called by a view as it takes the focus.
void ViewTookFocus(QAbstractItemView* view);

}  // namespace tavrel
