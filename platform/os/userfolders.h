// The user's own folders, as the desktop names them.
#pragma once

#include <string>

namespace tavrel {

// The user's home folder, byte for byte: HOME when it is an absolute path (a relative one would
// put files in whatever the working folder is), else the folder the password database names for
// the account; without separators at its end ("/" stays itself). Empty when there is none, and
// always on Windows.
std::string HomeFolder();

// The base folder of the user's configuration files: XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config. Empty when the user has no home folder, and always on Windows.
std::string UserConfigFolder();

// The user's music folder: XDG_MUSIC_DIR from the environment, else from the user-dirs.dirs file
// in the user's configuration folder, else ~/Music; only an existing folder other than the home
// folder itself (which the user-dirs file names for a folder the user turned off). Empty when
// there is none, and always on Windows.
std::string UserMusicFolder();

}  // namespace tavrel
