// The user's folders: the home folder and the music folder, from each place that may name them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/os/userfolders.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

// One home folder for the settings, the music folder and the folder picker: HOME when it is
// absolute, else the password database's; never with a separator at its end.
TEST(UserFoldersTest, HomeFolderIsAbsoluteWithoutATrailingSeparator) {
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

// The music folder a first start opens on, from each place that may name it, and what each
// place may hold instead: nothing, a wrong kind of file, a value of the wrong form.
TEST(UserFoldersTest, UserMusicFolderFromTheEnvironmentTheUserDirsFileOrHome) {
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

}  // namespace
}  // namespace tavrel
