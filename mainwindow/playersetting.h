// The player the program hands its files to, as the settings file names it.
#pragma once

#include <string>

namespace tavrel {

// The MPRIS player the settings file names ([player] mpris=), empty when it names none or cannot
// be read. The program only reads this key; every player command asks, so the file is read again
// only when it changed.
std::string ConfiguredMprisPlayer();

}  // namespace tavrel
