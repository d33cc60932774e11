#include "platform/os/foldersearch.h"

#include "platform/text/encoding.h"
#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstdint>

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

// Hands `unit` each UTF-16 code unit of the name's order key, upper-cased. On Linux each byte of
// an ill-formed UTF-8 sequence (overlong, surrogate, past U+10FFFF, cut short) is the unit
// 0xDC00 + byte.
template <typename Unit>
void ForEachOrderUnit(std::string_view name, Unit unit) {
#ifdef _WIN32
    // Names come in the system's ANSI code page, as the "A" functions give them.
    if (name.empty()) return;
    const int size = static_cast<int>(name.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    if (units <= 0) return;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), units);
    for (const wchar_t w : wide) unit(UpcaseCodeUnit(static_cast<char16_t>(w)));
#else
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            // Most names are mostly ASCII, where only a to z change.
            unit(static_cast<char16_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b));
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t length = DecodeUtf8At(name, i, c);
        if (length == 0) {
            unit(static_cast<char16_t>(0xDC00 + b));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            unit(UpcaseCodeUnit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10))));
            unit(UpcaseCodeUnit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))));
        } else {
            unit(UpcaseCodeUnit(static_cast<char16_t>(c)));
        }
        i += length;
    }
#endif
}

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
    key.reserve(name.size());
    ForEachOrderUnit(name, [&](char16_t unit) { key += unit; });
    return key;
}

void FolderSearch::SortEntries(std::vector<FolderEntry>& entries) {
    const std::size_t count = entries.size();
    if (count < 2) return;
    // Every key made once, into one buffer: a name has no fewer bytes than its key has units.
    std::size_t bytes = 0;
    for (const FolderEntry& entry : entries) bytes += entry.name.size();
    std::u16string units(bytes, u'\0');
    std::vector<std::uint32_t> offsets(count + 1);
    char16_t largest = 0;
    {
        char16_t* out = units.data();
        for (std::size_t i = 0; i < count; ++i) {
            offsets[i] = static_cast<std::uint32_t>(out - units.data());
            ForEachOrderUnit(entries[i].name, [&](char16_t unit) {
                *out++ = unit;
                largest = std::max(largest, unit);
            });
        }
        offsets[count] = static_cast<std::uint32_t>(out - units.data());
    }
    const std::u16string_view all = units;
    const auto keyOf = [&](std::uint32_t i) { return all.substr(offsets[i], offsets[i + 1] - offsets[i]); };

    // What all the keys begin with orders nothing (a folder of "Artist - Album - NN" names).
    std::size_t common = keyOf(0).size();
    for (std::uint32_t i = 1; i < count && common > 0; ++i) {
        const std::u16string_view first = keyOf(0), key = keyOf(i);
        std::size_t same = 0;
        while (same < common && same < key.size() && key[same] == first[same]) ++same;
        common = same;
    }
    // After that, each key's next units packed into one number, so that most comparisons are one
    // comparison of numbers. When no unit is above 0xFF (names in Latin letters) a unit takes 8
    // bits instead of 16 and the number holds 8 units: the order is the same, as every key is
    // packed alike. A key that ends within the number is padded with zeros, below every unit (no
    // name holds U+0000), so a key that is the start of another sorts first.
    const int bits = largest <= 0xFF ? 8 : 16;
    const std::size_t packed = common + 64 / bits;
    struct Key {
        std::uint64_t head;
        std::uint32_t entry;
    };
    std::vector<Key> keys(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::u16string_view key = keyOf(i);
        std::uint64_t head = 0;
        for (std::size_t k = common; k < packed; ++k) head = (head << bits) | (k < key.size() ? key[k] : 0);
        keys[i] = {head, i};
    }
    // Keys whose numbers are equal, by the rest of the key.
    const auto restLess = [&](const Key& x, const Key& y) {
        const std::u16string_view kx = keyOf(x.entry), ky = keyOf(y.entry);
        const int order = kx.substr(std::min(packed, kx.size())).compare(ky.substr(std::min(packed, ky.size())));
        // Two names that differ only in letter case, where case counts: by their bytes.
        return order != 0 ? order < 0 : entries[x.entry].name < entries[y.entry].name;
    };
    if (count < 256) {
        std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
            return x.head != y.head ? x.head < y.head : restLess(x, y);
        });
    } else {
        // By the numbers, a byte at a time from the lowest (a stable radix sort, which leaves out
        // the bytes that all keys share), then each run of equal numbers by the rest.
        std::array<std::array<std::uint32_t, 256>, 8> counts{};
        for (const Key& key : keys)
            for (int digit = 0; digit < 8; ++digit) ++counts[digit][(key.head >> (8 * digit)) & 0xFF];
        std::vector<Key> moved(count);
        for (int digit = 0; digit < 8; ++digit) {
            std::array<std::uint32_t, 256>& at = counts[digit];
            if (at[(keys[0].head >> (8 * digit)) & 0xFF] == count) continue;
            std::uint32_t sum = 0;
            for (std::uint32_t& slot : at) sum += std::exchange(slot, sum);
            for (const Key& key : keys) moved[at[(key.head >> (8 * digit)) & 0xFF]++] = key;
            keys.swap(moved);
        }
        for (auto run = keys.begin(); run != keys.end();) {
            auto end = run + 1;
            while (end != keys.end() && end->head == run->head) ++end;
            if (end - run > 1) std::sort(run, end, restLess);
            run = end;
        }
    }
    std::vector<FolderEntry> sorted;
    sorted.reserve(count);
    for (const Key& key : keys) sorted.push_back(std::move(entries[key.entry]));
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
