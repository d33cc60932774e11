// tavrel-tags.exe as a user runs it on Windows: paths arrive as code page 932 bytes on the command
// line, and a folder whose name ends in a double-byte character with 0x5C as second byte is
// listed as a folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/windows/winfixture.h"

namespace tavrel {
namespace {

using testing::kHyou;
using testing::kSo;

TEST(WindowsTools, TavrelTagsListsADoubleByteFolder) {
    testing::TempFolder temp;
    const std::string folder = temp.Folder(kHyou);
    ASSERT_TRUE(testing::WriteFileBytes(folder + "\\" + kSo + ".mp3", std::string(200, '\xFF') + testing::TagBytes({.title = kHyou + kSo})));
    ASSERT_TRUE(testing::WriteFileBytes(folder + "\\notes.txt", "x"));

    const std::string tool = testing::ExecutableFolder() + "tavrel-tags.exe";
    const testing::ProcessResult run = testing::RunAndCapture("\"" + tool + "\" --jsonl \"" + folder + "\"");
    EXPECT_EQ(run.exitCode, 0u);
    // Exactly one file; names and tag texts come out as UTF-8, the path joined with one "\".
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_NE(run.out.find("\"FileName\":\"ソ.mp3\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\\\\表\\\\ソ.mp3\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Title\":\"表ソ\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"FileSize\":328"), std::string::npos) << run.out;
}

TEST(WindowsTools, TavrelTagsFailsForAMissingFile) {
    testing::TempFolder temp;
    const std::string tool = testing::ExecutableFolder() + "tavrel-tags.exe";
    const testing::ProcessResult run =
        testing::RunAndCapture("\"" + tool + "\" \"" + temp.str() + "\\" + kSo + ".mp3\"");
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "");
}

// A console of the test's own, as Command Prompt gives its programs one, showing code page 932
// as a Japanese one does, with a screen buffer wide enough that no line of the tool's wraps. What
// it holds is read back character by character. (Wine's console wants the X display that
// test-windows.sh provides.)
class ConsoleScreen {
public:
    ConsoleScreen() {
        // A screen of the test's own in the console it runs in, which the user keeps seeing; where
        // that console takes none (Wine's console for a program started from a Unix shell) or there
        // is none, a console of the test's own.
        for (int i = 0; i < 3; ++i) saved_[i] = GetStdHandle(kStdHandles[i]);
        if (!MakeScreen()) {
            FreeConsole();
            allocated_ = AllocConsole();
            if (allocated_) MakeScreen();
        }
    }
    ~ConsoleScreen() {
        if (screen_) CloseHandle(screen_);
        if (savedCodePage_ != 0) SetConsoleOutputCP(savedCodePage_);
        if (allocated_) FreeConsole();
        for (int i = 0; i < 3; ++i) SetStdHandle(kStdHandles[i], saved_[i]);
    }
    HANDLE handle() const { return screen_; }

    // Runs a command line with its standard output and error on the screen; its exit code.
    DWORD Run(std::string commandLine) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = screen_;
        startup.hStdError = screen_;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
            return 0xFFFFFFFF;
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0xFFFFFFFF;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
        return code;
    }

    // The characters the console holds, row by row up to the cursor, without the blanks that fill
    // each row.
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(screen_, &info)) return rows;
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen_, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
            row.resize(read);
            while (!row.empty() && row.back() == L' ') row.pop_back();
            rows.push_back(row);
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

private:
    bool MakeScreen() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
        DWORD mode = 0;
        if (screen == INVALID_HANDLE_VALUE) return false;
        if (!GetConsoleMode(screen, &mode)) {
            CloseHandle(screen);
            return false;
        }
        screen_ = screen;
        SetConsoleScreenBufferSize(screen_, COORD{kWidth, 50});
        savedCodePage_ = GetConsoleOutputCP();
        SetConsoleOutputCP(932);
        return true;
    }

    static constexpr SHORT kWidth = 2000;
    static constexpr DWORD kStdHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_[3] = {};
    bool allocated_ = false;
    UINT savedCodePage_ = 0;
    HANDLE screen_ = nullptr;
};

std::wstring Wide(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    std::string bytes(wide.size() * 3, '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                              bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
}

// In a Japanese Command Prompt, names, tags and the reader's error lines show as a Japanese user
// reads them (the console is given characters, not UTF-8 bytes it would read as code page 932), and
// a path's backslashes as they are.
TEST(WindowsTools, TavrelTagsWritesCharactersToAConsole) {
    testing::TempFolder temp;
    const std::string folder = temp.Folder(kHyou);
    const std::string file = folder + "\\" + kSo + ".mp3";
    ASSERT_TRUE(testing::WriteFileBytes(file, std::string(200, '\xFF') + testing::TagBytes({.title = kHyou + kSo, .artist = "a\\b"})));
    const std::string tool = "\"" + testing::ExecutableFolder() + "tavrel-tags.exe\" ";

    ConsoleScreen console;
    ASSERT_NE(console.handle(), nullptr) << testing::SystemErrorText(GetLastError());
    EXPECT_EQ(console.Run(tool + "\"" + folder + "\" \"" + folder + "\\" + kHyou + ".mp3\""), 1u);
    EXPECT_EQ(console.Run(tool + "--jsonl \"" + file + "\""), 0u);
    const std::vector<std::wstring> rows = console.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], Wide(file) + L"  [328 bytes]  title \u8868\u30BD | artist a\\b");
    // The error line names the file as the system writes its name, followed by the system's reason.
    const std::wstring missing = L"tavrel-tags: " + Wide(folder + "\\" + kHyou + ".mp3") + L": ";
    EXPECT_EQ(rows[1].substr(0, missing.size()), missing) << Narrow(rows[1]);
    EXPECT_GT(rows[1].size(), missing.size());
    // JSON keeps its own escapes: a backslash in a string is "\\".
    EXPECT_NE(rows[2].find(L"\"FileName\":\"\u30BD.mp3\""), std::wstring::npos) << Narrow(rows[2]);
    EXPECT_NE(rows[2].find(L"\\\\\u8868\\\\\u30BD.mp3\""), std::wstring::npos) << Narrow(rows[2]);
    EXPECT_NE(rows[2].find(L"\"Title\":\"\u8868\u30BD\""), std::wstring::npos) << Narrow(rows[2]);

    // The same into a pipe: UTF-8 bytes.
    const testing::ProcessResult piped = testing::RunAndCapture(tool + "\"" + file + "\"");
    EXPECT_EQ(piped.out, Narrow(Wide(file)) + "  [328 bytes]  title 表ソ | artist a\\b\n");
}

}  // namespace
}  // namespace tavrel
