// The system's reason for an error, in the words a Japanese system gives it.
#pragma once

#include <string>

namespace tavrel {

// The system's reason for an error code (errno; GetLastError on Windows), in Japanese for those a
// user can meet, so that an error box reads as one Japanese sentence pair whatever language the
// system speaks; rarer ones in the system's own words. In the platform's file-name encoding.
std::string SystemMessage(long code);
// The same as the screen shows it, in UTF-8: the Japanese words as written on any code page.
std::string ShownSystemMessage(long code);

// The system's own words for an error code (the C library's; FormatMessage's on Windows, without
// the line end), in the platform's file-name encoding; "Error N" where it has none. What
// SystemMessage says for the rarer codes, and what the command-line tools print.
std::string SystemText(long code);

namespace systemmessage_detail {

// The reasons a user can meet, in the words the Japanese system gives them (UTF-8).
inline constexpr char kAccessDenied[] = "アクセスが拒否されました。";
inline constexpr char kWriteProtected[] = "メディアは書き込み禁止になっています。";
inline constexpr char kDiskFull[] = "ディスクに十分な空き領域がありません。";
inline constexpr char kFileNotFound[] = "指定されたファイルが見つかりません。";
inline constexpr char kPathNotFound[] = "指定されたパスが見つかりません。";
inline constexpr char kInUse[] = "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
inline constexpr char kDeviceError[] = "I/O デバイス エラーのため、要求を実行できませんでした。";
inline constexpr char kNameTooLong[] = "ファイル名または拡張子が長すぎます。";
inline constexpr char kFolderInTheWay[] = "同じ名前のフォルダーがあります。";
inline constexpr char kNotAFolderOnThePath[] = "パスの途中にフォルダーではないファイルがあります。";

}  // namespace systemmessage_detail

}  // namespace tavrel
