// The program's own texts, each written once. They are UTF-8 here, as the sources are; what is
// kept or shown goes through NativeText() (encoding.h), so that a message and the path inside it
// share one encoding, or QString::fromUtf8() for the window's own labels.
#pragma once

namespace tavrel::texts {

// The application title: the task-bar button and the caption of the standard error box.
inline constexpr char kApplicationTitle[] = "Tavrel α版";

// The version box: its caption and the three lines after the version number.
inline constexpr char kVersionCaption[] = "バージョン情報";
inline constexpr char kVersionPrefix[] = " Ver.";
inline constexpr char kVersionUnderWay[] = "鋭意作成中！！\n";
inline constexpr char kVersionAuthor[] = "by Velmar";

// The status line while a long operation runs.
inline constexpr char kListingFolders[] = "フォルダリストの表示中...";
inline constexpr char kListingFiles[] = "ファイルリストの表示中...";
inline constexpr char kUpdatingPlaylist[] = "プレイリストの更新中...";

// A file or folder that cannot be read: the caption of both boxes and their texts (a path goes
// before the read failure's).
inline constexpr char kFileReadError[] = "ファイル読み込みエラー";
inline constexpr char kReadFailed[] = " の読み込みに失敗しました";
inline constexpr char kFolderMissing[] = "指定したフォルダは存在しません。";

// The reader's box for a file it cannot open: the path goes first.
inline constexpr char kOpenFailedCaption[] = "ファイルのオープン失敗";
inline constexpr char kCannotOpen[] = " がオープンできませんでした";

// The folder picker's title, and the hint of the button that opens it.
inline constexpr char kPickFolder[] = "フォルダ選択";
inline constexpr char kChooseFolder[] = "フォルダの選択";

// What a screen reader calls the window's controls that show no text of their own.
inline constexpr char kMenuBarName[] = "メニューバー";
inline constexpr char kToolBarName[] = "ツールバー";
inline constexpr char kFolderTreeName[] = "フォルダ一覧";
inline constexpr char kFileTableName[] = "ファイル一覧";
inline constexpr char kStatusBarName[] = "ステータスバー";
inline constexpr char kSplitterName[] = "フォルダ一覧とファイル一覧の境界";
inline constexpr char kMoreToolsName[] = "その他のボタン";
// A folder's level in the tree, before its number (1 for the top folders).
inline constexpr char kTreeLevel[] = "レベル ";

// The class library's own wording of its errors.
inline constexpr char kListIndexOutOfRange[] = "リストのインデックスが範囲を超えています (";
inline constexpr char kNotAnInteger[] = "' は有効な整数値ではありません";
inline constexpr char kFileQuoteOpen[] = "ファイル \"";
inline constexpr char kCannotOpenFile[] = "\" を開けません。";
inline constexpr char kCannotCreateFile[] = "\" を作成できません。";

}  // namespace tavrel::texts
