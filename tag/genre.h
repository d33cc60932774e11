// Genre codes of the ID3v1 tag and their names.
#pragma once

#include <cstdint>

namespace tavrel {

struct GenreRow {
    std::uint8_t Standard;  // 1 for the common genre list (codes 0 to 147)
    std::uint8_t Code;
    const char* Name;       // null only in the terminator row
};

// 257 named rows in code order (148 twice), then the terminator row.
extern const GenreRow GenreTable[258];

// The name of `code` looked up in `table` (which must end in a row without a name). Code 255
// names "Anime(J)" only when its row is flagged standard, else nothing; the row's own name is
// never returned for it. Never null.
const char* LookupGenreName(const GenreRow* table, std::uint8_t code);

}  // namespace tavrel
