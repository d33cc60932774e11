// Runs a handler; an exception it throws is shown in the standard error box and goes no further.
#pragma once

#include "platform/qt/application.h"

namespace tavrel {

template <typename F>
void RunHandler(F&& handler) {
    // Qt's event loop must never see an exception; this is the application's standard handling
    // of an error in a window event.
    try {
        handler();
    } catch (...) {
        ShowCurrentException();
    }
}

}  // namespace tavrel
