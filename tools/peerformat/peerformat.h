// The line a player stand-in (tavrel-peer) prints for each message it receives, shared by the
// peers of every platform so that tests and users read one format:
//
//   msg=<decimal> wparam=0x<low 32 bits, 8 lower-case hex digits> lparam=<signed decimal>
//
// and for WM_COPYDATA, on the same line, " dwdata=<decimal> data=<lower-case hex of the bytes>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

std::string FormatPeerMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

// A WM_COPYDATA line: the message part with message 74, then the record's dwData and bytes.
std::string FormatPeerCopyData(std::uint64_t wParam, std::int64_t lParam, std::uint64_t dwData,
                               std::string_view data);

}  // namespace tavrel
