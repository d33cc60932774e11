// Where the settings file is looked for: beside the program wherever it can be written or created,
// else per user.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"
#include "tests/support/tempfolder.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/privileges.h"
#endif

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

#ifndef _WIN32

// Sets an environment variable (or removes it, for nullopt) while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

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

// One home folder for the settings, the music folder and the folder picker: HOME when it is
// absolute, else the password database's; never with a separator at its end.
TEST(SettingsFileTest, HomeFolderIsAbsoluteWithoutATrailingSeparator) {
    TempFolder home;
    const struct passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    std::string account = user->pw_dir;
    while (account.size() > 1 && account.back() == '/') account.pop_back();
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {home.str(), home.str()},
        {home.str() + "/", home.str()},
        {home.str() + "//", home.str()},
        {std::string("/"), "/"},
        {std::string("//"), "/"},
        {std::string("relative/home"), account},
        {std::string(""), account},
        {std::nullopt, account},
    };
    for (const auto& [named, expected] : cases) {
        ScopedEnv homeVar("HOME", named);
        EXPECT_EQ(HomeFolder(), expected) << named.value_or("(unset)");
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

TEST(SettingsFileTest, PerUserFolderIsMadeForTheUserAlone) {
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    TempFolder root;
    const fs::path file = root.path() / "config" / "tavrel" / "tavrel.ini";
    PrepareSettingsFolder({file.string(), false});
    EXPECT_FALSE(fs::exists(root.path() / "config")) << "beside the program nothing is made";
    PrepareSettingsFolder({file.string(), true});
    for (const fs::path& folder : {file.parent_path(), file.parent_path().parent_path()}) {
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    PrepareSettingsFolder({file.string(), true});  // made already: nothing to do

    // A home that takes no new folder: the error names the settings file.
    fs::remove_all(root.path() / "config");
    fs::permissions(root.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        PrepareSettingsFolder({file.string(), true});
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.FileName(), file.string());
        EXPECT_EQ(e.Code(), EACCES);
        EXPECT_EQ(std::string(e.what()), "ファイル \"" + file.string() + "\" を作成できません。アクセスが拒否されました。");
    }
}

// The music folder a first start opens on, from each place that may name it, and what each
// place may hold instead: nothing, a wrong kind of file, a value of the wrong form.
TEST(SettingsFileTest, UserMusicFolderFromTheEnvironmentTheUserDirsFileOrHome) {
    TempFolder root;
    const std::string home = root.Folder("home");
    const std::string config = root.Folder("config");
    const std::string tunes = root.Folder("Tunes");
    const std::string sjis = root.Folder("\x89\xb9\x8a\x79");  // 音楽 in Shift-JIS bytes
    ScopedEnv homeVar("HOME", home);
    ScopedEnv configVar("XDG_CONFIG_HOME", config);
    const std::string dirs = config + "/user-dirs.dirs";
    const std::string music = home + "/Music";
    fs::create_directories(fs::path(home) / "Musik");
    fs::create_directories(fs::path(home) / "My \"Songs\" $x");

    struct Case {
        const char* name;
        std::optional<std::string> env;   // XDG_MUSIC_DIR
        std::optional<std::string> file;  // user-dirs.dirs
        bool homeMusic;                   // ~/Music exists
        std::string expected;
    };
    const Case cases[] = {
        {"nothing names one", std::nullopt, std::nullopt, false, ""},
        {"~/Music", std::nullopt, std::nullopt, true, music},
        {"the environment first", tunes, "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", true, tunes},
        {"the environment, a slash at the end", tunes + "//", std::nullopt, false, tunes},
        {"the environment, a relative path", std::string("Tunes"), std::nullopt, true, music},
        {"the environment, no such folder", root.str() + "/none", std::nullopt, true, music},
        {"the environment, the home folder", home, std::nullopt, false, ""},
        {"the environment, bytes that are no UTF-8", sjis, std::nullopt, false, sjis},
        {"the file, under $HOME", std::nullopt, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                "  XDG_MUSIC_DIR=\"$HOME/Musik\"\n", true, home + "/Musik"},
        {"the file, absolute", std::nullopt, "XDG_MUSIC_DIR=\"" + tunes + "\"", false, tunes},
        {"the file, escapes", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/My \\\"Songs\\\" \\$x\"\n", false,
         home + "/My \"Songs\" $x"},
        {"the file, the last line wins", std::nullopt, "XDG_MUSIC_DIR=\"/none\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", false,
         home + "/Musik"},
        {"the file, turned off (the home folder)", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/\"\n", true, music},
        {"the file, relative", std::nullopt, "XDG_MUSIC_DIR=\"Musik\"\n", true, music},
        {"the file, $HOMEX", std::nullopt, "XDG_MUSIC_DIR=\"$HOMEX\"\n", false, ""},
        {"the file, unquoted", std::nullopt, "XDG_MUSIC_DIR=$HOME/Musik\n", false, ""},
        {"the file, unclosed quote", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Musik\n", false, ""},
        {"the file, a NUL inside", std::nullopt, std::string("XDG_MUSIC_DIR=\"$HOME/Musik\0x\"\n", 30), false, ""},
        {"the file, another key", std::nullopt, "XDG_MUSIC_DIRS=\"$HOME/Musik\"\n", false, ""},
        {"the file, larger than any such file", std::nullopt,
         std::string(70000, '#') + "\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", true, music},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv musicVar("XDG_MUSIC_DIR", c.env);
        fs::remove(fs::path(dirs));
        if (c.file) std::ofstream(dirs, std::ios::binary) << *c.file;
        if (c.homeMusic) fs::create_directory(fs::path(music));
        else fs::remove(fs::path(music));
        EXPECT_EQ(UserMusicFolder(), c.expected);
    }

    // What stands in the place of the user-dirs file or of ~/Music is no folder to open: a FIFO
    // (which must not block the start), a folder, a plain file.
    ScopedEnv musicVar("XDG_MUSIC_DIR", std::nullopt);
    fs::remove(fs::path(dirs));
    fs::remove(fs::path(music));
    ASSERT_EQ(::mkfifo(dirs.c_str(), 0600), 0);
    std::ofstream(music) << "not a folder";
    EXPECT_EQ(UserMusicFolder(), "");
    fs::remove(fs::path(dirs));
    fs::create_directory(fs::path(dirs));
    EXPECT_EQ(UserMusicFolder(), "");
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
    EXPECT_EQ(FirstStartFolder({file, true}), home + "/Music") << "no folder for the file yet";
    EXPECT_EQ(FirstStartFolder({root.str() + "/bin/tavrel.ini", false}), "") << "a copy beside its own file";
    fs::create_directories(fs::path(file).parent_path());
    fs::create_symlink(fs::path(root.str() + "/none"), fs::path(file));
    EXPECT_EQ(FirstStartFolder({file, true}), "") << "a link that leads nowhere is a file that was made";
    fs::remove(fs::path(file));
    std::ofstream(file) << "";
    EXPECT_EQ(FirstStartFolder({file, true}), "") << "an empty file";
}

#endif

// The settings file of this test program, removed before and after the test.
class ProgramSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { Remove(); }
    void TearDown() override { Remove(); }
    static fs::path File() { return fs::path(SettingsFilePath()); }
    static void Remove() {
        std::error_code ec;
        fs::remove_all(File(), ec);
    }
    static void Write(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
};

TEST_F(ProgramSettingsFileTest, NamesTheMprisPlayerAndIsReadAgainOnlyWhenChanged) {
    const struct {
        const char* file;  // nullptr: no file; "/": a folder where the file would be
        std::string player;
    } cases[] = {
        {nullptr, ""},
        {"[root]\r\ndirectory=/music\r\n", ""},
        {"[player]\r\nmpris=vlc\r\n", "vlc"},
        {"[Player]\r\nmpris=org.mpris.MediaPlayer2.audacious\r\n", "org.mpris.MediaPlayer2.audacious"},
        {"/", ""},  // cannot be read: no player named, and nothing thrown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        Remove();
        if (c.file && std::string(c.file) == "/") {
            fs::create_directories(File());
        } else if (c.file) {
            Write(c.file);
        }
        EXPECT_EQ(ConfiguredMprisPlayer(), c.player);
    }

    // Asked at every player command, the file is read only when its size or time changed: the
    // same size and time with another text still give the name read before.
    Remove();
    Write("[player]\r\nmpris=vlc\r\n");
    EXPECT_EQ(ConfiguredMprisPlayer(), "vlc");
    const auto written = fs::last_write_time(File());
    Write("[player]\r\nmpris=abc\r\n");
    fs::last_write_time(File(), written);
    EXPECT_EQ(ConfiguredMprisPlayer(), "vlc");
    fs::last_write_time(File(), written + std::chrono::seconds(1));
    EXPECT_EQ(ConfiguredMprisPlayer(), "abc");
}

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
