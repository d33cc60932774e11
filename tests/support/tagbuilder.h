// MP3-like files with hand-made ID3v1 tags.
#pragma once

#include <cstring>
#include <string>

#include "tests/support/tempfolder.h"

namespace tavrel::testing {

// A 128-byte tag with each field placed at its offset. Bytes are taken as they are, so a field may
// hold zeros, blanks or any other byte. `track` makes an ID3v1.1 tag (byte 125 zero, byte 126 the
// number); `byte125` and `byte126` are written last and can make any tag at all.
struct TagSpec {
    std::string marker = "TAG";
    std::string title{}, artist{}, album{}, year{}, comment{};
    int track = -1;    // -1: no track number, an ID3v1.0 tag
    int byte125 = -1;  // -1: leave what the fields before put there
    int byte126 = -1;
    unsigned char genre = 255;
};

inline std::string TagBytes(const TagSpec& spec) {
    std::string tag(128, '\0');
    auto put = [&tag](std::size_t offset, std::size_t length, const std::string& bytes) {
        std::memcpy(tag.data() + offset, bytes.data(), bytes.size() < length ? bytes.size() : length);
    };
    put(0, 3, spec.marker);
    put(3, 30, spec.title);
    put(33, 30, spec.artist);
    put(63, 30, spec.album);
    put(93, 4, spec.year);
    put(97, 30, spec.comment);
    if (spec.track >= 0) {
        tag[125] = 0;
        tag[126] = static_cast<char>(spec.track);
    }
    if (spec.byte125 >= 0) tag[125] = static_cast<char>(spec.byte125);
    if (spec.byte126 >= 0) tag[126] = static_cast<char>(spec.byte126);
    tag[127] = static_cast<char>(spec.genre);
    return tag;
}

// `audio` bytes of something that is not a tag (starting like a frame header), then `tag`.
inline std::string Mp3Bytes(const std::string& tag, std::size_t audio = 300) {
    std::string bytes(audio, '\x55');
    if (audio >= 4) std::memcpy(bytes.data(), "\xFF\xFB\x14\xC4", 4);
    return bytes + tag;
}

// Writes an MP3-like file at `path`, with the tag when one is given.
inline bool WriteMp3(const std::string& path, const TagSpec* tag, std::size_t audio = 300) {
    return WriteBytes(path, Mp3Bytes(tag ? TagBytes(*tag) : std::string(), audio));
}
inline bool WriteMp3(const std::filesystem::path& path, const TagSpec* tag, std::size_t audio = 300) {
    return WriteMp3(Bytes(path), tag, audio);
}

}  // namespace tavrel::testing
