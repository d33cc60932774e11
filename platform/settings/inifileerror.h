// The one error of the settings store: its file could not be read or written.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/text/shownmessage.h"

namespace tavrel {

// Reading or writing the file failed. what() names the file and gives the operating system's
// reason, worded as the Japanese platform's file errors are: 'ファイル "PATH" を開けません。REASON'
// when it cannot be read, 'ファイル "PATH" を作成できません。REASON' when it cannot be written. The
// reasons a user meets (no access, write-protected or full media, a folder or a FIFO in the way,
// a missing folder) are Japanese whatever the system's language; rarer ones are the system's own
// text. All of it is in the platform's file-name encoding, so that the error box shows it as it is.
class EIniFileError : public std::runtime_error, public ShownMessage {
public:
    enum class Operation { Open, Create };
    // `shownReason`: the reason as the screen shows it (UTF-8); empty for `reason` as it decodes.
    EIniFileError(Operation operation, std::string fileName, std::string reason, long code,
                  const std::string& shownReason = std::string());
    // The settings file's path as the store was given it (also when a temporary file beside it,
    // or the file a link points to, is what failed).
    const std::string& FileName() const { return fileName_; }
    // The reason alone.
    const std::string& Reason() const { return reason_; }
    // errno on POSIX, GetLastError() on Windows.
    long Code() const { return code_; }
    // The message as the error box shows it, the program's wording whatever the code page.
    const std::string& ShownText() const override { return shown_; }

private:
    std::string fileName_;
    std::string reason_;
    long code_;
    std::string shown_;
};

// Throws EIniFileError for `path` with the operating system's text for `code` (errno on POSIX,
// a GetLastError() code on Windows).
[[noreturn]] void ThrowIniFileError(EIniFileError::Operation operation, const std::string& path, long code);

}  // namespace tavrel
