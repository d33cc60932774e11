// Quod Libet 4.5: its own bus name net.sacredchao.QuodLibet (its MPRIS plug-in is off by default)
// for finding it and reading what it plays, and its control FIFO (quodlibetcontrol.h), the channel
// of its command line's remote options, for every command, so that they reach it in order.
//
// The list Tavrel hands files to is Quod Libet's queue: what it plays next, in order, before it
// goes on in its own song list (the user's library; queueing adds the files to it, as Quod
// Libet's own queueing does):
//
//   append    a file Quod Libet can read (QuodLibetReads): "enqueue-files FILE" (a name holding
//             "," or "\" would be split there: "enqueue FILE", which takes a file as a file);
//             within a burst all in one write, at its end
//   clear     "unqueue " of every song of its library (the queued files are all in it: queueing
//             adds them), then "stop"
//   play      after a clear and files in the same burst (play the selection once): the clear, the
//             first file played ("play-file"), the others queued, in one write; after a clear
//             alone: the first queued file ("next"), or nothing when none was queued since; with
//             no song loaded: "next", which starts the queue (its play would start the song list);
//             else "play"
//   pause     by the state: playing -> "pause", paused -> "play", stopped -> nothing
//   stop      "stop"
//   next, previous   "next", "force-previous" (always the song before, as Winamp's button)
//
// Quod Libet has no stopped state of its own: its stop pauses the song at its start. Stopped is
// said when no song is loaded, when it is paused at the very start, or after a clear until it
// plays again.
#include <QDBusArgument>
#include <QMap>
#include <QDir>
#include <QFile>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>
#include <sys/stat.h>

#include "player/linux/profilebase/playerprofile.h"
#include "player/linux/profiles/profiles.h"
#include "player/linux/profiles/quodlibetcontrol.h"

namespace tavrel {

namespace {

constexpr char kQuodLibetPath[] = "/net/sacredchao/QuodLibet";
constexpr char kQuodLibetInterface[] = "net.sacredchao.QuodLibet";
// How long a write may wait for room in the FIFO, and an answer for Quod Libet to get through a
// hand-over of ours (2,000 files take it a second or more): the other hand-overs' limit.
constexpr int kHandOverMs = 1000;

class QuodLibet : public PlayerProfile {
public:
    explicit QuodLibet(PlayerLink link) : PlayerProfile(std::move(link)) {
        // A player without MPRIS: whether it answers again is asked on its own interface.
        Link().SetProbe(Link().Method(kQuodLibetPath, kQuodLibetInterface, "IsPlaying"));
    }

