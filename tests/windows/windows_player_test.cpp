// The player operations as the program runs them on Windows: FindWindowA and SendMessageTimeoutA
// against tavrel-peer.exe processes holding the players' window classes, and ShellExecuteA
// against a recorder registered as the program that opens the files.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "player/win32/win32messenger.h"
#include "tests/support/playermessages.h"
#include "tests/support/tempfolder.h"
#include "tests/windows/peerprocess.h"
#include "tests/windows/winfixture.h"

namespace tavrel {
namespace {

using testing::kHyou;
using testing::kSo;
using testing::RunEveryOperation;
using testing::ScmpxLinesForEveryOperation;
using testing::WinampLinesForEveryOperation;
using testing::HelperPath;
using testing::Lines;
using testing::PeerProcess;
using testing::WaitUntil;

// The operations reach the players through the window-message carrier, as the program installs it.
struct Win32CarrierInstalled {
    Win32Messenger messenger;
    Win32CarrierInstalled() { SetPlayerMessenger(&messenger); }
} const win32CarrierInstalled;

class WindowsPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows of these classes left by anything else would take the messages.
        ASSERT_EQ(FindWindowA(WinampClassName, nullptr), nullptr);
        ASSERT_EQ(FindWindowA(ScmpxClassName, nullptr), nullptr);
    }
};

TEST_F(WindowsPlayerTest, WinampIsServedFirst) {
    PeerProcess scmpx(ScmpxClassName);
    PeerProcess winamp(WinampClassName);
    ASSERT_TRUE(scmpx.WaitReady() && winamp.WaitReady());

    const std::string path = "C:\\" + kHyou + "\\" + kSo + "01.mp3";
    RunEveryOperation(path);
    // The record's bytes crossed into the other process, with the terminating zero.
    EXPECT_EQ(winamp.WaitForLines(7), WinampLinesForEveryOperation(path));
    EXPECT_EQ(scmpx.LinesAfterBarrier(), Lines{});
}

TEST_F(WindowsPlayerTest, ScmpxGetsOneSignExtendedByteAMessage) {
    PeerProcess scmpx(ScmpxClassName);
    ASSERT_TRUE(scmpx.WaitReady());

    const std::string path = "C:\\" + kSo + "\\0123456789.mp3";
    ASSERT_EQ(path.size(), 20u);
    RunEveryOperation(path);
    const Lines lines = scmpx.WaitForLines(4 + 21);
    ASSERT_EQ(lines.size(), 4u + 21u);
    EXPECT_EQ(lines, ScmpxLinesForEveryOperation(path));
    // The path's bytes in order, 0x83 arriving as 0xFFFFFF83, then the terminating zero.
    EXPECT_EQ(lines[4], "msg=1024 wparam=0x00000043 lparam=100");
    EXPECT_EQ(lines[4 + 3], "msg=1024 wparam=0xffffff83 lparam=100");
    EXPECT_EQ(lines[4 + 4], "msg=1024 wparam=0x0000005c lparam=100");
    EXPECT_EQ(lines[4 + 19], "msg=1024 wparam=0x00000033 lparam=100");
    EXPECT_EQ(lines[4 + 20], "msg=1024 wparam=0x00000000 lparam=100");
    EXPECT_EQ(scmpx.LinesAfterBarrier().size(), 25u) << "nothing more arrives";
}

TEST_F(WindowsPlayerTest, UnansweredMessagesDoNotStopTheSequence) {
    PeerProcess scmpx(ScmpxClassName, "--hang");
    ASSERT_TRUE(scmpx.WaitReady());
    PlayerAddFile(kNoWindow, "a\xE0");
    PlayerPlay();
    EXPECT_EQ(scmpx.WaitForLines(4), (Lines{
                                         "msg=1024 wparam=0x00000061 lparam=100",
                                         "msg=1024 wparam=0xffffffe0 lparam=100",
                                         "msg=1024 wparam=0x00000000 lparam=100",
                                         "msg=1024 wparam=0x00000000 lparam=102",
                                     }));
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Makes the recorder the program that opens files of one extension while the object lives.
// Under Wine the prefix belongs to the test run, so it takes ".mp3" itself, machine-wide (Wine's
// shell reads only those associations); on a real desktop an extension of the test's own, for
// this user only, keeps the user's associations untouched.
class RecorderAssociation {
public:
    RecorderAssociation()
        : root_(UnderWine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER),
          extension_(UnderWine() ? ".mp3" : ".tavrel-shell-test") {
        const std::string command = "\"" + HelperPath("tavrel-shell-recorder.exe") + "\" \"%1\"";
        ok_ = SetDefault("Software\\Classes\\" + extension_, kProgId) &&
              SetDefault(std::string("Software\\Classes\\") + kProgId + "\\shell\\open\\command", command);
    }
    ~RecorderAssociation() {
        RegDeleteTreeA(root_, ("Software\\Classes\\" + extension_).c_str());
        RegDeleteTreeA(root_, (std::string("Software\\Classes\\") + kProgId).c_str());
    }
    bool Ok() const { return ok_; }
    const std::string& Extension() const { return extension_; }

private:
    static constexpr char kProgId[] = "Tavrel.ShellRecorderTest";

    bool SetDefault(const std::string& key, const std::string& value) const {
        HKEY handle;
        if (RegCreateKeyExA(root_, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const LONG result = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                           static_cast<DWORD>(value.size() + 1));
        RegCloseKey(handle);
        return result == ERROR_SUCCESS;
    }

    HKEY root_;
    std::string extension_;
    bool ok_ = false;
};

Lines LogLines(const std::string& log) {
    Lines lines;
    std::string text = testing::ReadFileBytes(log);
    if (text == "<cannot open>") return lines;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        lines.push_back(line);
    }
    return lines;
}

// True while any tavrel-shell-recorder.exe process runs.
bool RecorderRuns() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return true;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool runs = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !runs; more = Process32Next(snapshot, &entry))
        runs = lstrcmpiA(entry.szExeFile, "tavrel-shell-recorder.exe") == 0;
    CloseHandle(snapshot);
    return runs;
}

TEST_F(WindowsPlayerTest, WithoutPlayersTheShellOpensEachFile) {
    testing::TempFolder temp;
    RecorderAssociation association;
    ASSERT_TRUE(association.Ok());
    const std::string log = temp / "shell.log";
    ASSERT_TRUE(SetEnvironmentVariableA("TAVREL_SHELL_LOG", log.c_str()));

    const std::string folder = temp.Folder(kHyou);
    const std::string ext = association.Extension();
    const Lines paths = {folder + "\\" + kSo + "1" + ext, folder + "\\B 2" + ext, folder + "\\3" + ext};
    for (const std::string& path : paths) ASSERT_TRUE(testing::WriteFileBytes(path, "x"));

    // The transport commands find no window and open nothing; each file added is opened.
    RunEveryOperation(paths[0]);
    for (std::size_t i = 1; i < paths.size(); ++i) PlayerAddFile(kNoWindow, paths[i]);

    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= paths.size(); })) << "the recorder did not run";
    // The shell has started every recorder it was asked for by the time each call returned; once
    // none runs, a stray fourth one has written its line too.
    ASSERT_TRUE(WaitUntil([] { return !RecorderRuns(); })) << "a recorder still runs";
    Lines opened = LogLines(log);
    // The three processes run side by side, so their lines may come in any order.
    std::sort(opened.begin(), opened.end());
    Lines expected = paths;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
    SetEnvironmentVariableA("TAVREL_SHELL_LOG", nullptr);
}

}  // namespace
}  // namespace tavrel
