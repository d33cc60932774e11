// mpv's JSON IPC (its --input-ipc-server socket): where a running mpv listens, and blocking
// requests to it under the message rules.
//
// A request waits for its answer at most the message time-out, running none of the program's
// events. An mpv that leaves one unanswered gets nothing more, at no cost, until that answer has
// come (looked for at each later request): a whole burst to a silent mpv costs one time-out.
// The socket is taken only from the process the bus named: its peer must be that process.
//
// Use from one thread.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrel {

// Where the mpv of process `pid` listens: its --input-ipc-server option from its command line
// `arguments`, else from its mpv.conf (found as mpv finds it, from `environment`), made absolute
// the way mpv does ("~/" its home, "~~/" its configuration folder, a relative path from its
// working folder `workingFolder`). Empty when it does not listen.
QString MpvSocketPath(const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& workingFolder);

// A string as a JSON string for mpv: every byte kept (mpv takes "\xNN" for any byte, so a name
// that is no UTF-8 arrives unchanged), quotes, backslashes and control characters escaped, so
// nothing in a file name can end the string or the request.
QByteArray MpvString(std::string_view bytes);

class MpvIpc {
public:
    using Clock = std::chrono::steady_clock;

    MpvIpc() = default;
    ~MpvIpc();
    MpvIpc(const MpvIpc&) = delete;
    MpvIpc& operator=(const MpvIpc&) = delete;

    // Connects to `path`, and keeps the connection only when the process at the other end is
    // `pid`.
    bool Connect(const QString& path, qint64 pid);
    bool Connected() const { return fd_ >= 0; }

    // Sends one request, `command` being the JSON array of the command and its arguments
    // (built with MpvString), and waits for its answer at most `timeoutMs`. The answer's "data"
    // when its "error" is "success"; none otherwise.
    std::optional<QJsonValue> Request(const QByteArray& command, int timeoutMs);

    // Sends one request without waiting for its answer (mpv answers in order): the answers of a
    // run of posts are awaited together, by Drain or the next Request. False when it could not be
    // sent, or mpv is still silent about an earlier request.
    bool Post(const QByteArray& command, int timeoutMs);
    // Waits for the answers to the requests posted, at most `timeoutMs` for each and `mostMs` in
    // all from now; true when all came and were successes.
    bool Drain(int timeoutMs, int mostMs = 1000);

    // Most bytes one answer may take: a longer one counts as no answer and ends the connection.
    static constexpr qsizetype kMostAnswer = 1024 * 1024;

private:
    // Reads what has come, until the answer to `id` or `deadline`. Answers to requests given up
    // on are dropped; so are mpv's events.
    std::optional<QJsonValue> Await(qint64 id, Clock::time_point deadline);
    void Close();
    bool Send(const QByteArray& command, qint64 id, Clock::time_point deadline);
    // Takes in the answers that have come, without waiting.
    void TakeAnswers();
    // Whether mpv has answered the request given up on, looked for without waiting.
    bool Silent();

    int fd_ = -1;
    qint64 nextId_ = 1;
    qint64 unanswered_ = 0;  // the request given up on, 0 when none
    bool found_ = false;     // whether the last request awaited was answered
    qint64 lastPosted_ = 0;  // the last request posted and not yet awaited, 0 when none
    qint64 posted_ = 0;      // how many were posted since
    qint64 answeredUpTo_ = 0;  // the latest request answered
    bool postsFailed_ = false;  // an answer to a posted request was an error
    QByteArray buffer_;
};

}  // namespace tavrel
