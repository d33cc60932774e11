// The settings store against real files in temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/settings/memini.h"
#include "platform/text/encoding.h"
#include "tests/support/filebytes.h"
#include "tests/support/tempfolder.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/support/privileges.h"
#include "tests/support/runprogram.h"
#endif

namespace tavrel {
namespace {

using tavrel::testing::FileBytes;

namespace fs = std::filesystem;
using testing::TempFolder;

// Binary mode keeps "\r\n" and lone "\r" or "\n" as given on every platform, and the string's own
// length is written, so NUL bytes reach the file too. An existing file is truncated. The stream
// closes when the function returns, so a reader opened on the next line sees all the bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Names come in whatever order the system lists them, so a caller compares a single name, a count,
// or sorts both sides first. Names beginning with a dot are listed as well; a forgotten
// ".tavrel.ini.….tmp" would therefore show up.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// The system's reason as the error box gives it: in the Japanese platform's words for the reasons
// a user meets, whatever the system's language; the system's own text for the rest.
std::string ExpectedReason(long code) {
#ifdef _WIN32
    switch (code) {
    case ERROR_ACCESS_DENIED: return NativeText("アクセスが拒否されました。");
    case ERROR_PATH_NOT_FOUND: return NativeText("指定されたパスが見つかりません。");
    case ERROR_FILE_NOT_FOUND: return NativeText("指定されたファイルが見つかりません。");
    }
    // For codes outside the switch the system's message is used. Windows ends such messages with a
    // line break, which is cut off below together with trailing blanks, so that the reason can
    // close the error's sentence.
    std::string text = std::system_category().message(static_cast<int>(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
#else
    switch (code) {
    case EACCES: return "アクセスが拒否されました。";
    case ENOENT: return "指定されたパスが見つかりません。";
    case EISDIR: return "同じ名前のフォルダーがあります。";
    case ENOTDIR: return "パスの途中にフォルダーではないファイルがあります。";
    case EROFS: return "メディアは書き込み禁止になっています。";
    case ENOSPC: return "ディスクに十分な空き領域がありません。";
    }
    // On POSIX the codes are errno values, so the generic category gives the matching system text.
    // EINVAL, EPERM and EDQUOT are not in the switch above; tests that expect a Japanese reason
    // for those pass it to ExpectFileError themselves.
    return std::generic_category().message(static_cast<int>(code));
#endif
}

// The error names the settings file and gives the reason, as the Japanese platform's own file
// errors do.
void ExpectFileError(const EIniFileError& e, const std::string& operation, const fs::path& path, long code,
                     const std::string& reason) {
    EXPECT_EQ(e.Code(), code);
    // The name expected is the one given to the constructor. In the test of links this is the
    // link's own name, not that of the file it points to.
    EXPECT_EQ(e.FileName(), path.string());
    EXPECT_EQ(e.Reason(), reason);
    // "open" picks the sentence for a failed read; any other word picks the one for a failed
    // write. With the name /t/tavrel.ini and EACCES, a write is expected to say: ファイル
    // "/t/tavrel.ini" を作成できません。アクセスが拒否されました。
    const std::string verb = operation == "open" ? "\" を開けません。" : "\" を作成できません。";
    EXPECT_EQ(std::string(e.what()), NativeText("ファイル \"") + path.string() + NativeText(verb) + reason);
}

// Shorthand for codes whose reason ExpectedReason knows. The five-argument form is needed where
// the program words the reason itself, as it does for a FIFO.
void ExpectFileError(const EIniFileError& e, const std::string& operation, const fs::path& path, long code) {
    ExpectFileError(e, operation, path, code, ExpectedReason(code));
}

// GoogleTest builds a new fixture for each test, so each one starts with a folder of its own and
// no settings file in it. Tests create the file themselves when they need one.
class MemIniTest : public ::testing::Test {
protected:
    TempFolder dir;
    // Initialised from dir, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    fs::path ini = dir.path() / "tavrel.ini";
};

// The settings a window writes when it closes, in the order it writes them.
void WriteAllSettings(TMemIniFile& file, const std::string& directory) {
    // For a file that does not exist yet, this order is also the order of the text:
    // FileWrittenFromScratch compares the bytes, so moving a line here changes what it must
    // expect.
    file.WriteInteger("MainWindow", "Top", 140);
    file.WriteInteger("MainWindow", "Left", -8);
    file.WriteInteger("MainWindow", "Height", 570);
    file.WriteInteger("MainWindow", "Width", 800);
    file.WriteInteger("MainWindow", "LeftViewWidth", 250);
    const int widths[] = {120, 25, 120, 120, 120};
    // The key counts from one while the array counts from zero: i = 0 writes COLUMN_01_WIDTH=120
    // and i = 1 writes COLUMN_02_WIDTH=25.
    for (int i = 0; i < 5; ++i) file.WriteInteger("RightView", "COLUMN_0" + std::to_string(i + 1) + "_WIDTH", widths[i]);
    file.WriteString("root", "directory", directory);
}

// The same table is run twice, once on values held in memory and once on values read from a file,
// because the two paths treat blanks differently. A text that does not convert as a whole, or does
// not fit 32 bits, yields the default.
TEST_F(MemIniTest, IntegerConversions) {
    struct Case {
        const char* text;
        std::int32_t expected;  // 140 is the default passed in
    };
    // A sign may stand before the prefix and the range is checked on the signed result: 0x80000000
    // is 2147483648, one too many, while -$80000000 is -2147483648 and fits. The lowest value is
    // spelled -2147483647 - 1 because 2147483648 is itself no int literal.
    const Case cases[] = {
        {"32", 32}, {"0x20", 32}, {"0X20", 32}, {"$20", 32}, {"x20", 32}, {"X20", 32}, {"$fF", 255},
        {"-8", -8}, {"+7", 7}, {"-0x10", -16}, {" 12", 12}, {"\t12", 12}, {"00012", 12},
        {"0x000000000020", 32}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"0x7FFFFFFF", 2147483647}, {"-$80000000", -2147483647 - 1},
        // None of these converts as a whole.
        {"12abc", 140}, {"", 140}, {"abc", 140}, {"2147483648", 140}, {"-2147483649", 140},
        {"0x80000000", 140}, {"99999999999999999999", 140}, {"0x", 140}, {"$", 140}, {"-", 140},
        {"1 2", 140}, {"- 1", 140}, {"0xG", 140}, {"1.5", 140}, {"0x-1", 140}, {"+-1", 140}, {"$0x1", 140},
    };
    // In memory, exactly as given.
    TMemIniFile memory(ini.string());
    // Each round overwrites the same key, so this also checks that a read sees the latest value
    // written, without UpdateFile in between.
    for (const Case& c : cases) {
        memory.WriteString("Values", "Key", c.text);
        EXPECT_EQ(memory.ReadInteger("Values", "Key", 140), c.expected) << '"' << c.text << '"';
    }
    // Blanks before a number are accepted, as " 12" in the table shows, but one after it makes the
    // conversion fail and the default comes back.
    memory.WriteString("Values", "Key", "12 ");
    EXPECT_EQ(memory.ReadInteger("Values", "Key", 140), 140);

    // Through the file, where the blanks around a value are dropped.
    std::string text = "[Values]\r\n";
    // Every case gets a key of its own, k0, k1 and so on, so that one file can hold the whole
    // table. The first line reads "k0=32".
    for (std::size_t i = 0; i < std::size(cases); ++i) text += "k" + std::to_string(i) + "=" + cases[i].text + "\r\n";
    text += "trailing = 12 \r\n";
    WriteBytes(ini, text);
    TMemIniFile file(ini.string());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(file.ReadInteger("Values", "k" + std::to_string(i), 140), cases[i].expected) << '"' << cases[i].text << '"';
    // The counterpart of the "12 " in memory above: reading the file has cut the value to "12"
    // before the conversion sees it, so the result is 12 and not 140.
    EXPECT_EQ(file.ReadInteger("Values", "trailing", 140), 12);
}

TEST_F(MemIniTest, NamesMatchWithoutRegardToCase) {
    // Section and key names are given in lower, upper and mixed case, none of them quite as the
    // reads below ask for both. "DIRECTORY=" has nothing after the sign, to tell an empty value
    // from a missing one.
    WriteBytes(ini, "[mainwindow]\r\ntop=0x20\r\nDIRECTORY=\r\n[ROOT]\r\nDirectory=/music\r\n");
    TMemIniFile file(ini.string());
    EXPECT_EQ(file.ReadInteger("MainWindow", "Top", 140), 32);
    EXPECT_EQ(file.ReadInteger("MAINWINDOW", "TOP", 140), 32);
    EXPECT_EQ(file.ReadString("root", "directory", "x"), "/music");
    // A key present with an empty value is a value, not a missing key.
    EXPECT_EQ(file.ReadString("MainWindow", "directory", "x"), "");
    // The two ways to miss are both covered: here the section exists and the key does not; with
    // RightView the section itself is missing. Either gives the caller's default.
    EXPECT_EQ(file.ReadInteger("MainWindow", "Left", 140), 140);
    EXPECT_EQ(file.ReadString("MainWindow", "Left", "none"), "none");
    EXPECT_EQ(file.ReadInteger("RightView", "Top", 25), 25);
    EXPECT_EQ(file.ReadString("RightView", "Top", "none"), "none");
}

TEST_F(MemIniTest, FileWrittenFromScratch) {
    {
        TMemIniFile file(ini.string());
        EXPECT_FALSE(fs::exists(ini)) << "reading a missing file creates nothing";
        WriteAllSettings(file, "/home/user/music");
    }
    EXPECT_FALSE(fs::exists(ini)) << "freeing the object writes nothing";

    // The first object's changes went with it, so the settings are written again into a new one.
    // UpdateFile is the one step that brings them to the disk.
    TMemIniFile file(ini.string());
    WriteAllSettings(file, "/home/user/music");
    file.UpdateFile();
    // The exact form of the file: lines end in "\r\n", there are no blanks around "=", and a blank
    // line follows each section, the last one included. Other tests here rely on the same form.
    EXPECT_EQ(FileBytes(ini),
              "[MainWindow]\r\n"
              "Top=140\r\n"
              "Left=-8\r\n"
              "Height=570\r\n"
              "Width=800\r\n"
              "LeftViewWidth=250\r\n"
              "\r\n"
              "[RightView]\r\n"
              "COLUMN_01_WIDTH=120\r\n"
              "COLUMN_02_WIDTH=25\r\n"
              "COLUMN_03_WIDTH=120\r\n"
              "COLUMN_04_WIDTH=120\r\n"
              "COLUMN_05_WIDTH=120\r\n"
              "\r\n"
              "[root]\r\n"
              "directory=/home/user/music\r\n"
              "\r\n");
    // The folder held nothing before, so a temporary file that outlived the write would be a
    // second entry and break this comparison.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"tavrel.ini"}) << "no temporary file is left";

    // What was written reads back.
    TMemIniFile again(ini.string());
    EXPECT_EQ(again.ReadInteger("MainWindow", "Left", 140), -8);
    EXPECT_EQ(again.ReadInteger("RightView", "COLUMN_02_WIDTH", 0), 25);
    EXPECT_EQ(again.ReadString("root", "directory", ""), "/home/user/music");
}

TEST_F(MemIniTest, RewriteKeepsUnknownEntriesAndDropsComments) {
    WriteBytes(ini,
               "; before any section\r\n"
               "orphan=1\r\n"
               "[mainwindow]\r\n"
               "  ; a comment\r\n"
               "TOP = 5\r\n"
               "\r\n"
               "   \t\r\n"
               "Custom=kept value\r\n"
               "  no equals sign here  \r\n"
               "Left=7\r\n"
               "[ Extra ]\r\n"
               "a=b=c\r\n"
               "[Other]\r\n"
               "[MAINWINDOW]\r\n"
               "Later=9\r\n");
    // Reading trims the lines, the names and the values, so "TOP = 5" is key TOP with value 5 and
    // "[ Extra ]" is section Extra. A line is split at its first "=", which is why "a=b=c" gives a
    // the value "b=c".
    TMemIniFile file(ini.string());
    EXPECT_EQ(file.ReadString("extra", "a", ""), "b=c");
    EXPECT_EQ(file.ReadInteger("MainWindow", "Later", 0), 9) << "a section named twice is one section";
    EXPECT_EQ(file.ReadString("MainWindow", "orphan", "none"), "none");

    file.WriteInteger("MainWindow", "Top", 140);        // replaced in place, in the program's case
    file.WriteInteger("MainWindow", "Width", 800);      // new key: end of its section
    file.WriteString("root", "directory", "/music");    // new section: after the others
    file.WriteString("OTHER", "x", "1");                // existing header keeps its case
    file.UpdateFile();
    // "Later" has moved up from the second [MAINWINDOW] into the first, and Width, being new,
    // comes after it. The line without "=" stays in its place with its outer blanks gone. The key
    // before any header is dropped along with the comments and blank lines.
    EXPECT_EQ(FileBytes(ini),
              "[mainwindow]\r\n"
              "Top=140\r\n"
              "Custom=kept value\r\n"
              "no equals sign here\r\n"
              "Left=7\r\n"
              "Later=9\r\n"
              "Width=800\r\n"
              "\r\n"
              "[Extra]\r\n"
              "a=b=c\r\n"
              "\r\n"
              "[Other]\r\n"
              "x=1\r\n"
              "\r\n"
              "[root]\r\n"
              "directory=/music\r\n"
              "\r\n");
}

TEST_F(MemIniTest, LineEnds) {
    // Four spellings of the same text: lone CR, lone LF, CRLF without an end to the last line, and
    // a mixture. In the mixture "\n\r" and "\r\r\n" yield empty lines between the entries, which
    // must not disturb them.
    const char* const texts[] = {
        "[A]\rk=1\rv=x y\r[B]\rk=2\r",
        "[A]\nk=1\nv=x y\n[B]\nk=2\n",
        "[A]\r\nk=1\r\nv=x y\r\n[B]\r\nk=2",
        "[A]\r\n\r\nk=1\n\rv=x y\r\r\n[B]\n\nk=2\r\n",
    };
    for (const char* text : texts) {
        WriteBytes(ini, text);
        TMemIniFile file(ini.string());
        EXPECT_EQ(file.ReadInteger("A", "k", 0), 1) << text;
        EXPECT_EQ(file.ReadString("A", "v", ""), "x y") << text;
        EXPECT_EQ(file.ReadInteger("B", "k", 0), 2) << text;
        // Nothing was changed through the object, yet the write still happens and brings all four
        // spellings to the same bytes.
        file.UpdateFile();
        EXPECT_EQ(FileBytes(ini), "[A]\r\nk=1\r\nv=x y\r\n\r\n[B]\r\nk=2\r\n\r\n") << text;
    }
}

TEST_F(MemIniTest, ByteOrderMarkIsNoPartOfTheFirstLine) {
    // Were the mark left on the first line, that line would begin with the mark instead of "[",
    // and Top would not be found under MainWindow. The second mark stands inside a value and is
    // ordinary text there.
    WriteBytes(ini, "\xEF\xBB\xBF[MainWindow]\r\nTop=5\r\n[root]\r\ndirectory=\xEF\xBB\xBFx\r\n");
    TMemIniFile file(ini.string());
    EXPECT_EQ(file.ReadInteger("MainWindow", "Top", 140), 5);
    EXPECT_EQ(file.ReadString("root", "directory", ""), "\xEF\xBB\xBFx") << "only the file's first bytes are a mark";
    file.WriteInteger("MainWindow", "Top", 6);
    file.UpdateFile();
    // The rewritten file starts directly with "[": the leading mark is not put back, while the one
    // inside the value is kept byte for byte.
    EXPECT_EQ(FileBytes(ini), "[MainWindow]\r\nTop=6\r\n\r\n[root]\r\ndirectory=\xEF\xBB\xBFx\r\n\r\n");
}

TEST_F(MemIniTest, ManySectionsKeepTheirOrderAndMatchByName) {
    // Sections are found through an index: every one of many, named in any case, also when a
    // name comes again further down.
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    // Repeats S17 in another case, after S2999. The name has to lead to the section already known;
    // a second section would put "later" at the end of the file.
    text += "[s17]\r\nlater=1\r\n";
    WriteBytes(ini, text);
    TMemIniFile file(ini.string());
    EXPECT_EQ(file.ReadInteger("s2999", "K", -1), 2999);
    EXPECT_EQ(file.ReadInteger("S17", "later", -1), 1);
    // The sections run from S0 to S2999, so this is the first name past the end and must give the
    // default.
    EXPECT_EQ(file.ReadInteger("S3000", "k", -1), -1);
    file.WriteInteger("s0", "k", 42);
    file.WriteInteger("New", "k", 7);
    EXPECT_EQ(file.ReadInteger("NEW", "k", -1), 7);
    file.UpdateFile();
    const std::string written = FileBytes(ini);
    EXPECT_TRUE(written.starts_with("[S0]\r\nk=42\r\n\r\n[S1]\r\n"));
    // Finding these bytes in one piece shows that "later" was joined to the first S17, directly
    // before S18, and that no other text slipped between them.
    EXPECT_NE(written.find("[S17]\r\nk=17\r\nlater=1\r\n\r\n[S18]"), std::string::npos);
    EXPECT_TRUE(written.ends_with("[S2999]\r\nk=2999\r\n\r\n[New]\r\nk=7\r\n\r\n"));
}

TEST_F(MemIniTest, ChangesToASectionNamedSeveralTimesLandWhereItsKeysStand) {
    // The text is kept as read and the changes beside it: a key changed twice, one in a later
    // stretch of a section, one added to it after all its stretches, one added to a new section
    // and changed again; empty stretches and a key without a name stay as they were.
    WriteBytes(ini,
               "[B]\r\nx=1\r\n[a]\r\n =y\r\n[b]\r\n[b]\r\nz = 3\r\nplain\r\n[A]\r\nw=4\r\n[c]\r\n[B]\r\n");
    // What the file holds: B has four stretches, with x in the first, z and "plain" in the third,
    // and nothing in the other two; a has two, with the nameless key and w; c is empty.
    TMemIniFile file(ini.string());
    EXPECT_EQ(file.ReadString("a", "", "none"), "y");
    EXPECT_EQ(file.ReadInteger("b", "Z", 0), 3);
    EXPECT_EQ(file.ReadString("b", "plain", "none"), "none") << "a line without = names no key";
    // x is written twice under two spellings; the later one wins in both value and spelling,
    // giving X=11. Likewise k in the new section D becomes K=2, while the header keeps the
    // spelling it was first given.
    file.WriteInteger("B", "x", 10);
    file.WriteInteger("b", "X", 11);
    file.WriteInteger("b", "Z", 30);
    file.WriteInteger("B", "new", 5);
    file.WriteInteger("a", "W", 40);
    file.WriteInteger("D", "k", 1);
    file.WriteInteger("d", "K", 2);
    EXPECT_EQ(file.ReadInteger("B", "x", 0), 11);
    EXPECT_EQ(file.ReadInteger("b", "new", 0), 5);
    EXPECT_EQ(file.ReadInteger("D", "k", 0), 2);
    file.UpdateFile();
    // The stretches of a name come out joined where its first header stood: B takes X, Z and
    // "plain" in the order of the old text, then "new". Section c keeps its header though it holds
    // no key, and D follows as the section added last.
    EXPECT_EQ(FileBytes(ini),
              "[B]\r\nX=11\r\nZ=30\r\nplain\r\nnew=5\r\n\r\n"
              "[a]\r\n=y\r\nW=40\r\n\r\n"
              "[c]\r\n\r\n"
              "[D]\r\nK=2\r\n\r\n");
    TMemIniFile again(ini.string());
    EXPECT_EQ(again.ReadInteger("b", "new", 0), 5);
}

TEST_F(MemIniTest, LineBreakInValueCannotAddLines) {
    TMemIniFile file(ini.string());
    // Written out as it is, this value would come back as a second section that sets Top to
    // -30000. It is cut at its first line break instead, and the read below shows that the cut is
    // made on writing to memory, before any file is involved.
    file.WriteString("root", "directory", "/music/a\r\n[MainWindow]\r\nTop=-30000");
    file.WriteString("root", "second", "x\ny");
    // A break at the very start leaves nothing of the value. The key is still stored, with an
    // empty value, as the line "third=" shows.
    file.WriteString("root", "third", "\rgone");
    EXPECT_EQ(file.ReadString("root", "directory", ""), "/music/a");
    file.UpdateFile();
    EXPECT_EQ(FileBytes(ini), "[root]\r\ndirectory=/music/a\r\nsecond=x\r\nthird=\r\n\r\n");

    // Names that would read back as something else are refused.
    for (const char* key : {"a\nb", "a=b", "[a", ";a", "a\r"})
        EXPECT_THROW(file.WriteString("root", key, "1"), std::invalid_argument) << key;
    // Section names are held to the same rule. The refusal comes from the write call itself, as
    // std::invalid_argument and not as a file error, so a bad name does not wait for UpdateFile to
    // be noticed.
    EXPECT_THROW(file.WriteInteger("a\r\nb", "k", 1), std::invalid_argument);
    EXPECT_EQ(FileBytes(ini), "[root]\r\ndirectory=/music/a\r\nsecond=x\r\nthird=\r\n\r\n");
}

TEST_F(MemIniTest, MissingFolderFailsTheWrite) {
    const fs::path path = dir.path() / "missing" / "tavrel.ini";
    TMemIniFile file(path.string());  // a missing folder reads as a missing file
    file.WriteInteger("MainWindow", "Top", 1);
    try {
        file.UpdateFile();
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        // The error's own code is passed as the expected one because its number depends on the
        // platform. What is checked here is therefore the file name, the reason for that code and
        // the whole sentence.
        ExpectFileError(e, "create", path, e.Code());
        EXPECT_FALSE(e.Reason().empty());
    }
    // The write reports the missing folder and does not create it.
    EXPECT_FALSE(fs::exists(path.parent_path()));
}

#ifndef _WIN32

using testing::RunProgram;

TEST_F(MemIniTest, ReadOnlyFileFailsAndStaysIntact) {
    const std::string old = "[MainWindow]\r\nTop=1\r\n\r\n";
    WriteBytes(ini, old);
    // Only the file is read-only; its folder still takes new files. Putting a new file in its
    // place by rename needs rights on the folder alone, so the write has to heed the file's own
    // mode to fail here.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TMemIniFile file(ini.string());
    file.WriteInteger("MainWindow", "Top", 2);
    try {
        file.UpdateFile();
        FAIL() << "a read-only file was replaced";
    } catch (const EIniFileError& e) {
        ExpectFileError(e, "create", ini, EACCES);
    }
    EXPECT_EQ(FileBytes(ini), old);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"tavrel.ini"});
}

TEST_F(MemIniTest, FolderThatTakesNoNewFile) {
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    const fs::path folder = dir.path() / "locked";
    const fs::path path = folder / "tavrel.ini";
    const std::string old = "[A]\r\nk=1\r\nsome=longer line that the new contents do not have\r\n";
    struct Case {
        const char* name;
        bool exists;
        fs::perms mode;
        std::string value;  // a value to write; longer ones make the file grow
        int error;          // 0: written in place
    };
    const Case cases[] = {
        {"no file", false, fs::perms::none, "2", EACCES},
        {"a writable file, shrinking", true, fs::perms::owner_read | fs::perms::owner_write, "2", 0},
        {"a writable file, growing", true, fs::perms::owner_read | fs::perms::owner_write, std::string(300, 'v'), 0},
        {"a read-only file", true, fs::perms::owner_read, "2", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(folder);
        if (c.exists) {
            WriteBytes(path, old);
            fs::permissions(path, c.mode);
        }
        struct stat before{};
        ::stat(path.c_str(), &before);
        // Read and execute rights let the file be reached and listed, but no entry can be added. A
        // temporary file beside the settings is thus impossible, and an existing file can be
        // written only where it stands.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        TMemIniFile file(path.string());
        file.WriteString("A", "k", c.value);
        // Cases with an error use ADD_FAILURE, which lets the test go on: FAIL would return at
        // once and leave the folder locked for what comes after.
        if (c.error) {
            try {
                file.UpdateFile();
                ADD_FAILURE() << "no error";
            } catch (const EIniFileError& e) {
                ExpectFileError(e, "create", path, c.error);
            }
            EXPECT_EQ(fs::exists(path) ? FileBytes(path) : std::string(), c.exists ? old : "");
        } else {
            file.UpdateFile();
            EXPECT_EQ(FileBytes(path), "[A]\r\nk=" + c.value + "\r\nsome=longer line that the new contents do not have\r\n\r\n");
            struct stat after{};
            ::stat(path.c_str(), &after);
            // The same inode number shows that the old file was written into. A replacement would
            // be another file under the same name.
            EXPECT_EQ(after.st_ino, before.st_ino) << "written where it stands";
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        EXPECT_EQ(FolderEntries(folder).size(), c.exists ? 1u : 0u) << "no temporary file is left";
        // Entries can be removed only from a folder that may be written, so the rights come back
        // before remove_all.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }
}

TEST_F(MemIniTest, AFileWithoutANameIsNeverLookedForInTheWorkingFolder) {
    // What a program that cannot find out where it lives is left with. A working folder that
    // takes no new file shows whether the write tried it.
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    // The working folder belongs to the whole process, so it is put back at the end. The failures
    // in between are of the kind that does not leave the test early.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    TMemIniFile file("");
    file.WriteInteger("MainWindow", "Top", 1);
    try {
        file.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        // The code tells the two outcomes apart: an attempt to create a file in the locked working
        // folder would give EACCES, whereas a name that is empty gives ENOENT.
        ExpectFileError(e, "create", "", ENOENT);
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::current_path(previous);
}

TEST_F(MemIniTest, ReplacedFileKeepsOwnerGroupAndMode) {
    // A file that belongs to someone else and that this user's group may write. Making one needs
    // the right to give files away.
    if (!testing::HasCapability(CAP_CHOWN)) GTEST_SKIP() << "making a file owned by another user needs CAP_CHOWN";
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    const uid_t otherUser = 65534;
    // The file is given this user's group and mode 0660, so this user may write it through the
    // group's bits though another user owns it.
    const gid_t group = ::getegid();
    for (const bool canChown : {true, false}) {
        SCOPED_TRACE(canChown ? "replaced" : "without the right to give it back: written in place");
        WriteBytes(ini, "[A]\r\nk=1\r\n");
        ASSERT_EQ(::chown(ini.c_str(), otherUser, group), 0);
        ASSERT_EQ(::chmod(ini.c_str(), 0660), 0);
        TMemIniFile file(ini.string());
        file.WriteInteger("A", "k", 2);
        {
            // The object lives in a block of its own, so it is gone before the checks. In the
            // second round the write must manage without the right to change owners, and the
            // checks below are the same for both rounds.
            std::optional<testing::WithoutCapability> noChown;
            if (!canChown) noChown.emplace(CAP_CHOWN);
            file.UpdateFile();
        }
        EXPECT_EQ(FileBytes(ini), "[A]\r\nk=2\r\n\r\n");
        struct stat st{};
        ASSERT_EQ(::stat(ini.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, otherUser);
        EXPECT_EQ(st.st_gid, group);
        // The mask leaves the permission and set-id bits and drops the file type, which st_mode
        // carries as well.
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"tavrel.ini"});
        fs::remove(ini);
    }
}

TEST_F(MemIniTest, UnreadableFileFailsTheRead) {
    // Opening a folder for reading can succeed on POSIX, with the failure coming from the read.
    // The constructor has to report it either way, and must not take it for a missing file.
    fs::create_directory(ini);  // a folder in the file's place
    try {
        TMemIniFile file(ini.string());
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        ExpectFileError(e, "open", ini, EISDIR);
    }
    fs::remove(ini);
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    WriteBytes(ini, "[A]\r\nk=1\r\n");
    fs::permissions(ini, fs::perms::none);
    try {
        TMemIniFile file(ini.string());
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        ExpectFileError(e, "open", ini, EACCES);
    }
    // A FIFO must not hang the read, nor be replaced by the write; either says what it is.
    fs::remove(ini);
    // Opening a FIFO to read waits, by default, until someone opens it to write. Nobody does so
    // here, so a plain open in the constructor would stop the test for good.
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    const std::string fifo = "ファイルではなく名前付きパイプ (FIFO) です。";
    try {
        TMemIniFile file(ini.string());
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        ExpectFileError(e, "open", ini, EINVAL, fifo);
    }
    fs::remove(ini);
    // The order matters: the object is built while no file exists, so the read succeeds, and the
    // FIFO is made afterwards. That way it is UpdateFile that meets it.
    TMemIniFile file(ini.string());
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    try {
        file.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        ExpectFileError(e, "create", ini, EINVAL, fifo);
    }
    // A rename would have put a regular file in the FIFO's place without any error, so its kind is
    // checked as well as the exception.
    EXPECT_TRUE(fs::is_fifo(ini));
}

TEST_F(MemIniTest, ReasonsAUserMeetsAreInJapanese) {
    // A file on the way to the settings file is no folder: met for real.
    WriteBytes(dir.path() / "file", "x");
    const fs::path underAFile = dir.path() / "file" / "tavrel.ini";
    // Here the constructor does not throw: a path that runs through a regular file reads as a
    // missing file. The error appears when UpdateFile has to create something.
    TMemIniFile file(underAFile.string());
    file.WriteInteger("A", "k", 1);
    try {
        file.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        ExpectFileError(e, "create", underAFile, ENOTDIR, "パスの途中にフォルダーではないファイルがあります。");
    }
    // A read-only file system and a full one, met for real by a writer in mounts of its own.
    const fs::path media = dir.path() / "media";
    const std::string writer = TAVREL_BINARY_DIR "/tests/platform/settings/ini_writer";
    const std::pair<std::string, std::string> mounts[] = {
        {"mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\"", "メディアは書き込み禁止になっています。"},
        {"mount -t tmpfs -o size=4k tmpfs \"$0\"", "ディスクに十分な空き領域がありません。"},
    };
    for (const auto& [mount, reason] : mounts) {
        fs::create_directory(media);
        WriteBytes(media / "tavrel.ini", "[A]\r\nk=1\r\n");
        const fs::path errors = dir.path() / "errors.txt";
        // The shell gets the folder as $0, the writer as $1, the value as $2 and the error file as
        // $3. "unshare -m" gives it mounts of its own, which end with it, so the folder is
        // ordinary again afterwards. "exec" makes the writer's exit status the one returned. The
        // 8192-byte value cannot fit the 4 KiB file system.
        const int status = RunProgram({"/usr/bin/unshare", "-m", "sh", "-c",
                                       mount + " && exec \"$1\" \"$0/tavrel.ini\" A k \"$2\" 2>\"$3\"", media.string(),
                                       writer, std::string(8192, 'v'), errors.string()});
        // A wait status holds the exit code in its second byte, so this is exit code 1, which
        // ini_writer returns after an exception. Its usage error would be 2 << 8, and a death by
        // signal would show in the low byte.
        EXPECT_EQ(status, 1 << 8) << mount;
        EXPECT_EQ(FileBytes(errors), "ファイル \"" + (media / "tavrel.ini").string() + "\" を作成できません。" + reason + "\n");
        fs::remove_all(media);
    }
    // Others as the system reports them.
    const std::pair<int, std::string> cases[] = {
        {EDQUOT, "ディスクに十分な空き領域がありません。"},
        {EPERM, "アクセスが拒否されました。"},
    };
    for (const auto& [code, reason] : cases) {
        try {
            // The error is thrown directly, with no file behind it, so just the choice of words
            // for the code is tested. Both codes share their reason with a commoner one: EDQUOT
            // with ENOSPC, EPERM with EACCES.
            ThrowIniFileError(EIniFileError::Operation::Create, ini.string(), code);
        } catch (const EIniFileError& e) {
            ExpectFileError(e, "create", ini, code, reason);
        }
    }
}

TEST_F(MemIniTest, InterruptedRewriteReadsAsOneText) {
    // The states a rewrite where the file stands passes through: the text ends at a NUL, or, when
    // the file begins with one, it is the last stretch a NUL closes.
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the strings; as plain literals they would end at the
    // first one. The first text does not begin with a NUL, so it ends at the first: k=new. The
    // second begins with one, and its last closed stretch is the final copy, again k=new. In the
    // third "k=ne" has no closing NUL, so the stretch before it counts.
    const std::pair<std::string, std::string> cases[] = {
        {"[A]\r\nk=new\r\n\0\0\0\0[A]\r\nk=old\r\n\0[A]\r\nk=new\r\n\0"s, "new"},
        {"\0A]\r\nk=new\r\n\0\0[A]\r\nk=old\r\n\0[A]\r\nk=new\r\n\0"s, "new"},
        {"\0[A]\r\nk=old\r\n\0\0\0\0[A]\r\nk=ne"s, "old"},  // a copy cut short is not the text
        {"\0\0\0"s, "none"},
    };
    for (const auto& [bytes, expected] : cases) {
        WriteBytes(ini, bytes);
        TMemIniFile file(ini.string());
        EXPECT_EQ(file.ReadString("A", "k", "none"), expected);
        // A write without any change is enough to clean up: the text that was read replaces the
        // NULs and the other copies. When nothing but NULs was there, the file becomes empty.
        file.UpdateFile();
        EXPECT_EQ(FileBytes(ini), expected == "none" ? "" : "[A]\r\nk=" + expected + "\r\n\r\n") << "nothing else kept";
    }
}

TEST_F(MemIniTest, AKillAtAnySystemCallLeavesTheOldTextOrTheNew) {
    // A writer that does what the window's close does is killed at each system call it makes in
    // turn (strace's fault injection), on both ways of writing: the file then reads back as the
    // old settings or the new ones, and the next write leaves exactly the new text and nothing
    // beside it.
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    const std::string strace = "/usr/bin/strace";
    ASSERT_TRUE(fs::exists(strace)) << "strace is a test dependency";
    // A sanitizer build's leak check cannot run in a traced process; the writer's leaks are
    // checked where it runs untraced.
    const std::vector<std::string> traceable = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    const std::string writer = TAVREL_BINARY_DIR "/tests/platform/settings/ini_writer";
    const fs::path folder = dir.path() / "program";
    const fs::path file = folder / "tavrel.ini";
    // The second name lies outside the program's folder, so the check that nothing is left beside
    // the settings still expects a single entry.
    const fs::path secondName = dir.path() / "second.ini";
    const std::string oldDirectory = "/music/old/" + std::string(60, 'o');
    // Builds the exact bytes the writer should leave. The [user] section is not among its
    // arguments, so "kept=yes" shows that entries it does not know survive each way of writing.
    const auto text = [](const std::string& top, const std::string& left, const std::string& directory) {
        return "[MainWindow]\r\nTop=" + top + "\r\nLeft=" + left + "\r\n\r\n[root]\r\ndirectory=" + directory +
               "\r\n\r\n[user]\r\nkept=yes\r\n\r\n";
    };
    const std::string oldText = text("1", "2", oldDirectory);
    struct Case {
        const char* name;
        bool folderTakesNoFile;
        bool twoNames;
        std::string directory;
    };
    const Case cases[] = {
        {"replaced", false, false, "/m"},
        {"in place, shrinking", true, false, "/m"},
        {"in place, growing", true, false, "/music/new/" + std::string(200, 'n')},
        {"in place, a file with two names", false, true, "/music/new/" + std::string(100, 'n')},
    };
    // The question mark tells strace to accept a name the machine's system call table lacks, so
    // one list serves several architectures.
    const std::string calls =
        "?openat,?read,?pread64,?write,?pwrite64,?lseek,?close,?newfstatat,?fstat,?statx,?lstat,?stat,?access,"
        "?faccessat,?faccessat2,?readlink,?readlinkat,?rename,?renameat,?renameat2,?unlink,?unlinkat,?ftruncate,"
        "?fsync,?fdatasync,?fchown,?fchmod,?flock,?fallocate,?getdents64,?llistxattr,?lgetxattr,?fsetxattr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string newText = text("77", "88", c.directory);
        const std::vector<std::string> write = {writer, file.string(), "MainWindow", "Top",       "77",
                                                "MainWindow",         "Left",        "88",        "root",
                                                "directory",          c.directory};
        // Restores the same starting state before each run. Rights come first, as a folder locked
        // by the round before could not be emptied; the error is ignored because the folder does
        // not exist the first time. Locking comes last, since the file has to be made before that.
        const auto setUp = [&] {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, ignored);
            fs::remove_all(folder);
            fs::remove(secondName);
            fs::create_directory(folder);
            WriteBytes(file, oldText);
            if (c.twoNames) fs::create_hard_link(file, secondName);
            if (c.folderTakesNoFile) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        };
        // Reads through a new TMemIniFile and joins the four values, so that one comparison covers
        // them all. A mixture such as Top=77 with Left=2 matches neither the old string nor the
        // new one.
        const auto values = [&] {
            TMemIniFile read(file.string());
            return read.ReadString("MainWindow", "Top", "") + "," + read.ReadString("MainWindow", "Left", "") + "," +
                   read.ReadString("root", "directory", "") + "," + read.ReadString("user", "kept", "");
        };
        const std::string oldValues = "1,2," + oldDirectory + ",yes";
        const std::string newValues = "77,88," + c.directory + ",yes";

        // The calls the writer makes, by name.
        setUp();
        const fs::path log = dir.path() / "calls.log";
        std::vector<std::string> traced = {strace, "-qq", "-o", log.string(), "-e", "trace=" + calls};
        traced.insert(traced.end(), write.begin(), write.end());
        ASSERT_EQ(RunProgram(traced, traceable), 0);
        ASSERT_EQ(FileBytes(file), newText);
        // Those before the program first looks at the settings file (starting the program) are
        // left out: a kill there changes nothing.
        std::map<std::string, std::pair<int, int>> counts;  // name: (calls before, calls in all)
        bool started = false;
        std::istringstream lines(FileBytes(log));
        for (std::string line; std::getline(lines, line);) {
            // A traced line begins with the call's name, as in "openat(…". Lines with no
            // parenthesis, and those starting with "+", such as "+++ exited with 0 +++", are not
            // calls.
            const std::size_t paren = line.find('(');
            if (paren == std::string::npos || line[0] == '+') continue;
            // The flag is set before the line is counted, so the first call that names the
            // settings file is itself among those killed.
            started = started || line.find(file.string()) != std::string::npos;
            auto& [before, all] = counts[line.substr(0, paren)];
            if (!started) ++before;
            ++all;
        }
        ASSERT_GE(counts["pwrite64"].second, 1) << "the trace saw the writes";

        for (const auto& [call, count] : counts) {
            // strace counts the calls of each name from the program's start, so the numbers carry
            // on from the calls left out. With 5 openat calls before and 8 in all, the writer is
            // killed at the 6th, 7th and 8th.
            for (int n = count.first + 1; n <= count.second; ++n) {
                SCOPED_TRACE(call + " #" + std::to_string(n));
                setUp();
                std::vector<std::string> killed = {strace, "-qq", "-o", "/dev/null", "-e",
                                                   "inject=" + call + ":signal=KILL:when=" + std::to_string(n)};
                killed.insert(killed.end(), write.begin(), write.end());
                // Exit status 0 would mean that the writer finished and the chosen call was never
                // reached, so the checks after it would prove nothing.
                ASSERT_NE(RunProgram(killed, traceable), 0) << "the writer was not killed";
                const std::string read = values();
                EXPECT_TRUE(read == oldValues || read == newValues) << read;
                // Runs the writer untraced on whatever the killed one left, with no setUp in
                // between. It must cope with a half-written file or a leftover temporary file and
                // still end with exactly the new text.
                ASSERT_EQ(RunProgram(write), 0);
                EXPECT_EQ(FileBytes(file), newText);
                if (c.twoNames) {
                    EXPECT_EQ(FileBytes(secondName), newText);
                }
                EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"tavrel.ini"}) << "nothing left beside it";
            }
        }
    }
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(MemIniTest, LinksAreFollowedAsTheKernelsRuleForProtectedLinksWould) {
    // Someone else's link to this user's file (the superuser's /etc/passwd, say) is not followed;
    // a link whose owner owns the target is, and so is this user's own link to a file not yet made.
    if (!testing::HasCapability(CAP_CHOWN)) GTEST_SKIP() << "making another user's link needs CAP_CHOWN";
    const uid_t me = ::geteuid(), otherUser = 65534;
    const fs::path target = dir.path() / "target.ini";
    struct Case {
        const char* name;
        uid_t linkOwner;
        std::optional<uid_t> targetOwner;  // none: the link dangles
        bool followed;
    };
    const Case cases[] = {
        {"someone else's link to my file", otherUser, me, false},
        {"someone else's link to their own file", otherUser, otherUser, true},
        {"my own link to a file not yet made", me, std::nullopt, true},
        {"someone else's link to a file not yet made", otherUser, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old = "[A]\r\nk=1\r\n";
        if (c.targetOwner) {
            WriteBytes(target, old);
            ASSERT_EQ(::chown(target.c_str(), *c.targetOwner, static_cast<gid_t>(-1)), 0);
            // Anyone may read and write the target, so its mode cannot be what refuses access. In
            // the first case the target is even this user's own, which leaves the link's owner as
            // the reason for EACCES.
            fs::permissions(target, static_cast<fs::perms>(0666));
        }
        fs::create_symlink(target.filename(), ini);
        // lchown changes the link itself, where chown would follow it to the target. The group is
        // left alone by the -1.
        ASSERT_EQ(::lchown(ini.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        if (c.followed) {
            TMemIniFile file(ini.string());
            // A dangling link that is followed reads like a missing file, so the default 0 comes
            // back. The write then creates the target, which belongs to this user.
            EXPECT_EQ(file.ReadInteger("A", "k", 0), c.targetOwner ? 1 : 0);
            file.WriteInteger("A", "k", 2);
            file.UpdateFile();
            EXPECT_EQ(FileBytes(target), "[A]\r\nk=2\r\n\r\n");
            struct stat st{};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.targetOwner.value_or(me));
        } else {
            if (c.targetOwner) {
                try {
                    TMemIniFile file(ini.string());
                    ADD_FAILURE() << "read through the link";
                } catch (const EIniFileError& e) {
                    ExpectFileError(e, "open", ini, EACCES);
                }
            }
            // The link is moved aside while the object is built, so that the constructor finds no
            // file and does not throw. Once it is back, UpdateFile meets the link and has to
            // refuse it on its own account.
            fs::rename(ini, dir.path() / "aside");
            TMemIniFile file(ini.string());
            fs::rename(dir.path() / "aside", ini);
            file.WriteInteger("A", "k", 2);
            try {
                file.UpdateFile();
                ADD_FAILURE() << "written through the link";
            } catch (const EIniFileError& e) {
                ExpectFileError(e, "create", ini, EACCES);
            }
            // A refused write must leave the target as it was. For a dangling link this means that
            // no file was created at its end.
            EXPECT_EQ(fs::exists(target) ? FileBytes(target) : "", c.targetOwner ? old : "");
        }
        EXPECT_TRUE(fs::is_symlink(ini)) << "a link stays a link";
        fs::remove(ini);
        fs::remove(target);
    }
}

TEST_F(MemIniTest, RewriteKeepsExtendedAttributesAndEveryName) {
    WriteBytes(ini, "[A]\r\nk=1\r\n");
    // The length 4 is that of "kept" without its closing NUL. A file newly made to replace this
    // one would not have the attribute, so the write has to carry it over.
    ASSERT_EQ(::setxattr(ini.c_str(), "user.tavrel.note", "kept", 4, 0), 0);
    {
        TMemIniFile file(ini.string());
        file.WriteInteger("A", "k", 2);
        file.UpdateFile();
    }
    EXPECT_EQ(FileBytes(ini), "[A]\r\nk=2\r\n\r\n");
    char value[16] = {};
    EXPECT_EQ(::getxattr(ini.c_str(), "user.tavrel.note", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");

    // A second name shows the new text as well: the file is the same one.
    const fs::path other = dir.path() / "other.ini";
    fs::create_hard_link(ini, other);
    struct stat before{}, after{};
    ::stat(ini.c_str(), &before);
    TMemIniFile file(ini.string());
    file.WriteString("A", "k", "a longer value than before");
    file.UpdateFile();
    ::stat(ini.c_str(), &after);
    // A rename would give this name a new file and leave the old text under the other name. The
    // same inode with two links shows that the file was written in place, although its folder
    // takes new files.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(FileBytes(other), "[A]\r\nk=a longer value than before\r\n\r\n");
    EXPECT_EQ(FileBytes(ini), FileBytes(other));
}

TEST_F(MemIniTest, TheNextWriteRemovesWhatKilledWritersLeft) {
    // What a killed writer leaves is this user's, named as the program names its temporary files,
    // and held by nobody. A writer at work holds its file locked.
    const std::string leftover = ".tavrel.ini.123456789.tmp";
    const std::string busy = ".tavrel.ini.987654321.tmp";
    // Each of these misses one condition for removal: the first is locked, the second has a word
    // where the number belongs, the third lacks the leading dot, and the last belongs to another
    // settings file.
    const std::vector<std::string> kept = {busy, ".tavrel.ini.backup.tmp", "tavrel.ini.123.tmp", ".other.ini.1.tmp"};
    WriteBytes(dir.path() / leftover, "[A]\r\nk=half");
    for (const std::string& name : kept) WriteBytes(dir.path() / name, "x");
    const int held = ::open((dir.path() / busy).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock belongs to this open of the file, so it holds even against another open in the same
    // process. The descriptor must stay open until UpdateFile is done, because closing it gives
    // the lock up.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::optional<std::string> othersLeftover;
    if (testing::HasCapability(CAP_CHOWN)) {
        othersLeftover = ".tavrel.ini.55.tmp";
        WriteBytes(dir.path() / *othersLeftover, "x");
        // Its name fits the pattern and nobody holds it, but its owner is someone else, so it is
        // expected to stay. Without the right to give files away this part is skipped.
        ASSERT_EQ(::chown((dir.path() / *othersLeftover).c_str(), 65534, static_cast<gid_t>(-1)), 0);
    }
    TMemIniFile file(ini.string());
    file.WriteInteger("A", "k", 1);
    file.UpdateFile();
    ::close(held);
    std::vector<std::string> expected = kept;
    expected.push_back("tavrel.ini");
    if (othersLeftover) expected.push_back(*othersLeftover);
    std::vector<std::string> entries = FolderEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    // Comparing the whole listing checks both directions at once: the unlocked leftover of this
    // user is gone, and nothing else was removed or added.
    EXPECT_EQ(entries, expected);
}

TEST_F(MemIniTest, RewriteKeepsPermissionsAndLinks) {
    const fs::path real = dir.path() / "real.ini";
    WriteBytes(real, "[A]\r\nk=1\r\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // The link's target is relative, so it is looked up in the link's own folder. The write has to
    // end in real.ini and leave the link as it is.
    fs::create_symlink("real.ini", ini);
    TMemIniFile file(ini.string());
    file.WriteInteger("A", "k", 2);
    file.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(FileBytes(real), "[A]\r\nk=2\r\n\r\n");
    // Mode 0600 is narrower than what a new file commonly gets, so a replacement made without
    // copying the mode would show here.
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Two entries, the link and its target: no temporary file was left in their folder.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);
}

#endif

}  // namespace
}  // namespace tavrel
