#include "platform/text/encoding.h"


#include "platform/text/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavrel {

#include "platform/text/cp932_table.inc"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::size_t DecodeUtf8At(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

namespace {
// ASCII stays as it is in both decodings: the run that starts at `i` is copied at once; returns
// where it ends.
std::size_t AppendAsciiRun(std::string& out, std::string_view bytes, std::size_t i) {
    std::size_t end = i + 1;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    out.append(bytes.data() + i, end - i);
    return end;
}
}  // namespace

std::string Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            i = AppendAsciiRun(out, bytes, i);
            continue;
        }
        char32_t c;
        i += Cp932CharAt(bytes, i, c);
        AppendUtf8(out, c);
    }
    return out;
}

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            i = AppendAsciiRun(out, bytes, i);
            continue;
        }
        char32_t c;
        const std::size_t len = DecodeUtf8At(bytes, i, c);
        if (len == 0) {
            AppendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

#ifdef _WIN32
namespace {
// UTF-16 to UTF-8; the text is well formed, as the system made it.
std::string WideToUtf8(const wchar_t* wide, int length) {
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

bool AnsiToWide(std::string_view ansi, std::wstring& wide, bool exact) {
    wide.clear();
    if (ansi.empty()) return true;
    const DWORD flags = exact ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(ansi.size());
    const int size = MultiByteToWideChar(CP_ACP, flags, ansi.data(), length, nullptr, 0);
    if (size <= 0) return !exact;
    wide.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_ACP, flags, ansi.data(), length, wide.data(), size);
    return true;
}

// Names are in the ANSI code page the system sets (932 on a Japanese system, 1252 on a Western
// one), decoded by the system itself.
std::string NativeToUtf8(std::string_view native) {
    if (native.empty()) return {};
    std::wstring wide;
    if (AnsiToWide(native, wide, true)) return WideToUtf8(wide.data(), static_cast<int>(wide.size()));
    // Some bytes do not decode: character by character. A lead byte whose pair fails shows as
    // U+FFFD and the byte after it is read again on its own, as the tag decoder does.
    const LeadBytes& lead = AnsiLeadBytes();
    std::string out;
    for (std::size_t i = 0; i < native.size();) {
        const std::size_t length = CharLengthAt(native, i, lead);
        if (AnsiToWide(native.substr(i, length), wide, true)) {
            out += WideToUtf8(wide.data(), static_cast<int>(wide.size()));
            i += length;
        } else {
            AppendUtf8(out, kReplacement);
            ++i;
        }
    }
    return out;
}

// Characters the code page lacks become "?", never a look-alike that the system's best fit would
// choose: "?" names no file, a look-alike could name another one.
std::string Utf8ToNative(std::string_view utf8) {
    if (utf8.empty()) return {};
    const std::string valid = SanitizeUtf8(utf8);
    const int length = static_cast<int>(valid.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, valid.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), length, wide.data(), wideSize);
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, out.data(), size, "?", nullptr);
    return out;
}
#else
std::string NativeToUtf8(std::string_view native) { return SanitizeUtf8(native); }
std::string Utf8ToNative(std::string_view utf8) { return std::string(utf8); }
#endif

}  // namespace tavrel
