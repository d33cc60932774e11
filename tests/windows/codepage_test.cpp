// File and folder names in the ANSI code page the system sets. The same program runs once in code
// page 932 and once in 1252: names travel as that code page's bytes, split by its double-byte rule
// and show decoded by it, while tag texts stay code page 932.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/foldersearch.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "tag/filemp3.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/windows/winfixture.h"

namespace tavrel {
namespace {

using testing::ReadWide;

// A folder and a file named in characters of the running code page, the folder's name chosen so
// that the other code page would split it wrongly.
struct LocalNames {
    unsigned codePage;
    std::wstring folder, file;
    std::string folderUtf8, fileUtf8;
};

const LocalNames* NamesOfThisSystem() {
    // The test command says which code page the run is meant to have.
    if (const char* expected = std::getenv("TAVREL_EXPECT_ACP")) {
        EXPECT_EQ(std::to_string(GetACP()), expected);
    }
    static const LocalNames names[] = {
        {932, L"\u30BD\u30D5\u30C8", L"\u8868.mp3", "ソフト", "表.mp3"},  // ソ and 表 end in 0x5C
        {1252, L"\u00C9t\u00E9", L"Caf\u00E9.mp3", "Été", "Café.mp3"},   // 0xE9 leads in 932
    };
    for (const LocalNames& n : names)
        if (n.codePage == GetACP()) return &n;
    return nullptr;
}

// The name as the system gives it to ANSI callers.
std::string AnsiNameOf(const std::wstring& path) {
    WIN32_FIND_DATAW wide;
    HANDLE h = FindFirstFileW(path.c_str(), &wide);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    FindClose(h);
    char bytes[MAX_PATH * 2];
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.cFileName, -1, bytes, sizeof bytes, nullptr, nullptr);
    return n > 0 ? std::string(bytes, n - 1) : "<unconvertible>";
}

std::vector<std::wstring> NamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

std::wstring Widen(const std::string& ansi) {
    wchar_t wide[MAX_PATH * 2];
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide, MAX_PATH * 2);
    return std::wstring(wide, n);
}

class CodePage : public ::testing::Test {
protected:
    void SetUp() override {
        names_ = NamesOfThisSystem();
        ASSERT_NE(names_, nullptr) << "runs in code page 932 or 1252, not " << GetACP();
        // Made through the wide calls, so the names do not depend on the conversions under test.
        base_ = Widen(temp_.str());
        folder_ = base_ + L"\\" + names_->folder;
        file_ = folder_ + L"\\" + names_->file;
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const std::string bytes = std::string(64, '\xFF') + testing::TagBytes({.title = "\x95\x5C\x83\x5C"});  // 表ソ in code page 932
        DWORD wrote = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        CloseHandle(h);
    }

    testing::TempFolder temp_;
    const LocalNames* names_ = nullptr;
    std::wstring base_, folder_, file_;
};

TEST_F(CodePage, NamesConvertAsTheSystemDoes) {
    EXPECT_EQ(AnsiCodePage(), GetACP());
    const std::string folder = AnsiNameOf(folder_);
    const std::string file = AnsiNameOf(file_);
    EXPECT_EQ(Utf8ToNative(names_->folderUtf8), folder);
    EXPECT_EQ(Utf8ToNative(names_->fileUtf8), file);
    EXPECT_EQ(NativeToUtf8(folder), names_->folderUtf8);
    EXPECT_EQ(NativeToUtf8(file), names_->fileUtf8);
}

TEST_F(CodePage, PathsSplitListAndReadByTheCodePage) {
    const std::string folder = temp_.str() + "\\" + Utf8ToNative(names_->folderUtf8);
    const std::string file = Utf8ToNative(names_->fileUtf8);
    const std::string path = folder + "\\" + file;

    EXPECT_EQ(ExtractFileName(path), file);
    EXPECT_EQ(ExtractFilePath(path), folder + "\\");
    EXPECT_EQ(ExtractFileName(folder), Utf8ToNative(names_->folderUtf8));
    EXPECT_FALSE(EndsWithSeparator(folder));

    FolderSearch search;
    ASSERT_TRUE(search.Open(folder, "*.mp3"));
    FolderEntry entry;
    std::vector<std::string> found;
    while (search.Next(entry)) found.push_back(entry.name);
    EXPECT_EQ(found, std::vector<std::string>{file});

    CFileMP3 mp3;
    ASSERT_TRUE(mp3.Read(path.c_str()));
    EXPECT_EQ(mp3.Record.FileName, file);
    EXPECT_EQ(mp3.Record.FolderPath, folder + "\\");
    EXPECT_EQ(Cp932ToUtf8(mp3.Record.Title), "表ソ");  // tags stay code page 932
}

