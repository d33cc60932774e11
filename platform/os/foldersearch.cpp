#include "platform/os/foldersearch.h"

#include "platform/text/encoding.h"
#include "platform/text/text.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavrel {

namespace {

struct UpcaseRun {
    char16_t first, last;
    unsigned char step;
    int delta;
};
#include "platform/os/upcase_table.inc"

#ifndef _WIN32
// Appends the UTF-16 code units of UTF-8 `bytes`; each byte of an ill-formed sequence (overlong,
// surrogate, past U+10FFFF, cut short) becomes 0xDC00 + byte.
void AppendUtf16(std::u16string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char32_t c;
        const std::size_t length = DecodeUtf8At(bytes, i, c);
        if (length == 0) {
            out += static_cast<char16_t>(0xDC00 + b);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
}
#endif

}  // namespace

char16_t UpcaseCodeUnit(char16_t unit) {
    const UpcaseRun* end = kUpcaseRuns + std::size(kUpcaseRuns);
    // The last run that starts at or below the unit.
    const UpcaseRun* run = std::upper_bound(kUpcaseRuns, end, unit,
                                            [](char16_t u, const UpcaseRun& r) { return u < r.first; });
    if (run == kUpcaseRuns) return unit;
    --run;
    if (unit > run->last || (unit - run->first) % run->step != 0) return unit;
    return static_cast<char16_t>(unit + run->delta);
}

std::u16string FileNameOrderKey(std::string_view name) {
    std::u16string key;
#ifdef _WIN32
    // Names come in the system's ANSI code page, as the "A" functions give them.
    if (!name.empty()) {
        const int size = static_cast<int>(name.size());
        const int units = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
        key.resize(static_cast<std::size_t>(units));
        if (units > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), size, reinterpret_cast<wchar_t*>(key.data()), units);
    }
#else
    key.reserve(name.size());
    AppendUtf16(key, name);
#endif
    for (char16_t& unit : key) unit = UpcaseCodeUnit(unit);
    return key;
}

bool FileNameLess(std::string_view a, std::string_view b) {
    const std::u16string ka = FileNameOrderKey(a), kb = FileNameOrderKey(b);
    return ka != kb ? ka < kb : a < b;
}

void FolderSearch::SortEntries(std::vector<FolderEntry>& entries) {
    std::vector<std::pair<std::u16string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(FileNameOrderKey(entries[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : entries[x.second].name < entries[y.second].name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    entries.swap(sorted);
}

FolderSearch::~FolderSearch() { Close(); }

bool FolderSearch::Next(FolderEntry& entry) {
    if (next_ >= entries_.size()) return false;
    entry = std::move(entries_[next_++]);
    return true;
}

void FolderSearch::Close() {
    entries_.clear();
    entries_.shrink_to_fit();
    next_ = 0;
}

}  // namespace tavrel
