// Bytes as lowercase hex digits, two a byte: how the tests compare and show byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::testing {

inline std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string Hex(const void* data, std::size_t size) {
    return Hex(std::string_view(static_cast<const char*>(data), size));
}

}  // namespace tavrel::testing
