// Audacious: MPRIS for the transport commands, its own playlist interface (org.atheme.audacious,
// as audtool uses it) for clear and append, since its MPRIS has no track list.
//
// Audacious puts an added file into its playlist a moment after it answers Add. Winamp has it
// there when the message returns, and play and clear rely on that; so play, next, previous and
// clear first wait until the files added before them are in (while the playlist keeps growing, a
// second at most), and an add itself costs one call, within a burst one that is not waited for.
#include <QThread>
#include <optional>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/mprisprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

constexpr char kAudaciousPath[] = "/org/atheme/audacious";
constexpr char kAudaciousInterface[] = "org.atheme.audacious";

class Audacious : public MprisProfile {
public:
    using MprisProfile::MprisProfile;

    bool Play() override {
        Settle();
        return MprisProfile::Play();
    }
    bool Next() override {
        Settle();
        return MprisProfile::Next();
    }
    bool Previous() override {
        Settle();
        return MprisProfile::Previous();
    }
    bool Clear() override {
        Settle();
        if (EditableTrackList()) return MprisProfile::Clear();
        return Answered(Link().Send(Own("Clear")));
    }
    bool Append(const std::string& path) override;

private:
    QDBusMessage Own(const char* method, const QVariantList& arguments = {}) {
        return Link().Method(kAudaciousPath, kAudaciousInterface, method, arguments);
    }
    int Length();  // -1 when it does not answer
    // Waits until the files added are in its playlist (see above).
    void Settle();

    // The length the playlist reaches once the files added are in.
    std::optional<int> expected_;
};

int Audacious::Length() {
    const QDBusMessage reply = Link().Send(Own("Length"));
    return Answered(reply) && reply.signature() == QLatin1String("i") ? reply.arguments().front().toInt() : -1;
}

bool Audacious::Append(const std::string& path) {
    if (EditableTrackList()) return MprisProfile::Append(path);
    const QByteArray url = FileUrl(path);
    if (url.isEmpty()) return false;
    if (!expected_) {
        const int before = Length();
        if (before >= 0) expected_ = before;
    }
    const QDBusMessage add = Own("Add", {QString::fromLatin1(url)});
    // Audacious answers an add once the file is in its playlist, about twice as long as a bare
    // call takes. Within a burst, once it has answered for its length, the adds go without
    // waiting for each answer: it takes its calls in order, and the play or clear that follows
    // waits for the playlist to hold them all, as it does after single adds.
    const bool known = expected_.has_value();
    if (!(known && Link().InBurst() ? Link().Post(add) : Answered(Link().Send(add)))) return false;
    if (known) ++*expected_;
    return true;
}

void Audacious::Settle() {
    if (!expected_) return;
    const int wanted = *expected_;
    expected_.reset();
    using Clock = PeerCalls::Clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point grew = start;
    int length = Length();
    while (length >= 0 && length < wanted && Clock::now() - start < PeerCalls::kBatchLimit &&
           Clock::now() - grew < std::chrono::milliseconds(PeerCalls::kSendTimeoutMs)) {
        QThread::usleep(500);
        const int now = Length();
        if (now > length) grew = Clock::now();
        length = now;
    }
}

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<Audacious>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& AudaciousProfile() {
    static const PlayerProfileEntry entry{"Audacious", {"org.atheme.audacious"}, {"audacious"}, Make};
    return entry;
}

}  // namespace tavrel
