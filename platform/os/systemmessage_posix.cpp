/*
 * Turns an errno value into words: codes listed in the switch get fixed Japanese text, converted
 * by NativeText, and the rest fall through to SystemText. The screen form is converted from that
 * same result.
 */
#include "platform/os/systemmessage.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/text/encoding.h"

namespace tavrel {

using namespace systemmessage_detail;

std::string SystemMessage(long code) {
    switch (code) {
    case EACCES:
    case EPERM: return NativeText(kAccessDenied);
    case EROFS: return NativeText(kWriteProtected);
    case ENOSPC:
    case EDQUOT: return NativeText(kDiskFull);
    // ENOENT does not tell a missing file from a missing folder above it, so the path wording
    // serves both.
    case ENOENT: return NativeText(kPathNotFound);
    case EISDIR: return NativeText(kFolderInTheWay);
    case ENOTDIR: return NativeText(kNotAFolderOnThePath);
    case EBUSY:
    case ETXTBSY: return NativeText(kInUse);
    case EIO: return NativeText(kDeviceError);
    case ENAMETOOLONG: return NativeText(kNameTooLong);
    default: return SystemText(code);
    }
}

std::string SystemText(long code) {
    std::string text = std::generic_category().message(static_cast<int>(code));
    if (text.empty()) text = "Error " + std::to_string(code);
    return text;
}

std::string ShownSystemMessage(long code) { return NativeToUtf8(SystemMessage(code)); }

}  // namespace tavrel
