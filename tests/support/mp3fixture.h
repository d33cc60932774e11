// Writes small MP3-like files with an ID3v1 tag into temporary folders.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tavrel::testing {

struct Id3v1 {
    std::string title, artist, album, year, comment;
    int track = -1;  // -1: an ID3v1.0 tag
    std::uint8_t genre = 255;
};

inline std::string TagBytes(const Id3v1& t) {
    std::string tag(128, '\0');
    std::memcpy(tag.data(), "TAG", 3);
    auto put = [&](std::size_t offset, std::size_t length, const std::string& text) {
        std::memcpy(tag.data() + offset, text.data(), std::min(length, text.size()));
    };
    put(3, 30, t.title);
    put(33, 30, t.artist);
    put(63, 30, t.album);
    put(93, 4, t.year);
    put(97, t.track >= 0 ? 28 : 30, t.comment);
    if (t.track >= 0) {
        tag[125] = 0;
        tag[126] = static_cast<char>(t.track);
    }
    tag[127] = static_cast<char>(t.genre);
    return tag;
}

inline void WriteMp3(const std::filesystem::path& path, const Id3v1* tag, std::size_t audioBytes = 400) {
    std::ofstream out(path, std::ios::binary);
    std::string audio(audioBytes, '\0');
    if (audioBytes >= 4) std::memcpy(audio.data(), "\xFF\xFB\x90\x00", 4);
    out << audio;
    if (tag) out << TagBytes(*tag);
}

// A fresh temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tavrel-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tavrel::testing
