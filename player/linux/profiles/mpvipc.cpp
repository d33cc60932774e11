/*
 * Finds the Unix socket an mpv process was told to listen on and exchanges JSON requests with it,
 * one per line. MpvSocketPath works out the path from the command line, the environment and the
 * configuration files; Connect opens it. After that a command goes out either through Request,
 * which waits for its answer, or through Post, whose outcome Drain collects later. All reading
 * happens in Await, so an answer may be taken in during a later call than the one that sent its
 * request. The bookkeeping rests on rising request ids and on mpv answering in order.
 */
#include "player/linux/profiles/mpvipc.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr char kOption[] = "input-ipc-server";

// mpv's configuration folder, as it finds it.
QString ConfigFolder(const QProcessEnvironment& environment) {
    // MPV_HOME wins outright. A relative XDG_CONFIG_HOME is passed over in favour of HOME, and an
    // empty result means no folder is known.
    QString mpvHome = environment.value(QStringLiteral("MPV_HOME"));
    if (!mpvHome.isEmpty()) return mpvHome;
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.startsWith(QLatin1Char('/'))) return config + QStringLiteral("/mpv");
    const QString home = environment.value(QStringLiteral("HOME"));
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config/mpv");
}

// The value of input-ipc-server in an mpv.conf, before its first profile; empty when not there.
QString FromConfig(const QString& file) {
    QFile config(file);
    if (!config.open(QIODevice::ReadOnly)) return {};
    QString value;
    // A configuration file is small; a huge one is not read past its first megabyte.
    for (const QByteArray& raw : config.read(1024 * 1024).split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) break;
        if (line.startsWith(QLatin1String("--"))) line = line.mid(2);
        if (!line.startsWith(QLatin1String(kOption))) continue;
        // sizeof counts the closing zero byte, so 17 - 1 = 16 characters are cut off. The check
        // for "=" that follows also drops longer option names that merely begin with this one.
        line = line.mid(qsizetype(sizeof kOption) - 1).trimmed();
        if (!line.startsWith(QLatin1Char('='))) continue;
        line = line.mid(1).trimmed();
        if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2);
        value = line;  // the last one counts, as mpv sets options in order
    }
    return value;
}

}  // namespace

// The command line beats the user's mpv.conf, which beats the one in /etc. The result is an
// absolute path, or empty when no socket is set or the folder a relative path needs is unknown.
QString MpvSocketPath(const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& workingFolder) {
    QString path;
    bool readConfig = true;
    const QString option = QStringLiteral("--") + QLatin1String(kOption);
    // Starts at 1 because the first argument is the program itself. The scan goes on after a
    // match, so the last setting counts.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) break;
        if (argument == QLatin1String("--no-config") || argument == QLatin1String("--config=no")) readConfig = false;
        if (argument.startsWith(option + QLatin1Char('='))) path = argument.mid(option.size() + 1);
        if (argument == option && i + 1 < arguments.size()) path = arguments[++i];
    }
    const QString configFolder = ConfigFolder(environment);
    if (path.isEmpty() && readConfig) {
        if (!configFolder.isEmpty()) path = FromConfig(configFolder + QStringLiteral("/mpv.conf"));
        if (path.isEmpty()) path = FromConfig(QStringLiteral("/etc/mpv/mpv.conf"));
    }
    if (path.isEmpty()) return {};
    if (path.startsWith(QLatin1String("~~/"))) {
        if (configFolder.isEmpty()) return {};
        // Cutting two characters keeps the slash: "~~/s" becomes "/s" behind the configuration
        // folder.
        path = configFolder + path.mid(2);
    } else if (path.startsWith(QLatin1String("~/"))) {
        const QString home = environment.value(QStringLiteral("HOME"));
        if (home.isEmpty()) return {};
        path = home + path.mid(1);
    } else if (!path.startsWith(QLatin1Char('/'))) {
        if (workingFolder.isEmpty()) return {};
        path = workingFolder + QLatin1Char('/') + path;
    }
    return QDir::cleanPath(path);
}

// Writes raw bytes as a quoted string for a request. Bytes outside printable ASCII become \xHH, an
// escape mpv reads beyond standard JSON, so a file name that is no UTF-8 arrives unchanged: the
// bytes C3 A9 go out as \xC3\xA9. A line break is escaped too, since a bare one would end the
// request early.
QByteArray MpvString(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()) + 2);
    out += '"';
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the start
        // of hex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

MpvIpc::~MpvIpc() { Close(); }

// The counters describe one connection, so they go with it, as does a half-received line. nextId_
// is left alone: ids keep rising across connections.
void MpvIpc::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    unanswered_ = 0;
    lastPosted_ = 0;
    posted_ = 0;
    answeredUpTo_ = 0;
    postsFailed_ = false;
}

// With a deadline already reached, Await takes in what has arrived and returns without waiting.
void MpvIpc::TakeAnswers() { Await(0, Clock::now()); }

bool MpvIpc::Connect(const QString& path, qint64 pid) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name as long as sun_path is refused too, so the zeroed structure keeps a closing zero
    // byte.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path) || pid <= 0) return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // Non-blocking, so that full or empty buffers show as EAGAIN and the waiting is done in poll,
    // within the deadlines.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    // A local connect completes at once or fails; it never waits on the listener.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    // The path alone does not tell who listens there: another mpv may use the same one. The kernel
    // names the peer's process, which must be the player meant.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid != pid) {
        Close();
        return false;
    }
    return true;
}

