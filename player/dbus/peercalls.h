// Blocking calls to the programs the player messages reach (carrier windows and MPRIS players),
// each waiting at most the message time-out, and the Linux form of SMTO_ABORTIFHUNG: a program
// that has left a call unanswered for kHungAfter or more counts as hung, and every call to it
// returns at once, unsent, until it answers again.
//
// Qt drops the reply to a call that timed out, so whether the program answers later is learnt
// from a probe: right after the first unanswered call, a harmless call (chosen by the caller, one
// the program answers from its own main loop) goes out with a long time-out. The program handles
// its calls in order, so the probe's answer means it has got through the message as well; that
// late answer clears the hung state. A program that answers the probe but not the message (one
// that holds its replies back on purpose) is alive, not hung: its messages keep costing the
// time-out each, as on Windows.
//
// Use from one thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <chrono>
#include <functional>
#include <map>

namespace tavrel {

class PeerCalls {
public:
    using Clock = std::chrono::steady_clock;

    // How long one message may take before the call gives up.
    static constexpr int kSendTimeoutMs = 100;
    // The bus's own timer is set this much shorter: after it fires, its time-out takes a few
    // milliseconds to reach the waiting thread, and the whole wait must stay within the limit.
    static constexpr int kTimeoutDeliveryMs = 4;
    // Unanswered this long, a program counts as hung (Windows' own threshold).
    static constexpr Clock::duration kHungAfter = std::chrono::seconds(5);
    // The probe waits this long before the bus gives up on it; another follows then.
    static constexpr int kProbeTimeoutMs = 10 * 60 * 1000;

    explicit PeerCalls(QDBusConnection bus);

    // Runs before every call that may block: the program lets its window finish drawing there.
    void SetBeforeBlockingCall(std::function<void()> before) { before_ = std::move(before); }

    // Sends `call` (addressed to a unique connection name) and waits for the answer at most
    // kSendTimeoutMs, running none of the caller's events meanwhile. `probe` is the call that
    // tells whether the program answers again (see above); it is sent only after a time-out.
    // A hung program gets nothing: the result is then an error message, at once.
    QDBusMessage Call(const QDBusMessage& call, const QDBusMessage& probe);

    // True when the program behind `uniqueName` counts as hung now.
    bool IsHung(const QString& uniqueName);

    // True when `reply` is a bus time-out (the call may still be handled later).
    static bool IsTimeout(const QDBusMessage& reply);

private:
    struct Unanswered {
        Clock::time_point since;  // when the first unanswered call went out
        QDBusMessage probe;
        QDBusPendingCall pending;
    };

    QDBusConnection bus_;
    std::function<void()> before_;
    std::map<QString, Unanswered> unanswered_;
};

}  // namespace tavrel
