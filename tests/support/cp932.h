// Code page 932 bytes from UTF-8 text, for tests and benchmarks that write the bytes a tag holds.
// The program itself only ever decodes code page 932; the way back is built here from its decoder,
// so the two always agree.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text/encoding.h"

namespace tavrel {

namespace cp932_detail {

// Each character's UTF-8 form to its code page 932 bytes. Where code page 932 has a character
// twice, the first byte pair wins, as Windows prefers the NEC row over the IBM duplicates.
inline const std::unordered_map<std::string, std::string>& Reverse() {
    static const auto* map = [] {
        auto* m = new std::unordered_map<std::string, std::string>();
        const std::string replacement = "\xEF\xBF\xBD";
        const auto add = [&](const std::string& bytes) {
            const std::string utf8 = Cp932ToUtf8(bytes);
            if (utf8 != replacement && utf8.find(replacement) == std::string::npos) m->emplace(utf8, bytes);
        };
        for (int b = 0x80; b < 0x100; ++b) add(std::string(1, static_cast<char>(b)));
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (int trail = 0x40; trail < 0xFD; ++trail)
                add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
        }
        return m;
    }();
    return *map;
}

}  // namespace cp932_detail

// UTF-8 text to code page 932; characters code page 932 lacks, and bytes that are no UTF-8,
// become "?".
inline std::string Utf8ToCp932(std::string_view utf8) {
    const auto& reverse = cp932_detail::Reverse();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        const std::size_t len = DecodeUtf8At(utf8, i, c);
        if (len == 0) {
            out += '?';
            ++i;
            continue;
        }
        const std::string_view sequence = utf8.substr(i, len);
        i += len;
        if (len == 1) {
            out += sequence;
            continue;
        }
        const auto it = reverse.find(std::string(sequence));
        out += it == reverse.end() ? std::string("?") : it->second;
    }
    return out;
}

}  // namespace tavrel
