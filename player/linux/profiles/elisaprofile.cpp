// Elisa 22.12: files reach its playlist only through its command line, which it takes over D-Bus
// from a second `elisa FILE...` (org.kde.KDBusService.CommandLine on /org/kde/elisa, called here
// directly): they are appended at the end and what plays goes on playing. Its MPRIS opens no file
// (OpenUri does nothing, org.freedesktop.Application.Open neither) and has no track list; nothing
// it publishes removes a track. Its MPRIS track ids name the playlist position
// (/org/kde/elisa/playlist/N), and Next and Previous move a stopped Elisa through its list without
// playing. So:
//
//   append    the files' URLs in one CommandLine call per burst (within it held back); an Elisa
//             whose list is empty starts playing the first, as it does with its own command line
//   clear     Player.Stop, and what follows starts after what the list held: Elisa keeps the old
//             tracks (it has no way to remove them), a play with nothing added since plays
//             nothing, and the next files handed over become the current track, stopped
//   play      after a clear and files: Player.Play of the first of them; after a clear alone:
//             nothing; else Player.Play
//   pause, stop, next, previous   as plain MPRIS
//
// To make the first file after a clear the current track, the stopped Elisa is moved to its last
// track before the hand-over (Next while it says CanGoNext; in one batch where the list's length
// is known from before) and one track on after it. It never plays meanwhile: a clear that Elisa's
// own buttons have undone since (it plays again) is forgotten, and the files are only appended.
//
// Elisa reads the names of its command line as UTF-8 text: a name that is no UTF-8 would reach
// it as another name, so such a file is never handed over.
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QThread>
#include <optional>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/heldbackprofile.h"
#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

constexpr char kApplicationPath[] = "/org/kde/elisa";
constexpr char kServiceInterface[] = "org.kde.KDBusService";
constexpr char kTrackPrefix[] = "/org/kde/elisa/playlist/";

// Elisa looks at each file before it answers: 2,000 files take it some 100-300 ms.
constexpr int kHandOverMs = 2000;

class Elisa : public HeldBackProfile {
public:
    using HeldBackProfile::HeldBackProfile;

protected:
    bool Takes(const std::string& path) override {
        const QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
        return !raw.isEmpty() && QString::fromUtf8(raw).toUtf8() == raw;
    }
    QString Handed(const std::string& path) override { return QString::fromLatin1(FileUrl(path)); }
    bool PlayHeldNothing() override {
        // The list is empty since the clear, unless Elisa's own buttons have played it since.
        if (cleared_ && Status() == QLatin1String("Stopped")) return true;
        cleared_ = false;
        return MprisProfile::Play();
    }

    bool HandOver(bool clear, const QStringList& files, bool play) override {
        bool handed = true;
        if (clear) {
            handed = Stopped();
            cleared_ = handed;
        }
        if (!files.isEmpty()) {
            handed = HandFiles(files) && handed;
            if (play && handed) handed = MprisProfile::Play();
        } else if (play && !cleared_) {
            handed = MprisProfile::Play() && handed;
        }
        return handed;
    }

private:
    // Elisa stopped; returns once it says so (within the batch limit).
    bool Stopped() {
        if (Status() == QLatin1String("Stopped")) return true;
        if (!Answered(Link().Send(PlayerMethod("Stop")))) return false;
        const PeerCalls::Clock::time_point deadline = PeerCalls::Clock::now() + Link().Calls().BatchLimit();
        while (Status() != QLatin1String("Stopped")) {
            if (PeerCalls::Clock::now() >= deadline) return false;
            QThread::usleep(2000);
        }
        return true;
    }

