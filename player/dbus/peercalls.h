// Blocking calls to the programs the player messages reach (carrier windows and MPRIS players),
// each waiting at most the message time-out, and the Linux form of SMTO_ABORTIFHUNG: a program
// that has left a call unanswered for its hung threshold (kHungAfter unless told otherwise) or more
// counts as hung, and every call to it returns at once, unsent, until it answers again.
//
// Qt drops the reply to a call that timed out, so whether the program answers later is learnt
// from a probe: right after the first unanswered call, a harmless call (chosen by the caller, one
// the program answers from its own main loop) goes out with a long time-out. The program handles
// its calls in order, so the probe's answer means it has got through the message as well; that
// late answer clears the hung state. A program that answers the probe but not the message (one
// that holds its replies back on purpose) is alive, not hung: its messages keep costing the
// time-out each, as on Windows.
//
// Within a command's burst a program that stops answering is given up on a little before its hung
// threshold (kBurstShareOf16): the burst's other messages, which return at once after that, then
// fit within the threshold too, so a whole burst to a silent program costs no more than it.
//
// The calls go out on a connection of their own to the same bus, which takes no message over
// kMostReply bytes: the bus library sees a message's size in its first bytes, and a longer one
// ends that connection before anything of it is read, so a program that answers with strings of
// many megabytes costs neither the time of reading them nor the memory. Such an answer counts as
// none (a time-out); the next call goes out on a new connection.
//
// Use from one thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "player/messenger.h"

namespace tavrel {

class PeerCalls {
public:
    using Clock = std::chrono::steady_clock;

    // How long one message may take before the call gives up.
    static constexpr int kSendTimeoutMs = kMessageTimeoutMs;
    // The bus's own timer is set this much shorter: after it fires, its time-out takes a few
    // milliseconds to reach the waiting thread, and the whole wait must stay within the limit.
    static constexpr int kTimeoutDeliveryMs = 4;
    // Unanswered this long, a program counts as hung (Windows' own threshold).
    static constexpr Clock::duration kHungAfter = std::chrono::seconds(5);
    // The probe waits this long before the bus gives up on it; another follows then.
    static constexpr int kProbeTimeoutMs = 10 * 60 * 1000;
    // A batch of calls (CallAll) waits at most this long in all, however many it holds.
    static constexpr Clock::duration kBatchLimit = std::chrono::seconds(1);
    // Within a burst the window is let draw at most this often: drawing before each of a
    // thousand calls would cost more than the calls.
    static constexpr Clock::duration kDrawInterval = std::chrono::milliseconds(50);
    // Within a burst, a program is given up on once it has been silent for this share of its hung
    // threshold (15/16: 4.69 s of 5 s).
    static constexpr int kBurstShareOf16 = 15;
    // The longest answer taken: a track list of a hundred thousand tracks is some 4 MB.
    static constexpr long kMostReply = 16L << 20;

    // How long calls may wait: kSendTimeoutMs a call and kBatchLimit a batch. Tests that assert
    // what a player was asked make them generous, so that a busy machine cannot cut a call short.
    struct Limits {
        int sendTimeoutMs = kSendTimeoutMs;
        Clock::duration batchLimit = kBatchLimit;
    };
    // A call given this time-out waits the send time-out of its Limits.
    static constexpr int kOwnTimeout = -1;

    explicit PeerCalls(QDBusConnection bus, Clock::duration hungAfter = kHungAfter);
    PeerCalls(QDBusConnection bus, Clock::duration hungAfter, Limits limits);
    ~PeerCalls();
    PeerCalls(const PeerCalls&) = delete;
    PeerCalls& operator=(const PeerCalls&) = delete;

    // Runs before every call that may block: the program lets its window finish drawing there.
    void SetBeforeBlockingCall(std::function<void()> before) { before_ = std::move(before); }

    // Between these the calls belong to one command's burst (nested pairs are one burst). The
    // carrier asks here whether a burst holds; this is the one count of it.
    void BeginBurst() { ++burst_; }
    void EndBurst() {
        if (burst_ > 0) --burst_;
    }
    // Whether the next EndBurst ends the outermost burst.
    bool EndsBurst() const { return burst_ == 1; }

