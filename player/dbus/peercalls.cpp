#include "player/dbus/peercalls.h"

#include <QDBusError>

namespace tavrel {

PeerCalls::PeerCalls(QDBusConnection bus) : bus_(std::move(bus)) {}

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
        if (!IsTimeout(state.pending.reply())) {
            // It answered (or left the bus, which its name's lookup will show): no longer hung.
            unanswered_.erase(found);
            return false;
        }
        // Still silent after the probe's own long wait: keep asking.
        state.pending = bus_.asyncCall(state.probe, kProbeTimeoutMs);
    }
    return Clock::now() - state.since >= kHungAfter;
}

QDBusMessage PeerCalls::Call(const QDBusMessage& call, const QDBusMessage& probe) {
    const QString peer = call.service();
    if (!bus_.isConnected()) return call.createErrorReply(QDBusError::Disconnected, QString());
    if (IsHung(peer)) return call.createErrorReply(QDBusError::NoReply, QStringLiteral("hung"));
    if (before_) before_();

    const Clock::time_point sent = Clock::now();
    // Block waits on the bus thread's answer without running this thread's event loop.
    QDBusMessage reply = bus_.call(call, QDBus::Block, kSendTimeoutMs - kTimeoutDeliveryMs);
    if (!IsTimeout(reply)) {
        unanswered_.erase(peer);
    } else if (unanswered_.find(peer) == unanswered_.end()) {
        unanswered_.emplace(peer, Unanswered{sent, probe, bus_.asyncCall(probe, kProbeTimeoutMs)});
    }
    return reply;
}

}  // namespace tavrel
