/*
 * Appends the class to the prefix byte by byte, escaping as it goes, and stops once the limit is
 * passed.
 */
#include "player/dbus/busname.h"

namespace tavrel {

namespace {

bool IsKeptAsIs(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

}  // namespace

std::string WindowBusName(std::string_view windowClass) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = kWindowBusPrefix;
    // Unsigned, so a byte such as 0xE3 indexes kHex with 14 and 3, never below zero, giving "_E3".
    for (unsigned char byte : windowClass) {
        if (IsKeptAsIs(byte)) {
            name += static_cast<char>(byte);
        } else {
            name += '_';
            name += kHex[byte >> 4];
            name += kHex[byte & 0x0F];
        }
        if (name.size() > kMaxBusNameLength) return {};
    }
    return name;
}

}  // namespace tavrel
