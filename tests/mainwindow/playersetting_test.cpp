// The player the settings file names, read from the program's own settings file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "mainwindow/playersetting.h"
#include "platform/settings/settingsfile.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace tavrel
