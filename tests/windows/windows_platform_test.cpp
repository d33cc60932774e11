// Text, path, folder-search, tag-reader and settings-store helpers against the real ANSI Win32
// calls in the Japanese code page, with names whose double-byte characters end in 0x5C.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/foldersearch.h"
#include "platform/qtdialogs/shellfolderpicker.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "tag/filemp3.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/windows/peerprocess.h"
#include "tests/windows/shelldialog.h"
#include "tests/windows/winfixture.h"

namespace tavrel {
namespace {

using testing::kHyou;
using testing::kSo;
using testing::ListFolder;
using testing::ReadFileBytes;
using testing::SystemErrorText;
using testing::TempFolder;
using testing::WriteFileBytes;

// Takes its list by value, so the caller's order is untouched and a brace list can be passed too.
// The folder search promises no order, so both sides of a comparison go through here.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The other tests hand code page 932 bytes to the ANSI Win32 calls, which read them in the
// process's ANSI code page. If this test fails, failures further down say little about the
// helpers.
TEST(WindowsCodePage, AnsiCodePageIs932) {
    EXPECT_EQ(GetACP(), 932u);
    // The program's own texts are code page 932 bytes here.
    EXPECT_EQ(NativeText("表ソ"), kHyou + kSo);
}

// The tag decoder's code page 932 table against the system's, for every double-byte code.
TEST(WindowsCodePage, DecodingAgreesWithTheSystem) {
    int differences = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Code page 932 has single-byte characters, the half-width katakana among them, between
        // its two ranges of lead bytes. Those values start no pair and are passed over.
        if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F lies inside the range of second bytes but is not one in code page 932.
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t wide[4];
            const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, 2, wide, 4);
            // With MB_ERR_INVALID_CHARS a pair without a mapping gives 0 instead of a substitute
            // character, so such a pair sets no expectation for the decoder.
            if (n != 1) continue;  // a code the system leaves unassigned
            char utf8[8];
            // One UTF-16 unit takes at most three bytes in UTF-8, so the buffer is ample. The
            // given length of 1 means no terminator is written, which is why the string below is
            // built from m.
            const int m = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, sizeof utf8, nullptr, nullptr);
            const std::string expected(utf8, m);
            // The count goes up only when the texts differ, because && tests that first. The first
            // ten differences are printed and the rest are just counted, so a wrong table does not
            // flood the log; the check after the loops fails on the total.
            if (Cp932ToUtf8(std::string(bytes, 2)) != expected && ++differences <= 10)
                ADD_FAILURE() << std::hex << "0x" << lead << trail << ": system " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

// Where the system itself puts the file name of a full path.
struct SystemSplit {
    // The folder keeps its closing backslash, and the name is empty for a path that ends in one.
    std::string folder, name;
};
// GetFullPathNameA works on the text alone, so the paths need not exist. It points filePart at the
// name inside full, or sets it to null when the path ends in a separator: "C:\music\a.mp3" gives
// "C:\music\" and "a.mp3", while "C:\music\" gives itself and "". A result of MAX_PATH or more is
// the size it would have needed, with full not filled, so that counts as failure too.
SystemSplit SplitBySystem(const std::string& path) {
    char full[MAX_PATH];
    char* filePart = nullptr;
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, &filePart);
    if (n == 0 || n >= MAX_PATH) return {"<failed>", ""};
    if (!filePart) return {full, ""};
    return {std::string(full, filePart), filePart};
}

TEST(WindowsPaths, SplitsWhereTheSystemDoes) {
    // The double-byte names stand at the end, before a separator, before another character and
    // before an extension, since a byte-wise search for the last backslash would cut each of these
    // at a different wrong place.
    const std::string paths[] = {
        "C:\\music\\" + kHyou + "\\" + kSo + ".mp3",
        "C:\\music\\" + kHyou,
        "C:\\music\\" + kSo + kHyou,
        "C:\\" + kSo,
        "C:\\" + kHyou + "\\" + kSo + "\\",
        "C:\\a\\\xB1\xB2.mp3",  // half-width katakana: single bytes
        "\\\\server\\share\\" + kHyou + "\\x.mp3",
        "C:\\" + kHyou + "a\\b" + kSo,
    };
    for (const std::string& path : paths) {
        const SystemSplit expected = SplitBySystem(path);
        EXPECT_EQ(ExtractFileName(path, PathRule::Windows), expected.name) << path;
        EXPECT_EQ(ExtractFilePath(path, PathRule::Windows), expected.folder) << path;
        EXPECT_EQ(ExtractFileName(path), expected.name) << "the native rule is the Windows rule";
    }
}

