#include "tools/peerformat/peerformat.h"

#include <cinttypes>
#include <cstdio>

#include "player/player.h"

namespace tavrel {

std::string FormatPeerMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    char line[96];
    std::snprintf(line, sizeof line, "msg=%" PRIu32 " wparam=0x%08" PRIx32 " lparam=%" PRId64, message,
                  static_cast<std::uint32_t>(wParam), lParam);
    return line;
}

std::string FormatPeerCopyData(std::uint64_t wParam, std::int64_t lParam, std::uint64_t dwData,
                               std::string_view data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line = FormatPeerMessage(kWmCopyData, wParam, lParam);
    line += " dwdata=" + std::to_string(dwData) + " data=";
    line.reserve(line.size() + 2 * data.size());
    for (unsigned char byte : data) {
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    return line;
}

}  // namespace tavrel
