// Rhythmbox: its play queue (org.gnome.Rhythmbox3.PlayQueue, what rhythmbox-client --enqueue and
// --clear-queue use) is the list it plays from, MPRIS's Playlists.ActivatePlaylist of the queue
// (the first of its playlists) starts it, and MPRIS does the rest. Its MPRIS alone plays each added file at once (OpenUri), cannot clear, and cannot start a
// stopped player.
//
//   append    PlayQueue.AddToQueue: after what plays, which goes on playing
//   clear     Player.Stop when it plays or is paused, then PlayQueue.ClearQueue
//   play      stopped: the queue's playlist activated when the queue holds something (its
//             queue-clear action is enabled exactly then), which starts its first; nothing when
//             it is empty. Paused: Player.Play resumes.
//   pause, stop, next   as plain MPRIS (Rhythmbox drops from the queue what it has played, so
//             previous has nothing in it to go back to: Player.Previous restarts the track, or
//             does what Rhythmbox's own button does)
//
// Within a burst, once Rhythmbox has answered one add, the others go without waiting for each
// answer: it takes its calls in order, and the next command waits for the answer to a question
// asked after them. Files new to it join the queue once it has imported them (see Settle).
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <utility>
#include <vector>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profilebase/mprisprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

constexpr char kApplicationPath[] = "/org/gnome/Rhythmbox3";
constexpr char kActionsInterface[] = "org.gtk.Actions";
constexpr char kQueuePath[] = "/org/gnome/Rhythmbox3/PlayQueue";
constexpr char kQueueInterface[] = "org.gnome.Rhythmbox3.PlayQueue";
constexpr char kPlaylistsInterface[] = "org.mpris.MediaPlayer2.Playlists";

class Rhythmbox : public MprisProfile {
public:
    using MprisProfile::MprisProfile;

