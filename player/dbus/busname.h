// How the Linux carrier maps window classes onto the D-Bus session bus.
//
// A top-level window of class C is the object kWindowPath, interface kWindowInterface, of the
// connection that owns WindowBusName(C). The encoding is fixed and injective: every byte outside
// [A-Za-z0-9] becomes "_" and two upper-case hex digits ("_" itself included), behind the prefix
// "org.tavrel.Window.C", whose "C" keeps the last element from being empty or starting with a
// digit. Bus names hold at most 255 characters, so a class whose name does not fit has no window:
// every class of up to 78 bytes fits, and up to 236 bytes of letters and digits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

inline constexpr char kWindowBusPrefix[] = "org.tavrel.Window.C";
inline constexpr char kWindowPath[] = "/org/tavrel/Window";
inline constexpr char kWindowInterface[] = "org.tavrel.Window";

// Methods of kWindowInterface:
//   Message(u message, t wParam, x lParam)    a window message; answered once it was handled
//   CopyData(t wParam, t dwData, ay bytes)     WM_COPYDATA with its record's dwData and bytes
//   Ping()                                     answered at once; measures a bare round trip
inline constexpr char kMessageMethod[] = "Message";
inline constexpr char kCopyDataMethod[] = "CopyData";
inline constexpr char kPingMethod[] = "Ping";

inline constexpr std::size_t kMaxBusNameLength = 255;

// The well-known bus name of windows of class `windowClass`, or an empty text when it would be
// longer than a bus name may be.
std::string WindowBusName(std::string_view windowClass);

}  // namespace tavrel