TEST(WindowsPaths, LastCharacterAsCharPrevFindsIt) {
    const std::string texts[] = {"a", "ab", kHyou, kSo, "a" + kHyou, kHyou + kSo, kSo + "\\", "\xB1", "x" + kSo + "y",
                                 "C:\\" + kHyou};
    for (const std::string& text : texts) {
        // CharPrevA steps back one character from the terminator, walking from the start of the
        // text to know where characters begin. For kHyou it yields both bytes, so the text does
        // not end with a separator although its last byte is 0x5C; for kSo followed by a backslash
        // it yields the single byte, and the text does.
        const char* end = text.c_str() + text.size();
        const char* last = CharPrevA(text.c_str(), end);
        EXPECT_EQ(AnsiLastChar(text, PathRule::Windows), std::string_view(last, end - last)) << text;
        EXPECT_EQ(EndsWithSeparator(text, PathRule::Windows), std::string_view(last, end - last) == "\\") << text;
    }
}

TEST(WindowsFolderSearch, FindsMp3FilesInDoubleByteFolders) {
    TempFolder temp;
    // A folder whose name ends in 0x5C: a search that took it for a separator would look in the
    // parent for names beginning with the lead byte.
    const std::string folder = temp.Folder(kHyou);
    // Upper and mixed case must match the pattern as well, while the two names ending in .txt must
    // not, even the one with .mp3 in its middle.
    for (const std::string& name : {kSo + ".mp3", std::string("B.MP3"), std::string("c.Mp3"), std::string("notes.txt"),
                                    std::string("d.mp3.txt")})
        ASSERT_TRUE(WriteFileBytes(folder + "\\" + name, "x")) << name;
    // A folder can match the pattern too. The search is expected to return it and mark it as a
    // directory, leaving the choice to its caller.
    temp.Folder(kHyou + "\\" + kSo + "dir.mp3");
    // The decoy for that mistake: it lies in the parent and begins with kHyou's lead byte, so a
    // search that split the folder's name at 0x5C would find it and the comparison below would
    // fail.
    ASSERT_TRUE(WriteFileBytes(temp.str() + "\\" + kHyou.substr(0, 1) + "parent.mp3", "x"));

    // Both spellings must list the same entries. The first already ends in the byte 0x5C, so
    // looking at the last byte alone would leave out the separator it still needs.
    for (const std::string& query : {folder, folder + "\\"}) {
        FolderSearch search;
        ASSERT_TRUE(search.Open(query, "*.mp3")) << query;
        std::vector<std::string> names;
        FolderEntry entry;
        while (search.Next(entry)) {
            names.push_back(entry.name);
            EXPECT_EQ(entry.isDirectory, entry.name == kSo + "dir.mp3") << entry.name;
            EXPECT_FALSE(entry.isLink);
        }
        EXPECT_EQ(Sorted(names), Sorted({kSo + ".mp3", "B.MP3", "c.Mp3", kSo + "dir.mp3"})) << query;
    }

    FolderSearch missing;
    EXPECT_FALSE(missing.Open(folder + "\\" + kSo, "*.mp3"));
}

