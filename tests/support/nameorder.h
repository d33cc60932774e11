// The folder search's order, pair by pair: the reference the search's own sort (which makes each
// name's key once) is held to.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/foldersearch.h"

namespace tavrel::testing {

// By the name's NTFS order key, then (two names that differ only in letter case, possible where
// case counts) by their bytes.
inline bool FileNameLess(std::string_view a, std::string_view b) {
    const std::u16string ka = FileNameOrderKey(a), kb = FileNameOrderKey(b);
    return ka != kb ? ka < kb : a < b;
}

}  // namespace tavrel::testing