    // Sends `call` (addressed to a unique connection name) and waits for the answer at most
    // kSendTimeoutMs, running none of the caller's events meanwhile. `probe` is the call that
    // tells whether the program answers again (see above); it is sent only after a time-out.
    // A hung program gets nothing: the result is then an error message, at once.
    // A call whose answer is as long as the player's playlist may be given longer (`timeoutMs`):
    // it is part of a batch, whose whole wait is bounded as CallAll's.
    QDBusMessage Call(const QDBusMessage& call, const QDBusMessage& probe, int timeoutMs = kOwnTimeout);
    int SendTimeoutMs() const { return limits_.sendTimeoutMs; }
    Clock::duration BatchLimit() const { return limits_.batchLimit; }

    // Sends `count` calls to one program, `call(i)` for i from 0, without waiting between them,
    // and then waits for the program to have handled them: the last one sent is answered once
    // the program got through the others, which want no answer. From `start` the batch takes at
    // most kSendTimeoutMs per call and kBatchLimit in all, sending included: calls the time leaves
    // unsent are not sent. True when all were sent and the last was answered in time; a time-out
    // counts as one unanswered call (see above). `probe` goes to the same program.
    // `latest` caps the batch's end further, for a batch that is part of a longer one.
    bool CallAll(qsizetype count, const std::function<QDBusMessage(qsizetype)>& call, const QDBusMessage& probe,
                 Clock::time_point start = Clock::now(), Clock::time_point latest = Clock::time_point::max());

    // Sends `count` calls to one program, `call(i)` for i from 0, kAskedAtOnce at a time, and
    // waits for their answers until `deadline` at most. The answers in the calls' order (an error
    // for one not answered in time), as many as were sent in the time: none at all for a hung
    // program. A time-out counts as one unanswered call.
    static constexpr qsizetype kAskedAtOnce = 32;
    QList<QDBusMessage> AskAll(qsizetype count, const std::function<QDBusMessage(qsizetype)>& call,
                               const QDBusMessage& probe, Clock::time_point deadline);

    // Sends `call` without waiting for an answer, nothing to a hung program (false then). For a
    // program that takes its calls in order, where a call that is answered comes after.
    bool Post(const QDBusMessage& call);
    bool InBurst() const { return burst_ > 0; }

    // True when the program a call went to has left the bus since the last time this was asked.
    bool TakeGone() { return std::exchange(gone_, false); }

    // True when the program behind `uniqueName` counts as hung now (within a burst: is given up on
    // for the rest of it).
    bool IsHung(const QString& uniqueName);

    // True when `reply` is a bus time-out (the call may still be handled later).
    static bool IsTimeout(const QDBusMessage& reply);

    // The connection the calls go out on (see above); made anew after one that ended.
    QDBusConnection& Peers();
    // Calls `made` with that connection now and with each one made after: signals that a peer
    // sends before its answer are listened for there, so that they come in before the answer.
    void SetOnConnection(std::function<void(QDBusConnection)> made);

private:
    struct Unanswered {
        Clock::time_point since;  // when the first unanswered call went out
        QDBusMessage probe;
        QDBusPendingCall pending;
    };

    void BeforeBlocking();
    // Unanswered this long, a program counts as hung: the threshold, or within a burst the part of
    // it the burst may spend waiting.
    Clock::duration HungLimit() const;
    // How long a call to `peer` may wait at most, `timeoutMs` or less: none waits past the moment
    // a program that is silent now counts as hung. 0 when it is as good as hung already.
    int TimeoutFor(const QString& peer, int timeoutMs) const;
    void Note(const QString& peer, const QDBusMessage& reply, Clock::time_point sent, const QDBusMessage& probe);
    // `reply`, or a time-out in its place where it was too long to be taken (the calls'
    // connection ended, the bus's stays).
    QDBusMessage Taken(const QDBusMessage& reply);
    bool NoAnswer(const QDBusMessage& reply);

    QDBusConnection bus_;
    QDBusConnection peers_;
    int peersMade_ = 0;
    std::function<void(QDBusConnection)> onConnection_;
    Clock::duration hungAfter_;
    Limits limits_;
    std::function<void()> before_;
    std::map<QString, Unanswered> unanswered_;
    int burst_ = 0;
    Clock::time_point drawn_{};
    bool gone_ = false;
};

}  // namespace tavrel
