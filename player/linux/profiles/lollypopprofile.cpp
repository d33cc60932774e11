// Lollypop: it plays files from outside its library only as its command line hands them over
// (`lollypop FILE...`, to the running instance): they become its list, and it plays the first at
// once. Its MPRIS opens no file (OpenUri does nothing, Open says it opens none) and never answers
// a question about a track list. So Tavrel keeps the list it has handed over since the last clear
// and hands the whole of it over again when files are added:
//
//   append    within a burst the files are gathered; at its end the whole list (the files
//             added since the last clear, the new ones last) goes in one hand-over: Lollypop
//             plays it from its first file. Nothing the user did not choose plays and nothing
//             chosen is dropped, but what played starts over, and a stopped Lollypop starts.
//   clear     Player.Stop, and the list kept here is emptied (Lollypop keeps its own)
//   play      after adds not handed over yet: the hand-over, which plays; stopped with a list:
//             the list handed over again (Player.Play does not start a stopped Lollypop);
//             paused: Player.Play resumes
//   pause, stop, next, previous   as plain MPRIS
#include <QStringList>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/mprisprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

// The hand-over starts a small program; once a burst.
constexpr int kHandOverMs = 2000;

class Lollypop : public MprisProfile {
public:
    using MprisProfile::MprisProfile;

    bool Play() override {
        if (handed_ < list_.size()) return HandOver();
        const QString status = Status();
        if (status == QLatin1String("Stopped") && !list_.isEmpty()) return HandOver();
        return MprisProfile::Play();
    }
    bool Clear() override {
        list_.clear();
        handed_ = 0;
        const QString status = Status();
        if (status == QLatin1String("Stopped")) return true;
        return Answered(Link().Send(PlayerMethod("Stop")));
    }
    bool Append(const std::string& path) override {
        const QByteArray url = FileUrl(path);
        if (url.isEmpty()) return false;
        // More than a command line holds is not kept: the oldest go first.
        if (list_.size() >= kMostFiles) {
            list_.removeFirst();
            handed_ = std::max<qsizetype>(handed_ - 1, 0);
        }
        list_.append(QString::fromLatin1(url));
        return Link().InBurst() || HandOver();
    }
    void EndBurst() override {
        if (handed_ < list_.size()) HandOver();
        MprisProfile::EndBurst();
    }

private:
    static constexpr qsizetype kMostFiles = 4000;

    bool HandOver() {
        handed_ = list_.size();
        // URLs carry every byte of a name; Lollypop takes them as files.
        return Link().Run(QStringLiteral("lollypop"), list_, kHandOverMs);
    }

    QStringList list_;      // the URLs handed over or to be, since the last clear
    qsizetype handed_ = 0;  // how many of them Lollypop has
};

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Lollypop>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& LollypopProfile() {
    static const PlayerProfileEntry entry{
        "Lollypop", {"org.gnome.Lollypop", "org.mpris.MediaPlayer2.Lollypop"}, {"lollypop"}, Make};
    return entry;
}

}  // namespace tavrel
