// mpv 0.35 with mpv-mpris: its JSON IPC socket for the list and the state, MPRIS for next and
// previous. mpv-mpris has no track list, its OpenUri replaces mpv's whole playlist, and it says
// Stopped while mpv plays a file loaded into an idle mpv, so nothing of the list or the state can
// go through it. With the socket (mpv run with --input-ipc-server, on its command line or in its
// mpv.conf; mpvipc.h finds it):
//
//   append    loadfile FILE append: at the end, starting nothing
//   clear     stop: mpv's stop empties its playlist
//   stop      stop keep-playlist, remembering the entry it stopped at (mpv forgets it)
//   play      idle: playlist-play-index of that entry (the first when there is none); paused:
//             pause off; playing: nothing
//   pause     idle: nothing; else pause toggled by what mpv says
//   state     idle-active and pause
//
// Without the socket there is no way to append: the transport commands go through MPRIS (a
// stop there empties mpv's playlist too, as mpv's own stop does), pause takes a "Stopped" that
// comes with a track for playing, clear is that stop, and play-once plays its first file
// alone through OpenUri; files added otherwise are not handed over (OpenUri would play each at
// once and drop mpv's list and the files added before it).
#include <QFile>
#include <QThread>
#include <QDBusArgument>
#include <optional>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profilebase/mprisprofile.h"
#include "player/linux/profiles/mpvipc.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

class Mpv : public MprisProfile {
public:
    using MprisProfile::MprisProfile;

    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Next() override;
    bool Previous() override;
    bool Clear() override;
    bool Append(const std::string& path) override;
    void EndBurst() override {
        playOnceFirst_.reset();
        clearedInBurst_ = false;
        if (ipc_ && ipc_->Connected()) ipc_->Drain(PeerCalls::kSendTimeoutMs);
    }
    QString Status() override;

private:
    // The socket, connected on first use; null without one.
    MpvIpc* Ipc();
    std::optional<QJsonValue> Ask(const QByteArray& command) {
        MpvIpc* ipc = Ipc();
        return ipc ? ipc->Request(command, PeerCalls::kSendTimeoutMs) : std::nullopt;
    }
    std::optional<QJsonValue> Property(const char* name) {
        return Ask("[\"get_property\"," + MpvString(name) + "]");
    }
    std::optional<bool> Flag(const char* name) {
        const std::optional<QJsonValue> value = Property(name);
        if (!value || !value->isBool()) return std::nullopt;
        return value->toBool();
    }
    std::optional<qint64> Number(const char* name) {
        const std::optional<QJsonValue> value = Property(name);
        if (!value || !value->isDouble()) return std::nullopt;
        return static_cast<qint64>(value->toDouble());
    }
    bool Command(const QByteArray& command) { return Ask(command).has_value(); }
    // mpv-mpris: a "Stopped" with a track is an mpv that plays.
    bool MprisHasTrack();
    // mpv answers a stop before it has let the file go, and a play asked meanwhile finds it still
    // playing: a stop returns once mpv is idle (within the batch limit).
    bool StopAndSettle(const QByteArray& stop);

    std::unique_ptr<MpvIpc> ipc_;
    std::optional<QString> socketPath_;  // empty when it does not listen
    std::optional<qint64> stoppedAt_;  // the entry a stop left, as its playlist position
    // Without the socket, play-once's first file, and whether a clear came in this burst.
    std::optional<std::string> playOnceFirst_;
    bool clearedInBurst_ = false;
};

MpvIpc* Mpv::Ipc() {
    if (ipc_ && ipc_->Connected()) return ipc_.get();
    // Where it listens is read once: a running mpv takes no such option later. The connection is
    // tried at each use until it is made, and made again when lost (mpv restarted its server):
    // mpv opens its socket in a thread of its own, beside the one that puts it on the bus, so a
    // player just come onto the bus may not listen yet.
    const PlayerInstance& instance = Link().Instance();
    if (!socketPath_) {
        socketPath_ = QString();
        if (instance.pid <= 0) return nullptr;
        const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(instance.pid));
        socketPath_ = MpvSocketPath(instance.arguments, instance.environment, cwd);
    }
    if (socketPath_->isEmpty()) return nullptr;
    auto ipc = std::make_unique<MpvIpc>();
    if (!ipc->Connect(*socketPath_, instance.pid)) return nullptr;
    // Its events would only have to be read past.
    ipc->Request("[\"disable_event\",\"all\"]", PeerCalls::kSendTimeoutMs);
    ipc_ = std::move(ipc);
    return ipc_.get();
}

QString Mpv::Status() {
    if (Ipc()) {
        const std::optional<bool> idle = Flag("idle-active");
        if (!idle) return {};
        if (*idle) return QStringLiteral("Stopped");
        const std::optional<bool> paused = Flag("pause");
        if (!paused) return {};
        return *paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
    }
    QString status = MprisProfile::Status();
    if (status == QLatin1String("Stopped") && MprisHasTrack()) return QStringLiteral("Playing");
    return status;
}