TEST(WindowsTagReader, ReadsFilesWithDoubleByteNames) {
    TempFolder temp;
    const std::string folder = temp.Folder(kHyou);
    const std::string path = folder + "\\" + kSo + ".mp3";
    const std::string tag =
        testing::TagBytes({.title = kHyou + kSo, .artist = "Artist", .album = kHyou, .track = 7, .genre = 17});
    // The tag goes at the very end of the file, after 300 filler bytes that stand where the sound
    // data would be.
    ASSERT_TRUE(WriteFileBytes(path, std::string(300, '\xFF') + tag));

    // Collects the message boxes from here on. It must stay empty through the successful read, so
    // the single message expected at the end belongs to the failed one.
    testing::RecordingDialogHost dialogs;
    CFileMP3 file;
    ASSERT_TRUE(file.Read(path.c_str()));
    EXPECT_EQ(file.Record.FullPath, path);
    EXPECT_EQ(file.Record.FileName, kSo + ".mp3");
    EXPECT_EQ(file.Record.FolderPath, folder + "\\");
    // 300 filler bytes and the 128 of the tag.
    EXPECT_EQ(file.Record.FileSize, 428);
    EXPECT_EQ(file.Record.Title, kHyou + kSo);
    EXPECT_EQ(file.Record.Album, kHyou);
    EXPECT_EQ(file.Record.Track, 7);
    EXPECT_EQ(file.Record.Genre, 17);
    EXPECT_TRUE(dialogs.messages.empty());

    // The folder the reader names is the real one.
    const DWORD attributes = GetFileAttributesA(file.Record.FolderPath.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without this check
    // a path that does not exist would pass the next one.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

    // A folder with the file's name cannot be read as a file; the failure is reported in a box.
    CFileMP3 notAFile;
    EXPECT_FALSE(notAFile.Read(folder.c_str()));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // rfind with position 0 finds the text only at the very start: the message begins with the
    // path that failed.
    EXPECT_EQ(dialogs.messages[0].text.rfind(folder, 0), 0u);
}

// Gives each test a fresh folder with a double-byte name and the path of a settings file in it.
// The members are initialised in the order they stand, each from the one before, so they must not
// be rearranged. The file itself does not exist until a test writes it.
class WindowsIniTest : public ::testing::Test {
protected:
    TempFolder temp;
    std::string folder = temp.Folder(kHyou);
    std::string ini = folder + "\\tavrel.ini";
};

TEST_F(WindowsIniTest, WritesAndReadsARealFile) {
    {
        TMemIniFile file(ini);
        EXPECT_EQ(GetFileAttributesA(ini.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is created by reading";
        file.WriteInteger("MainWindow", "Top", -8);
        file.WriteString("root", "directory", "C:\\" + kHyou + "\\" + kSo);
        // The values set above reach the disk here.
        file.UpdateFile();
    }
    // Sections and keys come out in the order they were written, with CRLF line ends and an empty
    // line after each section.
    EXPECT_EQ(ReadFileBytes(ini), "[MainWindow]\r\nTop=-8\r\n\r\n[root]\r\ndirectory=C:\\" + kHyou + "\\" + kSo +
                                      "\r\n\r\n");
    // The settings file is the only entry: a rewrite must leave no helper file behind.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"tavrel.ini"});

    // A second object has to take the values from the disk. The names are asked for in another
    // case than they were written in, and the default of 140 would show up if the lookup missed.
    TMemIniFile again(ini);
    EXPECT_EQ(again.ReadString("ROOT", "Directory", ""), "C:\\" + kHyou + "\\" + kSo);
    EXPECT_EQ(again.ReadInteger("mainwindow", "top", 140), -8);
}

// Section lookup ignores the case of ASCII letters but must not touch second bytes. If it folded
// them, both sections would have one name, and reading or changing the second would hit the first.
TEST_F(WindowsIniTest, DoubleByteNamesAreNotCaseFolded) {
    // ア is 0x83 0x41 and ヂ is 0x83 0x61: the second bytes differ only as "A" and "a" would.
    const std::string a = "\x83\x41", di = "\x83\x61";
    ASSERT_TRUE(WriteFileBytes(ini, "[" + a + "]\r\nk=1\r\n[" + di + "]\r\nk=2\r\n"));
    TMemIniFile file(ini);
    EXPECT_EQ(file.ReadInteger(a, "k", 0), 1);
    EXPECT_EQ(file.ReadInteger(di, "k", 0), 2);
    file.WriteInteger(di, "k", 3);
    file.UpdateFile();
    EXPECT_EQ(ReadFileBytes(ini), "[" + a + "]\r\nk=1\r\n\r\n[" + di + "]\r\nk=3\r\n\r\n");
}

TEST_F(WindowsIniTest, ReadOnlyFileFailsAndStaysIntact) {
    const std::string old = "[MainWindow]\r\nTop=1\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(ini, old));
    // Set before the object is made, so reading a read-only file has to work and the failure comes
    // from UpdateFile alone.
    ASSERT_TRUE(SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_READONLY));
    TMemIniFile file(ini);
    file.WriteInteger("MainWindow", "Top", 2);
    try {
        file.UpdateFile();
        FAIL() << "a read-only file was replaced";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.Reason(), NativeText("アクセスが拒否されました。"));
        EXPECT_EQ(std::string(e.what()), NativeText("ファイル \"") + ini + NativeText("\" を作成できません。") + e.Reason());
    }
    EXPECT_EQ(ReadFileBytes(ini), old);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"tavrel.ini"});
}

