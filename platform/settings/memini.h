// The in-memory INI store behind the settings file.
//
// The whole file is read when the object is made and written only by UpdateFile(). Sections and
// keys the program never touches survive a rewrite; comments, empty lines and anything before
// the first section header do not. A UTF-8 byte-order mark that an editor put at the start is no
// part of the first line. Texts are byte strings, stored and written unchanged.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/nativepath.h"
#include "platform/settings/inifileerror.h"

namespace tavrel {

class TMemIniFile {
public:
    // Reads the whole file when it exists; a missing file gives an empty store and nothing is
    // created on disk. The text ends at a NUL byte (see UpdateFile). A symbolic link is followed
    // only where the kernel's rule for protected links would follow it: the link belongs to this
    // user or to the owner of what it points to. Throws EIniFileError when the file exists but
    // cannot be read, or is not a file.
    explicit TMemIniFile(std::string fileName);
    // The file by the name the system reaches it by (nativepath.h), which on Windows reaches a
    // folder of any name (ソフト on a Western system, whose ANSI code page cannot spell it);
    // FileName() and the errors give `shownName`.
    TMemIniFile(NativePath nativeName, std::string shownName);
    // The same, except that while the file does not exist the store starts from the contents of
    // `startFrom` (a file that cannot be read there gives an empty store). UpdateFile writes the
    // file itself.
    TMemIniFile(NativePath nativeName, std::string shownName, const NativePath& startFrom);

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
    // A line the program wrote: its key and value as given.
    struct Entry {
        std::string key;
        std::string value;
    };
    // A section no file held, in the order the program added them.
    struct AddedSection {
        std::string name;
        std::vector<Entry> entries;
    };
    // Where the header of a section's stretch of text_ begins, in five bytes (files up to 1 TiB),
    // so that a file of many tiny sections costs little more than its text.
    struct Offset {
        unsigned char bytes[5];
    };
    // A section by where it is: the stretches of text_ [first, last) of the sorted index, or the
    // added section `added`.
    struct SectionRef {
        std::size_t first = 0, last = 0;
        std::size_t added = SIZE_MAX;
        bool Found() const { return first != last || added != SIZE_MAX; }
    };
    // A key's line: the offset of its record in text_, else the entry in entries (appended or
    // added), and its value.
    struct KeyRef {
        std::uint64_t record = UINT64_MAX;
        Entry* entry = nullptr;
        std::string_view value;
    };

    static std::uint64_t OffsetOf(const Offset& offset);
    // Reads the file into the store; false when it does not exist.
    bool Load(const NativePath& path, const std::string& shown);
    void Parse(std::string& text, std::size_t begin, std::size_t end);
    std::string_view NameAt(std::uint64_t header) const;
    SectionRef FindSection(std::string_view name) const;
    KeyRef FindKey(const SectionRef& section, std::string_view key) const;
    KeyRef FindKey(std::string_view section, std::string_view key) const;
    std::vector<Entry>* AppendedTo(const SectionRef& section);
    const std::vector<Entry>* AppendedTo(const SectionRef& section) const;
    template <typename Sink>
    long Produce(Sink&& sink) const;

    std::string fileName_;
    // What the file operations use: the native name given, or the name given as the system's
    // ANSI calls would take it.
    NativePath nativeName_;
    // The file's text as read, compacted where it was read: one record per line it keeps, each
    // ending with LF. A section's header is 0x01 and its name as read; every other record is the
    // line as it is written back ("key=value", the key and value without surrounding blanks, or
    // a line without "=" as it stands), none of which can begin with 0x01, since blanks and
    // control bytes are trimmed. A section named twice has a stretch for each header. A store
    // of lines as objects of their own would cost twenty times a file of short lines.
    std::string text_;
    // The headers' offsets, sorted by name as names are matched, then by place: a section's
    // stretches lie together, in file order, and the first is where the section stands.
    std::vector<Offset> index_;
    // What the program changed, kept apart from text_, which holds what was read: a key's new
    // line by its record's offset; the keys it added to a section of the file, by the offset of
    // the section's first header; the sections it added.
    std::unordered_map<std::uint64_t, Entry> replaced_;
    std::unordered_map<std::uint64_t, std::vector<Entry>> appended_;
    std::vector<AddedSection> added_;
};

}  // namespace tavrel
