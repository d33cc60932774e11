#include "player/dbus/peercalls.h"

#include <dbus/dbus.h>

#include <QDBusError>
#include <algorithm>
#include <deque>
#include <vector>

namespace tavrel {

PeerCalls::PeerCalls(QDBusConnection bus, Clock::duration hungAfter) : PeerCalls(std::move(bus), hungAfter, Limits{}) {}

PeerCalls::PeerCalls(QDBusConnection bus, Clock::duration hungAfter, Limits limits)
    : bus_(std::move(bus)), peers_(bus_), hungAfter_(hungAfter), limits_(limits) {}

QDBusConnection& PeerCalls::Peers() {
    if (peers_.isConnected() && peers_.name() != bus_.name()) return peers_;
    if (!bus_.isConnected()) return bus_;
    // Only the session bus can be reached again by its kind; calls on another bus go out on it.
    if (bus_.name() != QDBusConnection::sessionBus().name()) return peers_ = bus_;
    if (peers_.name() != bus_.name()) QDBusConnection::disconnectFromBus(peers_.name());
    const QString name = QStringLiteral("tavrel-peer-calls-%1").arg(++peersMade_);
    QDBusConnection made = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!made.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return peers_ = bus_;
    }
    dbus_connection_set_max_message_size(static_cast<DBusConnection*>(made.internalPointer()), kMostReply);
    peers_ = made;
    if (onConnection_) onConnection_(peers_);
    return peers_;
}

void PeerCalls::SetOnConnection(std::function<void(QDBusConnection)> made) {
    onConnection_ = std::move(made);
    if (onConnection_) onConnection_(Peers());
}

bool PeerCalls::NoAnswer(const QDBusMessage& reply) {
    if (IsTimeout(reply)) return true;
    return reply.type() == QDBusMessage::ErrorMessage && QDBusError(reply).type() == QDBusError::Disconnected &&
           bus_.isConnected();
}

QDBusMessage PeerCalls::Taken(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage || QDBusError(reply).type() != QDBusError::Disconnected ||
        !bus_.isConnected())
        return reply;
    return QDBusMessage::createError(QDBusError::NoReply, QStringLiteral("answer too long"));
}

PeerCalls::~PeerCalls() {
    if (peers_.name() != bus_.name()) QDBusConnection::disconnectFromBus(peers_.name());
}

bool PeerCalls::IsTimeout(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return false;
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut;
}

bool PeerCalls::IsHung(const QString& uniqueName) {
    const auto found = unanswered_.find(uniqueName);
    if (found == unanswered_.end()) return false;
    Unanswered& state = found->second;
    if (state.pending.isFinished()) {
        if (!NoAnswer(state.pending.reply())) {
            // It answered (or left the bus, which its name's lookup will show): no longer hung.
            unanswered_.erase(found);
            return false;
        }
        // Still silent after the probe's own long wait: keep asking.
        state.pending = Peers().asyncCall(state.probe, kProbeTimeoutMs);
    }
    return Clock::now() - state.since >= HungLimit();
}

PeerCalls::Clock::duration PeerCalls::HungLimit() const {
    return burst_ > 0 ? hungAfter_ / 16 * kBurstShareOf16 : hungAfter_;
}

int PeerCalls::TimeoutFor(const QString& peer, int timeoutMs) const {
    const auto silent = unanswered_.find(peer);
    if (silent == unanswered_.end()) return timeoutMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(silent->second.since + HungLimit() - Clock::now()).count();
    // Too little left for a call's own time-out to come back in: none is sent.
    return left <= kTimeoutDeliveryMs ? 0 : static_cast<int>(std::min<long long>(left, timeoutMs));
}

void PeerCalls::BeforeBlocking() {
    if (!before_) return;
    const Clock::time_point now = Clock::now();
    if (burst_ > 0 && now - drawn_ < kDrawInterval) return;
    before_();
    drawn_ = Clock::now();
}

void PeerCalls::Note(const QString& peer, const QDBusMessage& reply, Clock::time_point sent,
                     const QDBusMessage& probe) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        if (error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected) gone_ = true;
    }
    if (!IsTimeout(reply)) {
        unanswered_.erase(peer);
    } else if (unanswered_.find(peer) == unanswered_.end()) {
        unanswered_.emplace(peer, Unanswered{sent, probe, Peers().asyncCall(probe, kProbeTimeoutMs)});
    }
}

bool PeerCalls::Post(const QDBusMessage& call) {
    if (!bus_.isConnected() || IsHung(call.service())) return false;
    return Peers().send(call);
}