TEST_F(WindowsIniTest, ReasonsAreTheJapaneseSystemsWords) {
    // Whatever language the system speaks, the reasons a user meets read as the Japanese system
    // gives them: a write-protected medium is no missing file.
    const std::pair<DWORD, const char*> cases[] = {
        {ERROR_WRITE_PROTECT, "メディアは書き込み禁止になっています。"},
        {ERROR_ACCESS_DENIED, "アクセスが拒否されました。"},
        {ERROR_DISK_FULL, "ディスクに十分な空き領域がありません。"},
        {ERROR_HANDLE_DISK_FULL, "ディスクに十分な空き領域がありません。"},
        {ERROR_FILE_NOT_FOUND, "指定されたファイルが見つかりません。"},
        {ERROR_PATH_NOT_FOUND, "指定されたパスが見つかりません。"},
    };
    for (const auto& [code, reason] : cases) {
        try {
            // Raising the error straight from its code needs no full or write-protected disk.
            ThrowIniFileError(EIniFileError::Operation::Create, ini, static_cast<long>(code));
        } catch (const EIniFileError& e) {
            EXPECT_EQ(e.Reason(), NativeText(reason)) << code;
            EXPECT_EQ(std::string(e.what()), NativeText("ファイル \"") + ini + NativeText("\" を作成できません。") + NativeText(reason));
        }
    }
}

// A file newly created in place of the old one would not be hidden, so the attribute has to be
// carried over by the rewrite.
TEST_F(WindowsIniTest, RewriteKeepsTheFileAttributes) {
    ASSERT_TRUE(WriteFileBytes(ini, "[A]\r\nk=1\r\n"));
    ASSERT_TRUE(SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_HIDDEN));
    TMemIniFile file(ini);
    file.WriteInteger("A", "k", 2);
    file.UpdateFile();
    EXPECT_EQ(ReadFileBytes(ini), "[A]\r\nk=2\r\n\r\n");
    EXPECT_TRUE(GetFileAttributesA(ini.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"tavrel.ini"});
}

TEST_F(WindowsIniTest, SettingsFileBesideTheProgram) {
    const std::string exe = ExecutablePath();
    ASSERT_GT(exe.size(), 4u);
    EXPECT_EQ(ExtractFileName(exe, PathRule::Windows), "windows_platform_test.exe");
    // A folder named in double-byte characters takes new files: the file stays beside the program.
    const SettingsLocation location = LocateSettingsFile(folder + "\\tavrel.exe");
    EXPECT_EQ(location.path, ini);
    EXPECT_FALSE(location.perUser);
    // The folder of the per-user path depends on the account running the test, so only the file
    // name is compared.
    EXPECT_EQ(ExtractFileName(PerUserSettingsPath(), PathRule::Windows), "tavrel.ini");
}

