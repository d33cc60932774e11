// Where the settings file is looked for: beside the program wherever it can be written or created,
// else per user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"
#include "tests/support/filebytes.h"
#include "tests/support/tempfolder.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/privileges.h"
#include "tests/support/scopedenv.h"
#endif

namespace tavrel {
namespace {

using tavrel::testing::FileBytes;

namespace fs = std::filesystem;
using testing::TempFolder;

#ifndef _WIN32

using testing::ScopedEnv;

TEST(SettingsFileTest, PerUserFileFollowsTheBaseDirectoryRules) {
    TempFolder home;
    ScopedEnv homeVar("HOME", home.str());
    const std::string fromHome = home.str() + "/.config/tavrel/tavrel.ini";
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::string("/xdg/config"), "/xdg/config/tavrel/tavrel.ini"},
        {std::string("/xdg/config/"), "/xdg/config/tavrel/tavrel.ini"},
        {std::nullopt, fromHome},
        {std::string(""), fromHome},
        {std::string("relative/config"), fromHome},  // only an absolute path counts
    };
    for (const auto& [xdg, expected] : cases) {
        ScopedEnv xdgVar("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(PerUserSettingsPath(), expected) << xdg.value_or("(unset)");
    }
    // Nor does a relative home count: the user's entry in the password database names it.
    ScopedEnv xdgVar("XDG_CONFIG_HOME", std::nullopt);
    const struct passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    for (const char* relative : {"relative/home", "."}) {
        ScopedEnv relativeHome("HOME", std::string(relative));
        EXPECT_EQ(PerUserSettingsPath(), std::string(user->pw_dir) + "/.config/tavrel/tavrel.ini") << relative;
    }
}

TEST(SettingsFileTest, BesideTheProgramWhereverItCanBeWrittenOrCreated) {
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    TempFolder root;
    ScopedEnv xdg("XDG_CONFIG_HOME", (root.path() / "config").string());
    const std::string perUser = (root.path() / "config" / "tavrel" / "tavrel.ini").string();
    const fs::path bin = root.path() / "bin";
    const fs::path beside = bin / "tavrel.ini";
    const fs::perms rx = fs::perms::owner_read | fs::perms::owner_exec;
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* name;
        fs::perms folder;
        std::optional<fs::perms> file;  // none: no file there
        bool perUserExpected;
    };
    const Case cases[] = {
        {"a portable copy's first start", fs::perms::owner_all, std::nullopt, false},
        {"a portable copy", fs::perms::owner_all, rw, false},
        // The user marked it so: the close then fails, as it always has.
        {"a read-only file in a writable folder", fs::perms::owner_all, fs::perms::owner_read, false},
        {"a writable file in a folder that takes no new file", rx, rw, false},
        {"an installed copy", rx, std::nullopt, true},
        {"an installed copy with a file it may not write", rx, fs::perms::owner_read, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(bin);
        if (c.file) {
            std::ofstream(beside) << "[A]\r\n";
            fs::permissions(beside, *c.file);
        }
        fs::permissions(bin, c.folder);
        const SettingsLocation location = LocateSettingsFile((bin / "tavrel").string());
        EXPECT_EQ(location.perUser, c.perUserExpected);
        EXPECT_EQ(location.path, c.perUserExpected ? perUser : beside.string());
        fs::permissions(bin, fs::perms::owner_all);
        fs::remove_all(bin);
    }
    // A link beside the program that is not followed stays the place: the write then says why.
    if (testing::HasCapability(CAP_CHOWN)) {
        fs::create_directories(bin);
        std::ofstream(root.path() / "elsewhere.ini") << "[A]\r\n";
        fs::create_symlink(root.path() / "elsewhere.ini", beside);
        ASSERT_EQ(::lchown(beside.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        fs::permissions(bin, rx);
        EXPECT_EQ(LocateSettingsFile((bin / "tavrel").string()).path, beside.string());
        fs::permissions(bin, fs::perms::owner_all);
        fs::remove_all(bin);
    }
    // An installed copy keeps its settings per user, for the superuser as for everyone: its own
    // rights would let it write there, but the folder is the system's.
    EXPECT_EQ(LocateSettingsFile("/usr/bin/tavrel").path, perUser);
    if (::geteuid() == 0 && testing::HasCapability(CAP_CHOWN)) {
        // Nor does the superuser write into another user's folder that anyone may write.
        fs::create_directories(bin);
        fs::permissions(bin, fs::perms::all);
        ASSERT_EQ(::chown(bin.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(LocateSettingsFile((bin / "tavrel").string()).path, perUser);
        fs::remove_all(bin);
    }
    // A program whose own path is unknown never uses the working folder.
    EXPECT_EQ(LocateSettingsFile("").path, perUser);
    EXPECT_EQ(LocateSettingsFile("tavrel").path, perUser);
}

TEST(SettingsFileTest, APerUserFileStartsFromTheFileBesideTheProgram) {
    // A copy whose folder takes no file keeps its settings per user; until the per-user file
    // exists, they start from the file beside the program: its root folder and every section
    // written there by hand. Only the per-user file is written; once it exists, it alone is read.
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    TempFolder root;
    const std::string home = root.Folder("home");
    fs::create_directories(fs::path(home) / "Music");
    ScopedEnv homeVar("HOME", home);
    ScopedEnv musicVar("XDG_MUSIC_DIR", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", (root.path() / "config").string());
    const fs::path perUser = root.path() / "config" / "tavrel" / "tavrel.ini";
    const fs::path bin = root.path() / "bin";
    const fs::path beside = bin / "tavrel.ini";
    const std::string besideText = "[MainWindow]\r\nTop=33\r\n[root]\r\ndirectory=/srv/\x83\x5c\r\n[Hand]\r\nk=v\r\n";
    fs::create_directories(bin);
    std::ofstream(beside, std::ios::binary) << besideText;
    // As on a read-only medium, neither the folder nor the file can be written.
    fs::permissions(beside, fs::perms::owner_read);
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec);

    const SettingsLocation location = LocateSettingsFile((bin / "tavrel").string());
    ASSERT_TRUE(location.perUser);
    EXPECT_EQ(location.path, perUser.string());
    EXPECT_EQ(location.startFrom, beside.string());
    EXPECT_EQ(FirstStartFolder(location), "") << "the file beside the program names the folder to open";
    {
        TMemIniFile ini = OpenSettingsFile(location);
        EXPECT_EQ(ini.ReadInteger("MainWindow", "Top", 140), 33);
        EXPECT_EQ(ini.ReadString("root", "directory", ""), "/srv/\x83\x5c");
        ini.WriteInteger("MainWindow", "Top", 44);
        PrepareSettingsFolder(location);
        ini.UpdateFile();
    }
    EXPECT_EQ(FileBytes(perUser), "[MainWindow]\r\nTop=44\r\n\r\n[root]\r\ndirectory=/srv/\x83\x5c\r\n\r\n[Hand]\r\nk=v\r\n\r\n");
    EXPECT_EQ(FileBytes(beside), besideText);
    fs::permissions(bin, fs::perms::owner_all);
    fs::permissions(beside, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(beside, std::ios::binary) << "[Hand]\r\nk=changed\r\n";
    fs::permissions(beside, fs::perms::owner_read);
    EXPECT_EQ(OpenSettingsFile(location).ReadString("Hand", "k", ""), "v") << "the per-user file, once made, is read";

    // Without the file beside the program, or with one that cannot be read, the per-user file
    // starts empty and a first start opens on the music folder.
    fs::remove_all(root.path() / "config");
    fs::permissions(beside, fs::perms::none);
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(OpenSettingsFile(location).ReadString("Hand", "k", "none"), "none");
    fs::permissions(bin, fs::perms::owner_all);
    fs::remove(beside);
    EXPECT_EQ(OpenSettingsFile(location).ReadString("Hand", "k", "none"), "none");
    EXPECT_EQ(FirstStartFolder(location), home + "/Music");
}

TEST(SettingsFileTest, PerUserFolderIsMadeForTheUserAlone) {
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    TempFolder root;
    const fs::path file = root.path() / "config" / "tavrel" / "tavrel.ini";
    PrepareSettingsFolder(SettingsLocationOf(file.string(), false));
    EXPECT_FALSE(fs::exists(root.path() / "config")) << "beside the program nothing is made";
    PrepareSettingsFolder(SettingsLocationOf(file.string(), true));
    for (const fs::path& folder : {file.parent_path(), file.parent_path().parent_path()}) {
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    PrepareSettingsFolder(SettingsLocationOf(file.string(), true));  // made already: nothing to do

    // A home that takes no new folder: the error names the settings file.
    fs::remove_all(root.path() / "config");
    fs::permissions(root.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        PrepareSettingsFolder(SettingsLocationOf(file.string(), true));
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.FileName(), file.string());
        EXPECT_EQ(e.Code(), EACCES);
        EXPECT_EQ(std::string(e.what()), "ファイル \"" + file.string() + "\" を作成できません。アクセスが拒否されました。");
    }
}

// Only the first start of a copy that keeps its settings per user opens on the music folder.
TEST(SettingsFileTest, FirstStartFolderOnlyWithoutAPerUserFile) {
    TempFolder root;
    const std::string home = root.Folder("home");
    ScopedEnv homeVar("HOME", home);
    ScopedEnv musicVar("XDG_MUSIC_DIR", std::nullopt);
    ScopedEnv configVar("XDG_CONFIG_HOME", root.str() + "/config");
    fs::create_directories(fs::path(home) / "Music");
    const std::string file = root.str() + "/config/tavrel/tavrel.ini";
    EXPECT_EQ(FirstStartFolder(SettingsLocationOf(file, true)), home + "/Music") << "no folder for the file yet";
    EXPECT_EQ(FirstStartFolder(SettingsLocationOf(root.str() + "/bin/tavrel.ini", false)), "")
        << "a copy beside its own file";
    fs::create_directories(fs::path(file).parent_path());
    fs::create_symlink(fs::path(root.str() + "/none"), fs::path(file));
    EXPECT_EQ(FirstStartFolder(SettingsLocationOf(file, true)), "")
        << "a link that leads nowhere is a file that was made";
    fs::remove(fs::path(file));
    std::ofstream(file) << "";
    EXPECT_EQ(FirstStartFolder(SettingsLocationOf(file, true)), "") << "an empty file";
}

#endif

TEST(SettingsFileTest, ExecutablePathIsThisProgram) {
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
#ifdef _WIN32
    const char* const name = "platform_settings_test.exe";
#else
    const char* const name = "platform_settings_test";
#endif
    EXPECT_TRUE(
        fs::equivalent(fs::path(exe), fs::path(TAVREL_BINARY_DIR) / "tests" / "platform" / "settings" / name));
}

}  // namespace
}  // namespace tavrel
