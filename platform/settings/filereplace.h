// Reading and replacing the settings file as a whole, one implementation per operating system
// (filereplace_posix.cpp, filereplace_win32.cpp): a write never leaves a half-written file where a
// good one stood, and a kill at any moment leaves the old text or the new.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/settings/memini.h"

namespace tavrel {

#ifdef _WIN32
// Reads the whole file, named by its wide-character name and shown by `shown`; false when it does
// not exist. Throws EIniFileError.
bool ReadWholeFile(const std::wstring& path, const std::string& shown, std::string& text);
// Replaces the file's contents. Throws EIniFileError.
void WriteWholeFile(const std::wstring& path, const std::string& shown, const std::string& contents);
#else
// Reads the whole file, following links only as the kernel's rule for protected links would;
// false when it does not exist. Throws EIniFileError.
bool ReadWholeFile(const std::string& givenPath, std::string& text);
// Replaces the file's contents, a link being followed the same way. Throws EIniFileError.
void WriteWholeFile(const std::string& givenPath, const std::string& contents);
// See FollowLinksSafely in memini.h.
int FollowLinks(const std::string& given, std::string& resolved);
#endif

// The system's reason for an error code (errno; GetLastError on Windows), in Japanese for those a
// user can meet.
std::string SystemMessage(long code);

namespace filereplace_detail {

// The reasons a user can meet, in the words the Japanese system gives them, so that the error box
// reads as one Japanese sentence pair whatever language the system speaks.
inline constexpr char kAccessDenied[] = "アクセスが拒否されました。";
inline constexpr char kWriteProtected[] = "メディアは書き込み禁止になっています。";
inline constexpr char kDiskFull[] = "ディスクに十分な空き領域がありません。";
inline constexpr char kFileNotFound[] = "指定されたファイルが見つかりません。";
inline constexpr char kPathNotFound[] = "指定されたパスが見つかりません。";
inline constexpr char kInUse[] = "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
inline constexpr char kDeviceError[] = "I/O デバイス エラーのため、要求を実行できませんでした。";
inline constexpr char kNameTooLong[] = "ファイル名または拡張子が長すぎます。";
#ifndef _WIN32
inline constexpr char kFolderInTheWay[] = "同じ名前のフォルダーがあります。";
inline constexpr char kNotAFolderOnThePath[] = "パスの途中にフォルダーではないファイルがあります。";
inline constexpr char kFifo[] = "ファイルではなく名前付きパイプ (FIFO) です。";
inline constexpr char kSocket[] = "ファイルではなくソケットです。";
inline constexpr char kDevice[] = "ファイルではなくデバイスです。";
#endif

// A rewrite of the file where it stands, for a file that cannot be replaced by a new one. Each
// step must leave a file that reads back as the old text or the new one, whenever the program is
// killed, and nothing that a later rewrite would keep. The reader (SettingsText) takes the text up
// to the first NUL byte, or, when the first byte is NUL, the last text that a NUL closes. So:
//   1. the new text goes, between two NULs, past the end of everything the file holds and past
//      the new text's own length: unseen until its closing NUL lands;
//   2. a NUL as the first byte makes it the text;
//   3. the new text goes to its place behind that first byte, NULs after it up to the copy;
//   4. its first byte makes it the text from the start;
//   5. the copy is cut off.
// A write that a kill cuts short writes a beginning of its bytes, which no step lets be seen.
// `writeAt`, `truncateTo` and `sync` return 0 or the system's error.
template <typename WriteAt, typename TruncateTo, typename Sync>
long RewriteInPlace(std::uint64_t size, const std::string& contents, WriteAt writeAt, TruncateTo truncateTo,
                    Sync sync) {
    if (contents.empty()) {
        if (const long error = truncateTo(0)) return error;
        return sync();
    }
    const std::uint64_t copyAt = std::max<std::uint64_t>(size, contents.size());
    std::string copy;
    copy.reserve(contents.size() + 2);
    copy += '\0';
    copy += contents;
    copy += '\0';
    if (long error = writeAt(copy, copyAt); error || (error = sync())) {
        truncateTo(size);  // as it was: the copy was never seen
        return error;
    }
    const std::string firstByte = contents.substr(0, 1);
    long error = writeAt(std::string(1, '\0'), 0);
    if (!error) error = sync();
    if (!error) error = writeAt(contents.substr(1), 1);
    if (!error && copyAt > contents.size()) error = writeAt(std::string(copyAt - contents.size(), '\0'), contents.size());
    if (!error) error = sync();
    if (!error) error = writeAt(firstByte, 0);
    if (!error) error = sync();
    if (!error) error = truncateTo(contents.size());
    if (!error) error = sync();
    return error;
}

}  // namespace filereplace_detail

}  // namespace tavrel
