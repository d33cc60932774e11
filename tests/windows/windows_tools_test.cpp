// tavrel-tags.exe as a user runs it on Windows: paths arrive as code page 932 bytes on the command
// line, and a folder whose name ends in a double-byte character with 0x5C as second byte is
// listed as a folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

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

}  // namespace
}  // namespace tavrel
