/*
 * Holds one hook pointer and passes a view's focus to it when set.
 */
#include "platform/qt/viewfocus.h"

namespace tavrel {

namespace {

ViewFocusHook focusHook = nullptr;

}  // namespace

void SetViewFocusHook(ViewFocusHook hook) { focusHook = hook; }

void ViewTookFocus(QAbstractItemView* view) {
    if (focusHook) focusHook(view);
}

}  // namespace tavrel
