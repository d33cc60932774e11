/*
 * A message is matched against the fixed Winamp codes before any profile is looked up, so an
 * unknown one returns false without creating a profile. ProfileOf builds a player's profile at its
 * first recognised message and keeps it in profiles_, so clears and files held back by one call
 * are still there when a later call or EndBurst hands them over.
 */
#include "player/linux/mpristranslator.h"

#include "player/linux/profilebase/mprisprofile.h"
#include "player/linux/profiles/profiles.h"
#include "player/player.h"

namespace tavrel {

MprisTranslator::MprisTranslator(QDBusConnection bus, PeerCalls& calls, PeerCalls::Clock::duration hungAfter)
    : bus_(std::move(bus)), calls_(calls), remote_(hungAfter) {
    // The callback captures this while calls_ belongs to the caller, so the destructor has to
    // unset it.
    calls_.SetOnConnection([this](QDBusConnection made) { watch_.Listen(std::move(made)); });
}

MprisTranslator::~MprisTranslator() { calls_.SetOnConnection(nullptr); }

PlayerProfile& MprisTranslator::ProfileOf(const QString& player) {
    auto known = profiles_.find(player);
    if (known != profiles_.end()) return *known->second;
    PlayerInstance instance = DescribePlayer(bus_, player);
    const PlayerProfileEntry* entry = ChooseProfile(bus_, instance);
    PlayerLink link(bus_, calls_, watch_, remote_, std::move(instance));
    auto profile = entry ? entry->make(std::move(link)) : MakeMprisProfile(std::move(link));
    // Map entries stay in place as others are added, so the returned reference remains valid.
    return *profiles_.emplace(player, std::move(profile)).first->second;
}

bool MprisTranslator::Message(const QString& player, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    if (message == kWmCommand && lParam == 0) {
        switch (wParam) {
            case kWinampPlay: return ProfileOf(player).Play();
            case kWinampPause: return ProfileOf(player).Pause();
            case kWinampStop: return ProfileOf(player).Stop();
            case kWinampNext: return ProfileOf(player).Next();
            case kWinampPrevious: return ProfileOf(player).Previous();
            default: return false;
        }
    }
    if (message == kWmUser && wParam == 0 && lParam == kUserClearList) return ProfileOf(player).Clear();
    return false;
}

bool MprisTranslator::CopyData(const QString& player, std::uintptr_t dwData, std::string_view bytes) {
    if (dwData != kCopyDataAddFile) return false;
    // Without a zero, find gives npos and the whole record is the path; "/a.mp3" plus its zero, 7
    // bytes, gives 6.
    const std::string_view path = bytes.substr(0, bytes.find('\0'));
    if (path.empty()) return false;
    return ProfileOf(player).Append(std::string(path));
}

void MprisTranslator::EndBurst() {
    for (auto& [player, profile] : profiles_) profile->EndBurst();
}

}  // namespace tavrel
