// One line per player with a profile of its own: TAVREL_PLAYER_PROFILE(F), where the player's
// file defines `const PlayerProfileEntry& F()`. A player's bus names are tried before any
// program name, so the order matters only between players that share a name.
//
// No include guard: profiles.cpp includes this once per use of the macro.

// Players reached through D-Bus.
TAVREL_PLAYER_PROFILE(AudaciousProfile)
TAVREL_PLAYER_PROFILE(VlcProfile)
TAVREL_PLAYER_PROFILE(RhythmboxProfile)
TAVREL_PLAYER_PROFILE(LollypopProfile)
TAVREL_PLAYER_PROFILE(QuodLibetProfile)
TAVREL_PLAYER_PROFILE(ElisaProfile)

// Players reached through their command line's remote options or a control socket.
TAVREL_PLAYER_PROFILE(StrawberryProfile)
TAVREL_PLAYER_PROFILE(ClementineProfile)
TAVREL_PLAYER_PROFILE(CmusProfile)
TAVREL_PLAYER_PROFILE(MpvProfile)