TEST_F(WindowsIniTest, LockedFileFailsBothWays) {
    const std::string kInUse = NativeText("プロセスはファイルにアクセスできません。別のプロセスが使用中です。");
    const std::string old = "[MainWindow]\r\nTop=1\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(ini, old));
    // Made before the lock is taken, because the constructor reads the file and would fail
    // afterwards, as the next object shows.
    TMemIniFile file(ini);
    file.WriteInteger("MainWindow", "Top", 2);

    // Another program holds the file open and shares nothing.
    HANDLE lock = CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    try {
        TMemIniFile reading(ini);
        // ADD_FAILURE lets the test go on to CloseHandle; FAIL would return from here with the
        // file still locked.
        ADD_FAILURE() << "a locked file was read";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), NativeText("ファイル \"") + ini + NativeText("\" を開けません。") + kInUse);
    }
    try {
        file.UpdateFile();
        ADD_FAILURE() << "a locked file was replaced";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), NativeText("ファイル \"") + ini + NativeText("\" を作成できません。") + kInUse);
    }
    CloseHandle(lock);
    EXPECT_EQ(ReadFileBytes(ini), old);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"tavrel.ini"});

    // The failed write has not lost the change: the same object, asked again once the lock is
    // gone, writes Top=2.
    file.UpdateFile();
    EXPECT_EQ(ReadFileBytes(ini), "[MainWindow]\r\nTop=2\r\n\r\n");
}

