/*
 * Off Windows both conversions copy the bytes unchanged, whatever their encoding.
 */
#include "platform/os/nativepath.h"

namespace tavrel {

NativePath NativeFromAnsi(std::string_view path) { return NativePath(path); }

std::string AnsiFromNative(NativeView path) { return std::string(path); }

}  // namespace tavrel
