/*
 * On Windows the two conversions are handed to AnsiToWide and WideToAnsi.
 */
#include "platform/os/nativepath.h"

#include "platform/os/widepath.h"

namespace tavrel {

NativePath NativeFromAnsi(std::string_view path) { return AnsiToWide(path); }

std::string AnsiFromNative(NativeView path) { return WideToAnsi(path); }

}  // namespace tavrel
