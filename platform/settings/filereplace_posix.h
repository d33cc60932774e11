// What the settings file's reading and replacing does on POSIX systems alone.
#pragma once

#include <string>

namespace tavrel {

// Follows the symbolic links at `given` as the kernel's rule for protected links would, into
// `resolved`, which may not exist: a link is followed when it belongs to the user who runs the
// program, or to the owner of what it points to. 0, or the error (EACCES for a link that is not
// followed).
int FollowLinks(const std::string& given, std::string& resolved);

}  // namespace tavrel
