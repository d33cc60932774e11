#include "player/linux/profiles/quodlibetcontrol.h"

#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr char kNoAnswer[] = "/dev/null";
// Enough room for a burst of thousands of files, so that it is written without waiting for
// Quod Libet to take them; the limit an unprivileged process may set.
constexpr int kPipeBytes = 1 << 20;

int MillisecondsUntil(QuodLibetControl::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - QuodLibetControl::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60LL * 1000));
}

QByteArray Frame(const QByteArray& command, const QByteArray& answerPath) {
    QByteArray frame;
    frame.reserve(command.size() + answerPath.size() + 3);
    frame.append('\0').append(command).append('\0').append(answerPath).append('\0');
    return frame;
}

bool IsFolder(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QByteArray AbsoluteFolder(const QProcessEnvironment& environment, const char* name) {
    const QByteArray value = QFile::encodeName(environment.value(QLatin1String(name)));
    return value.startsWith('/') ? value : QByteArray();
}

// Whether process `pid` holds open the file `dev`/`ino`.
bool HeldBy(qint64 pid, dev_t dev, ino_t ino) {
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* fds = ::opendir(folder.constData());
    if (!fds) return false;
    bool held = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        if (::fstatat(::dirfd(fds), entry->d_name, &status, 0) == 0 && status.st_dev == dev && status.st_ino == ino) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

// A write to a FIFO whose reader has just gone raises SIGPIPE, which would end the program: it is
// held back for the write, and taken if it came.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipe{}, before{};
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        const timespec none{0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

// The length of the MPEG audio frame whose header `h` is, as Quod Libet's reader takes it; 0 for
// what it takes for no header.
int FrameLength(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    const int layer = 4 - ((h[1] >> 1) & 3);  // 4: reserved
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15) return 0;
    static constexpr int kKbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const bool mpeg1 = version == 3;
    const int bitrate = kKbps[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const int rate = kRates[mpeg1 ? 0 : version == 2 ? 1 : 2][rateIndex];
    const int samples = layer == 1 ? 384 : (!mpeg1 && layer == 3) ? 576 : 1152;
    const int slot = layer == 1 ? 4 : 1;
    return ((samples / 8 * bitrate) / rate + padding) * slot;
}

constexpr qsizetype kSearched = 1 << 20;  // where the reader gives up looking for audio
constexpr int kMostSyncs = 1500;          // and after how many false starts

// Whether `data` (from past the ID3v2 tags) holds audio as above: nullopt when it ends before
// that can be told and is not `whole` (all there is up to the search's end).
std::optional<bool> FindsAudio(const QByteArray& data, bool whole) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    int syncs = 0;
    for (qsizetype i = 0; i + 1 < std::min(size, kSearched); ++i) {
        if (b[i] != 0xFF || (b[i + 1] & 0xE0) != 0xE0) continue;
        if (++syncs >= kMostSyncs) return false;
        if (i + 4 > size) return whole ? std::optional(false) : std::nullopt;
        const int length = FrameLength(b + i);
        if (length == 0) continue;
        if (i + length + 4 > size) {
            if (!whole) return std::nullopt;
            continue;
        }
        if (FrameLength(b + i + length) > 0) return true;
    }
    if (!whole && size < kSearched) return std::nullopt;
    return false;
}

}  // namespace

bool QuodLibetReads(const QByteArray& path) {
    QFile file;
    // Not held up by a FIFO that has taken the file's place.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Past the ID3v2 tags, stacked as some programs leave them; each size is 7 bits a byte.
    qint64 offset = 0;
    for (int tags = 0; tags < 64; ++tags) {
        if (!file.seek(offset)) return false;
        const QByteArray header = file.read(10);
        if (header.size() < 10 || !header.startsWith("ID3")) break;
        qint64 size = 0;
        for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(header[i]) & 0x7F);
        if (size == 0) break;
        offset += 10 + size;
    }
    if (!file.seek(offset)) return false;
    // Most files start with audio: a little is read first, the whole search only where needed.
    QByteArray data = file.read(64 * 1024);
    const std::optional<bool> soon = FindsAudio(data, file.atEnd());
    if (soon) return *soon;
    data += file.read(kSearched + 8 * 1024 - data.size());
    return FindsAudio(data, true).value_or(false);
}

