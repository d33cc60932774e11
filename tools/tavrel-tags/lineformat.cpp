#include "tools/tavrel-tags/lineformat.h"

#include <array>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cstring>

#include "platform/text/encoding.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {

// The writers below write through a pointer into room made beforehand: no text needs more than
// this many output bytes per input byte (a code page 932 0x80 in a readable line is "\xC2\x80").
constexpr std::size_t kMaxGrowth = 8;

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// On Linux, where a backslash is a name's own character, a readable line writes it "\\".
constexpr bool kEscapeBackslash = kNativePathRule == PathRule::Posix;

// Each byte's two lower-case hex digits, as they lie in memory.
constexpr std::array<std::uint16_t, 256> kHexPairs = [] {
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char pair[2] = {kLowerHex[b >> 4], kLowerHex[b & 15]};
        table[b] = std::endian::native == std::endian::little
                       ? static_cast<std::uint16_t>(static_cast<unsigned char>(pair[0]) | static_cast<unsigned char>(pair[1]) << 8)
                       : static_cast<std::uint16_t>(static_cast<unsigned char>(pair[0]) << 8 | static_cast<unsigned char>(pair[1]));
    }
    return table;
}();

char* Copy(char* p, std::string_view bytes) {
    const std::size_t n = bytes.size();
    const char* from = bytes.data();
    // Most texts copied here are short: two moves that may overlap, rather than a call.
    if (n >= 8 && n <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(p, &head, 8);
        std::memcpy(p + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(p, &head, 4);
        std::memcpy(p + n - 4, &tail, 4);
    } else {
        std::memcpy(p, from, n);
    }
    return p + n;
}

// A literal, measured at compile time.
template <std::size_t N>
char* Put(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

char* Number(char* p, long long value) { return std::to_chars(p, p + 24, value).ptr; }

// A code point from U+0080 to U+FFFF as UTF-8.
char* Utf8(char* p, char32_t c) {
    if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
    return p;
}

// ---- The byte tables. ----

// What one byte becomes in the output when it stands for a character of its own: up to seven
// bytes, written as one word. Length 0 marks a byte that the decoder must look at more closely:
// one that starts a longer sequence (a code page 932 lead byte, a UTF-8 sequence), or one whose
// output does not fit.
struct Piece {
    char bytes[7];
    unsigned char length;
};
static_assert(sizeof(Piece) == 8);
using PieceTable = std::array<Piece, 256>;

Piece MakePiece(std::string_view bytes) {
    Piece piece{};
    if (bytes.size() < sizeof piece.bytes) {
        std::memcpy(piece.bytes, bytes.data(), bytes.size());
        piece.length = static_cast<unsigned char>(bytes.size());
    }
    return piece;
}

std::string Utf8Text(char32_t c) {
    char bytes[4];
    return std::string(bytes, static_cast<std::size_t>(Utf8(bytes, c) - bytes));
}

// JSON: the C0 controls, the quote, the backslash and DEL escaped, the C1 controls as \u00XX.
std::string JsonForm(char32_t c) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return {'\\', 'u', '0', '0', kLowerHex[(c >> 4) & 15], kLowerHex[c & 15]};
    return c < 0x80 ? std::string(1, static_cast<char>(c)) : Utf8Text(c);
}

// A readable line: C0 controls and DEL as \xNN, the C1 controls as the \xNN of their two UTF-8
// bytes, the backslash on Linux as "\\".
std::string VisibleForm(char32_t c) {
    const auto escape = [](unsigned char b) { return std::string{'\\', 'x', kUpperHex[b >> 4], kUpperHex[b & 15]}; };
    if (c < 0x20 || c == 0x7F) return escape(static_cast<unsigned char>(c));
    if (c == '\\' && kEscapeBackslash) return "\\\\";
    if (c >= 0x80 && c <= 0x9F) return escape(static_cast<unsigned char>(0xC0 | (c >> 6))) + escape(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    return c < 0x80 ? std::string(1, static_cast<char>(c)) : Utf8Text(c);
}

// For UTF-8 input: the ASCII bytes; every byte from 0x80 up goes to the decoder.
template <std::string (*Form)(char32_t)>
PieceTable Utf8Pieces() {
    PieceTable table{};
    for (char32_t b = 0; b < 0x80; ++b) table[b] = MakePiece(Form(b));
    return table;
}

// For code page 932 input: every byte that is a character on its own.
template <std::string (*Form)(char32_t)>
PieceTable Cp932Pieces() {
    PieceTable table{};
    for (int b = 0; b < 256; ++b)
        if (!IsCp932LeadByte(static_cast<unsigned char>(b))) table[b] = MakePiece(Form(kCp932Single[b]));
    return table;
}

// Every code page 932 pair as UTF-8 (length 0 where the pair is no character), made the first time
// a text holds one. No pair decodes to a character any form escapes.
struct PairPiece {
    char bytes[3];
    unsigned char length;
};
constexpr std::size_t kLeadRows = 60, kTrailColumns = 0xFC - 0x40 + 1;
const std::array<PairPiece, kLeadRows * kTrailColumns>& Cp932Pairs() {
    static const auto table = [] {
        std::array<PairPiece, kLeadRows * kTrailColumns> pairs{};
        for (std::size_t row = 0; row < kLeadRows; ++row) {
            for (std::size_t column = 0; column < kTrailColumns; ++column) {
                const char32_t c = kCp932Double[row][column];
                PairPiece& piece = pairs[row * kTrailColumns + column];
                if (c != 0xFFFD) piece.length = static_cast<unsigned char>(Utf8(piece.bytes, c) - piece.bytes);
            }
        }
        return pairs;
    }();
    return table;
}

const PieceTable kJsonUtf8 = Utf8Pieces<JsonForm>();
const PieceTable kJsonCp932 = Cp932Pieces<JsonForm>();
const PieceTable kVisibleUtf8 = Utf8Pieces<VisibleForm>();
const PieceTable kVisibleCp932 = Cp932Pieces<VisibleForm>();

// ---- Eight bytes at a time. ----

// Runs of plain ASCII (below 0x80 and not escaped) are copied a word at a time. Each test flags
// the bytes of a word it is about; the lowest flagged byte is always a true one (a borrow only
// ever flags a byte above a flagged one), so the plain bytes before it are copied too.
constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
constexpr std::uint64_t ZeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }
constexpr std::uint64_t Equal(std::uint64_t x, unsigned char b) { return ZeroBytes(x ^ (kOnes * b)); }
constexpr std::uint64_t ControlOrHigh(std::uint64_t x) {
    return (x & kHighs) | ((x - kOnes * 0x20) & ~x & kHighs) | Equal(x, 0x7F);
}
constexpr std::uint64_t JsonMarked(std::uint64_t x) { return ControlOrHigh(x) | Equal(x, '"') | Equal(x, '\\'); }
constexpr std::uint64_t VisibleMarked(std::uint64_t x) {
    return kEscapeBackslash ? ControlOrHigh(x) | Equal(x, '\\') : ControlOrHigh(x);
}
constexpr bool kWords = std::endian::native == std::endian::little;

// Copies the plain bytes from `i` on as far as the first one `Marked` flags, a word at a time while
// eight input bytes remain (whose output takes at least as much room), and moves `i` past them.
template <std::uint64_t (*Marked)(std::uint64_t)>
[[gnu::always_inline]] inline char* CopyPlain(char* p, const char* bytes, std::size_t size, std::size_t& i) {
    if constexpr (kWords) {
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            std::memcpy(p, &word, 8);
            const std::uint64_t marked = Marked(word);
            if (marked != 0) {
                const auto plain = static_cast<std::size_t>(std::countr_zero(marked) >> 3);
                i += plain;
                return p + plain;
            }
            i += 8;
            p += 8;
        }
    }
    return p;
}

