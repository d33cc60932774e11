/*
 * Message and CopyData flush their line before Reply settles the answer, so output never waits for
 * a delay.
 */
#include "tools/tavrel-peer/peerwindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "tools/peerformat/peerformat.h"

namespace tavrel {

void PeerWindow::PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PeerWindow::Message(uint message, qulonglong wParam, qlonglong lParam) {
    PrintLine(FormatPeerMessage(message, wParam, lParam));
    Reply();
}

void PeerWindow::CopyData(qulonglong wParam, qulonglong dwData, const QByteArray& bytes) {
    // The record's address means nothing across the bus; the carrier sends none.
    PrintLine(FormatPeerCopyData(wParam, 0, dwData, std::string_view(bytes.constData(), bytes.size())));
    Reply();
}

void PeerWindow::Reply() {
    if (answer_ == Answer::AtOnce) return;  // the slot's return answers the call
    // Stops Qt from answering when the slot returns; under Never, no reply follows.
    setDelayedReply(true);
    if (answer_ == Answer::Never) return;
    // Connection and reply are captured now because QDBusContext offers them only during the call.
    // The event loop keeps running, so overlapping calls each get their own timer.
    QTimer::singleShot(delayMs_, this,
                       [bus = connection(), reply = message().createReply()]() mutable { bus.send(reply); });
}

}  // namespace tavrel