TEST_F(WindowsIniTest, MissingFolderFailsTheWrite) {
    const std::string path = folder + "\\" + kSo + "\\tavrel.ini";
    TMemIniFile file(path);
    // Neither the constructor nor the change complains about the missing folder; the error comes
    // with UpdateFile.
    file.WriteInteger("MainWindow", "Top", 1);
    try {
        file.UpdateFile();
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        // Either of two codes is accepted for the missing folder, and the expected wording follows
        // the one that came.
        const std::string reason = e.Code() == ERROR_PATH_NOT_FOUND ? NativeText("指定されたパスが見つかりません。")
                                                                     : SystemErrorText(static_cast<DWORD>(e.Code()));
        EXPECT_EQ(std::string(e.what()), NativeText("ファイル \"") + path + NativeText("\" を作成できません。") + reason);
        EXPECT_TRUE(e.Code() == ERROR_PATH_NOT_FOUND || e.Code() == ERROR_DIRECTORY) << e.Code();
    }
    // The write must not create the folder on its own.
    EXPECT_EQ(GetFileAttributesA((folder + "\\" + kSo).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The shell's folder browser as the picker, driven from a second thread while it is open, as a
// user would: what it shows, OK and Cancel, the program's windows around it.
class ShellPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The owner is handed to the picker; the other window has no tie to it and shows whether
        // the rest of the program is disabled as well.
        for (HWND* window : {&owner, &other}) {
            *window = CreateWindowExW(0, L"STATIC", L"window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                      nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(*window, nullptr);
        }
        SetActiveWindow(owner);
        // The error mode belongs to the whole process. Starting from 0, a flag seen while the
        // dialog is open was set by the picker, and 0 afterwards shows it was taken back.
        SetErrorMode(0);
        start = temp.Folder(kHyou + "\\" + kSo);
    }
    void TearDown() override {
        DestroyWindow(owner);
        DestroyWindow(other);
    }

    // What the dialog showed, and how the program's windows were, while it was open.
    struct Seen {
        // The starting values are the opposite of what an open dialog should show, so a field
        // never filled in fails its check. The second thread writes them and the test reads them
        // after the join.
        bool shown = false;
        std::vector<std::wstring> statics;
        std::wstring selected, selectedParent;
        bool ownerEnabled = true, otherEnabled = true;
        UINT errorMode = 0;
        bool treeHasKeyboard = false;
    };

    // Runs the picker on `folder` while `act` handles its dialog.
    bool Pick(std::string& folder, Seen& seen, const std::function<void(HWND dialog, HWND tree)>& act,
              bool selects = true) {
        // BrowseForFolder does not return until its dialog closes, so the dialog has to be watched
        // and answered from another thread.
        std::thread user([&] {
            HWND dialog = nullptr;
            seen.shown = testing::WaitUntil([&] { return (dialog = testing::DialogOf(GetCurrentProcessId())) != nullptr; });
            if (!seen.shown) return;
            HWND tree = testing::FolderTreeOf(dialog);
            // The dialog selects the folder as it starts, or leaves the tree alone.
            if (selects) testing::WaitUntil([&] { return testing::SelectedItem(tree) != nullptr; });
            else Sleep(1000);
            seen.statics = testing::StaticTexts(dialog);
            const HTREEITEM item = testing::SelectedItem(tree);
            seen.selected = testing::ItemText(tree, item);
            seen.selectedParent = testing::ItemText(tree, testing::ParentItem(tree, item));
            seen.ownerEnabled = IsWindowEnabled(owner);
            seen.otherEnabled = IsWindowEnabled(other);
            seen.errorMode = GetErrorMode();
            // Focus is kept per thread, so GetFocus would not see it from here; GetGUIThreadInfo
            // asks for the dialog's thread and needs cbSize set first. The focus may arrive after
            // the selection, hence the wait.
            seen.treeHasKeyboard = testing::WaitUntil([&] {
                GUITHREADINFO gui{};
                gui.cbSize = sizeof gui;
                return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui) && gui.hwndFocus == tree;
            });
            // Comes last because it closes the dialog, after which there is nothing left to read.
            act(dialog, tree);
        });
        // Runs on the test's own thread, which created the owner and whose message loop answers
        // what the second thread sends. The join below must precede the return, as that thread
        // uses this call's locals and references.
        const bool chosen = BrowseForFolder(owner, NativeText("フォルダ選択"), folder);
        user.join();
        return chosen;
    }

    TempFolder temp;
    HWND owner = nullptr, other = nullptr;
    std::string start;
};

TEST_F(ShellPickerTest, OpensAtTheFolderAndGivesTheOneConfirmed) {
    struct Case {
        const char* name;
        std::function<void(HWND dialog, HWND tree)> act;
        bool chosen;
        std::string folder;
    } cases[] = {
        {"OK", [](HWND dialog, HWND) { testing::PressButton(dialog, IDOK); }, true, start},
        {"the folder above, then OK",
         [](HWND dialog, HWND tree) {
             // SendMessageW returns after the tree has moved its selection, and the button press
             // is posted later, so OK confirms the parent and not the folder the dialog opened at.
             SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET,
                          reinterpret_cast<LPARAM>(testing::ParentItem(tree, testing::SelectedItem(tree))));
             testing::PressButton(dialog, IDOK);
         },
         true, temp.str() + "\\" + kHyou},
        {"Cancel", [](HWND dialog, HWND) { testing::PressButton(dialog, IDCANCEL); }, false, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own copy, since the picker writes its answer into it. Cancel
        // must leave it as it was.
        std::string folder = start;
        Seen seen;
        EXPECT_EQ(Pick(folder, seen, c.act), c.chosen);
        EXPECT_EQ(folder, c.folder);
        ASSERT_TRUE(seen.shown);
        // Searched for among the static texts, so the place of the title among the dialog's
        // controls does not matter.
        EXPECT_NE(std::find(seen.statics.begin(), seen.statics.end(), L"\u30D5\u30A9\u30EB\u30C0\u9078\u629E"),
                  seen.statics.end()) << "no title text フォルダ選択";
        // ソ, in 表: names whose second byte is 0x5C.
        EXPECT_EQ(seen.selected, L"\u30BD");
        EXPECT_EQ(seen.selectedParent, L"\u8868");
        EXPECT_TRUE(seen.treeHasKeyboard);
        // Modal over the whole program, and no system box for a drive without a medium.
        EXPECT_FALSE(seen.ownerEnabled);
        EXPECT_FALSE(seen.otherEnabled);
        EXPECT_EQ(seen.errorMode & SEM_FAILCRITICALERRORS, UINT{SEM_FAILCRITICALERRORS});
        // Afterwards all is as it was, and the owner is the active window again.
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(IsWindowEnabled(other));
        EXPECT_EQ(GetErrorMode(), 0u);
        // GetActiveWindow answers for the calling thread, the one that owns both windows.
        EXPECT_EQ(GetActiveWindow(), owner);
    }
}

TEST_F(ShellPickerTest, AFolderThatIsGoneSelectsNothing) {
    std::string folder = temp.str() + "\\gone";
    Seen seen;
    EXPECT_FALSE(Pick(folder, seen, [](HWND dialog, HWND) { testing::PressButton(dialog, IDCANCEL); }, false));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.selected, L"<none>");
    // Unlike a cancel on an existing folder, which keeps the path, a folder that is gone comes
    // back empty.
    EXPECT_EQ(folder, "");
}


}  // namespace
}  // namespace tavrel
