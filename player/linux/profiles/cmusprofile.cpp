// cmus 2.10: MPRIS for the transport commands and the state; its remote-control program
// cmus-remote for the list, which its MPRIS lacks (no track list, and OpenUri takes no file URL).
//
// The list Tavrel hands files to is cmus's play queue: what cmus plays next, in order, before it
// goes on in its library or playlist (which belong to the user and are never touched):
//
//   append    `add -q FILE` for each file; within a burst all in one cmus-remote, at its end
//   clear     `clear -q` and `player-stop`
//   play      after a clear and files in the same burst (play the selection once): `clear -q`, the
//             files after the first queued, `player-play FIRST`, in one cmus-remote; else
//             Player.Play
//
// cmus-remote reads the commands from its standard input, one line of cmus's command language
// each: there a file name goes as its bytes, which an argument (text) would not carry for a name
// that is no UTF-8. cmus reads a file name to the end of its line. A name holding a line break
// would end the command there and make the rest of the name a command of its own (cmus has one
// that runs a shell), so such a file is never handed over. Every other byte goes as it is, after
// an absolute path's "/".
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "player/linux/profilebase/heldbackprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

class Cmus : public HeldBackProfile {
public:
    using HeldBackProfile::HeldBackProfile;

    // cmus-remote takes a millisecond, 2,000 adds some 100 ms; one that takes longer goes on
    // unwaited-for (remotecommand.h).
    static constexpr int kRemoteTimeoutMs = 1000;

protected:
    bool Takes(const std::string& path) override { return path.find_first_of("\r\n") == std::string::npos; }
    // The path's bytes, one character each, as they go to cmus.
    QString Handed(const std::string& path) override {
        QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
        if (!raw.startsWith('/')) raw.prepend(QFile::encodeName(QDir::currentPath()) + '/');
        return QString::fromLatin1(raw);
    }
    bool HandOver(bool clear, const QStringList& files, bool play) override;

private:
    bool Run(const QByteArray& commands);
    QStringList ServerOptions();
    QString Remote();

    QString remote_;
};

// cmus-remote beside the running cmus, else the one on PATH.
QString Cmus::Remote() {
    if (!remote_.isEmpty()) return remote_;
    const qint64 pid = Link().Instance().pid;
    if (pid > 0) {
        const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)));
        const QFileInfo beside(exe.absolutePath() + QStringLiteral("/cmus-remote"));
        if (exe.isAbsolute() && exe.fileName() == QLatin1String("cmus") && beside.isFile() && beside.isExecutable())
            remote_ = beside.filePath();
    }
    if (remote_.isEmpty()) remote_ = QStandardPaths::findExecutable(QStringLiteral("cmus-remote"));
    return remote_;
}

// A cmus started with --listen SOCKET is reached there; without it, cmus-remote finds the socket
// from the player's environment as cmus did. A TCP address wants a password Tavrel does not have.
QStringList Cmus::ServerOptions() {
    const QStringList& arguments = Link().Instance().arguments;
    QString address;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--listen") && i + 1 < arguments.size()) address = arguments[i + 1];
        if (arguments[i].startsWith(QLatin1String("--listen="))) address = arguments[i].mid(9);
    }
    if (!address.contains(QLatin1Char('/'))) return {};
    if (!address.startsWith(QLatin1Char('/'))) {
        const QString folder = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(Link().Instance().pid));
        if (folder.isEmpty()) return {};
        address = folder + QLatin1Char('/') + address;
    }
    return {QStringLiteral("--server"), address};
}

bool Cmus::Run(const QByteArray& commands) {
    const QString remote = Remote();
    if (remote.isEmpty()) return false;
    return Link().Run(remote, ServerOptions(), kRemoteTimeoutMs, nullptr, &commands);
}

bool Cmus::HandOver(bool clear, const QStringList& files, bool play) {
    const bool playFirst = play && clear && !files.isEmpty();
    QByteArray commands;
    if (clear) commands += "clear -q\n";
    if (clear && !playFirst) commands += "player-stop\n";
    for (qsizetype i = playFirst ? 1 : 0; i < files.size(); ++i) commands += "add -q " + files[i].toLatin1() + '\n';
    // Played directly, the first file is where cmus then goes on from: the queue.
    if (playFirst) commands += "player-play " + files.front().toLatin1() + '\n';
    bool handed = true;
    if (!commands.isEmpty()) handed = Run(commands);
    if (play && !playFirst && !clear) handed = MprisProfile::Play() && handed;
    return handed;
}

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Cmus>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& CmusProfile() {
    static const PlayerProfileEntry entry{"cmus", {"org.mpris.MediaPlayer2.cmus"}, {"cmus"}, Make};
    return entry;
}

}  // namespace tavrel