QDBusMessage PeerCalls::Call(const QDBusMessage& call, const QDBusMessage& probe, int timeoutMs) {
    const QString peer = call.service();
    if (!bus_.isConnected()) return call.createErrorReply(QDBusError::Disconnected, QString());
    if (IsHung(peer)) return call.createErrorReply(QDBusError::NoReply, QStringLiteral("hung"));
    BeforeBlocking();

    timeoutMs = TimeoutFor(peer, timeoutMs == kOwnTimeout ? limits_.sendTimeoutMs : timeoutMs);
    if (timeoutMs == 0) return call.createErrorReply(QDBusError::NoReply, QStringLiteral("hung"));
    const Clock::time_point sent = Clock::now();
    // Block waits on the bus thread's answer without running this thread's event loop.
    QDBusMessage reply = Taken(Peers().call(call, QDBus::Block, std::max(timeoutMs - kTimeoutDeliveryMs, 1)));
    Note(peer, reply, sent, probe);
    return reply;
}

bool PeerCalls::CallAll(qsizetype count, const std::function<QDBusMessage(qsizetype)>& call,
                        const QDBusMessage& probe, Clock::time_point start, Clock::time_point latest) {
    if (count == 0) return true;
    if (count == 1) return Call(call(0), probe).type() == QDBusMessage::ReplyMessage;
    const QString peer = probe.service();
    if (!bus_.isConnected() || IsHung(peer)) return false;
    BeforeBlocking();

    const Clock::time_point sent = Clock::now();
    Clock::time_point deadline =
        std::min(latest, start + std::min<Clock::duration>(limits_.batchLimit,
                                                           std::chrono::milliseconds(limits_.sendTimeoutMs) * count));
    const auto silent = unanswered_.find(peer);
    if (silent != unanswered_.end()) deadline = std::min(deadline, silent->second.since + HungLimit());
    // The program handles its calls in order: only the last one needs an answer. Sending is not
    // free either; what the time leaves unsent stays undone, and the last one sent is the one
    // answered.
    qsizetype last = 0;
    for (; last + 1 < count; ++last) {
        if ((last & 255) == 255 && Clock::now() >= deadline) break;
        Peers().send(call(last));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int timeoutMs = static_cast<int>(std::max<long long>(left - kTimeoutDeliveryMs, 1));
    const QDBusMessage lastCall = call(last);
    QDBusMessage reply = Taken(Peers().call(lastCall, QDBus::Block, timeoutMs));
    Note(peer, reply, sent, probe);
    return reply.type() == QDBusMessage::ReplyMessage && last + 1 == count;
}

QList<QDBusMessage> PeerCalls::AskAll(qsizetype count, const std::function<QDBusMessage(qsizetype)>& call,
                                      const QDBusMessage& probe, Clock::time_point deadline) {
    QList<QDBusMessage> answers;
    const QString peer = probe.service();
    if (count == 0 || !bus_.isConnected() || IsHung(peer)) return answers;
    BeforeBlocking();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int timeoutMs = TimeoutFor(peer, static_cast<int>(std::clamp<long long>(left, 0, kProbeTimeoutMs)));
    if (timeoutMs <= kTimeoutDeliveryMs) return answers;

    // A few questions at a time, and none sent once the time is up: questions all sent at once
    // outlive the batch in a slow player's queue (VLC answers some hundreds a second), and the bus
    // holds the program's next calls, to the player and to the bus itself, behind them.
    const Clock::time_point sent = Clock::now();
    std::deque<QDBusPendingCall> pending;
    qsizetype next = 0;
    answers.reserve(count);
    QDBusMessage worst;
    for (;;) {
        // Once one has gone unanswered in its time the program is behind: a question sent in the
        // moments left would only wait in its queue past the batch (its time-out a few ms).
        while (next < count && qsizetype(pending.size()) < kAskedAtOnce && !IsTimeout(worst)) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (rest <= kTimeoutDeliveryMs) break;
            pending.push_back(Peers().asyncCall(call(next++), static_cast<int>(std::min<long long>(
                                                               rest, timeoutMs)) - kTimeoutDeliveryMs));
        }
        if (pending.empty()) break;
        // Each ends by its own time-out at the latest; the wait runs none of this thread's events.
        pending.front().waitForFinished();
        answers.append(Taken(pending.front().reply()));
        pending.pop_front();
        if (!IsTimeout(worst)) worst = answers.back();
    }
    Note(peer, worst, sent, probe);
    return answers;
}

}  // namespace tavrel