    bool Play() override { return Hand(true); }
    bool Pause() override {
        Hand(false);
        const QString now = Status();
        if (now == QLatin1String("Playing")) return Command("pause");
        if (now == QLatin1String("Paused")) return Command("play");
        // Stopped, or no answer: nothing, never a toggle that could start a stopped player.
        return now == QLatin1String("Stopped");
    }
    bool Stop() override {
        Hand(false);
        return Command("stop");
    }
    bool Next() override {
        Hand(false);
        cleared_ = false;
        return Command("next");
    }
    bool Previous() override {
        Hand(false);
        cleared_ = false;
        return Command("force-previous");
    }
    bool Clear() override {
        held_.clear();  // files held before a clear would be cleared with the rest
        clearHeld_ = true;
        return Link().InBurst() || Hand(false);
    }
    bool Append(const std::string& path) override {
        QByteArray file(path.data(), static_cast<qsizetype>(path.size()));
        if (!file.startsWith('/')) file.prepend(QFile::encodeName(QDir::currentPath()) + '/');
        // Given what is no file, "enqueue" would take it for a search of the library.
        struct stat status {};
        if (::stat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
        // One it cannot read would break its queue.
        if (!QuodLibetReads(file)) return false;
        // The longest command it may go in.
        const QByteArray command = EnqueueCommand(file);
        if (!QuodLibetControl::Fits(std::string_view(command.constData(), static_cast<std::size_t>(command.size()))))
            return false;
        held_.append(file);
        return Link().InBurst() || Hand(false);
    }
    void EndBurst() override { Hand(false); }
    QString Status() override;

private:
    static QByteArray EnqueueCommand(const QByteArray& file) {
        const bool splits = file.contains(',') || file.contains('\\');
        return (splits ? QByteArrayLiteral("enqueue ") : QByteArrayLiteral("enqueue-files ")) + file;
    }

    QuodLibetControl& Control() {
        if (!control_) {
            const PlayerInstance& instance = Link().Instance();
            const QProcessEnvironment environment =
                instance.environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : instance.environment;
            control_ = std::make_unique<QuodLibetControl>(QuodLibetControl::ControlPath(environment), instance.pid,
                                                          PeerCalls::kHungAfter);
        }
        return *control_;
    }
    bool Hung() { return Link().Calls().IsHung(Link().Owner()) || Control().Hung(); }

    // Sends `commands` at once, unanswered. Quod Libet takes them in order after the ones before.
    bool Commands(const std::vector<QByteArray>& commands) {
        if (Hung()) return false;
        lastWrite_ = PeerCalls::Clock::now();
        return Control().Send(commands,
                              lastWrite_ + std::chrono::milliseconds(kHandOverMs));
    }
    bool Command(const char* command) { return Commands({QByteArray(command)}); }

    bool Hand(bool play);
    bool PlayNothingHeld();
    // Whether Quod Libet has a song loaded; empty when it does not say.
    std::optional<bool> HasSong();

    std::unique_ptr<QuodLibetControl> control_;
    bool clearHeld_ = false;
    QByteArrayList held_;
    // Cleared by Tavrel and not played since: the song it still holds is no longer in the list.
    bool cleared_ = false;
    qsizetype queuedSinceClear_ = 0;
    PeerCalls::Clock::time_point lastWrite_{};
};

bool QuodLibet::Hand(bool play) {
    const bool clear = std::exchange(clearHeld_, false);
    const QByteArrayList files = std::exchange(held_, {});
    if (!clear && files.isEmpty()) return play ? PlayNothingHeld() : true;
    std::vector<QByteArray> commands;
    qsizetype queued = 0;
    const bool playFirst = play && clear && !files.isEmpty();
    if (clear) {
        // An empty search: every song of the library leaves the queue.
        commands.emplace_back("unqueue ");
        commands.emplace_back("stop");
    }
    if (playFirst) commands.push_back("play-file " + files.front());
    for (qsizetype i = playFirst ? 1 : 0; i < files.size(); ++i, ++queued) commands.push_back(EnqueueCommand(files[i]));
    bool handed = Commands(commands);
    if (clear) {
        cleared_ = !playFirst;
        queuedSinceClear_ = 0;
    }
    queuedSinceClear_ += queued;
    if (play && !playFirst && !clear) handed = PlayNothingHeld() && handed;
    return handed;
}

bool QuodLibet::PlayNothingHeld() {
    if (cleared_) {
        // Winamp's play of an empty list does nothing; the song Quod Libet still holds was cleared.
        if (queuedSinceClear_ == 0) return true;
        cleared_ = false;
        return Command("next");
    }
    const std::optional<bool> song = HasSong();
    // Its play with no song loaded starts its song list from the top, past the queue.
    if (song && !*song) return Command("next");
    return Command("play");
}

std::optional<bool> QuodLibet::HasSong() {
    if (!Status().isEmpty()) {  // Quod Libet has handled what was sent before
        const QDBusMessage reply = Link().Send(Link().Method(kQuodLibetPath, kQuodLibetInterface, "CurrentSong"));
        if (Answered(reply) && reply.signature() == QLatin1String("a{ss}") && reply.arguments().size() == 1) {
            QMap<QString, QString> song;
            reply.arguments().front().value<QDBusArgument>() >> song;
            return !song.isEmpty();
        }
    }
    return std::nullopt;
}

QString QuodLibet::Status() {
    if (Hung()) return {};
    // Its "status" answer ("playing ..." or "paused ...") comes once what was sent before is
    // handled; right after a hand-over of ours that may take its time.
    const auto now = PeerCalls::Clock::now();
    const int waitMs =
        now - lastWrite_ < std::chrono::seconds(1) ? kHandOverMs : PeerCalls::kSendTimeoutMs;
    QByteArray answer;
    if (!Control().Send({QByteArrayLiteral("status")}, now + std::chrono::milliseconds(waitMs), &answer)) return {};
    const std::optional<bool> plays = QuodLibetPlays(answer);
    if (!plays) return {};
    if (*plays) {
        cleared_ = false;  // played again in Quod Libet's own window
        return QStringLiteral("Playing");
    }
    if (cleared_) return QStringLiteral("Stopped");
    // Paused at the very start is where its stop leaves a song; with no song the position is 0 too.
    const QVariant position = [&] {
        const QDBusMessage reply = Link().Send(Link().Method(kQuodLibetPath, kQuodLibetInterface, "GetPosition"));
        if (!Answered(reply) || reply.signature() != QLatin1String("u") || reply.arguments().size() != 1) return QVariant();
        return reply.arguments().front();
    }();
    if (!position.isValid()) return {};
    return position.toUInt() == 0 ? QStringLiteral("Stopped") : QStringLiteral("Paused");
}

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<QuodLibet>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& QuodLibetProfile() {
    static const PlayerProfileEntry entry{
        "Quod Libet", {"net.sacredchao.QuodLibet", "org.mpris.MediaPlayer2.quodlibet"}, {"quodlibet"}, Make};
    return entry;
}

}  // namespace tavrel
