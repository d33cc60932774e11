#include "platform/os/userfolders.h"

namespace tavrel {

// Windows keeps per-user files in the folders its shell names, which the settings file's place
// asks for itself.
std::string HomeFolder() { return std::string(); }

std::string UserConfigFolder() { return std::string(); }

// The user's music folder is a Linux desktop's notion; a Windows copy opens as its settings say.
std::string UserMusicFolder() { return std::string(); }

}  // namespace tavrel
