// A profile whose player takes a whole list in one request (its command line, its remote-control
// program): within a command's burst the clear and the files are held back and handed over
// together, at the play that follows or at the burst's end; alone, each goes at once. Any other
// command hands over what is held first, so the player gets everything in the order given.
#pragma once

#include <QStringList>
#include <string>

#include "player/linux/profilebase/mprisprofile.h"

namespace tavrel {

class HeldBackProfile : public MprisProfile {
public:
    using MprisProfile::MprisProfile;

    bool Play() override { return Hand(true); }
    bool Pause() override {
        Hand(false);
        return MprisProfile::Pause();
    }
    bool Stop() override {
        Hand(false);
        return MprisProfile::Stop();
    }
    bool Next() override {
        Hand(false);
        return MprisProfile::Next();
    }
    bool Previous() override {
        Hand(false);
        return MprisProfile::Previous();
    }
    bool Clear() override {
        // Files held before a clear would be cleared with the rest.
        held_.clear();
        clearHeld_ = true;
        return Link().InBurst() ? true : Hand(false);
    }
    bool Append(const std::string& path) override {
        if (!Takes(path)) return false;
        held_.append(Handed(path));
        return Link().InBurst() ? true : Hand(false);
    }
    void EndBurst() override { Hand(false); }

protected:
    // Hands over a clear (when `clear`), then `files` in order, then plays the first of them
    // when `play` (or, with no files after a clear, plays nothing: the list is empty).
    virtual bool HandOver(bool clear, const QStringList& files, bool play) = 0;
    // Whether a file can be handed over at all.
    virtual bool Takes(const std::string&) { return true; }
    // The form a file is handed over in: its absolute path, or its URL for a player that takes
    // those (the one form that carries a name that is no UTF-8).
    virtual QString Handed(const std::string& path) { return AbsolutePath(path); }

    // Hands over what is held; with nothing held, a play is the player's own.
    bool Hand(bool play) {
        const bool clear = std::exchange(clearHeld_, false);
        const QStringList files = std::exchange(held_, {});
        if (!clear && files.isEmpty()) return play ? PlayHeldNothing() : true;
        return HandOver(clear, files, play);
    }
    virtual bool PlayHeldNothing() { return MprisProfile::Play(); }

private:
    bool clearHeld_ = false;
    QStringList held_;
};

}  // namespace tavrel