// ---- Texts. ----

// Bytes meant as UTF-8: well-formed sequences kept (a C1 control in the form `Form` gives it), and
// a byte that is part of none becomes what `Invalid` writes.
template <const PieceTable& Pieces, std::uint64_t (*Marked)(std::uint64_t), std::string (*Form)(char32_t),
          char* (*Invalid)(char*, unsigned char)>
char* WriteUtf8(char* p, std::string_view text) {
    const char* bytes = text.data();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const Piece& piece = Pieces[b];
        if (b < 0x80 && i + 8 <= text.size() && piece.length == 1) {
            p = CopyPlain<Marked>(p, bytes, text.size(), i);
            continue;
        }
        if (piece.length != 0) {
            // Room for eight bytes is there: every input byte has kMaxGrowth of its own.
            std::memcpy(p, &piece, sizeof piece);
            p += piece.length;
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t length = DecodeUtf8At(text, i, c);
        if (length == 0) {
            p = Invalid(p, b);
            ++i;
        } else {
            p = c <= 0x9F ? Copy(p, Form(c)) : Copy(p, text.substr(i, length));
            i += length;
        }
    }
    return p;
}

// Tag bytes, decoded from code page 932.
template <const PieceTable& Pieces, std::uint64_t (*Marked)(std::uint64_t), std::string (*Form)(char32_t)>
[[gnu::always_inline]] inline char* WriteCp932(char* p, std::string_view text) {
    const char* bytes = text.data();
    const PairPiece* pairs = nullptr;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const Piece& piece = Pieces[b];
        if (b < 0x80 && i + 8 <= text.size() && piece.length == 1) {
            p = CopyPlain<Marked>(p, bytes, text.size(), i);
            continue;
        }
        if (piece.length != 0) {
            std::memcpy(p, &piece, sizeof piece);
            p += piece.length;
            ++i;
            continue;
        }
        if (IsCp932LeadByte(b) && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            if (trail >= 0x40 && trail <= 0xFC) {
                const std::size_t row = b <= 0x9F ? b - 0x81u : b - 0xE0u + 31;
                if (!pairs) pairs = Cp932Pairs().data();
                const PairPiece& pair = pairs[row * kTrailColumns + (trail - 0x40u)];
                if (pair.length != 0) {
                    std::memcpy(p, &pair, sizeof pair);
                    p += pair.length;
                    i += 2;
                    continue;
                }
            }
        }
        // A lead byte that pairs with nothing, or a single byte whose form does not fit in a piece.
        char32_t c;
        i += Cp932CharAt(text, i, c);
        p = c > 0x9F ? Utf8(p, c) : Copy(p, Form(c));
    }
    return p;
}