// Reads until request `id` is answered or the deadline passes. No value can mean a timeout, an
// error from mpv or a lost connection; found_ tells the callers whether the answer itself came. A
// success without "data" still gives an engaged optional, holding an undefined value.
std::optional<QJsonValue> MpvIpc::Await(qint64 id, Clock::time_point deadline) {
    while (fd_ >= 0) {
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (!document.isObject()) continue;  // an event with a name that is no UTF-8, say
            const QJsonObject answer = document.object();
            const QJsonValue answered = answer.value(QLatin1String("request_id"));
            if (!answered.isDouble() || !answer.value(QLatin1String("error")).isString()) continue;  // an event
            const auto number = static_cast<qint64>(answered.toDouble());
            // mpv answers in order: an answer to a request means the ones before it are answered.
            answeredUpTo_ = std::max(answeredUpTo_, number);
            if (unanswered_ != 0 && number >= unanswered_) unanswered_ = 0;
            if (number != id) {
                // A posted request's answer: only whether it failed matters.
                if (answer.value(QLatin1String("error")).toString() != QLatin1String("success")) postsFailed_ = true;
                continue;
            }
            found_ = true;
            if (answer.value(QLatin1String("error")).toString() != QLatin1String("success")) return std::nullopt;
            return answer.value(QLatin1String("data"));
        }
        // Only an unfinished line is left in the buffer here. One that outgrows the limit ends the
        // connection.
        if (buffer_.size() > kMostAnswer) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd_, POLLIN, 0};
        // A passed deadline must become 0, because poll takes a negative time as waiting without
        // end.
        const int ready = ::poll(&wait, 1, static_cast<int>(std::clamp<long long>(left, 0, 60000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return std::nullopt;  // not yet
        char chunk[16384];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // mpv has gone
        buffer_.append(chunk, got);
    }
    Close();
    return std::nullopt;
}

// True while a request that timed out is still unanswered, after a look at what has come in. Post
// and Request then refuse at once, so a hung mpv does not cost a full timeout on each call.
bool MpvIpc::Silent() {
    if (unanswered_ == 0) return false;
    Await(unanswered_, Clock::now());
    return unanswered_ != 0;
}

// `command` is finished JSON and goes in as it is: ["stop"] with id 7 becomes
// {"command":["stop"],"request_id":7}.
bool MpvIpc::Send(const QByteArray& command, qint64 id, Clock::time_point deadline) {
    const QByteArray line = "{\"command\":" + command + ",\"request_id\":" + QByteArray::number(id) + "}\n";
    qsizetype sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a write to an mpv that has gone into an error; otherwise SIGPIPE
        // could end the whole program.
        const ssize_t wrote = ::send(fd_, line.constData() + sent, static_cast<std::size_t>(line.size() - sent),
                                     MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += wrote;
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // While mpv's answers fill the way back, it reads no more: they are taken in as it goes.
        pollfd wait{fd_, POLLOUT | POLLIN, 0};
        if (wrote < 0 && errno == EAGAIN && left > 0 && ::poll(&wait, 1, static_cast<int>(left)) > 0) {
            if (wait.revents & POLLIN) TakeAnswers();
            // Taking in answers may have found the connection ended and closed it.
            if (fd_ < 0) return false;
            continue;
        }
        // Half a request would make mpv read the next one as part of it.
        Close();
        return false;
    }
    return true;
}

// True means only that the request was sent. Whether mpv carried it out shows in Drain.
bool MpvIpc::Post(const QByteArray& command, int timeoutMs) {
    if (fd_ < 0 || Silent()) return false;
    const qint64 id = nextId_++;
    if (!Send(command, id, Clock::now() + std::chrono::milliseconds(timeoutMs))) return false;
    lastPosted_ = id;
    ++posted_;
    TakeAnswers();
    return true;
}

bool MpvIpc::Drain(int timeoutMs, int mostMs) {
    if (lastPosted_ == 0) return !std::exchange(postsFailed_, false);
    const qint64 last = std::exchange(lastPosted_, 0);
    const qint64 count = std::exchange(posted_, 0);
    // Its answer may have been taken in already, while the requests went out.
    if (answeredUpTo_ >= last) return !std::exchange(postsFailed_, false);
    // The wait grows with the number of posts, within bounds: at 50 ms each and mostMs 300, one
    // post gets 50 ms and ten get 300. The inner max keeps the upper bound from falling below the
    // lower, which clamp does not allow.
    const auto wait = std::clamp<qint64>(count * timeoutMs, timeoutMs, std::max(mostMs, timeoutMs));
    // An earlier Await may have left this true.
    found_ = false;
    const bool success = Await(last, Clock::now() + std::chrono::milliseconds(wait)).has_value();
    if (!found_ && fd_ >= 0 && answeredUpTo_ < last) unanswered_ = last;
    return success && found_ && !std::exchange(postsFailed_, false);
}

std::optional<QJsonValue> MpvIpc::Request(const QByteArray& command, int timeoutMs) {
    // Posts are settled first, with a wait of their own. If they stay unanswered, Drain marks mpv
    // as silent and the next line gives up before sending.
    if (lastPosted_ != 0) Drain(timeoutMs);
    if (fd_ < 0 || Silent()) return std::nullopt;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const qint64 id = nextId_++;
    if (!Send(command, id, deadline)) return std::nullopt;
    found_ = false;
    std::optional<QJsonValue> answer = Await(id, deadline);
    // Remembered so that Silent can tell when the late answer arrives.
    if (!found_ && fd_ >= 0) unanswered_ = id;
    return answer;
}

}  // namespace tavrel
