// tavrel-tags run as a program on temporary folders; its output parsed and compared.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>

#include <csignal>
#endif

#include "platform/os/foldersearch.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "tests/support/filebytes.h"
#include "tests/support/tagbuilder.h"
#include "version.h"

namespace tavrel {
namespace {

using tavrel::testing::FileBytes;

using testing::Mp3Bytes;
using testing::TagBytes;
using testing::TempFolder;
using testing::WriteBytes;

// ---- A strict JSON reader, enough for one line of the tool's output. ----

struct Json {
    enum Kind { Null, Bool, Number, String, Object, Array } kind = Null;
    double number = 0;
    std::string text;                                   // String: UTF-8
    std::vector<std::pair<std::string, Json>> members;  // Object, in order
    std::vector<Json> items;                            // Array

    const Json& operator[](const std::string& key) const {
        for (const auto& [name, value] : members)
            if (name == key) return value;
        static const Json missing;
        ADD_FAILURE() << "no key " << key;
        return missing;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& member : members) keys.push_back(member.first);
        return keys;
    }
};

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        unsigned long c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        static const unsigned long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s_(text) {}

    // The one value that makes up the whole text; false with a reason when it is not valid JSON.
    bool Parse(Json& out, std::string& error) {
        if (!IsValidUtf8(s_)) return Fail(error, "not valid UTF-8");
        if (!Value(out) || (Space(), pos_ != s_.size())) return Fail(error, "bad JSON at byte " + std::to_string(pos_));
        return true;
    }

private:
    static bool Fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }
    void Space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool Eat(char c) {
        Space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Value(Json& v) {
        Space();
        if (pos_ >= s_.size()) return false;
        const char c = s_[pos_];
        if (c == '{') return ObjectValue(v);
        if (c == '[') return ArrayValue(v);
        if (c == '"') {
            v.kind = Json::String;
            return StringValue(v.text);
        }
        for (const char* word : {"true", "false", "null"}) {
            if (s_.compare(pos_, std::strlen(word), word) == 0) {
                pos_ += std::strlen(word);
                v.kind = word[0] == 'n' ? Json::Null : Json::Bool;
                return true;
            }
        }
        return NumberValue(v);
    }
    bool ObjectValue(Json& v) {
        v.kind = Json::Object;
        ++pos_;
        if (Eat('}')) return true;
        do {
            std::string key;
            Json value;
            Space();
            if (pos_ >= s_.size() || s_[pos_] != '"' || !StringValue(key) || !Eat(':') || !Value(value)) return false;
            v.members.emplace_back(std::move(key), std::move(value));
        } while (Eat(','));
        return Eat('}');
    }
    bool ArrayValue(Json& v) {
        v.kind = Json::Array;
        ++pos_;
        if (Eat(']')) return true;
        do {
            Json item;
            if (!Value(item)) return false;
            v.items.push_back(std::move(item));
        } while (Eat(','));
        return Eat(']');
    }
    bool NumberValue(Json& v) {
        const std::size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return false;
        if (s_[pos_] == '0' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))
            return false;  // no leading zeros
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        v.kind = Json::Number;
        v.number = std::stod(s_.substr(start, pos_ - start));
        return true;
    }
    bool Hex4(unsigned& value) {
        if (pos_ + 4 > s_.size()) return false;
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9') value |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f') value |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') value |= unsigned(h - 'A' + 10);
            else return false;
        }
        return true;
    }
    static void Utf8(std::string& out, unsigned long c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    bool StringValue(std::string& out) {
        ++pos_;  // the opening quote
        while (pos_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;  // control characters must be escaped
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned high;
                    if (!Hex4(high)) return false;
                    unsigned long c32 = high;
                    if (high >= 0xD800 && high <= 0xDBFF) {
                        unsigned low;
                        if (s_.compare(pos_, 2, "\\u") != 0) return false;
                        pos_ += 2;
                        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        c32 = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
                    } else if (high >= 0xDC00 && high <= 0xDFFF) {
                        return false;
                    }
                    Utf8(out, c32);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
};

Json ParseLine(const std::string& line) {
    Json json;
    std::string error;
    EXPECT_TRUE(JsonParser(line).Parse(json, error)) << error << " in: " << line;
    return json;
}

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(hex.size() % 2, 0u);
    for (char h : hex) EXPECT_TRUE((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f')) << "hex " << hex;
    return bytes;
}

// ---- Running the tool. ----

struct RunResult {
    int status = -1;
    std::string out, err;
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

std::string Quote(const std::string& arg) {
#ifdef _WIN32
    return "\"" + arg + "\"";
#else
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

RunResult RunTool(const std::vector<std::string>& args) {
    TempFolder scratch;
    const std::string out = scratch / "out", err = scratch / "err";
    std::string command = Quote(TAVREL_BINARY_DIR "/tools/tavrel-tags/tavrel-tags");
    for (const std::string& arg : args) command += " " + Quote(arg);
#ifdef _WIN32
    command += " >" + Quote(out) + " 2>" + Quote(err) + " <NUL";
    // cmd /c drops the first and the last quote of a line that holds more than two: give it a
    // pair of its own so the quoted program path stays whole.
    command = "\"" + command + "\"";
#else
    command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
#endif
    const int raw = std::system(command.c_str());
    RunResult result;
#ifdef _WIN32
    result.status = raw;
#else
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.out = FileBytes(out);
    result.err = FileBytes(err);
#ifdef _WIN32
    // The tool writes text: on Windows its lines end in CR LF.
    for (std::string* text : {&result.out, &result.err})
        for (std::size_t at = 0; (at = text->find("\r\n", at)) != std::string::npos;) text->erase(at, 1);
#endif
    return result;
}

#ifndef _WIN32
// Runs a shell command line and gives its exit status as the shell reports it.
int RunShell(const std::string& line) {
    const int raw = std::system(("sh -c " + Quote(line)).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

// A backslash as readable lines write it: on Linux, where a name may hold one, doubled so that a
// line reads back to its bytes; on Windows, where it only separates folders, as it is.
#ifdef _WIN32
const std::string kBackslash = "\\";
#else
const std::string kBackslash = "\\\\";
#endif

// A path as the tool's lines write it, for paths with no control bytes.
std::string Escaped(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '\\' ? kBackslash : std::string(1, c);
    return out;
}

#ifndef _WIN32
// A readable line's text read back: "\\" is a backslash, \xNN the byte NN.
std::string ReadBack(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else {
            EXPECT_TRUE(i + 3 < text.size() && text[i + 1] == 'x') << "stray backslash in " << text;
            if (i + 3 >= text.size()) return bytes;
            bytes += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
    }
    return bytes;
}
#endif

// True when `text` holds no byte a terminal acts on: C0 controls, DEL, or a C1 control in UTF-8.
bool TerminalSafe(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return false;
    }
    return true;
}

const std::vector<std::string> kKeys = {"FullPath", "FileName", "FolderPath", "FileSize", "TagChecked", "Title",
                                        "Artist",   "Album",    "Comment",    "Year",     "Track",      "TrackText",
                                        "Genre",    "GenreName", "raw"};
const std::vector<std::string> kRawKeys = {"FullPath", "FileName", "FolderPath", "Title",
                                           "Artist",   "Album",    "Comment",    "Year"};

// The *.mp3 entries of `folder` in the order the folder search gives them.
std::vector<std::string> SearchOrder(const std::string& folder) {
    std::vector<std::string> names;
    FolderSearch search;
    EXPECT_TRUE(search.Open(folder, "*.mp3"));
    FolderEntry entry;
    while (search.Next(entry)) names.push_back(entry.name);
    return names;
}

TEST(TavrelTags, JsonLinesForAFolderAndAFile) {
    TempFolder folder;
    WriteBytes(folder / "a.mp3", Mp3Bytes(TagBytes({.title = "\x92\xA9\x82\xCC\x8E\x55\x95\xE0",  // 朝の散歩
                                                    .artist = "Band \"Q\" \\ co",
                                                    .album = "Album",
                                                    .year = "2001",
                                                    .comment = "note",
                                                    .byte125 = 0,
                                                    .byte126 = 7,
                                                    .genre = 148})));
    WriteBytes(folder / "B.MP3", std::string(200, '\x55'));  // no tag
    WriteBytes(folder / "short.Mp3", "abc");
    WriteBytes(folder / "c.txt", Mp3Bytes(TagBytes({.title = "not listed"})));
    std::filesystem::create_directory(folder / "sub");
    const std::string single = (std::filesystem::path(folder / "sub") / "d.mp3").string();
    WriteBytes(single, Mp3Bytes(TagBytes({.title = "not listed either"})));

    const RunResult run = RunTool({"--jsonl", folder.str(), single});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = run.Lines();
    std::vector<std::string> expectedOrder = SearchOrder(folder.str());
    ASSERT_EQ(expectedOrder.size(), 3u);
    ASSERT_EQ(lines.size(), 4u) << run.out;

    std::map<std::string, Json> byName;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json json = ParseLine(lines[i]);
        EXPECT_EQ(json.Keys(), kKeys);
        EXPECT_EQ(json["raw"].Keys(), kRawKeys);
        const std::string name = json["FileName"].text;
        if (i < 3) {
            EXPECT_EQ(name, expectedOrder[i]);  // the folder search's order
        }
        byName[name] = json;
    }
    EXPECT_EQ(byName.count("c.txt"), 0u);

    const Json& a = byName["a.mp3"];
    EXPECT_EQ(a["FullPath"].text, folder / "a.mp3");
    EXPECT_EQ(a["FolderPath"].text, folder.str() + PathSeparator(kNativePathRule));
    EXPECT_EQ(a["FileSize"].number, 428);
    EXPECT_EQ(a["TagChecked"].number, 1);
    EXPECT_EQ(a["Title"].text, "朝の散歩");
    EXPECT_EQ(a["Artist"].text, "Band \"Q\" \\ co");
    EXPECT_EQ(a["Album"].text, "Album");
    EXPECT_EQ(a["Comment"].text, "note");
    EXPECT_EQ(a["Year"].text, "2001");
    EXPECT_EQ(a["Track"].number, 7);
    EXPECT_EQ(a["TrackText"].text, "7");
    EXPECT_EQ(a["Genre"].number, 148);
    EXPECT_EQ(a["GenreName"].text, "未定義(148)");
    EXPECT_EQ(Unhex(a["raw"]["Title"].text), "\x92\xA9\x82\xCC\x8E\x55\x95\xE0");
    EXPECT_EQ(Unhex(a["raw"]["FullPath"].text), folder / "a.mp3");
    EXPECT_EQ(Unhex(a["raw"]["FolderPath"].text), folder.str() + PathSeparator(kNativePathRule));
    EXPECT_EQ(Unhex(a["raw"]["Year"].text), "2001");

    const Json& b = byName["B.MP3"];
    EXPECT_EQ(b["FileSize"].number, 200);
    EXPECT_EQ(b["TagChecked"].number, 1);
    EXPECT_EQ(b["Title"].text, "");
    EXPECT_EQ(b["Track"].number, 255);
    EXPECT_EQ(b["Genre"].number, 255);
    EXPECT_EQ(b["GenreName"].text, "");

    const Json& s = byName["short.Mp3"];
    EXPECT_EQ(s["FileSize"].number, 3);
    EXPECT_EQ(s["TagChecked"].number, 0);

    const Json& d = byName["d.mp3"];
    EXPECT_EQ(d["Title"].text, "not listed either");
    EXPECT_EQ(d["FullPath"].text, single);
}

// Every byte value a tag field can hold, and every one a file name can hold here, gives valid
// JSON whose texts decode back to what the program's decoders make of the bytes: alone between two
// letters, and inside a run of plain letters, which the tool copies a word at a time.
TEST(TavrelTags, EveryByteValueGivesValidJson) {
    TempFolder folder;
    std::map<std::string, std::string> titleByName;
    for (int b = 1; b < 512; ++b) {
        const char byte = char(b & 0xFF);
        const bool inRun = b > 0xFF;
        if (inRun && byte == 0) continue;
        const std::string title = inRun ? std::string("abcdefghijk") + byte + "mnopqrstuvwxyz" : std::string("a") + byte + "z";
        std::string name = "t" + std::to_string(b) + ".mp3";
#ifndef _WIN32
        if (byte != '/') name = (inRun ? "a-plain-start" : "n") + std::string(1, byte) + std::to_string(b) + ".mp3";
#endif
        WriteBytes(folder / name, Mp3Bytes(TagBytes({.title = title, .comment = inRun ? "" : std::string(1, byte)})));
        titleByName[name] = title;
    }
    const RunResult run = RunTool({"--jsonl", folder.str()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), titleByName.size());
    std::size_t seen = 0;
    for (const std::string& line : lines) {
        const Json json = ParseLine(line);
        const std::string name = Unhex(json["raw"]["FileName"].text);
        ASSERT_EQ(titleByName.count(name), 1u) << "unexpected file " << line;
        const std::string& title = titleByName[name];
        SCOPED_TRACE(line);
        EXPECT_EQ(json["FileName"].text, NativeToUtf8(name));
        EXPECT_EQ(Unhex(json["raw"]["Title"].text), title);
        EXPECT_EQ(json["Title"].text, Cp932ToUtf8(title));
        const std::string comment = title.size() > 3 ? "" : title.substr(1, 1) == " " ? "" : title.substr(1, 1);
        EXPECT_EQ(Unhex(json["raw"]["Comment"].text), comment);
        EXPECT_EQ(json["Comment"].text, Cp932ToUtf8(comment));
        ++seen;
    }
    EXPECT_EQ(seen, 2 * 255u);
}

TEST(TavrelTags, FailedFilesGoToStandardErrorAndTheRestIsListed) {
    TempFolder folder;
    WriteBytes(folder / "good.mp3", Mp3Bytes(TagBytes({.title = "Good"})));
    std::filesystem::create_directory(folder / "folder.mp3");  // matches the pattern, cannot be read
    const std::string missing = folder / "missing.mp3";
    const std::string good = folder / "good.mp3";

    const RunResult run = RunTool({"--jsonl", missing, folder.str(), good});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const std::string& line : lines) EXPECT_EQ(ParseLine(line)["Title"].text, "Good");

    // "tavrel-tags: PATH: reason", one line each, as a shell user expects.
#ifdef _WIN32
    const std::string missingReason = "", folderReason = "Is a directory";
#else
    const std::string missingReason = "No such file or directory", folderReason = "Is a directory";
#endif
    std::istringstream err(run.err);
    std::vector<std::string> errLines;
    for (std::string line; std::getline(err, line);) errLines.push_back(line);
    ASSERT_EQ(errLines.size(), 2u) << run.err;
    const std::string missingPrefix = "tavrel-tags: " + Escaped(NativeToUtf8(missing)) + ": ";
    EXPECT_EQ(errLines[0].substr(0, missingPrefix.size()), missingPrefix);
    EXPECT_GT(errLines[0].size(), missingPrefix.size());
    if (!missingReason.empty()) {
        EXPECT_EQ(errLines[0], missingPrefix + missingReason);
    }
    EXPECT_EQ(errLines[1], "tavrel-tags: " + Escaped(NativeToUtf8(folder / "folder.mp3")) + ": " + folderReason);

#ifndef _WIN32
    // A folder that cannot be read says why, and the rest is still listed.
    const std::string locked = folder.Folder("locked");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const RunResult denied = RunTool({locked, good});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.err, "tavrel-tags: " + locked + ": Permission denied\n");
    EXPECT_EQ(denied.Lines().size(), 1u);
#endif
}

#ifndef _WIN32
// A file that opens but whose tag cannot be read is not reported by the reader itself, so the
// tool says so in the program's own words.
TEST(TavrelTags, ReadFailureAfterTheOpenIsReportedOnce) {
    const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!std::filesystem::is_regular_file(path) || std::filesystem::file_size(path) <= 128)
        GTEST_SKIP() << "no kernel attribute file to read";
    const RunResult run = RunTool({path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tavrel-tags: " + path + ": read error: the file ends before its tag\n");
}
#endif

TEST(TavrelTags, ReadableLines) {
    TempFolder folder;
    WriteBytes(folder / "a.mp3", Mp3Bytes(TagBytes({.title = "\x83\x5C\x83\x69\x83\x5E",  // ソナタ
                                                    .artist = "two\nlines",
                                                    .year = "1999",
                                                    .byte125 = 0,
                                                    .byte126 = 12,
                                                    .genre = 26})));
    const RunResult run = RunTool({folder / "a.mp3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Escaped(NativeToUtf8(folder / "a.mp3")) +
                           "  [428 bytes]  track 12 | title ソナタ | artist two\\x0Alines | year 1999 | genre Ambient (26)\n");

    WriteBytes(folder / "plain.mp3", std::string(300, 'x'));
    WriteBytes(folder / "tiny.mp3", "x");
    const RunResult more = RunTool({folder / "plain.mp3", folder / "tiny.mp3"});
    EXPECT_EQ(more.out, Escaped(NativeToUtf8(folder / "plain.mp3")) + "  [300 bytes]  no tag\n" +
                            Escaped(NativeToUtf8(folder / "tiny.mp3")) + "  [1 bytes]  not examined (128 bytes or less)\n");
}

// Names and tags never reach the terminal raw, and every readable line reads back to its file's
// name: a backslash is "\\", a control byte, a C1 control's bytes and bytes that are not UTF-8
// are \xNN.
TEST(TavrelTags, LinesReadBackToTheirNamesAndHoldNoControls) {
    TempFolder folder;
    // Tag bytes: ESC and a screen-clearing sequence, a C1 control (code page 932's 0x80 is
    // U+0080), DEL, a backslash, a tab.
    WriteBytes(folder / "tag.mp3", Mp3Bytes(TagBytes({.title = "a\x1B[2J\x80\x7F\\b\tc"})));
    const RunResult tag = RunTool({folder / "tag.mp3"});
    EXPECT_NE(tag.out.find("title a\\x1B[2J\\xC2\\x80\\x7F" + kBackslash + "b\\x09c\n"), std::string::npos) << tag.out;
    EXPECT_TRUE(TerminalSafe(tag.out)) << tag.out;
#ifndef _WIN32
    const std::vector<std::string> names = {
        "back\\slash.mp3", "new\nline.mp3", "esc\x1B]0;title\x07.mp3", "c1\xC2\x9B" "31m.mp3",
        "not-utf8\xFF\xE3\x81.mp3", "\\x41.mp3", "音楽.mp3", "del\x7F.mp3",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        WriteBytes(folder / name, std::string(300, 'x'));
        const RunResult run = RunTool({folder / name});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(TerminalSafe(run.out)) << run.out;
        const std::size_t end = run.out.find("  [300 bytes]  no tag\n");
        ASSERT_NE(end, std::string::npos) << run.out;
        EXPECT_EQ(end + 22, run.out.size()) << "one line";
        EXPECT_EQ(ReadBack(run.out.substr(0, end)), folder / name);

        // The error line for the same name, once it is a folder.
        std::filesystem::remove(folder / name);
        std::filesystem::create_directory(folder / name);
        const RunResult failed = RunTool({folder / name + "/" + name});
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(TerminalSafe(failed.err)) << failed.err;
        const std::string prefix = "tavrel-tags: ", suffix = ": No such file or directory\n";
        ASSERT_GT(failed.err.size(), prefix.size() + suffix.size()) << failed.err;
        EXPECT_EQ(failed.err.substr(failed.err.size() - suffix.size()), suffix);
        EXPECT_EQ(ReadBack(failed.err.substr(prefix.size(), failed.err.size() - prefix.size() - suffix.size())),
                  folder / name + "/" + name);
    }
    // JSON Lines escape DEL and the C1 controls too, which JSON would let through.
    const RunResult json = RunTool({"--jsonl", folder / "tag.mp3"});
    EXPECT_TRUE(TerminalSafe(json.out)) << json.out;
    EXPECT_EQ(ParseLine(json.Lines().at(0))["Title"].text, "a\x1B[2J\xC2\x80\x7F\\b\tc");
#endif
}

#ifndef _WIN32
// A write that fails is reported and fails the run; a reader that went away is no error to talk
// about, whether the tool is stopped by the signal or sees the error itself.
TEST(TavrelTags, WriteErrorsAreReportedAndAClosedPipeIsSilent) {
    TempFolder folder;
    for (int i = 0; i < 2000; ++i) WriteBytes(folder / ("track " + std::to_string(i) + ".mp3"), std::string(200, 'x'));
    const std::string tool = Quote(TAVREL_BINARY_DIR "/tools/tavrel-tags/tavrel-tags");
    const std::string err = folder / "err", status = folder / "status";
    const std::string many = " " + Quote(folder.str()) + " " + Quote(folder.str()) + " " + Quote(folder.str()) + " " +
                             Quote(folder.str()) + " " + Quote(folder.str());
    struct Case {
        std::string what, line;
        int status;
        std::string err;
    } cases[] = {
        {"a full disk", tool + many + " >/dev/full 2>" + Quote(err), 1, "tavrel-tags: write error: No space left on device\n"},
        {"closed output", tool + many + " >&- 2>" + Quote(err), 1, "tavrel-tags: write error: Bad file descriptor\n"},
        {"help on a full disk", tool + " --help >/dev/full 2>" + Quote(err), 1,
         "tavrel-tags: write error: No space left on device\n"},
        {"a closed pipe, the signal ignored",
         "trap '' PIPE; (" + tool + many + " 2>" + Quote(err) + "; echo $? >" + Quote(status) + ") | head -c 1 >/dev/null",
         1, ""},
        {"a closed pipe", "(" + tool + many + " 2>" + Quote(err) + "; echo $? >" + Quote(status) + ") | head -c 1 >/dev/null",
         128 + SIGPIPE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(status);
        const int shell = RunShell(c.line);
        const int got = std::filesystem::exists(status) ? std::stoi(FileBytes(status)) : shell;
        EXPECT_EQ(got, c.status);
        EXPECT_EQ(FileBytes(err), c.err);
    }
}
#endif

TEST(TavrelTags, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outHas, errHas;
    } cases[] = {
        {{"--help"}, 0, "usage: tavrel-tags [--jsonl] PATH...", ""},
        {{"-h", "--bogus"}, 0, "usage:", ""},
        {{"--bogus", "x.mp3"}, 2, "", "unknown option '--bogus'"},
        {{"-j"}, 2, "", "unknown option '-j'"},
        {{}, 2, "", "no PATH given"},
        {{"--jsonl"}, 2, "", "no PATH given"},
        {{"--version"}, 0, "tavrel-tags " TAVREL_VERSION "\n", ""},
        {{"--version", "--bogus"}, 0, "tavrel-tags ", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        if (c.status == 2) {
            EXPECT_EQ(run.out, "");
        }

    }

    EXPECT_EQ(RunTool({"--version"}).out, "tavrel-tags " TAVREL_VERSION "\n");

    // After "--" a path may start with a dash.
    TempFolder folder;
    const std::string dashed = folder / "-x.mp3";
    WriteBytes(dashed, Mp3Bytes(TagBytes({.title = "Dash"})));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.str());
    const RunResult run = RunTool({"--jsonl", "--", "-x.mp3"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.Lines().size(), 1u);
    EXPECT_EQ(ParseLine(run.Lines()[0])["Title"].text, "Dash");
}

}  // namespace
}  // namespace tavrel