char* JsonInvalid(char* p, unsigned char) { return Put(p, "\xEF\xBF\xBD"); }

char* VisibleByte(char* p, unsigned char b) {
    const char escape[4] = {'\\', 'x', kUpperHex[b >> 4], kUpperHex[b & 15]};
    std::memcpy(p, escape, sizeof escape);
    return p + sizeof escape;
}

char* JsonUtf8(char* p, std::string_view text) {
    return WriteUtf8<kJsonUtf8, JsonMarked, JsonForm, JsonInvalid>(p, text);
}
char* JsonCp932(char* p, std::string_view text) { return WriteCp932<kJsonCp932, JsonMarked, JsonForm>(p, text); }
char* VisibleUtf8(char* p, std::string_view text) {
    return WriteUtf8<kVisibleUtf8, VisibleMarked, VisibleForm, VisibleByte>(p, text);
}
char* VisibleCp932(char* p, std::string_view text) {
    return WriteCp932<kVisibleCp932, VisibleMarked, VisibleForm>(p, text);
}

// A name in the platform's file-name encoding: UTF-8 on Linux, decoded by the system on Windows.
char* JsonName(char* p, std::string_view native) {
#ifdef _WIN32
    return JsonUtf8(p, NativeToUtf8(native));
#else
    return JsonUtf8(p, native);
#endif
}

