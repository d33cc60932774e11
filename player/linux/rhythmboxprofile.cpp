// Rhythmbox: its play queue (org.gnome.Rhythmbox3.PlayQueue, what rhythmbox-client --enqueue and
// --clear-queue use) is the list it plays from, its own play action (org.gtk.Actions, as
// `gapplication action org.gnome.Rhythmbox3 play` runs it) starts that queue, and MPRIS does the
// rest. Its MPRIS alone plays each added file at once (OpenUri), cannot clear, and cannot start a
// stopped player.
//
//   append    PlayQueue.AddToQueue: after what plays, which goes on playing
//   clear     Player.Stop when it plays or is paused, then PlayQueue.ClearQueue
//   play      stopped: the play action when the queue holds something (queue-clear is enabled
//             exactly then), which starts its first; nothing when it is empty, since the action
//             would play the library instead. Paused: Player.Play resumes.
//   pause, stop, next   as plain MPRIS (Rhythmbox drops from the queue what it has played, so
//             previous has nothing in it to go back to: Player.Previous restarts the track, or
//             does what Rhythmbox's own button does)
//
// Within a burst, once Rhythmbox has answered one add, the others go without waiting for each
// answer: it takes its calls in order, and the next command waits for the answer to a question
// asked after them.
#include <QDBusArgument>

#include "player/dbus/fileurl.h"
#include "player/linux/mprisplayers.h"
#include "player/linux/mprisprofile.h"
#include "player/linux/profiles.h"

namespace tavrel {

namespace {

constexpr char kApplicationPath[] = "/org/gnome/Rhythmbox3";
constexpr char kActionsInterface[] = "org.gtk.Actions";
constexpr char kQueuePath[] = "/org/gnome/Rhythmbox3/PlayQueue";
constexpr char kQueueInterface[] = "org.gnome.Rhythmbox3.PlayQueue";

class Rhythmbox : public MprisProfile {
public:
    using MprisProfile::MprisProfile;

    bool Play() override {
        TakeAdds();
        const QString status = Status();
        if (status != QLatin1String("Stopped")) return MprisProfile::Play();
        if (!QueueHoldsSomething()) return true;
        return Answered(Link().Send(Action("Activate", {QStringLiteral("play"), QVariant::fromValue(QVariantList()),
                                                         QVariant::fromValue(QVariantMap())})));
    }
    bool Next() override {
        TakeAdds();
        return MprisProfile::Next();
    }
    bool Previous() override {
        TakeAdds();
        return MprisProfile::Previous();
    }
    bool Stop() override {
        TakeAdds();
        return MprisProfile::Stop();
    }
    bool Clear() override {
        TakeAdds();
        const QString status = Status();
        if ((status == QLatin1String("Playing") || status == QLatin1String("Paused")) &&
            !Answered(Link().Send(PlayerMethod("Stop"))))
            return false;
        return Answered(Link().Send(Queue("ClearQueue")));
    }
    bool Append(const std::string& path) override {
        const QByteArray url = FileUrl(path);
        if (url.isEmpty()) return false;
        const QDBusMessage add = Queue("AddToQueue", {QString::fromLatin1(url)});
        if (Link().InBurst() && answeredInBurst_) {
            if (!Link().Post(add)) return false;
            posted_ = true;
            return true;
        }
        const bool answered = Answered(Link().Send(add));
        answeredInBurst_ = answered && Link().InBurst();
        return answered;
    }
    void EndBurst() override {
        TakeAdds();
        answeredInBurst_ = false;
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
        description.beginStructure();
        description >> enabled;
        return enabled;
    }
    // Once the adds sent without waiting are in: Rhythmbox answers a question after them.
    void TakeAdds() {
        if (!posted_) return;
        posted_ = false;
        Status();
    }

    bool answeredInBurst_ = false;  // it answered an add in this burst
    bool posted_ = false;           // adds went without waiting for their answer
};

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Rhythmbox>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& RhythmboxProfile() {
    static const PlayerProfileEntry entry{
        "Rhythmbox", {"org.gnome.Rhythmbox3", "org.mpris.MediaPlayer2.rhythmbox"}, {"rhythmbox"}, Make};
    return entry;
}

}  // namespace tavrel
