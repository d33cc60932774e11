// The in-memory INI store behind the settings file.
//
// The whole file is read when the object is made and written only by UpdateFile(). Sections and
// keys the program never touches survive a rewrite; comments, empty lines and anything before
// the first section header do not. Texts are byte strings, stored and written unchanged.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Reading or writing the file failed. what() is the operating system's own text for the error,
// in the platform's file-name encoding, so that the error box can show it as it is.
class EIniFileError : public std::runtime_error {
public:
    EIniFileError(const std::string& message, std::string fileName, long code)
        : std::runtime_error(message), fileName_(std::move(fileName)), code_(code) {}
    // The path that failed: the settings file, or the temporary file beside it.
    const std::string& FileName() const { return fileName_; }
    // errno on POSIX, GetLastError() on Windows.
    long Code() const { return code_; }

private:
    std::string fileName_;
    long code_;
};

class TMemIniFile {
public:
    // Reads the whole file when it exists; a missing file gives an empty store and nothing is
    // created on disk. Throws EIniFileError when the file exists but cannot be read.
    explicit TMemIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // The value as a signed 32-bit integer: optional leading blanks, an optional sign, then
    // decimal digits, or hexadecimal digits after "0x", "0X", "$", "x" or "X". Anything else,
    // an empty value or a missing section or key gives `defaultValue`.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    // The value as stored; `defaultValue` when the section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // Changes the value in memory. An existing key keeps its place and takes this letter case;
    // a new key goes to the end of its section, a new section after the existing ones. A value
    // is cut at its first CR or LF, so it can never add lines to the file. Names that could not
    // be read back as written (a line break in either, a key holding "=" or beginning with "["
    // or ";") throw std::invalid_argument.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the whole store to the file, CR LF line ends, an empty line after each section.
    // The new contents go to a temporary file in the same folder that then replaces the old
    // file, so a failure never leaves a half-written file behind. A read-only file is not
    // replaced: that fails like any other write. Throws EIniFileError.
    void UpdateFile() const;

private:
    struct Line {
        bool hasKey = false;
        std::string key;    // hasKey: the key as read or as last written
        std::string value;  // hasKey: the value; otherwise the whole line, kept as it is
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Line* FindKey(std::string_view section, std::string_view key) const;
    std::string Contents() const;

    std::string fileName_;
    std::vector<Section> sections_;
};

}  // namespace tavrel
