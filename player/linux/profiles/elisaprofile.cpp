// Elisa 22.12: files reach its playlist only through its command line, which it takes over D-Bus
// from a second `elisa FILE...` (org.kde.KDBusService.CommandLine on /org/kde/elisa, called here
// directly): they are appended at the end and what plays goes on playing. Its MPRIS opens no file
// (OpenUri does nothing, org.freedesktop.Application.Open neither) and has no track list; nothing
// it publishes removes a track. Next and Previous move a stopped Elisa through its list without
// playing, its MPRIS track ids are playlist positions, and CanGoNext says when it is at the end.
// So:
//
//   append    the files' URLs in one CommandLine call per burst (within it held back); an Elisa
//             whose list is empty starts playing the first, as it does with its own command line
//             (the first goes alone then: of several, it would start any)
//   clear     Player.Stop. Elisa keeps the old tracks (it has no way to remove them); the files
//             handed over after the clear are the list: a play with none plays nothing, and the
//             first of them is made Elisa's current track, which a play starts: the stopped
//             Elisa is moved to its last track before they go and one step on after (or, where
//             that took too long, to the end and back over them, see Place), never playing
//   play      as above after a clear; else Player.Play
//   pause, stop, next, previous   as plain MPRIS
//
// Elisa reads the names of its command line as UTF-8 text: a name that is no UTF-8 would reach
// it as another name, so such a file is never handed over.
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/heldbackprofile.h"
#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

constexpr char kApplicationPath[] = "/org/kde/elisa";
constexpr char kServiceInterface[] = "org.kde.KDBusService";

// Elisa looks at each file before it answers: 2,000 files take it some 100-300 ms.
constexpr int kHandOverMs = 2000;
// A step through its list costs Elisa 10-60 ms (it opens each track and draws it): a command
// spends at most this long on steps, as long as a clear of a long list takes elsewhere; the next
// command goes on from there.
constexpr auto kMostPlacing = std::chrono::seconds(1);

class Elisa : public HeldBackProfile {
public:
    using HeldBackProfile::HeldBackProfile;

protected:
    bool Takes(const std::string& path) override { return !path.empty() && IsUtf8(path); }
    QString Handed(const std::string& path) override { return QString::fromLatin1(FileUrl(path)); }
    bool PlayHeldNothing() override { return PlayList(PeerCalls::Clock::now() + kMostPlacing); }

    bool HandOver(bool clear, const QStringList& files, bool play) override {
        bool handed = true;
        if (clear) {
            handed = Stopped();
            if (handed) {
                cleared_ = true;
                since_ = 0;
                first_.clear();
            }
        }
        // One command's moves through Elisa's list share one time.
        const PeerCalls::Clock::time_point deadline = PeerCalls::Clock::now() + kMostPlacing;
        if (!files.isEmpty()) {
            handed = HandFiles(files, deadline) && handed;
            if (!play) Place(deadline);
        }
        if (play) handed = PlayList(deadline) && handed;
        return handed;
    }

private:
    // Elisa stopped; returns once it says so (within the batch limit). The stop is sent even to
    // an Elisa that says it is stopped: it says so for a moment while it moves to another track,
    // which it then plays.
    bool Stopped() {
        if (!Answered(Link().Send(PlayerMethod("Stop")))) return false;
        const PeerCalls::Clock::time_point deadline = PeerCalls::Clock::now() + Link().Calls().BatchLimit();
        while (Status() != QLatin1String("Stopped")) {
            if (PeerCalls::Clock::now() >= deadline) return false;
            QThread::usleep(2000);
        }
        return true;
    }

