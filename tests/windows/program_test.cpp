// tavrel.exe as a user runs it on a Japanese Windows: the shipped folder copied to a folder named
// ソフト (each of its characters ends in the byte 0x5C), with tavrel.ini beside the program, driven
// from the keyboard, handing files to tavrel-peer.exe standing in for Winamp and for SCMPX.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/windows/peerprocess.h"
#include "tests/windows/shelldialog.h"
#include "tests/windows/winfixture.h"
#include "tools/peerformat/peerformat.h"

namespace tavrel {
namespace {

using testing::ReadWide;
using testing::WriteWide;
using testing::kHyou;
using testing::kSo;
using testing::Lines;
using testing::PeerProcess;

const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";  // ソフト
const wchar_t kTitle[] = L"Tavrel \u03B1\u7248";      // Tavrel α版
const wchar_t kSoftWide[] = L"\u30BD\u30D5\u30C8";    // ソフト

// The last part of a path, split by the system's own rule for its double-byte characters.
std::string LastName(const std::string& path) {
    const char* name = path.c_str();
    for (const char* p = name; *p; p = CharNextExA(static_cast<WORD>(GetACP()), p, 0))
        if (*p == '\\') name = p + 1;
    return name;
}

// Copies a folder with everything in it, names as ANSI bytes.
bool CopyTree(const std::string& from, const std::string& to) {
    if (!CreateDirectoryA(to.c_str(), nullptr)) return false;
    for (const std::string& name : testing::ListFolder(from)) {
        const std::string source = from + "\\" + name;
        const DWORD attributes = GetFileAttributesA(source.c_str());
        const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? CopyTree(source, to + "\\" + name)
                                                               : CopyFileA(source.c_str(), (to + "\\" + name).c_str(), TRUE);
        if (!ok) return false;
    }
    return true;
}

// The same by the folders' wide-character names, which any code page takes.
bool CopyTreeWide(const std::wstring& from, const std::wstring& to) {
    if (!CreateDirectoryW(to.c_str(), nullptr)) return false;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        ok = ok && ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? CopyTreeWide(from + L"\\" + name, to + L"\\" + name)
                        : CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), TRUE));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return ok;
}

std::wstring Widen(const std::string& ansi) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return wide;
}

// Keys as the keyboard gives them: each goes into the system's input queue and reaches the window
// that has the focus.
void Press(std::initializer_list<WORD> chord) {
    std::vector<INPUT> inputs;
    for (WORD key : chord) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        inputs.push_back(in);
    }
    for (auto it = chord.end(); it != chord.begin();) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *--it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(300);  // room for the window to act before the next key
}

