/*
 * Splits, joins, trims, compares and matches byte strings without mistaking half of a double-byte
 * character for a letter or a delimiter. A LeadBytes table built from a code page tells
 * CharLengthAt how far to step, and the case and Windows-path functions walk forwards with it from
 * the first byte. Path splitting and joining rest on LastPathDelimiter and AnsiLastChar, which
 * skip the table under the Posix rule. Trimming and WildcardMatch look at single bytes.
 */
#include "platform/text/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavrel {

namespace {
// Takes unsigned char because plain char may be signed: a byte such as 0x83 would then be negative
// and pass as blank.
constexpr bool IsBlankOrControl(unsigned char b) { return b <= 0x20; }
}  // namespace

LeadBytes LeadBytes::ForCodePage(unsigned codePage) {
    LeadBytes rule;
#ifdef _WIN32
    // The counter is an int, since an unsigned char could never exceed 0xFF to end the loop.
    for (int b = 0x80; b <= 0xFF; ++b)
        rule.lead_[b] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE;
#else
    const auto range = [&rule](int first, int last) {
        for (int b = first; b <= last; ++b) rule.lead_[b] = true;
    };
    switch (codePage) {
    case 932: range(0x81, 0x9F), range(0xE0, 0xFC); break;
    case 936:
    case 949:
    case 950: range(0x81, 0xFE); break;
    case 1361: range(0x84, 0xD3), range(0xD8, 0xDE), range(0xE0, 0xF9); break;
    default: break;
    }
#endif
    return rule;
}

unsigned AnsiCodePage() {
#ifdef _WIN32
    return GetACP();
#else
    return 932;
#endif
}

const LeadBytes& AnsiLeadBytes() {
    // Built on the first call and kept, so a later change of code page is not picked up.
    static const LeadBytes rule = LeadBytes::ForCodePage(AnsiCodePage());
    return rule;
}

const LeadBytes& NativeLeadBytes() {
#ifdef _WIN32
    return AnsiLeadBytes();
#else
    static const LeadBytes none{};
    return none;
#endif
}

std::string LowerAsciiText(std::string_view text, const LeadBytes& lead) {
    std::string lowered(text);
    for (std::size_t i = 0; i < lowered.size();) {
        // In code page 932 the pair 0x83 0x41 has length 2 and is passed over, while a lone 0x41
        // becomes 0x61.
        const std::size_t length = CharLengthAt(lowered, i, lead);
        if (length == 1) lowered[i] = LowerAscii(lowered[i]);
        i += length;
    }
    return lowered;
}

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b, const LeadBytes& lead) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = CharLengthAt(a, i, lead);
        // Only a is measured. Where b has a different lead byte the comparison fails, so past this
        // test both strings are at the same character boundary.
        if (length == 1 ? LowerAscii(a[i]) != LowerAscii(b[i]) : a.substr(i, length) != b.substr(i, length))
            return false;
        i += length;
    }
    return true;
}

std::string_view TrimView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrControl(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsBlankOrControl(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::size_t LastPathDelimiter(std::string_view path, PathRule rule, const LeadBytes& lead) {
    if (rule == PathRule::Posix) return path.rfind('/');
    // Double-byte characters can only be told apart scanning forwards: a trail byte may look
    // like "\" (0x5C) or like a lead byte.
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = CharLengthAt(path, i, lead);
        // A colon counts too, so "C:a.mp3" splits after "C:".
        if (length == 1 && (path[i] == '\\' || path[i] == ':')) last = i;
        i += length;
    }
    return last;
}

std::string ExtractFilePath(std::string_view path, PathRule rule, const LeadBytes& lead) {
    const std::size_t pos = LastPathDelimiter(path, rule, lead);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view path, PathRule rule, const LeadBytes& lead) {
    const std::size_t pos = LastPathDelimiter(path, rule, lead);
    return pos == std::string_view::npos ? std::string(path) : std::string(path.substr(pos + 1));
}

std::string_view AnsiLastChar(std::string_view text, PathRule rule, const LeadBytes& lead) {
    if (text.empty()) return {};
    if (rule == PathRule::Posix) return text.substr(text.size() - 1);
    std::size_t start = 0;
    // For 0x41 0x83 0x5C in code page 932, start goes 0, 1 and the loop ends at 3: the result is
    // the last two bytes, and EndsWithSeparator sees no separator.
    for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i, lead)) start = i;
    return text.substr(start);
}

bool EndsWithSeparator(std::string_view path, PathRule rule, const LeadBytes& lead) {
    const std::string_view last = AnsiLastChar(path, rule, lead);
    return last.size() == 1 && last[0] == PathSeparator(rule);
}

std::string JoinFolderPath(std::string_view folder, std::string_view name, PathRule rule, const LeadBytes& lead) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    // An empty folder has no last character and so gets a separator, as does "C:", whose colon is
    // a delimiter but not a separator.
    if (!EndsWithSeparator(folder, rule, lead)) path += PathSeparator(rule);
    path += name;
    return path;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative matcher with one back-tracking point: linear for the patterns the program uses.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // The latest star takes one more byte and matching resumes behind it. With "*.mp3" and
            // "a.b.mp3" the first "." matches, "b" fails against "m", and mark moves on to 3,
            // where the rest fits.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace tavrel
