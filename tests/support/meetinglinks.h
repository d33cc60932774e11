// Folders whose links branch and meet again: d0 ... d(n-1) side by side, each but the last with two
// links, a and b, to the next. Followed blindly they make 2^k ways to d(k); there is no cycle.
#pragma once

#include <filesystem>
#include <string>

namespace tavrel::testing {

// Makes the folders under `root` and returns how many there are.
inline int MakeMeetingLinks(const std::filesystem::path& root, int count) {
    for (int k = 0; k < count; ++k) std::filesystem::create_directory(root / ("d" + std::to_string(k)));
    for (int k = 0; k + 1 < count; ++k) {
        const std::filesystem::path next = "../d" + std::to_string(k + 1);
        for (const char* link : {"a", "b"})
            std::filesystem::create_directory_symlink(next, root / ("d" + std::to_string(k)) / link);
    }
    return count;
}

}  // namespace tavrel::testing
