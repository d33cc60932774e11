// The standard error box: what an exception escaping a handler shows; waiting for events.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/qt/application.h"
#include "platform/text/encoding.h"
#include "tests/support/recordingdialoghost.h"

namespace tavrel {
namespace {

using testing::RecordingDialogHost;

TEST(ShowExceptionTest, FullStopAndForeignValues) {
    RecordingDialogHost dialogs;
    SetApplicationTitle(NativeText("Tavrel α版"));
    const std::pair<std::string, std::string> cases[] = {
        {"Disk full", "Disk full."}, {"Ends with stop.", "Ends with stop."}, {"", ""},
        {"code 42", "code 42."}, {"a)", "a)"}, {NativeText("失敗"), NativeText("失敗") + "."}};
    for (const auto& [message, shown] : cases) {
        ShowException(message);
        EXPECT_EQ(dialogs.messages.back().text, shown) << message;
        EXPECT_EQ(dialogs.messages.back().caption, NativeText("Tavrel α版"));
    }
    try {
        throw 42;
    } catch (...) {
        ShowCurrentException();
    }
    EXPECT_EQ(dialogs.messages.back().text, "");
}

// Counts the timer events of every object of the program.
class TimerEvents : public QObject {
public:
    TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Timer;
        return false;
    }
};

// A wait whose limit another event beats leaves nothing behind: a caller that waits again and
// again (a listing over slow storage) is woken by what it waits for, not by old limits.
TEST(WaitForMessagesTest, AWaitEndedEarlyLeavesNoLimitBehind) {
    for (int i = 0; i < 5; ++i) {
        WakeMessageLoop();
        WaitForMessages(50);  // ended at once by the wake
    }
    std::atomic<bool> woken{false};
    TimerEvents timers;
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        woken = true;
        WakeMessageLoop();
    });
    do WaitForMessages();
    while (!woken);
    later.join();
    EXPECT_EQ(timers.count, 0);

    // The limit itself still ends a wait that nothing else does (else a wake after 10 s does).
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!over.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) WakeMessageLoop();
    });
    const auto start = std::chrono::steady_clock::now();
    WaitForMessages(40);
    const auto waited = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    over.notify_all();
    watchdog.join();
    EXPECT_LT(waited, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tavrel