char* Hex(char* p, std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4, p += 8) {
        const std::uint16_t pairs[4] = {kHexPairs[in[i]], kHexPairs[in[i + 1]], kHexPairs[in[i + 2]], kHexPairs[in[i + 3]]};
        std::memcpy(p, pairs, 8);
    }
    if (i + 2 <= bytes.size()) {
        const std::uint16_t pairs[2] = {kHexPairs[in[i]], kHexPairs[in[i + 1]]};
        std::memcpy(p, pairs, 4);
        i += 2;
        p += 4;
    }
    if (i < bytes.size()) {
        std::memcpy(p, &kHexPairs[in[i]], 2);
        p += 2;
    }
    return p;
}

// ---- Readable lines. ----

char* VisibleName(char* p, std::string_view native) {
#ifdef _WIN32
    return VisibleUtf8(p, NativeToUtf8(native));
#else
    return VisibleUtf8(p, native);
#endif
}

// Makes room for `bound` bytes at the end of `out`, lets `write` fill them from the pointer it is
// given and returns where it stopped, and keeps what was written.
template <typename Write>
void AppendWritten(std::string& out, std::size_t bound, Write write) {
    const std::size_t old = out.size();
    out.resize(old + bound);
    char* const start = out.data() + old;
    char* const end = write(start);
    out.resize(old + static_cast<std::size_t>(end - start));
}

}  // namespace

void AppendVisible(std::string& out, std::string_view utf8) {
    AppendWritten(out, kMaxGrowth * utf8.size(), [&](char* p) { return VisibleUtf8(p, utf8); });
}

void AppendVisibleName(std::string& out, std::string_view native) {
#ifdef _WIN32
    AppendVisible(out, NativeToUtf8(native));
#else
    AppendVisible(out, native);
#endif
}

void AppendReadable(std::string& out, const FILE_MP3& r) {
    // A Windows name decodes to at most three UTF-8 bytes a byte, each of them escaped at most.
    const std::size_t texts = r.TrackText.size() + r.Title.size() + r.Artist.size() + r.Album.size() + r.Year.size() +
                              r.GenreName.size() + r.Comment.size();
    const std::size_t bound = kMaxGrowth * (3 * r.FullPath.size() + texts) + 160;
    AppendWritten(out, bound, [&](char* p) {
        p = VisibleName(p, r.FullPath);
        p = Put(p, "  [");
        p = Number(p, r.FileSize);
        p = Put(p, " bytes]  ");
        if (r.TagChecked == 0) return Put(p, "not examined (128 bytes or less)\n");
        bool any = false;
        const auto separate = [&] {
            if (any) p = Put(p, " | ");
            any = true;
        };
        const auto field = [&](std::string_view label, const std::string& cp932) {
            if (cp932.empty()) return;
            separate();
            p = Copy(p, label);
            p = VisibleCp932(p, cp932);
        };
        field("track ", r.TrackText);
        field("title ", r.Title);
        field("artist ", r.Artist);
        field("album ", r.Album);
        field("year ", r.Year);
        if (r.Genre != 255) {
            separate();
            p = Put(p, "genre ");
            if (!r.GenreName.empty()) {
                p = VisibleCp932(p, r.GenreName);
                *p++ = ' ';
            }
            *p++ = '(';
            p = Number(p, r.Genre);
            *p++ = ')';
        }
        field("comment ", r.Comment);
        return any ? Put(p, "\n") : Put(p, "no tag\n");
    });
}