std::optional<bool> QuodLibetPlays(const QByteArray& answer) {
    if (answer.size() > QuodLibetControl::kMostAnswer || !answer.endsWith('\n') || answer.count('\n') != 1)
        return std::nullopt;
    for (const char c : answer.chopped(1))
        if (c < ' ' || c > '~') return std::nullopt;
    const QList<QByteArray> words = answer.chopped(1).split(' ');
    if (words.size() != 6) return std::nullopt;
    if (words.front() == "playing") return true;
    if (words.front() == "paused") return false;
    return std::nullopt;
}

QuodLibetControl::QuodLibetControl(QByteArray controlPath, qint64 pid, Clock::duration hungAfter)
    : controlPath_(std::move(controlPath)), pid_(pid), hungAfter_(hungAfter) {}

QuodLibetControl::~QuodLibetControl() {
    for (Outstanding& waiting : outstanding_) Drop(waiting, false);
    if (!folder_.isEmpty()) ::rmdir(folder_.constData());  // stays where a late answer is to land
}

QByteArray QuodLibetControl::ControlPath(const QProcessEnvironment& environment) {
    QByteArray folder;
    if (environment.contains(QStringLiteral("QUODLIBET_USERDIR"))) {
        folder = AbsoluteFolder(environment, "QUODLIBET_USERDIR");
    } else {
        const QByteArray home = AbsoluteFolder(environment, "HOME");
        QByteArray config = AbsoluteFolder(environment, "XDG_CONFIG_HOME");
        // A relative one Quod Libet takes from its working folder: not guessed at.
        if (config.isEmpty() && !environment.value(QStringLiteral("XDG_CONFIG_HOME")).isEmpty()) return {};
        if (config.isEmpty() && !home.isEmpty()) config = home + "/.config";
        if (!config.isEmpty()) folder = config + "/quodlibet";
        if (!home.isEmpty() && (folder.isEmpty() || !IsFolder(folder)) && IsFolder(home + "/.quodlibet"))
            folder = home + "/.quodlibet";
    }
    return folder.isEmpty() ? folder : folder + "/control";
}

bool QuodLibetControl::Fits(std::string_view command) {
    return command.find('\0') == std::string_view::npos && command.size() + 3 + kMostAnswerPath <= PIPE_BUF;
}

int QuodLibetControl::OpenControl() const {
    if (controlPath_.isEmpty() || pid_ <= 0) return -1;
    struct stat named {}, process {};
    if (::lstat(controlPath_.constData(), &named) != 0 || !S_ISFIFO(named.st_mode)) return -1;
    const QByteArray proc = "/proc/" + QByteArray::number(pid_);
    if (::stat(proc.constData(), &process) != 0 || process.st_uid != named.st_uid) return -1;
    // Fails with no reader: then no Quod Libet listens.
    const int fd = ::open(controlPath_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        !HeldBy(pid_, opened.st_dev, opened.st_ino)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);  // where it is refused, a long burst waits for room
    return fd;
}

QuodLibetControl::Outstanding QuodLibetControl::NewAnswer() {
    Outstanding waiting;
    if (folder_.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty()) base = QStringLiteral("/tmp");
        QByteArray pattern = QFile::encodeName(base) + "/tavrel-quodlibet-XXXXXX";
        if (!::mkdtemp(pattern.data())) return waiting;  // made 0700
        folder_ = pattern;
    }
    if (static_cast<std::size_t>(folder_.size()) + 32 > kMostAnswerPath) return waiting;
    const QByteArray path = folder_ + "/answer" + QByteArray::number(++serial_);
    if (::mkfifo(path.constData(), 0600) != 0) return waiting;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        ::unlink(path.constData());
        return waiting;
    }
    waiting.fd = fd;
    waiting.path = path;
    waiting.since = Clock::now();
    return waiting;
}

bool QuodLibetControl::Await(Outstanding& waiting, Clock::time_point deadline, QByteArray* answer, bool* tooLong) {
    // Before Quod Libet opens the FIFO, poll tells nothing (Linux reports a hang-up only after a
    // writer has come and gone), and a read would say the end has come: only a reported event is
    // read.
    for (;;) {
        pollfd ready{waiting.fd, POLLIN, 0};
        const int events = ::poll(&ready, 1, MillisecondsUntil(deadline));
        if (events < 0 && errno == EINTR) continue;
        if (events <= 0) return false;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(waiting.fd, buffer, sizeof buffer);
            if (got > 0) {
                if (answer && !*tooLong) {
                    if (answer->size() + got > kMostAnswer) {
                        *tooLong = true;
                        answer->clear();
                    } else {
                        answer->append(buffer, got);
                    }
                }
                continue;
            }
            if (got == 0 && (ready.revents & POLLHUP)) return true;
            if (got < 0 && errno == EINTR) continue;
            break;  // nothing more for now: the writer is still at it
        }
        if (Clock::now() >= deadline) return false;
    }
}

