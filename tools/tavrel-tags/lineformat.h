// The tool's two forms of a file's line, a readable one and a JSON object, and the readable form
// of any text it prints. Each text is decoded and escaped in one pass as it is copied into the
// output, through tables; a folder's texts are made once for all of its files.
#pragma once

#include <string>
#include <string_view>

#include "tag/filemp3.h"

namespace tavrel {

// Text for a terminal line, so that one file stays one line and nothing reaches the terminal as a
// control: a control byte (C0, DEL), each byte of a C1 control (U+0080 to U+009F, which terminals
// also act on) and each byte that is not part of well-formed UTF-8 are written \xNN; everything
// else is copied. On Linux, where a backslash is a name's own character, it is written "\\", so
// that a line reads back to its bytes; on Windows it separates the folders of a path, can be in no
// name, and is written as it is.
void AppendVisible(std::string& out, std::string_view utf8);
// A name for a terminal line: on Linux its own bytes (UTF-8, or escaped where they are not); on
// Windows the ANSI code page's, decoded.
void AppendVisibleName(std::string& out, std::string_view native);

// "PATH  [SIZE bytes]  track 1 | title ... | genre NAME (CODE) | comment ...", and a line end.
void AppendReadable(std::string& out, const FILE_MP3& record);

// One JSON object per line: the record's fields in its order, texts as UTF-8 (names from the
// platform's file-name encoding, tag texts from code page 932, U+FFFD for a byte that does not
// decode), control characters escaped (DEL and the C1 controls too, which JSON would let through:
// a terminal would act on them), then under "raw" the bytes of the path and text fields in hex.
class JsonLineWriter {
public:
    void Append(std::string& out, const FILE_MP3& record);

private:
    // The last folder's path and its two forms: the files of one folder come one after another.
    bool folderKnown_ = false;
    std::string folderRaw_, folderJson_, folderHex_;
};

}  // namespace tavrel
