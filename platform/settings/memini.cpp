#include "platform/settings/memini.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "platform/settings/filereplace.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "platform/text/text.h"

#ifdef _WIN32
#include "platform/os/widepath.h"
#endif

namespace tavrel {

namespace {

constexpr char kLineEnd[] = "\r\n";

// Names match without regard to ASCII letter case: this is the form they are compared in. On
// Windows the names are text of the ANSI code page, whose double-byte characters are never folded.
std::string FoldName(std::string_view name) { return LowerAsciiText(name, NativeLeadBytes()); }

// The text a file holds. A rewrite where the file stands (RewriteInPlace) passes through states
// with NUL bytes in them, none of which is text: the text ends at the first NUL, or, where the
// first byte is NUL, it is the last stretch that a NUL closes.
std::string_view SettingsText(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != '\0') return bytes.substr(0, bytes.find('\0'));
    for (std::size_t end = bytes.rfind('\0'); end > 0;) {
        const std::size_t begin = bytes.rfind('\0', end - 1);
        if (end - begin > 1) return bytes.substr(begin + 1, end - begin - 1);
        end = begin;
    }
    return {};
}

// FoldName(a) == FoldName(b), without building either.
bool SameName(std::string_view a, std::string_view b) { return SameTextIgnoringAsciiCase(a, b, NativeLeadBytes()); }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text as a signed 32-bit integer, or false.
bool ParseInteger(std::string_view text, std::int32_t& result) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return false;
    // The magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base) return false;
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) return false;
    }
    result = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                      : static_cast<std::int32_t>(magnitude);
    return true;
}

void CheckSectionName(std::string_view section) {
    if (section.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw std::invalid_argument("INI section name holds a line break");
}

void CheckKeyName(std::string_view key) {
    // Each of these would be read back as something else: a second line, a shorter key, a
    // section header or a comment.
    if (key.find_first_of(std::string_view("\r\n=\0", 4)) != std::string_view::npos || (!key.empty() && (key[0] == '[' || key[0] == ';')))
        throw std::invalid_argument("INI key name cannot be stored: " + std::string(key));
}

}  // namespace

EIniFileError::EIniFileError(Operation operation, std::string fileName, std::string reason, long code)
    // The platform's own wording for a file it cannot open or create, the system's reason after it.
    : std::runtime_error(NativeText(texts::kFileQuoteOpen) + fileName +
                         NativeText(operation == Operation::Open ? texts::kCannotOpenFile : texts::kCannotCreateFile) +
                         reason),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)),
      code_(code) {}

#ifndef _WIN32
int FollowLinksSafely(const std::string& path, std::string& resolved) { return FollowLinks(path, resolved); }
#endif

void ThrowIniFileError(EIniFileError::Operation operation, const std::string& path, long code) {
    throw EIniFileError(operation, path, SystemMessage(code), code);
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
#ifdef _WIN32
    wideName_ = AnsiToWide(fileName_);
#endif
    Load();
}

#ifdef _WIN32
TMemIniFile::TMemIniFile(std::wstring fileName) : fileName_(WideToAnsi(fileName)), wideName_(std::move(fileName)) {
    Load();
}
#endif

void TMemIniFile::Load() {
    std::string text;
#ifdef _WIN32
    const bool found = ReadWholeFile(wideName_, fileName_, text);
#else
    const bool found = ReadWholeFile(fileName_, text);
#endif
    if (found) Parse(SettingsText(text));
}

void TMemIniFile::Parse(std::string_view text) {
    Section* current = nullptr;
    // Editors that save UTF-8 may put a byte-order mark first; it belongs to no line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        // A line ends at CR, LF or CR LF.
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::size_t next = end + 1;
        if (end == text.size()) next = end;
        else if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        const std::string_view line = TrimView(text.substr(pos, end - pos));
        pos = next;

        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section named twice continues where it was first opened, so every key in it
            // can be read and survives the rewrite.
            current = &SectionNamed(TrimView(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current) continue;
        Line& entry = current->lines.emplace_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.value = line;
        } else {
            entry.hasKey = true;
            entry.key = TrimView(line.substr(0, equals));
            entry.value = TrimView(line.substr(equals + 1));
        }
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const {
    const auto found = sectionIndex_.find(FoldName(name));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

TMemIniFile::Section& TMemIniFile::SectionNamed(std::string_view name) {
    const auto [at, added] = sectionIndex_.try_emplace(FoldName(name), sections_.size());
    if (added) sections_.push_back(Section{std::string(name), {}});
    return sections_[at->second];
}

const TMemIniFile::Line* TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (!found) return nullptr;
    for (const Line& line : found->lines)
        if (line.hasKey && SameName(line.key, key)) return &line;
    return nullptr;
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const Line* line = FindKey(section, key);
    std::int32_t value;
    return line && ParseInteger(line->value, value) ? value : defaultValue;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const Line* line = FindKey(section, key);
    return line ? line->value : std::string(defaultValue);
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    CheckSectionName(section);
    CheckKeyName(key);
    // A folder name may hold a line break; the part after it must not become a line of its own.
    // Nor may a NUL byte, which ends the text when the file is read.
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    Section* target = &SectionNamed(section);
    for (Line& line : target->lines) {
        if (line.hasKey && SameName(line.key, key)) {
            line.key = key;
            line.value = value;
            return;
        }
    }
    target->lines.push_back(Line{true, std::string(key), std::string(value)});
}

std::string TMemIniFile::Contents() const {
    std::string out;
    for (const Section& section : sections_) {
        out += '[';
        out += section.name;
        out += ']';
        out += kLineEnd;
        for (const Line& line : section.lines) {
            if (line.hasKey) {
                out += line.key;
                out += '=';
            }
            out += line.value;
            out += kLineEnd;
        }
        out += kLineEnd;
    }
    return out;
}

void TMemIniFile::UpdateFile() const {
#ifdef _WIN32
    WriteWholeFile(wideName_, fileName_, Contents());
#else
    WriteWholeFile(fileName_, Contents());
#endif
}

}  // namespace tavrel