    bool Play() override {
        Settle();
        const QString status = Status();
        if (status != QLatin1String("Stopped")) return MprisProfile::Play();
        if (!QueueHoldsSomething()) return true;
        // Its play action would play the source shown in its window, the library as often as not.
        const QueueInfo queue = QueueOf();
        if (queue.path.isEmpty()) return false;
        return Answered(Link().Send(Link().Method(kMprisPath, kPlaylistsInterface, "ActivatePlaylist",
                                                  {QVariant::fromValue(QDBusObjectPath(queue.path))})));
    }
    bool Next() override {
        Settle();
        return MprisProfile::Next();
    }
    bool Previous() override {
        Settle();
        return MprisProfile::Previous();
    }
    bool Stop() override {
        Settle();
        return MprisProfile::Stop();
    }
    bool Clear() override {
        Settle();
        const QString status = Status();
        if ((status == QLatin1String("Playing") || status == QLatin1String("Paused")) &&
            !Answered(Link().Send(PlayerMethod("Stop"))))
            return false;
        const bool cleared = Answered(Link().Send(Queue("ClearQueue")));
        // The queue's name may show the old length for a moment after a stop and a clear.
        emptied_ = cleared;
        return cleared;
    }
    bool Append(const std::string& path) override {
        const QByteArray url = FileUrl(path);
        if (url.isEmpty()) return false;
        if (pending_.empty()) expected_ = std::exchange(emptied_, false) ? 0 : QueueLength();
        const QDBusMessage add = Queue("AddToQueue", {QString::fromLatin1(url)});
        if (Link().InBurst() && !pending_.empty()) {
            if (!Link().Post(add)) return false;
        } else if (!Answered(Link().Send(add))) {
            return false;
        }
        pending_.push_back(QString::fromLatin1(url));
        if (!known_.contains(pending_.back())) unknown_ = true;
        if (expected_ >= 0) ++expected_;
        return true;
    }
    void EndBurst() override {
        Settle();
        MprisProfile::EndBurst();
    }

private:
    QDBusMessage Queue(const char* method, const QVariantList& arguments = {}) {
        return Link().Method(kQueuePath, kQueueInterface, method, arguments);
    }
    QDBusMessage Action(const char* method, const QVariantList& arguments) {
        return Link().Method(kApplicationPath, kActionsInterface, method, arguments);
    }
    // Its clear-queue action is enabled exactly while the queue holds something.
    bool QueueHoldsSomething() {
        const QDBusMessage reply = Link().Send(Action("Describe", {QStringLiteral("queue-clear")}));
        if (!Answered(reply) || reply.signature() != QLatin1String("(bgav)")) return false;
        const QDBusArgument description = reply.arguments().front().value<QDBusArgument>();
        bool enabled = false;
        // Each begin has its end: an argument left inside a structure or array keeps its reader.
        description.beginStructure();
        description >> enabled;
        description.endStructure();
        return enabled;
    }
    // The queue's length, which Rhythmbox shows in the name of the first of its MPRIS playlists,
    // the queue ("Play Queue (3)", in the user's language; no number when it is empty); -1 when
    // it does not say.
    struct QueueInfo {
        QString path;     // its MPRIS playlist; empty when Rhythmbox does not say
        int length = -1;  // -1 when Rhythmbox does not say
    };
    QueueInfo QueueOf() {
        const QDBusMessage reply = Link().Send(Link().Method(kMprisPath, kPlaylistsInterface, "GetPlaylists",
                                                             {0u, 1u, QStringLiteral("Alphabetical"), false}));
        if (!Answered(reply) || reply.signature() != QLatin1String("a(oss)")) return {};
        const QDBusArgument lists = reply.arguments().front().value<QDBusArgument>();
        QueueInfo info;
        lists.beginArray();
        if (!lists.atEnd()) {
            QDBusObjectPath path;
            QString name, icon;
            lists.beginStructure();
            lists >> path >> name >> icon;
            lists.endStructure();
            static const QRegularExpression count(QStringLiteral("\\((\\d{1,9})\\)$"));
            const QRegularExpressionMatch match = count.match(name);
            info = {path.path(), match.hasMatch() ? match.captured(1).toInt() : 0};
        }
        lists.endArray();
        return info;
    }
    int QueueLength() { return QueueOf().length; }
    // Rhythmbox takes a file it knows into the queue at once, and one new to it only once it has
    // imported it, so files handed over together can join the queue out of their order. Once they
    // are all in (a second at most), those that went in unevenly are taken out and put in again,
    // known now, in their order. A burst of files handed to it before costs no question.
    void Settle() {
        if (pending_.empty()) return;
        std::vector<QString> added = std::move(pending_);
        pending_.clear();
        const int wanted = std::exchange(expected_, -1);
        // Files handed to it before are in its library: they join the queue at once, in order.
        if (!std::exchange(unknown_, false) || wanted < 0) return;
        if (known_.size() + qsizetype(added.size()) > kMostKnown) known_.clear();
        for (const QString& url : added) known_.insert(url);
        int length = QueueLength();
        if (length < 0 || length >= wanted) return;
        // A file already in the queue is not taken twice, and one Rhythmbox cannot read never
        // joins: once the queue has grown, the wait ends when it stops growing for a moment.
        using Clock = PeerCalls::Clock;
        const Clock::time_point until = Clock::now() + PeerCalls::kBatchLimit;
        const int before = length;
        Clock::time_point grew = Clock::now();
        while (length >= 0 && length < wanted && Clock::now() < until &&
               !(length > before && Clock::now() - grew >= std::chrono::milliseconds(kStallMs))) {
            QThread::msleep(5);
            const int now = QueueLength();
            if (now > length) grew = Clock::now();
            length = now;
        }
        if (length <= before) return;  // nothing joined meanwhile: nothing to put in order
        // The track it plays stays where it is: taken out, it would end.
        QVariantMap metadata;
        const QVariant playing =
            PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "Metadata")), "a{sv}");
        if (playing.isValid()) playing.value<QDBusArgument>() >> metadata;
        const QString current = metadata.value(QStringLiteral("xesam:url")).toString();
        for (const QString& url : added)
            if (url != current) Link().Post(Queue("RemoveFromQueue", {url}));
        for (const QString& url : added)
            if (url != current) Link().Post(Queue("AddToQueue", {url}));
        QueueLength();  // answered once it has done them
    }

    static constexpr int kStallMs = 200;
    std::vector<QString> pending_;  // the files handed over whose place in the queue is not settled
    bool emptied_ = false;          // the last command emptied the queue
    // The files handed to it before, which its library holds; a burst of those only is not
    // waited for.
    static constexpr qsizetype kMostKnown = 100000;
    QSet<QString> known_;
    bool unknown_ = false;  // a file among those pending is new to it
    int expected_ = -1;             // the queue's length once they are in; -1 when unknown
};

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Rhythmbox>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& RhythmboxProfile() {
    static const PlayerProfileEntry entry{
        "Rhythmbox", {"org.gnome.Rhythmbox3", "org.mpris.MediaPlayer2.rhythmbox"}, {"rhythmbox"}, Make};
    return entry;
}

}  // namespace tavrel
