#include "platform/text.h"

namespace tavrel {

namespace {
constexpr bool IsBlankOrControl(unsigned char b) { return b <= 0x20; }

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrControl(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsBlankOrControl(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::size_t LastPathDelimiter(std::string_view path, PathRule rule) {
    if (rule == PathRule::Posix) return path.rfind('/');
    // Double-byte characters can only be told apart scanning forwards: a trail byte may look
    // like "\" (0x5C) or like a lead byte.
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<unsigned char>(path[i]);
        if (IsCp932LeadByte(b) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (b == '\\' || b == ':') last = i;
    }
    return last;
}

std::string ExtractFilePath(std::string_view path, PathRule rule) {
    const std::size_t pos = LastPathDelimiter(path, rule);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view path, PathRule rule) {
    const std::size_t pos = LastPathDelimiter(path, rule);
    return pos == std::string_view::npos ? std::string(path) : std::string(path.substr(pos + 1));
}

std::string_view AnsiLastChar(std::string_view text, PathRule rule) {
    if (text.empty()) return {};
    if (rule == PathRule::Posix) return text.substr(text.size() - 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        start = i;
        if (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
    }
    return text.substr(start);
}

bool EndsWithSeparator(std::string_view path, PathRule rule) {
    const std::string_view last = AnsiLastChar(path, rule);
    return last.size() == 1 && last[0] == PathSeparator(rule);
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
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsMp3FileName(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && LowerAscii(ext[1]) == 'm' && LowerAscii(ext[2]) == 'p' && ext[3] == '3';
}

}  // namespace tavrel
