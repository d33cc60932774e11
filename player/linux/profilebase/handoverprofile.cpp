#include "player/linux/profilebase/handoverprofile.h"

#include "player/linux/profilebase/mprisplayers.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

HandOverProfile::HandOverProfile(PlayerLink link, QString program)
    : HeldBackProfile(std::move(link)), program_(std::move(program)) {}

QString HandOverProfile::EmptyPlaylist() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    const QString path = folder + QStringLiteral("/tavrel-empty.m3u");
    // Made afresh each time, never through a link: the player is to find nothing in it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) return {};
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
    ::close(fd);
    return regular ? path : QString();
}

QString HandOverProfile::Executable() {
    if (!executable_.isEmpty()) return executable_;
    const qint64 pid = Link().Instance().pid;
    if (pid > 0) {
        // The running instance's own program: another of the same name on PATH may be another
        // build, which would not find this instance.
        const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)));
        // Only a program of the player's own name: the bus name alone does not make one a player.
        if (exe.isAbsolute() && exe.isFile() && exe.isExecutable() && exe.fileName() == program_)
            executable_ = exe.filePath();
    }
    if (executable_.isEmpty()) executable_ = QStandardPaths::findExecutable(program_);
    return executable_;
}

bool HandOverProfile::Run(const QStringList& arguments) {
    const QString program = Executable();
    if (program.isEmpty()) return false;
    return Link().Run(program, arguments, kHandOverTimeoutMs);
}

bool HandOverProfile::HandOver(bool clear, const QStringList& files, bool play) {
    if (clear && files.isEmpty()) {
        const QString empty = EmptyPlaylist();
        // Nothing is left to play after it, so a play that follows has nothing to do.
        return Run(empty.isEmpty() ? QStringList{QStringLiteral("--stop")}
                                   : QStringList{QStringLiteral("--stop"), QStringLiteral("--load"), empty});
    }
    bool handed = true;
    bool first = true;
    qsizetype next = 0;
    while (next < files.size()) {
        QStringList arguments;
        if (first && clear) {
            // One player action per command line: a play with the load starts its first file;
            // without one, what played stops before the playlist is replaced.
            arguments = play ? QStringList{QStringLiteral("--load"), QStringLiteral("--play")}
                             : QStringList{QStringLiteral("--stop"), QStringLiteral("--load")};
        } else {
            arguments = {QStringLiteral("--append")};
        }
        qsizetype bytes = 0;
        do {
            bytes += files[next].size() + 1;
            arguments.append(files[next++]);
        } while (next < files.size() && bytes + files[next].size() < kMostArgumentBytes);
        handed = Run(arguments) && handed;
        first = false;
    }
    if (play && !clear) handed = Until("Play", QStringLiteral("Stopped")) && handed;
    return handed;
}

bool HandOverProfile::Until(const char* method, const QString& from) {
    const bool play = method == std::string_view("Play");
    if (Status() != from) return play ? Answered(Link().Send(PlayerMethod(method))) : true;
    // A player with nothing to play stays stopped: it is not waited for.
    if (play && !PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "CanPlay")), "b").toBool())
        return Answered(Link().Send(PlayerMethod(method)));
    using Clock = PeerCalls::Clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point sent = start;
    if (!Answered(Link().Send(PlayerMethod(method)))) return false;
    while (Status() == from && Clock::now() - start < PeerCalls::kBatchLimit) {
        QThread::usleep(5000);
        if (Clock::now() - sent >= std::chrono::milliseconds(150)) {
            sent = Clock::now();
            if (!Answered(Link().Send(PlayerMethod(method)))) return false;
        }
    }
    return true;
}

bool HandOverProfile::Pause() {
    Hand(false);
    const QString now = Status();
    if (now == QLatin1String("Playing")) return Until("Pause", now);
    if (now == QLatin1String("Paused")) return Until("Play", now);
    return MprisProfile::Pause();  // stopped, or a player that does not say
}

}  // namespace tavrel