    // The playlist position of the current track, -1 when Elisa has none; none when it does not
    // say (or says it in another form).
    std::optional<qint64> Current() {
        const QVariant metadata =
            PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "Metadata")), "a{sv}");
        if (!metadata.isValid()) return std::nullopt;
        QVariantMap map;
        metadata.value<QDBusArgument>() >> map;
        const QVariant track = map.value(QStringLiteral("mpris:trackid"));
        if (!track.isValid()) return map.isEmpty() ? std::optional<qint64>(-1) : std::nullopt;
        if (track.metaType() != QMetaType::fromType<QDBusObjectPath>()) return std::nullopt;
        const QString path = track.value<QDBusObjectPath>().path();
        if (!path.startsWith(QLatin1String(kTrackPrefix))) return std::nullopt;
        bool number = false;
        const qint64 at = path.mid(qsizetype(sizeof kTrackPrefix) - 1).toLongLong(&number);
        if (!number || at < 0) return std::nullopt;
        return at;
    }

    std::optional<bool> CanGoNext() {
        const QVariant can =
            PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "CanGoNext")), "b");
        if (!can.isValid()) return std::nullopt;
        return can.toBool();
    }

    // Moves a stopped Elisa to its last track: that track's position, -1 for an empty list, none
    // when Elisa did not follow in time.
    std::optional<qint64> ToLast(PeerCalls::Clock::time_point deadline) {
        std::optional<qint64> at = Current();
        if (at && *at < 0) length_ = 0;
        if (!at || *at < 0) return at;
        // Elisa takes its calls in order: the steps to the end known from before go in one batch,
        // and the position read after them shows where they led.
        if (length_ && *length_ > *at + 1) {
            const auto next = [&](qsizetype) { return PlayerMethod("Next"); };
            if (!Link().Calls().CallAll(*length_ - *at - 1, next, Link().Probe(), PeerCalls::Clock::now(), deadline))
                return std::nullopt;
            at = Current();
            if (!at || *at < 0) return std::nullopt;
        }
        while (true) {
            const std::optional<bool> more = CanGoNext();
            if (!more) return std::nullopt;
            if (!*more) break;
            if (PeerCalls::Clock::now() >= deadline) return std::nullopt;
            if (!Answered(Link().Send(PlayerMethod("Next")))) return std::nullopt;
            at = Current();
            if (!at || *at < 0) return std::nullopt;
        }
        length_ = *at + 1;
        return at;
    }

    bool HandFiles(const QStringList& urls) {
        const PeerCalls::Clock::time_point deadline = PeerCalls::Clock::now() + Link().Calls().BatchLimit();
        // After a clear the files start a list of their own: the first becomes the current track,
        // which Elisa plays next. Only while Elisa is stopped, which moving it keeps silent.
        std::optional<qint64> last;
        if (std::exchange(cleared_, false) && Status() == QLatin1String("Stopped")) {
            last = ToLast(deadline);
            // Where it could not be moved, nothing is handed over: a play would start a track the
            // user did not choose.
            if (!last) return false;
        }
        QStringList arguments{QStringLiteral("elisa")};
        arguments += urls;
        const QDBusMessage reply = Link().Send(
            Link().Method(kApplicationPath, kServiceInterface, "CommandLine",
                          {arguments, QStringLiteral("/"), QVariant::fromValue(QVariantMap())}),
            kHandOverMs);
        if (!Answered(reply)) {
            length_.reset();  // how much of it Elisa took is not known
            return false;
        }
        if (length_) *length_ += urls.size();
        if (!last || *last < 0) return true;
        // The first of them, one on from the old last track.
        if (!Answered(Link().Send(PlayerMethod("Next")))) return false;
        const std::optional<qint64> first = Current();
        if (first == *last + 1) return true;
        // Not where it should be (the list was changed in Elisa meanwhile): the position
        // learnt no longer holds, and nothing is played.
        length_.reset();
        return false;
    }

    bool cleared_ = false;  // cleared, and nothing handed over since
    std::optional<qint64> length_;  // the playlist's length as last learnt
};

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Elisa>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& ElisaProfile() {
    static const PlayerProfileEntry entry{"Elisa", {"org.kde.elisa", "org.mpris.MediaPlayer2.elisa"}, {"elisa"}, Make};
    return entry;
}

}  // namespace tavrel
