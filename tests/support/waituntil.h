// Waiting for something a test can observe, instead of sleeping for a guessed while.
#pragma once

#include <chrono>
#include <thread>

#ifdef QT_TESTLIB_LIB
#include <QTest>
#endif

namespace tavrel::testing {

// Checks `done` until it holds or `milliseconds` have passed; true when it holds. A Qt test
// handles its events between the checks (timers, queued calls and deferred deletions run, windows
// draw); any other test sleeps a few milliseconds.
template <typename Done>
bool WaitUntil(Done&& done, int milliseconds = 10000) {
#ifdef QT_TESTLIB_LIB
    return QTest::qWaitFor(done, milliseconds);
#else
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
#endif
}

}  // namespace tavrel::testing