    // The local file of the current track, "" when Elisa has none; none when it does not say (or
    // says it in another form).
    std::optional<QString> Current() {
        const QVariant metadata =
            PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "Metadata")), "a{sv}");
        if (!metadata.isValid()) return std::nullopt;
        QVariantMap map;
        metadata.value<QDBusArgument>() >> map;
        const QVariant url = map.value(QStringLiteral("xesam:url"));
        if (!url.isValid()) return QString();
        if (url.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
        return QUrl(url.toString()).toLocalFile();
    }

    // The playlist position of the current track, from its MPRIS track id
    // (/org/kde/elisa/playlist/N); -1 when Elisa has none; none when it does not say it so.
    std::optional<qint64> Position(int timeoutMs = PeerCalls::kOwnTimeout) {
        const QVariant metadata = PropertyValue(
            Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "Metadata"), timeoutMs), "a{sv}");
        if (!metadata.isValid()) return std::nullopt;
        QVariantMap map;
        metadata.value<QDBusArgument>() >> map;
        const QVariant track = map.value(QStringLiteral("mpris:trackid"));
        if (!track.isValid()) return map.isEmpty() ? std::optional<qint64>(-1) : std::nullopt;
        if (track.metaType() != QMetaType::fromType<QDBusObjectPath>()) return std::nullopt;
        const QString path = track.value<QDBusObjectPath>().path();
        const QLatin1String prefix("/org/kde/elisa/playlist/");
        if (!path.startsWith(prefix)) return std::nullopt;
        bool number = false;
        const qint64 at = path.mid(prefix.size()).toLongLong(&number);
        if (!number || at < 0) return std::nullopt;
        return at;
    }

    bool HandFiles(const QStringList& urls, PeerCalls::Clock::time_point deadline) {
        // What Elisa's own buttons played since the clear has undone it: the files are appended.
        if ((cleared_ || since_ > 0) && Status() != QLatin1String("Stopped")) {
            cleared_ = false;
            since_ = 0;
        }
        const bool starting = cleared_ || since_ > 0;
        // An Elisa with an empty list makes one of the files handed over its current track and
        // plays it, not always the first (it takes them in on its own time): the first goes alone.
        const std::optional<QString> before = Current();
        const bool firstAlone = before && before->isEmpty() && urls.size() > 1;
        // The first files after a clear: Elisa is moved to the end of its list first, so that
        // the first of them is one step on.
        std::optional<qint64> oldEnd;
        if (starting && since_ == 0 && before && !before->isEmpty()) oldEnd = ToEnd(deadline);
        const auto commandLine = [&](qsizetype from, qsizetype count) {
            QStringList arguments{QStringLiteral("elisa")};
            arguments += urls.mid(from, count);
            return Answered(Link().Send(
                Link().Method(kApplicationPath, kServiceInterface, "CommandLine",
                              {arguments, QStringLiteral("/"), QVariant::fromValue(QVariantMap())}),
                kHandOverMs));
        };
        if (!(firstAlone ? commandLine(0, 1) && commandLine(1, -1) : commandLine(0, -1))) return false;
        if (!starting) return true;
        if (since_ == 0) first_ = QUrl(urls.front()).toLocalFile();
        cleared_ = false;
        since_ += urls.size();
        // An Elisa whose list was empty has made the first its current track itself.
        if (oldEnd) Step("Next", *oldEnd + 1, deadline);
        placed_ = Current() == first_;
        return true;
    }

    // What a question within a move may wait: a busy Elisa (playing, drawing) takes more than a
    // message's time now and then, which the move's whole time bounds.
    static int Left(PeerCalls::Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PeerCalls::Clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 1, 1000));
    }

    // One step through a stopped Elisa's list, to position `to`. Elisa answers before it has
    // moved: this returns once its track id shows the position (its CanGoNext changes with it).
    bool Step(const char* method, qint64 to, PeerCalls::Clock::time_point deadline) {
        if (PeerCalls::Clock::now() >= deadline || !Answered(Link().Send(PlayerMethod(method), Left(deadline))))
            return false;
        while (true) {
            const std::optional<qint64> now = Position(Left(deadline));
            if (now == to) return true;
            // Between two tracks it may name none for a moment.
            if (PeerCalls::Clock::now() >= deadline || Link().Calls().IsHung(Link().Owner())) return false;
            QThread::usleep(2000);
        }
    }

    // Moves a stopped Elisa to the last track of its list: that track's position; none when it
    // is not stopped (moving would play each track) or the time is up.
    std::optional<qint64> ToEnd(PeerCalls::Clock::time_point deadline) {
        if (Status() != QLatin1String("Stopped")) return std::nullopt;
        std::optional<qint64> at = Position(Left(deadline));
        if (!at || *at < 0) return std::nullopt;
        while (true) {
            const QVariant more = PropertyValue(
                Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "CanGoNext"), Left(deadline)), "b");
            if (!more.isValid()) return std::nullopt;
            if (!more.toBool()) return at;
            if (!Step("Next", *at + 1, deadline)) return std::nullopt;
            ++*at;
        }
    }

    // Makes the first file handed over since the clear the current track: a stopped Elisa is
    // moved to the end of its list, where those files are, and back to the first of them. True
    // when it is there; where the list is too long for one command, the next goes on.
    bool Place(PeerCalls::Clock::time_point deadline) {
        if (placed_ || since_ == 0) return true;
        std::optional<qint64> at = ToEnd(deadline);
        if (!at) return false;
        for (qsizetype i = 1; i < since_; ++i, --*at)
            if (!Step("Previous", *at - 1, deadline)) return false;
        placed_ = Current() == first_;
        return placed_;
    }

    // A play of the list handed over since the clear: nothing when it is empty, or while its
    // first file cannot be made the current track (another would play).
    bool PlayList(PeerCalls::Clock::time_point deadline) {
        if (cleared_ || since_ > 0) {
            // Elisa's own buttons played since: its play is the player's own.
            if (Status() == QLatin1String("Stopped")) {
                if (cleared_) return true;
                if (!Place(deadline)) return false;
            }
            cleared_ = false;
            since_ = 0;
        }
        return MprisProfile::Play();
    }

    bool cleared_ = false;  // cleared, and nothing handed over since
    qsizetype since_ = 0;   // files handed over since the clear, until a play of them
    QString first_;         // the first of them
    bool placed_ = false;   // it is Elisa's current track
};

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Elisa>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& ElisaProfile() {
    static const PlayerProfileEntry entry{"Elisa", {"org.kde.elisa", "org.mpris.MediaPlayer2.elisa"}, {"elisa"}, Make};
    return entry;
}

}  // namespace tavrel