TEST_F(CodePage, TavrelTagsPrintsTheNames) {
    const std::string tool = testing::ExecutableFolder() + "tavrel-tags.exe";
    const std::string folder = temp_.str() + "\\" + Utf8ToNative(names_->folderUtf8);
    const testing::ProcessResult run = testing::RunAndCapture("\"" + tool + "\" \"" + folder + "\"");
    EXPECT_EQ(run.exitCode, 0u);
    // The path as Windows writes it: its backslashes as they are, for no name can hold one.
    EXPECT_EQ(run.out.rfind(NativeToUtf8(folder) + "\\" + names_->fileUtf8 + "  [192 bytes]", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("title 表ソ"), std::string::npos) << run.out;
}

// The settings file beside a program in a folder named ソフト, which code page 1252 cannot spell
// (its ANSI name is "???"): found, read and written by the folder's own name, in either code page.
TEST_F(CodePage, SettingsBesideAProgramWhateverItsFolderIsCalled) {
    const std::wstring soft = base_ + L"\\program\\\u30BD\u30D5\u30C8";
    ASSERT_TRUE(CreateDirectoryW((base_ + L"\\program").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(soft.c_str(), nullptr));
    const std::wstring ini = soft + L"\\tavrel.ini";
    const SettingsLocation location = LocateNativeSettingsFile(soft + L"\\tavrel.exe");
    EXPECT_FALSE(location.perUser);
    EXPECT_EQ(location.nativePath, ini);
    // Once made, and once over the file that is there.
    for (const char* directory : {"C:\\one", "C:\\two"}) {
        TMemIniFile settings = OpenSettingsFile(location);
        settings.WriteString("root", "directory", directory);
        settings.UpdateFile();
        EXPECT_EQ(ReadWide(ini), std::string("[root]\r\ndirectory=") + directory + "\r\n\r\n");
        EXPECT_EQ(OpenSettingsFile(location).ReadString("root", "directory", ""), directory);
    }
    EXPECT_EQ(NamesIn(soft), std::vector<std::wstring>{L"tavrel.ini"});
}

// A character the code page lacks becomes "?", which names no file, never the look-alike that
// the system's best fit would pick (a full-width backslash would turn into a real one).
TEST(CodePageConversions, EachWayByTheSystemsCodePage) {
    struct Case {
        unsigned codePage;
        std::string utf8, native;
        bool roundTrip;
    } cases[] = {
        {932, "a＼b", "a\x81\x5F" "b", true},
        {932, "表", "\x95\x5C", true},
        {932, "é", "?", false},
        {932, "ｱ", "\xB1", true},
        {1252, "a＼b", "a?b", false},
        {1252, "Été", "\xC9t\xE9", true},
        {1252, "表", "?", false},
        {1252, "€", "\x80", true},
    };
    int run = 0;
    for (const Case& c : cases) {
        if (c.codePage != GetACP()) continue;
        ++run;
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToNative(c.utf8), c.native);
        if (c.roundTrip) {
            EXPECT_EQ(NativeToUtf8(c.native), c.utf8);
        }
    }
    EXPECT_GT(run, 0) << "no cases for code page " << GetACP();
    // Bytes that do not decode show as U+FFFD, and the bytes after them still decode.
    if (GetACP() == 932) {
        EXPECT_EQ(NativeToUtf8("\x81\x20x\x95\x5C"), "\xEF\xBF\xBD x表");
    }
    // Text that is not UTF-8 does not stop the conversion.
    EXPECT_EQ(Utf8ToNative("a\xFF" "b"), "a?b");
}

}  // namespace
}  // namespace tavrel