void QuodLibetControl::Drop(Outstanding& waiting, bool answered) {
    if (waiting.fd < 0) return;
    if (!answered) {
        // A plain file in its place, put there at once: the late answer is written into it.
        const QByteArray spare = waiting.path + ".late";
        const int fd = ::open(spare.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (::rename(spare.constData(), waiting.path.constData()) != 0) ::unlink(spare.constData());
        } else {
            ::unlink(waiting.path.constData());
        }
    } else {
        ::unlink(waiting.path.constData());
    }
    ::close(waiting.fd);
    waiting.fd = -1;
}

void QuodLibetControl::Reap() {
    for (Outstanding& waiting : outstanding_) {
        bool tooLong = false;
        if (Await(waiting, Clock::now(), nullptr, &tooLong)) Drop(waiting, true);
    }
    std::erase_if(outstanding_, [](const Outstanding& waiting) { return waiting.fd < 0; });
}

bool QuodLibetControl::Hung() {
    Reap();
    const Clock::time_point now = Clock::now();
    return std::any_of(outstanding_.begin(), outstanding_.end(),
                       [&](const Outstanding& waiting) { return now - waiting.since >= hungAfter_; });
}

bool QuodLibetControl::Send(const std::vector<QByteArray>& commands, Clock::time_point deadline, QByteArray* answer) {
    if (answer) answer->clear();
    if (Hung()) return false;
    bool whole = true;
    Outstanding waiting;
    const bool wantAnswer = answer && !commands.empty() && outstanding_.size() < kMostOutstanding;
    if (answer && !wantAnswer) whole = false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const QByteArray& command = commands[i];
        if (!Fits(std::string_view(command.constData(), static_cast<std::size_t>(command.size())))) {
            whole = false;
            continue;
        }
        QByteArray answerPath = kNoAnswer;
        if (wantAnswer && i + 1 == commands.size()) {
            waiting = NewAnswer();
            if (waiting.fd < 0) {
                whole = false;
            } else {
                answerPath = waiting.path;
            }
        }
        unwritten_.append(Frame(command, answerPath));
    }
    if (unwritten_.isEmpty()) return commands.empty();

    const int fd = OpenControl();
    if (fd < 0) {
        // Nobody listens: what was to go is not kept for a player that is gone.
        unwritten_.clear();
        if (waiting.fd >= 0) Drop(waiting, true);
        return false;
    }
    // Whole frames, as many as fit in one atomic write.
    while (!unwritten_.isEmpty()) {
        QByteArray chunk;
        qsizetype frames = 0;
        while (frames < unwritten_.size() && chunk.size() + unwritten_[frames].size() <= PIPE_BUF)
            chunk += unwritten_[frames++];
        const ssize_t written = WriteWithoutSigpipe(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
        if (written == chunk.size()) {
            unwritten_.remove(0, frames);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd room{fd, POLLOUT, 0};
            const int events = ::poll(&room, 1, MillisecondsUntil(deadline));
            if (events > 0 && !(room.revents & (POLLERR | POLLHUP))) continue;
            if (events < 0 && errno == EINTR) continue;
            if (events == 0) break;  // full until the deadline: the rest goes with the next batch
        }
        // The reader has gone: nothing of this is kept.
        unwritten_.clear();
        break;
    }
    ::close(fd);
    if (!unwritten_.isEmpty()) whole = false;
    if (waiting.fd < 0) return whole;
    const bool sent = std::none_of(unwritten_.begin(), unwritten_.end(),
                                   [&](const QByteArray& frame) { return frame.contains(waiting.path); });
    if (!sent && unwritten_.isEmpty()) {
        Drop(waiting, true);  // never reached Quod Libet
        return false;
    }
    bool tooLong = false;
    if (sent && Await(waiting, deadline, answer, &tooLong)) {
        Drop(waiting, true);
        return whole && !tooLong;
    }
    if (answer) answer->clear();
    outstanding_.push_back(waiting);
    return false;
}

}  // namespace tavrel
