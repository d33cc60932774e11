// The in-memory INI store behind the settings file.
//
// The whole file is read when the object is made and written only by UpdateFile(). Sections and
// keys the program never touches survive a rewrite; comments, empty lines and anything before
// the first section header do not. A UTF-8 byte-order mark that an editor put at the start is no
// part of the first line. Texts are byte strings, stored and written unchanged.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel {

// Reading or writing the file failed. what() names the file and gives the operating system's
// reason, worded as the Japanese platform's file errors are: 'ファイル "PATH" を開けません。REASON'
// when it cannot be read, 'ファイル "PATH" を作成できません。REASON' when it cannot be written. The
// reasons a user meets (no access, write-protected or full media, a folder or a FIFO in the way,
// a missing folder) are Japanese whatever the system's language; rarer ones are the system's own
// text. All of it is in the platform's file-name encoding, so that the error box shows it as it is.
class EIniFileError : public std::runtime_error {
public:
    enum class Operation { Open, Create };
    EIniFileError(Operation operation, std::string fileName, std::string reason, long code);
    // The settings file's path as the store was given it (also when a temporary file beside it,
    // or the file a link points to, is what failed).
    const std::string& FileName() const { return fileName_; }
    // The reason alone.
    const std::string& Reason() const { return reason_; }
    // errno on POSIX, GetLastError() on Windows.
    long Code() const { return code_; }

private:
    std::string fileName_;
    std::string reason_;
    long code_;
};

// Throws EIniFileError for `path` with the operating system's text for `code` (errno on POSIX,
// a GetLastError() code on Windows).
[[noreturn]] void ThrowIniFileError(EIniFileError::Operation operation, const std::string& path, long code);

#ifndef _WIN32
// Follows the symbolic links at `path` as the store does (see TMemIniFile), into `resolved`,
// which may not exist; 0, or the error (EACCES for a link that is not followed).
int FollowLinksSafely(const std::string& path, std::string& resolved);
#endif

class TMemIniFile {
public:
    // Reads the whole file when it exists; a missing file gives an empty store and nothing is
    // created on disk. The text ends at a NUL byte (see UpdateFile). A symbolic link is followed
    // only where the kernel's rule for protected links would follow it: the link belongs to this
    // user or to the owner of what it points to. Throws EIniFileError when the file exists but
    // cannot be read, or is not a file.
    explicit TMemIniFile(std::string fileName);
#ifdef _WIN32
    // The file by the system's wide-character name, which reaches a folder of any name (ソフト on
    // a Western system, whose ANSI code page cannot spell it). FileName() and the errors then
    // give its ANSI form.
    explicit TMemIniFile(std::wstring fileName);
#endif

    const std::string& FileName() const { return fileName_; }

    // The value as a signed 32-bit integer: optional leading blanks, an optional sign, then
    // decimal digits, or hexadecimal digits after "0x", "0X", "$", "x" or "X". Anything else,
    // an empty value or a missing section or key gives `defaultValue`.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    // The value as stored; `defaultValue` when the section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // Changes the value in memory. An existing key keeps its place and takes this letter case;
    // a new key goes to the end of its section, a new section after the existing ones. A value
    // is cut at its first CR, LF or NUL, so it can never add lines to the file. Names that could
    // not be read back as written (a line break or NUL in either, a key holding "=" or beginning
    // with "[" or ";") throw std::invalid_argument.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the whole store to the file, CR LF line ends, an empty line after each section.
    // The new contents go to a temporary file in the same folder that then replaces the old
    // file; the new file keeps the old one's owner, group, mode and extended attributes, and a
    // successful write removes the temporary files killed writers left. Where a replacement
    // cannot keep what the user set (the folder takes no new file; the owner or an attribute
    // cannot be given; the file has several names), a file that can be written is rewritten where
    // it stands, in steps that pass through NUL bytes so that the file reads back as the old text
    // or the new one whenever the program is killed. A link is followed as the constructor follows
    // it, and stays a link. A read-only file, a folder or FIFO in the file's place is not written:
    // that fails like any other write. Throws EIniFileError.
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

    void Load();
    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    // The section of that name, added after the others when there is none.
    Section& SectionNamed(std::string_view name);
    const Line* FindKey(std::string_view section, std::string_view key) const;
    std::string Contents() const;

    std::string fileName_;
#ifdef _WIN32
    // What the file operations use: the given wide name, or the ANSI name as the ANSI calls
    // would convert it.
    std::wstring wideName_;
#endif
    std::vector<Section> sections_;
    // Each section's position in sections_, by its name as names are matched, so that a file of
    // many sections reads and writes in linear time.
    std::unordered_map<std::string, std::size_t> sectionIndex_;
};

}  // namespace tavrel
