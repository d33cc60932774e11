#include "platform/settings/memini.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/settings/filereplace.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {

constexpr char kLineEnd[] = "\r\n";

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

// Names match without regard to ASCII letter case. On Windows the names are text of the ANSI code
// page, whose double-byte characters are never folded.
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

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)), nativeName_(NativeFromAnsi(fileName_)) {
    Load(nativeName_, fileName_);
}

TMemIniFile::TMemIniFile(NativePath nativeName, std::string shownName)
    : fileName_(std::move(shownName)), nativeName_(std::move(nativeName)) {
    Load(nativeName_, fileName_);
}

TMemIniFile::TMemIniFile(NativePath nativeName, std::string shownName, const NativePath& startFrom)
    : fileName_(std::move(shownName)), nativeName_(std::move(nativeName)) {
    if (Load(nativeName_, fileName_)) return;
    try {
        Load(startFrom, AnsiFromNative(startFrom));
    } catch (const EIniFileError&) {
        // Not the settings file: one that cannot be read is no start, and the store starts empty.
    }
}

namespace {

// The first byte of a header record: a section's only header, the first of a section named
// again further on, and one of those later headers. A later header's lines are written under
// the first, so the writer looks a section up only where it was named twice.
constexpr char kHeader = '\x01';
constexpr char kFirstOfSeveral = '\x02';
constexpr char kLater = '\x03';

bool IsHeader(char c) { return c == kHeader || c == kFirstOfSeveral || c == kLater; }
constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 40;

// The record that begins at `at`, without its LF.
std::string_view RecordAt(const std::string& text, std::size_t at) {
    const std::size_t end = text.find('\n', at);
    return std::string_view(text).substr(at, end - at);
}

// <0, 0 or >0 as `a` sorts before, with or after `b`, both taken as names are matched: ASCII
// letters in lower case, except the second byte of a double-byte character.
int CompareNames(std::string_view a, std::string_view b) {
    const LeadBytes& lead = NativeLeadBytes();
    const std::size_t n = std::min(a.size(), b.size());
    if (!lead.Any()) {
        for (std::size_t i = 0; i < n; ++i) {
            const char ca = LowerAscii(a[i]), cb = LowerAscii(b[i]);
            if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    bool aTrail = false, bTrail = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = aTrail ? a[i] : LowerAscii(a[i]);
        const char cb = bTrail ? b[i] : LowerAscii(b[i]);
        aTrail = !aTrail && lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size();
        bTrail = !bTrail && lead(static_cast<unsigned char>(b[i])) && i + 1 < b.size();
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

bool TMemIniFile::Load(const NativePath& path, const std::string& shown) {
    if (!ReadWholeFile(path, shown, text_)) return false;
    const std::string_view kept = SettingsText(text_);
    if (kept.empty()) {
        text_.clear();
        return true;
    }
    const std::size_t begin = static_cast<std::size_t>(kept.data() - text_.data());
    Parse(text_, begin, begin + kept.size());
    return true;
}

std::uint64_t TMemIniFile::OffsetOf(const Offset& offset) {
    std::uint64_t value = 0;
    for (int i = 4; i >= 0; --i) value = value << 8 | offset.bytes[i];
    return value;
}

void TMemIniFile::Parse(std::string& text, std::size_t pos, std::size_t end) {
    // Each record is written over the bytes it was read from, never past the next line's start:
    // it drops at least the line end it replaces by its LF, except for a last line without one,
    // which gets a byte of its own.
    if (end == text.size()) text.push_back('\0');
    char* const out = text.data();
    std::size_t written = 0;
    const auto put = [&](std::string_view bytes) {
        std::memmove(out + written, bytes.data(), bytes.size());
        written += bytes.size();
    };
    // Editors that save UTF-8 may put a byte-order mark first; it belongs to no line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text).substr(pos, end - pos).starts_with(kByteOrderMark)) pos += kByteOrderMark.size();
    bool inSection = false;
    std::size_t headers = 0;
    while (pos < end) {
        // A line ends at CR, LF or CR LF.
        std::size_t lineEnd = pos;
        while (lineEnd < end && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
        std::size_t next = lineEnd + 1;
        if (lineEnd == end) next = end;
        else if (text[lineEnd] == '\r' && next < end && text[next] == '\n') ++next;
        const std::string_view line = TrimView(std::string_view(text).substr(pos, lineEnd - pos));
        pos = next;

        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            out[written++] = kHeader;
            put(TrimView(line.substr(1, line.size() - 2)));
            out[written++] = '\n';
            inSection = true;
            ++headers;
            continue;
        }
        if (!inSection) continue;  // lines before the first section header
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            put(line);
        } else {
            const std::string_view value = TrimView(line.substr(equals + 1));
            put(TrimView(line.substr(0, equals)));
            out[written++] = '=';
            put(value);
        }
        out[written++] = '\n';
    }
    text.resize(written);
    if (written >= kOffsetLimit) throw std::length_error("settings file too large");

    // A section named twice continues where it was first opened, so every key in it can be read
    // and survives the rewrite: its stretches are found together through the index.
    index_.reserve(headers);
    for (std::size_t at = 0; at < written; at = text.find('\n', at) + 1) {
        if (!IsHeader(text[at])) continue;
        Offset offset;
        for (int i = 0; i < 5; ++i) offset.bytes[i] = static_cast<unsigned char>(at >> (8 * i));
        index_.push_back(offset);
    }
    std::sort(index_.begin(), index_.end(), [this](const Offset& a, const Offset& b) {
        const std::uint64_t at = OffsetOf(a), bt = OffsetOf(b);
        const int order = CompareNames(NameAt(at), NameAt(bt));
        return order != 0 ? order < 0 : at < bt;
    });
    for (std::size_t i = 0; i + 1 < index_.size(); ++i) {
        const std::uint64_t at = OffsetOf(index_[i]), next = OffsetOf(index_[i + 1]);
        if (CompareNames(NameAt(at), NameAt(next)) != 0) continue;
        if (text[static_cast<std::size_t>(at)] == kHeader) text[static_cast<std::size_t>(at)] = kFirstOfSeveral;
        text[static_cast<std::size_t>(next)] = kLater;
    }
}

std::string_view TMemIniFile::NameAt(std::uint64_t header) const {
    return RecordAt(text_, static_cast<std::size_t>(header) + 1);
}

TMemIniFile::SectionRef TMemIniFile::FindSection(std::string_view name) const {
    SectionRef found;
    const auto first = std::lower_bound(index_.begin(), index_.end(), name, [this](const Offset& o, std::string_view n) {
        return CompareNames(NameAt(OffsetOf(o)), n) < 0;
    });
    const auto last = std::upper_bound(first, index_.end(), name, [this](std::string_view n, const Offset& o) {
        return CompareNames(n, NameAt(OffsetOf(o))) < 0;
    });
    found.first = static_cast<std::size_t>(first - index_.begin());
    found.last = static_cast<std::size_t>(last - index_.begin());
    if (found.first == found.last) {
        for (std::size_t i = 0; i < added_.size(); ++i)
            if (SameName(added_[i].name, name)) {
                found.added = i;
                break;
            }
    }
    return found;
}

const std::vector<TMemIniFile::Entry>* TMemIniFile::AppendedTo(const SectionRef& section) const {
    if (section.added != SIZE_MAX) return &added_[section.added].entries;
    const auto found = appended_.find(OffsetOf(index_[section.first]));
    return found == appended_.end() ? nullptr : &found->second;
}

std::vector<TMemIniFile::Entry>* TMemIniFile::AppendedTo(const SectionRef& section) {
    if (section.added != SIZE_MAX) return &added_[section.added].entries;
    return &appended_[OffsetOf(index_[section.first])];
}

TMemIniFile::KeyRef TMemIniFile::FindKey(const SectionRef& section, std::string_view key) const {
    KeyRef found;
    for (std::size_t i = section.first; i < section.last; ++i) {
        std::size_t at = static_cast<std::size_t>(OffsetOf(index_[i]));
        for (at = text_.find('\n', at) + 1; at < text_.size() && !IsHeader(text_[at]); at = text_.find('\n', at) + 1) {
            if (!replaced_.empty()) {
                if (const auto changed = replaced_.find(at); changed != replaced_.end()) {
                    if (!SameName(changed->second.key, key)) continue;
                    found.record = at;
                    found.entry = const_cast<Entry*>(&changed->second);
                    found.value = changed->second.value;
                    return found;
                }
            }
            const std::string_view record = RecordAt(text_, at);
            const std::size_t equals = record.find('=');
            if (equals == std::string_view::npos || !SameName(record.substr(0, equals), key)) continue;
            found.record = at;
            found.value = record.substr(equals + 1);
            return found;
        }
    }
    if (const std::vector<Entry>* entries = AppendedTo(section)) {
        for (const Entry& entry : *entries) {
            if (!SameName(entry.key, key)) continue;
            found.entry = const_cast<Entry*>(&entry);
            found.value = entry.value;
            return found;
        }
    }
    return found;
}

TMemIniFile::KeyRef TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
    const SectionRef found = FindSection(section);
    return found.Found() ? FindKey(found, key) : KeyRef{};
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const KeyRef line = FindKey(section, key);
    std::int32_t value;
    return (line.entry || line.record != UINT64_MAX) && ParseInteger(line.value, value) ? value : defaultValue;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const KeyRef line = FindKey(section, key);
    return std::string(line.entry || line.record != UINT64_MAX ? line.value : defaultValue);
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
    const SectionRef target = FindSection(section);
    if (!target.Found()) {
        added_.push_back(AddedSection{std::string(section), {Entry{std::string(key), std::string(value)}}});
        return;
    }
    const KeyRef line = FindKey(target, key);
    if (line.entry) {
        line.entry->key = key;
        line.entry->value = value;
    } else if (line.record != UINT64_MAX) {
        replaced_[line.record] = Entry{std::string(key), std::string(value)};
    } else {
        AppendedTo(target)->push_back(Entry{std::string(key), std::string(value)});
    }
}

// Hands the file as written to `sink` in pieces of up to 64 KiB, so that no second copy of a
// large file is held; the sink's first error ends it and is returned.
template <typename Sink>
long TMemIniFile::Produce(Sink&& sink) const {
    std::string buffer;
    buffer.reserve(65536);
    long error = 0;
    const auto put = [&](std::string_view bytes) {
        while (!error && !bytes.empty()) {
            const std::size_t room = buffer.capacity() - buffer.size();
            if (room == 0) {
                error = sink(std::string_view(buffer));
                buffer.clear();
                continue;
            }
            const std::size_t take = std::min(room, bytes.size());
            buffer.append(bytes.data(), take);
            bytes.remove_prefix(take);
        }
    };
    const auto putEntries = [&](const std::vector<Entry>* entries) {
        if (!entries) return;
        for (const Entry& entry : *entries) {
            put(entry.key);
            put("=");
            put(entry.value);
            put(kLineEnd);
        }
    };
    const auto putLines = [&](std::size_t header) {
        for (std::size_t line = text_.find('\n', header) + 1; line < text_.size() && !IsHeader(text_[line]);
             line = text_.find('\n', line) + 1) {
            const auto changed = replaced_.empty() ? replaced_.end() : replaced_.find(line);
            if (changed != replaced_.end()) {
                put(changed->second.key);
                put("=");
                put(changed->second.value);
            } else {
                put(RecordAt(text_, line));
            }
            put(kLineEnd);
        }
    };
    for (std::size_t at = 0; at < text_.size() && !error; at = text_.find('\n', at) + 1) {
        const char kind = text_[at];
        if (kind != kHeader && kind != kFirstOfSeveral) continue;  // a line, or a later header
        const std::string_view name = NameAt(at);
        put("[");
        put(name);
        put("]");
        put(kLineEnd);
        if (kind == kHeader) {
            putLines(at);
        } else {
            const SectionRef section = FindSection(name);
            for (std::size_t i = section.first; i < section.last; ++i) putLines(static_cast<std::size_t>(OffsetOf(index_[i])));
        }
        if (!appended_.empty()) {
            const auto found = appended_.find(at);
            if (found != appended_.end()) putEntries(&found->second);
        }
        put(kLineEnd);
    }
    for (const AddedSection& section : added_) {
        put("[");
        put(section.name);
        put("]");
        put(kLineEnd);
        putEntries(&section.entries);
        put(kLineEnd);
    }
    if (!error && !buffer.empty()) error = sink(std::string_view(buffer));
    return error;
}

namespace {

// The store's text as written, made afresh each time it is asked for; its size is counted only
// where a writer needs it beforehand (a rewrite in place).
class StoreContents : public FileContents {
public:
    explicit StoreContents(std::function<long(const std::function<long(std::string_view)>&)> produce)
        : produce_(std::move(produce)) {}
    std::uint64_t Size() const override {
        if (!size_) {
            std::uint64_t size = 0;
            produce_([&size](std::string_view piece) -> long {
                size += piece.size();
                return 0;
            });
            size_ = size;
        }
        return *size_;
    }
    long WriteTo(const std::function<long(std::string_view)>& sink) const override { return produce_(sink); }

private:
    std::function<long(const std::function<long(std::string_view)>&)> produce_;
    mutable std::optional<std::uint64_t> size_;
};

}  // namespace

void TMemIniFile::UpdateFile() const {
    const StoreContents contents([this](const std::function<long(std::string_view)>& sink) { return Produce(sink); });
    WriteWholeFile(nativeName_, fileName_, contents);
}

}  // namespace tavrel
