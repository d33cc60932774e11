// The genre table row by row, and the lookup with its rule for code 255.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/text/encoding.h"
#include "tag/filemp3.h"
#include "tag/genre.h"

namespace tavrel {
namespace {

// The common genre list, codes 0 to 147, in code order.
const char* const kStandardNames[148] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing",
    "Fast-Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Phythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A Cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop",
};

const char* const kJapaneseGenres[7] = {"Heavy Rock(J)", "Doom Rock(J)",     "J-POP(J)",    "Seiyu(J)",
                                        "Tecno Ambient(J)", "Moemoe(J)", "Tokusatsu(J)"};

// 未定義 in code page 932; the table's names are tag-side texts.
const std::string kUndefinedCp932 = "\x96\xA2\x92\xE8\x8B\x60";

// What the row for `code` must name (the 255 row's own name is never returned by the lookup).
std::string ExpectedRowName(int code) {
    if (code <= 147) return kStandardNames[code];
    if (code <= 247) return kUndefinedCp932 + "(" + std::to_string(code) + ")";
    if (code <= 254) return kJapaneseGenres[code - 248];
    return "Anime(J)/\x96\xA2\x8E\x77\x92\xE8";  // Anime(J)/未指定
}

TEST(GenreTable, HasEveryRowAsListed) {
    ASSERT_EQ(std::size(GenreTable), 258u);
    for (int row = 0; row < 257; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int code = row <= 148 ? row : row - 1;  // 148 appears twice
        EXPECT_EQ(GenreTable[row].Code, code);
        EXPECT_EQ(GenreTable[row].Standard, code <= 147 ? 1 : 0);
        ASSERT_NE(GenreTable[row].Name, nullptr);
        EXPECT_EQ(std::string(GenreTable[row].Name), ExpectedRowName(code));
    }
    const GenreRow& terminator = GenreTable[257];
    EXPECT_EQ(terminator.Name, nullptr);
    EXPECT_EQ(terminator.Standard, 0);
    EXPECT_EQ(terminator.Code, 255);
}

TEST(GenreTable, JapaneseNamesAreCodePage932) {
    EXPECT_EQ(Cp932ToUtf8(GenreTable[148].Name), "未定義(148)");
    EXPECT_EQ(Cp932ToUtf8(GenreTable[149].Name), "未定義(148)");
    EXPECT_EQ(Cp932ToUtf8(GenreTable[248].Name), "未定義(247)");
    EXPECT_EQ(Cp932ToUtf8(GenreTable[256].Name), "Anime(J)/未指定");
}

TEST(GenreLookup, NamesEveryCode) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const char* name = CFileMP3::GetGenreName(static_cast<std::uint8_t>(code));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), code == 255 ? std::string() : ExpectedRowName(code));
    }
    // Spot checks that do not go through the helper above.
    EXPECT_STREQ(CFileMP3::GetGenreName(0), "Blues");
    EXPECT_STREQ(CFileMP3::GetGenreName(147), "Synthpop");
    EXPECT_EQ(Cp932ToUtf8(CFileMP3::GetGenreName(149)), "未定義(149)");
    EXPECT_EQ(Cp932ToUtf8(CFileMP3::GetGenreName(247)), "未定義(247)");
    EXPECT_STREQ(CFileMP3::GetGenreName(248), "Heavy Rock(J)");
    EXPECT_STREQ(CFileMP3::GetGenreName(254), "Tokusatsu(J)");
    EXPECT_STREQ(CFileMP3::GetGenreName(255), "");
}

TEST(GenreLookup, StandardFlagOnThe255RowNamesAnimeAndChangesNothingElse) {
    std::array<GenreRow, 258> flagged;
    std::memcpy(flagged.data(), GenreTable, sizeof GenreTable);
    ASSERT_EQ(flagged[256].Code, 255);
    flagged[256].Standard = 1;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const auto c = static_cast<std::uint8_t>(code);
        const std::string expected = code == 255 ? "Anime(J)" : LookupGenreName(GenreTable, c);
        EXPECT_EQ(std::string(LookupGenreName(flagged.data(), c)), expected);
    }
}

TEST(GenreLookup, CodeMissingFromTheTableGivesTheEmptyText) {
    const GenreRow shortTable[] = {{1, 0, "Blues"}, {0, 255, nullptr}};
    EXPECT_STREQ(LookupGenreName(shortTable, 0), "Blues");
    EXPECT_STREQ(LookupGenreName(shortTable, 7), "");
    EXPECT_STREQ(LookupGenreName(shortTable, 255), "");
}

}  // namespace
}  // namespace tavrel