void JsonLineWriter::Append(std::string& out, const FILE_MP3& r) {
    if (!folderKnown_ || r.FolderPath != folderRaw_) {
        folderRaw_ = r.FolderPath;
        folderJson_.clear();
        AppendWritten(folderJson_, kMaxGrowth * folderRaw_.size(), [&](char* p) { return JsonName(p, folderRaw_); });
        folderHex_.clear();
        AppendWritten(folderHex_, 2 * folderRaw_.size(), [&](char* p) { return Hex(p, folderRaw_); });
        folderKnown_ = true;
    }
    // The full path is the folder's path and the name: its forms are theirs, joined (the split
    // falls between two characters, so nothing decodes across it).
    const std::string_view full = r.FullPath, folder = r.FolderPath, name = r.FileName;
    const bool joined = full.size() == folder.size() + name.size() && full.substr(0, folder.size()) == folder &&
                        full.substr(folder.size()) == name;
    const std::size_t texts = r.Title.size() + r.Artist.size() + r.Album.size() + r.Comment.size() + r.Year.size() +
                              r.TrackText.size() + r.GenreName.size();
    const std::size_t bound = (kMaxGrowth + 2) * (full.size() + name.size() + texts) + 2 * folderJson_.size() +
                              2 * folderHex_.size() + 640;
    AppendWritten(out, bound, [&](char* p) {
        p = Put(p, "{\"FullPath\":\"");
        std::string_view nameJson;
        if (joined) {
            p = Copy(p, folderJson_);
            char* const start = p;
            p = JsonName(p, name);
            nameJson = std::string_view(start, static_cast<std::size_t>(p - start));
            p = Put(p, "\",\"FileName\":\"");
            p = Copy(p, nameJson);
        } else {
            p = JsonName(p, full);
            p = Put(p, "\",\"FileName\":\"");
            p = JsonName(p, name);
        }
        p = Put(p, "\",\"FolderPath\":\"");
        p = Copy(p, folderJson_);
        p = Put(p, "\",\"FileSize\":");
        p = Number(p, r.FileSize);
        p = Put(p, ",\"TagChecked\":");
        p = Number(p, r.TagChecked);
        p = Put(p, ",\"Title\":\"");
        p = JsonCp932(p, r.Title);
        p = Put(p, "\",\"Artist\":\"");
        p = JsonCp932(p, r.Artist);
        p = Put(p, "\",\"Album\":\"");
        p = JsonCp932(p, r.Album);
        p = Put(p, "\",\"Comment\":\"");
        p = JsonCp932(p, r.Comment);
        p = Put(p, "\",\"Year\":\"");
        p = JsonCp932(p, r.Year);
        p = Put(p, "\",\"Track\":");
        p = Number(p, r.Track);
        p = Put(p, ",\"TrackText\":\"");
        p = JsonUtf8(p, r.TrackText);  // decimal digits
        p = Put(p, "\",\"Genre\":");
        p = Number(p, r.Genre);
        p = Put(p, ",\"GenreName\":\"");
        p = JsonCp932(p, r.GenreName);
        p = Put(p, "\",\"raw\":{\"FullPath\":\"");
        char* nameHex = nullptr;
        if (joined) {
            p = Copy(p, folderHex_);
            nameHex = p;
        }
        p = Hex(p, full.substr(joined ? folder.size() : 0));
        p = Put(p, "\",\"FileName\":\"");
        p = joined ? Copy(p, std::string_view(nameHex, 2 * name.size())) : Hex(p, name);
        p = Put(p, "\",\"FolderPath\":\"");
        p = Copy(p, folderHex_);
        p = Put(p, "\",\"Title\":\"");
        p = Hex(p, r.Title);
        p = Put(p, "\",\"Artist\":\"");
        p = Hex(p, r.Artist);
        p = Put(p, "\",\"Album\":\"");
        p = Hex(p, r.Album);
        p = Put(p, "\",\"Comment\":\"");
        p = Hex(p, r.Comment);
        p = Put(p, "\",\"Year\":\"");
        p = Hex(p, r.Year);
        return Put(p, "\"}}\n");
    });
}

}  // namespace tavrel
