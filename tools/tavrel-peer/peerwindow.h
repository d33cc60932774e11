// The object tavrel-peer registers on the bus: it prints each message it receives as one line,
// at once, and answers it at once, after a delay, or never.
#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QObject>
#include <string>

#include "tools/peerformat/peeroptions.h"

namespace tavrel {

class PeerWindow : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    using Answer = PeerOptions::Answer;
    PeerWindow(Answer answer, int delayMs) : answer_(answer), delayMs_(delayMs) {}

    // Writes one line to standard output and flushes it.
    static void PrintLine(const std::string& line);

public slots:
    void Message(uint message, qulonglong wParam, qlonglong lParam);
    void CopyData(qulonglong wParam, qulonglong dwData, const QByteArray& bytes);
    // A bare round trip: always answered at once, never printed.
    void Ping() {}

private:
    void Reply();

    Answer answer_;
    int delayMs_;
};

}  // namespace tavrel
