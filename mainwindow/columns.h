// The table's five columns: what the window shows and what the settings file keeps of them.
#pragma once

#include <array>

#include "platform/qt/listview.h"

namespace tavrel {

struct RightViewColumn {
    const char* caption;      // UTF-8
    int width;                // pixels, when the settings file has none
    TAlignment alignment;     // right-aligned columns sort as numbers
    const char* settingsKey;  // in the section [RightView]
};

inline constexpr std::array<RightViewColumn, 5> kRightViewColumns = {{
    {"アルバム名", 120, taLeftJustify, "COLUMN_01_WIDTH"},
    {"№", 25, taRightJustify, "COLUMN_02_WIDTH"},
    {"トラック名", 120, taLeftJustify, "COLUMN_03_WIDTH"},
    {"アーティスト名", 120, taLeftJustify, "COLUMN_04_WIDTH"},
    {"コメント", 120, taLeftJustify, "COLUMN_05_WIDTH"},
}};

}  // namespace tavrel