bool Mpv::MprisHasTrack() {
    const QVariant metadata = PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "Metadata")),
                                            "a{sv}");
    if (!metadata.isValid()) return false;
    QVariantMap map;
    metadata.value<QDBusArgument>() >> map;
    return map.value(QStringLiteral("xesam:url")).metaType() == QMetaType::fromType<QString>() &&
           !map.value(QStringLiteral("xesam:url")).toString().isEmpty();
}

bool Mpv::Pause() {
    if (!Ipc()) {
        const QString now = Status();
        if (now == QLatin1String("Stopped") || now.isEmpty()) return true;
        return Answered(Link().Send(PlayerMethod(now == QLatin1String("Playing") ? "Pause" : "Play")));
    }
    const std::optional<bool> idle = Flag("idle-active");
    if (!idle) return false;
    if (*idle) return true;  // a stopped mpv stays stopped
    const std::optional<bool> paused = Flag("pause");
    if (!paused) return false;
    return Command(QByteArray("[\"set_property\",\"pause\",") + (*paused ? "false" : "true") + "]");
}

bool Mpv::Play() {
    if (!Ipc()) {
        if (playOnceFirst_) {
            const QByteArray url = FileUrl(*playOnceFirst_);
            playOnceFirst_.reset();
            return Answered(Link().Send(PlayerMethod("OpenUri") << QString::fromLatin1(url)));
        }
        if (clearedInBurst_) return true;  // nothing left to play
        return MprisProfile::Play();
    }
    const std::optional<bool> idle = Flag("idle-active");
    if (!idle) return false;
    if (!*idle) {
        const std::optional<bool> paused = Flag("pause");
        return paused && (!*paused || Command("[\"set_property\",\"pause\",false]"));
    }
    const std::optional<qint64> count = Number("playlist-count");
    if (!count) return false;
    if (*count <= 0) return true;
    const qint64 at = stoppedAt_ && *stoppedAt_ < *count ? *stoppedAt_ : 0;
    stoppedAt_.reset();
    // A pause set while idle would start the file paused.
    Command("[\"set_property\",\"pause\",false]");
    return Command("[\"playlist-play-index\"," + QByteArray::number(at) + "]");
}

bool Mpv::StopAndSettle(const QByteArray& stop) {
    using Clock = PeerCalls::Clock;
    const Clock::time_point deadline = Clock::now() + PeerCalls::kBatchLimit;
    if (!Command(stop)) return false;
    while (!Flag("idle-active").value_or(true) && Clock::now() < deadline) QThread::usleep(1000);
    return true;
}

bool Mpv::Stop() {
    if (!Ipc()) return MprisProfile::Stop();
    const std::optional<qint64> at = Number("playlist-pos");
    if (at && *at >= 0) stoppedAt_ = *at;
    return StopAndSettle("[\"stop\",\"keep-playlist\"]");
}

bool Mpv::Next() {
    if (Ipc() && Flag("idle-active").value_or(false)) {
        // Stopped, mpv moves nowhere; the entry to play from moves, as a stopped Winamp's does.
        const std::optional<qint64> count = Number("playlist-count");
        if (count && stoppedAt_ && *stoppedAt_ + 1 < *count) ++*stoppedAt_;
        return count.has_value();
    }
    return MprisProfile::Next();
}

bool Mpv::Previous() {
    if (Ipc() && Flag("idle-active").value_or(false)) {
        if (stoppedAt_ && *stoppedAt_ > 0) --*stoppedAt_;
        return true;
    }
    return MprisProfile::Previous();
}

bool Mpv::Clear() {
    stoppedAt_.reset();
    if (!Ipc()) {
        playOnceFirst_.reset();
        clearedInBurst_ = Link().InBurst();
        return MprisProfile::Stop();
    }
    return StopAndSettle("[\"stop\"]");
}

bool Mpv::Append(const std::string& path) {
    if (!Ipc()) {
        if (Link().InBurst() && clearedInBurst_ && !playOnceFirst_) playOnceFirst_ = path;
        return false;
    }
    // An absolute path goes as its bytes: a name that is no UTF-8 would not survive a text.
    const QByteArray absolute = path.starts_with('/') ? QByteArray(path.data(), static_cast<qsizetype>(path.size()))
                                                      : QFile::encodeName(AbsolutePath(path));
    const QByteArray load =
        "[\"loadfile\"," + MpvString(std::string_view(absolute.constData(), absolute.size())) + ",\"append\"]";
    // Within a burst the adds go without waiting for each answer: mpv takes them in order, and
    // their answers are awaited together at the burst's end or by the request that follows.
    return Link().InBurst() ? Ipc()->Post(load, PeerCalls::kSendTimeoutMs) : Command(load);
}

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Mpv>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& MpvProfile() {
    static const PlayerProfileEntry entry{"mpv", {"org.mpris.MediaPlayer2.mpv"}, {"mpv"}, Make};
    return entry;
}

}  // namespace tavrel