// This process's environment with PATH cut down to the system's folders, so that the program
// finds no DLL except its own and the system's.
std::wstring EnvironmentWithSystemPath() {
    wchar_t system[MAX_PATH], windows[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        if (_wcsnicmp(entry, L"PATH=", 5) != 0) block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    block.append(L"PATH=").append(system).append(L";").append(windows).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// One run of tavrel.exe.
class Program {
public:
    explicit Program(const std::string& exe) : Program(Widen(exe)) {}
    explicit Program(const std::wstring& exe) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + exe + L"\"";
        std::wstring environment = EnvironmentWithSystemPath();
        // Started from another working folder: the settings are found beside the program anyway.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                           environment.data(), L"C:\\", &startup, &info_)) {
            CloseHandle(info_.hThread);
            WaitForInputIdle(info_.hProcess, 30000);
        }
    }
    ~Program() {
        if (!info_.hProcess) return;
        if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hProcess);
    }

    // The main window, visible and in front, once it is there.
    HWND Window() {
        struct Search {
            DWORD pid;
            HWND found;
        } search{info_.dwProcessId, nullptr};
        testing::WaitUntil([&] {
            EnumWindows(
                [](HWND window, LPARAM param) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(param);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(window, &pid);
                    wchar_t title[64] = {};
                    GetWindowTextW(window, title, 64);
                    if (pid == s->pid && IsWindowVisible(window) && std::wstring(title) == kTitle) {
                        s->found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        });
        const HWND found = search.found;
        if (found) {
            SetForegroundWindow(found);
            testing::WaitUntil([&] { return GetForegroundWindow() == found; });
        }
        return found;
    }

    // The exit code once the program has ended, or STILL_ACTIVE after ten seconds.
    DWORD WaitForEnd() {
        WaitForSingleObject(info_.hProcess, 10000);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

    bool Started() const { return info_.hProcess != nullptr; }
    DWORD Id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
};

// A box the program shows: a visible top-level window of the process, captioned, other than its
// main window; null until there is one.
HWND BoxOf(DWORD processId, HWND main) {
    struct Search {
        DWORD pid;
        HWND main;
        HWND found;
    } search{processId, main, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid != s->pid || window == s->main || !IsWindowVisible(window) || GetWindowTextLengthW(window) == 0)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring CaptionOf(HWND window) {
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    return caption;
}

// What the box says, as Ctrl+C in it copies it (its caption, its text and its button between lines
// of dashes), with the clipboard's line ends made plain.
std::wstring CopiedText(HWND box) {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    SetForegroundWindow(box);
    testing::WaitUntil([&] { return GetForegroundWindow() == box; });
    Press({VK_CONTROL, 'C'});
    std::wstring text;
    testing::WaitUntil([&] {
        if (!OpenClipboard(nullptr)) return false;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return !text.empty();
    });
    for (std::size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;) text.erase(at, 1);
    return text;
}

std::string LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "<missing>";
    return std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" + std::to_string(data.ftLastWriteTime.dwLowDateTime);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FindWindowA(WinampClassName, nullptr), nullptr);
        ASSERT_EQ(FindWindowA(ScmpxClassName, nullptr), nullptr);
        if (const char* unpacked = std::getenv("TAVREL_PROGRAM_FOLDER")) {
            // The release zip, unpacked by the caller into a folder named ソフト.
            folder_ = unpacked;
            ASSERT_EQ(LastName(folder_), kSoft) << folder_;
        } else {
            const std::string bundle = testing::ExecutableFolder() + TAVREL_BUNDLE_RELATIVE;
            folder_ = temp_.str() + "\\" + kSoft;
            ASSERT_TRUE(CopyTree(bundle, folder_)) << "copying " << bundle;
        }
        exe_ = folder_ + "\\tavrel.exe";
        ini_ = folder_ + "\\tavrel.ini";

        // The root folder holds one folder, 表, with two songs; the tree's first node.
        music_ = temp_.Folder("music");
        const std::string album = temp_.Folder("music\\" + kHyou);
        first_ = album + "\\" + kSo + ".mp3";
        second_ = album + "\\b.mp3";
        ASSERT_TRUE(testing::WriteFileBytes(first_, std::string(100, '\xFF') + testing::TagBytes({.title = "one", .album = "A"})));
        ASSERT_TRUE(testing::WriteFileBytes(second_, std::string(100, '\xFF') + testing::TagBytes({.title = "two", .album = "B"})));
        ASSERT_TRUE(testing::WriteFileBytes(ini_, "[MainWindow]\r\nLeftViewWidth=180\r\n\r\n[root]\r\ndirectory=" +
                                                      music_ + "\r\n\r\n[kept]\r\nby=hand\r\n\r\n"));
    }

    // The keys that put the focus on the tree (which lists its first folder), then on the table,
    // select every row and choose 演奏 → プレイリストへ追加.
    static void AddEverySongByKeyboard() {
        Press({VK_TAB});
        Press({VK_TAB});
        Press({VK_TAB});  // the tree: its first node is selected and listed
        Sleep(1000);
        Press({VK_TAB});  // the table
        Press({VK_CONTROL, 'A'});
        AddSelectionByKeyboard();
    }
    static void AddSelectionByKeyboard() {
        Press({VK_MENU, 'P'});
        Press({'A'});
    }

    testing::TempFolder temp_;
    std::string folder_, exe_, ini_, music_, first_, second_;
};

TEST_F(ProgramTest, RunsFromItsFolderAddsToThePlayersAndSavesOnClose) {
    Program program(exe_);
    ASSERT_TRUE(program.Started()) << exe_;
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr) << "no window titled Tavrel α版";

    // Winamp takes each file as one WM_COPYDATA record: the path's ANSI bytes and their zero.
    {
        PeerProcess winamp(WinampClassName);
        ASSERT_TRUE(winamp.WaitReady());
        AddEverySongByKeyboard();
        winamp.WaitForLines(2);
        const Lines expected = {
            FormatPeerCopyData(0, 0, kCopyDataAddFile, std::string(first_.c_str(), first_.size() + 1)),
            FormatPeerCopyData(0, 0, kCopyDataAddFile, std::string(second_.c_str(), second_.size() + 1)),
        };
        EXPECT_EQ(winamp.LinesAfterBarrier(), expected);
    }
    // SCMPX takes one message per byte of each path, and one for its end.
    {
        PeerProcess scmpx(ScmpxClassName);
        ASSERT_TRUE(scmpx.WaitReady());
        SetForegroundWindow(window);
        AddSelectionByKeyboard();
        Lines expected;
        for (const std::string& path : {first_, second_}) {
            for (unsigned char byte : path) expected.push_back(FormatPeerMessage(kWmUser, ScmpxByteParam(byte), kUserAddByte));
            expected.push_back(FormatPeerMessage(kWmUser, 0, kUserAddByte));
        }
        scmpx.WaitForLines(expected.size());
        EXPECT_EQ(scmpx.LinesAfterBarrier(), expected);
    }

    // The close box: the settings are written beside the program, every line ending in CR LF.
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(program.WaitForEnd(), 0u);
    const std::string ini = testing::ReadFileBytes(ini_);
    // The tree width read at start is written back; the keys the file lacked follow it.
    EXPECT_NE(ini.find("[MainWindow]\r\nLeftViewWidth=180\r\nTop="), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\n[root]\r\ndirectory=" + music_ + "\r\n\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\n[kept]\r\nby=hand\r\n\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\n[RightView]\r\nCOLUMN_01_WIDTH="), std::string::npos) << ini;
    for (std::size_t i = ini.find('\n'); i != std::string::npos; i = ini.find('\n', i + 1))
        ASSERT_TRUE(i > 0 && ini[i - 1] == '\r') << "a line without CR at byte " << i << ":\n" << ini;
    EXPECT_EQ(ini.substr(ini.size() - 4), "\r\n\r\n");
}

TEST_F(ProgramTest, TheExitCommandWritesNothing) {
    const std::string before = testing::ReadFileBytes(ini_);
    const std::string stamp = LastWriteTime(ini_);
    Program program(exe_);
    ASSERT_TRUE(program.Started()) << exe_;
    ASSERT_NE(program.Window(), nullptr) << "no window titled Tavrel α版";
    Press({VK_MENU, 'F'});
    Press({'X'});
    EXPECT_EQ(program.WaitForEnd(), 0u);
    EXPECT_EQ(testing::ReadFileBytes(ini_), before);
    EXPECT_EQ(LastWriteTime(ini_), stamp);
}

// The folder picker is the shell's: "..." opens it with the tree's root selected, modal over the
// window; Cancel changes nothing; OK on the folder above the root fills the path box, and the
// window has the focus back, in the box, so that Enter shows that folder (which the close saves).
TEST_F(ProgramTest, TheShellsFolderPickerOpensAtTheRootAndHandsTheFocusBack) {
    Program program(exe_);
    ASSERT_TRUE(program.Started()) << exe_;
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr) << "no window titled Tavrel α版";
    const auto openPicker = [&] {
        Press({VK_SPACE});
        HWND dialog = nullptr;
        testing::WaitUntil([&] { return (dialog = testing::DialogOf(program.Id())) != nullptr; });
        Sleep(500);  // room for the dialog to select the folder and take the keys
        return dialog;
    };

    Press({VK_TAB});  // from the path box to "..."
    HWND dialog = openPicker();
    ASSERT_NE(dialog, nullptr) << "no picker";
    const std::vector<std::wstring> texts = testing::StaticTexts(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"\u30D5\u30A9\u30EB\u30C0\u9078\u629E"), texts.end())
        << "no title text フォルダ選択";
    EXPECT_FALSE(IsWindowEnabled(window));
    Press({VK_ESCAPE});
    EXPECT_TRUE(testing::WaitUntil([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(testing::WaitUntil([&] { return GetForegroundWindow() == window; }));
    EXPECT_TRUE(IsWindowEnabled(window));

    // Cancel left the focus on "...". In the shell's tree the folder that holds the root music is
    // chosen (the tree is the program's: its items are reached by handle), then OK.
    dialog = openPicker();
    ASSERT_NE(dialog, nullptr) << "no picker the second time";
    const HWND tree = testing::FolderTreeOf(dialog);
    ASSERT_TRUE(testing::WaitUntil([&] { return testing::SelectedItem(tree) != nullptr; })) << "nothing selected";
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET,
                 reinterpret_cast<LPARAM>(testing::ParentItem(tree, testing::SelectedItem(tree))));
    testing::PressButton(dialog, IDOK);
    EXPECT_TRUE(testing::WaitUntil([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(testing::WaitUntil([&] { return GetForegroundWindow() == window; }));
    Press({VK_RETURN});  // in the path box: the tree shows the folder chosen

    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(program.WaitForEnd(), 0u);
    const std::string ini = testing::ReadFileBytes(ini_);
    EXPECT_NE(ini.find("\r\n[root]\r\ndirectory=" + temp_.str() + "\r\n\r\n"), std::string::npos) << ini;
}

// The settings beside the program whatever its folder is called, also where the system's code
// page cannot spell the folder's name (ソフト on a Western system, code page 1252): read there at
// start and written there on close, and the per-user file is left alone.
TEST(ProgramSettingsTest, BesideTheProgramWhateverItsFolderIsCalled) {
    testing::TempFolder temp;
    std::wstring folder;
    wchar_t unpacked[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TAVREL_PROGRAM_FOLDER", unpacked, MAX_PATH)) {
        folder = unpacked;  // the release zip, unpacked by the caller into a folder named ソフト
        ASSERT_EQ(folder.substr(folder.size() - 4), std::wstring(L"\\") + kSoftWide);
    } else {
        folder = Widen(temp.str()) + L"\\" + kSoftWide;
        const std::string bundle = testing::ExecutableFolder() + TAVREL_BUNDLE_RELATIVE;
        ASSERT_TRUE(CopyTreeWide(Widen(bundle), folder)) << "copying " << bundle;
    }
    const std::wstring ini = folder + L"\\tavrel.ini";
    ASSERT_TRUE(WriteWide(ini, "[MainWindow]\r\nLeftViewWidth=180\r\n\r\n[kept]\r\nby=hand\r\n\r\n"));
    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH));
    const std::wstring perUser = std::wstring(appData) + L"\\tavrel\\tavrel.ini";
    const std::string perUserBefore = ReadWide(perUser);

    Program program(folder + L"\\tavrel.exe");
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr) << "no window titled Tavrel α版";
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(program.WaitForEnd(), 0u);

    // The tree width read at start comes back; the keys the file lacked follow it.
    const std::string written = ReadWide(ini);
    EXPECT_NE(written.find("[MainWindow]\r\nLeftViewWidth=180\r\nTop="), std::string::npos) << written;
    EXPECT_NE(written.find("\r\n[kept]\r\nby=hand\r\n\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\n[RightView]\r\nCOLUMN_01_WIDTH="), std::string::npos) << written;
    EXPECT_EQ(ReadWide(perUser), perUserBefore);
}

// A program folder that takes no new file and holds no tavrel.ini (a read-only medium, a folder
// the user may not write; readonly-folder.sh makes one outside Wine, whose rights question says
// yes there all the same): the close writes the per-user file and the window goes, the next start
// reads the settings back from it, and the program's folder stays as it was.
TEST(ReadOnlyFolderTest, KeepsTheSettingsPerUserAndReadsThemBack) {
    wchar_t given[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"TAVREL_READONLY_PROGRAM_FOLDER", given, MAX_PATH))
        GTEST_SKIP() << "runs as windows_program_test_readonly, in a folder made read-only outside Wine";
    const std::wstring folder = given;
    const std::wstring exe = folder + L"\\tavrel.exe";
    ASSERT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES);
    // The folder refuses a new file indeed.
    const std::wstring probe = folder + L"\\probe.tmp";
    const HANDLE created = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
        CloseHandle(created);
        DeleteFileW(probe.c_str());
        FAIL() << "the program's folder takes new files";
    }
    const auto names = [&] {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data;
        const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return found;
        do found.emplace_back(data.cFileName);
        while (FindNextFileW(h, &data));
        FindClose(h);
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::wstring> before = names();
    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH));
    const std::wstring perUser = std::wstring(appData) + L"\\tavrel\\tavrel.ini";
    DeleteFileW(perUser.c_str());

    {
        Program program(exe);
        ASSERT_TRUE(program.Started());
        const HWND window = program.Window();
        ASSERT_NE(window, nullptr) << "no window titled Tavrel α版";
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_EQ(program.WaitForEnd(), 0u) << "the close did not end the program (a box that the file cannot be made?)";
    }
    const std::string first = ReadWide(perUser);
    EXPECT_EQ(first.rfind("[MainWindow]\r\nTop=", 0), 0u) << first;
    EXPECT_NE(first.find("\r\n[root]\r\ndirectory=\r\n\r\n"), std::string::npos) << first;

    // Edited by hand: the next start takes the tree width and the root folder from it, and the
    // close writes them back with the key the program does not know.
    testing::TempFolder temp;
    const std::string music = temp.Folder("music");
    ASSERT_TRUE(WriteWide(perUser, "[MainWindow]\r\nLeftViewWidth=180\r\n\r\n[root]\r\ndirectory=" + music +
                                       "\r\n\r\n[kept]\r\nby=hand\r\n\r\n"));
    {
        Program program(exe);
        ASSERT_TRUE(program.Started());
        const HWND window = program.Window();
        ASSERT_NE(window, nullptr) << "no window titled Tavrel α版 the second time";
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_EQ(program.WaitForEnd(), 0u);
    }
    const std::string second = ReadWide(perUser);
    EXPECT_NE(second.find("[MainWindow]\r\nLeftViewWidth=180\r\nTop="), std::string::npos) << second;
    EXPECT_NE(second.find("\r\n[root]\r\ndirectory=" + music + "\r\n\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("\r\n[kept]\r\nby=hand\r\n\r\n"), std::string::npos) << second;
    // Nothing was made in the program's folder, not even for a moment's question.
    EXPECT_EQ(names(), before);
    DeleteFileW(perUser.c_str());
}

// The program's own texts in every box it shows and in the shell's folder browser, on a Japanese
// system and on a Western one (code page 1252), whose ANSI calls cannot spell them: the version
// box, the missing folder's box, the reader's and the listing's boxes for a file that cannot be
// read, each with the file's name as the system's ANSI calls give it, and the error box of a close
// that cannot write the settings. Driven from the keyboard.
TEST(ProgramTextsTest, EveryBoxAndThePickerShowTheProgramsTexts) {
    testing::TempFolder temp;
    std::wstring folder;
    wchar_t unpacked[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TAVREL_PROGRAM_FOLDER", unpacked, MAX_PATH)) {
        folder = unpacked;  // the release zip, unpacked by the caller
    } else {
        folder = Widen(temp.str()) + L"\\" + kSoftWide;
        const std::string bundle = testing::ExecutableFolder() + TAVREL_BUNDLE_RELATIVE;
        ASSERT_TRUE(CopyTreeWide(Widen(bundle), folder)) << "copying " << bundle;
    }
    // The root holds one folder, a, with a folder named 表.mp3 in it: no file to open, in any
    // code page.
    const std::string music = temp.Folder("music");
    const std::string album = temp.Folder("music\\a");
    ASSERT_TRUE(CreateDirectoryW((Widen(album) + L"\\\u8868.mp3").c_str(), nullptr));
    const std::vector<std::string> names = testing::ListFolder(album);
    ASSERT_EQ(names.size(), 1u);
    const std::wstring path = Widen(album + "\\" + names[0]);  // as the system's ANSI calls name it
    ASSERT_TRUE(WriteWide(folder + L"\\tavrel.ini", "[root]\r\ndirectory=" + music + "\r\n"));

    Program program(folder + L"\\tavrel.exe");
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr) << "no window titled Tavrel α版";
    const auto box = [&] {
        HWND found = nullptr;
        testing::WaitUntil([&] { return (found = BoxOf(program.Id(), window)) != nullptr; });
        return found;
    };
    const auto closed = [&](HWND shown) {
        Press({VK_RETURN});
        return testing::WaitUntil([&] { return !IsWindow(shown) || !IsWindowVisible(shown); });
    };
    const std::wstring line = L"---------------------------\n";
    // What Ctrl+C copies of the box, as far as its caption and text go.
    const auto copied = [&](HWND shown, const std::wstring& caption, const std::wstring& text) {
        const std::wstring says = line + caption + L"\n" + line + text + L"\n" + line;
        EXPECT_EQ(CopiedText(shown).substr(0, says.size()), says);
    };

    // ﾍﾙﾌﾟ → ﾊﾞｰｼﾞｮﾝ情報: three lines under the caption バージョン情報.
    Press({VK_MENU, 'H'});
    Press({'A'});
    HWND shown = box();
    ASSERT_NE(shown, nullptr) << "no version box";
    EXPECT_EQ(CaptionOf(shown), L"\u30D0\u30FC\u30B8\u30E7\u30F3\u60C5\u5831");
    copied(shown, L"\u30D0\u30FC\u30B8\u30E7\u30F3\u60C5\u5831",
           L"Tavrel \u03B1\u7248 Ver.0.22\n\u92ED\u610F\u4F5C\u6210\u4E2D\uFF01\uFF01\nby Velmar");
    ASSERT_TRUE(closed(shown));

    // A folder that does not exist, typed into the path box (which has the focus), and Enter.
    SetForegroundWindow(window);
    Press({VK_END});
    Press({'Q'});
    Press({VK_RETURN});
    shown = box();
    ASSERT_NE(shown, nullptr) << "no box for the missing folder";
    const std::wstring readError = L"\u30D5\u30A1\u30A4\u30EB\u8AAD\u307F\u8FBC\u307F\u30A8\u30E9\u30FC";
    EXPECT_EQ(CaptionOf(shown), readError);
    copied(shown, readError, L"\u6307\u5B9A\u3057\u305F\u30D5\u30A9\u30EB\u30C0\u306F"
                             L"\u5B58\u5728\u3057\u307E\u305B\u3093\u3002");
    ASSERT_TRUE(closed(shown));

    // "..." opens the shell's browser titled フォルダ選択.
    SetForegroundWindow(window);
    Press({VK_TAB});
    Press({VK_SPACE});
    HWND dialog = nullptr;
    testing::WaitUntil([&] { return (dialog = testing::DialogOf(program.Id())) != nullptr; });
    ASSERT_NE(dialog, nullptr) << "no picker";
    Sleep(500);
    const std::vector<std::wstring> texts = testing::StaticTexts(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"\u30D5\u30A9\u30EB\u30C0\u9078\u629E"), texts.end())
        << "no title text フォルダ選択";
    Press({VK_ESCAPE});
    ASSERT_TRUE(testing::WaitUntil([&] { return !IsWindow(dialog); }));

    // On to the tree, which lists its first folder: the reader cannot open 表.mp3, then the listing
    // says it could not read it.
    testing::WaitUntil([&] { return GetForegroundWindow() == window; });
    Press({VK_TAB});
    Press({VK_TAB});
    shown = box();
    ASSERT_NE(shown, nullptr) << "no box from the reader";
    const std::wstring openFailed = L"\u30D5\u30A1\u30A4\u30EB\u306E\u30AA\u30FC\u30D7\u30F3\u5931\u6557";
    EXPECT_EQ(CaptionOf(shown), openFailed);
    copied(shown, openFailed, path + L" \u304C\u30AA\u30FC\u30D7\u30F3\u3067\u304D\u307E"
                                     L"\u305B\u3093\u3067\u3057\u305F");
    ASSERT_TRUE(closed(shown));
    shown = box();
    ASSERT_NE(shown, nullptr) << "no box from the listing";
    EXPECT_EQ(CaptionOf(shown), readError);
    copied(shown, readError, path + L" \u306E\u8AAD\u307F\u8FBC\u307F\u306B\u5931\u6557"
                                    L"\u3057\u307E\u3057\u305F");
    ASSERT_TRUE(closed(shown));

    // A read-only tavrel.ini: the close reports that it cannot be made, in the platform's words,
    // its path as the system's ANSI calls name it, and the window stays.
    const std::wstring ini = folder + L"\\tavrel.ini";
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY));
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    shown = box();
    ASSERT_NE(shown, nullptr) << "no box for the settings file";
    EXPECT_EQ(CaptionOf(shown), kTitle);
    char ansi[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, ini.c_str(), -1, ansi, sizeof ansi, "?", nullptr);
    copied(shown, kTitle, L"\u30D5\u30A1\u30A4\u30EB \"" + Widen(ansi) +
                              L"\" \u3092\u4F5C\u6210\u3067\u304D\u307E\u305B\u3093\u3002"
                              L"\u30A2\u30AF\u30BB\u30B9\u304C\u62D2\u5426\u3055\u308C\u307E\u3057\u305F\u3002.");
    ASSERT_TRUE(closed(shown));
    EXPECT_TRUE(IsWindowVisible(window));
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL));
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(program.WaitForEnd(), 0u);
}

}  // namespace
}  // namespace tavrel
