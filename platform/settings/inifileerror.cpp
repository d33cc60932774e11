#include "platform/settings/inifileerror.h"

#include <utility>

#include "platform/os/systemmessage.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

EIniFileError::EIniFileError(Operation operation, std::string fileName, std::string reason, long code,
                             const std::string& shownReason)
    // The platform's own wording for a file it cannot open or create, the system's reason after it.
    : std::runtime_error(NativeText(texts::kFileQuoteOpen) + fileName +
                         NativeText(operation == Operation::Open ? texts::kCannotOpenFile : texts::kCannotCreateFile) +
                         reason),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)),
      code_(code),
      shown_(SanitizeUtf8(texts::kFileQuoteOpen) + NativeToUtf8(fileName_) +
             SanitizeUtf8(operation == Operation::Open ? texts::kCannotOpenFile : texts::kCannotCreateFile) +
             (shownReason.empty() ? NativeToUtf8(reason_) : shownReason)) {}

void ThrowIniFileError(EIniFileError::Operation operation, const std::string& path, long code) {
    throw EIniFileError(operation, path, SystemMessage(code), code, ShownSystemMessage(code));
}

}  // namespace tavrel
