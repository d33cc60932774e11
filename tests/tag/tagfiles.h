// Helpers for the tag tests: temporary folders, MP3-like files with hand-made tags, and a dialog
// host that records what the reader would have shown.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace tavrel::tagtest {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("tavrel-tag-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full path of `name` inside the folder, as a byte string.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// A 128-byte tag with each field placed at its offset; bytes are taken as they are, so a field
// may hold zeros, blanks or any other byte. `byte125` and `byte126` are written after the
// comment and so decide between ID3v1.0 and 1.1.
struct TagSpec {
    std::string marker = "TAG";
    std::string title{}, artist{}, album{}, year{}, comment{};
    int byte125 = -1;  // -1: leave what the comment put there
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
    if (spec.byte125 >= 0) tag[125] = static_cast<char>(spec.byte125);
    if (spec.byte126 >= 0) tag[126] = static_cast<char>(spec.byte126);
    tag[127] = static_cast<char>(spec.genre);
    return tag;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `audio` bytes of something that is not a tag (starting like a frame header), then the tag.
inline std::string Mp3Bytes(const std::string& tag, std::size_t audio = 300) {
    std::string bytes(audio, '\x55');
    if (audio >= 4) std::memcpy(bytes.data(), "\xFF\xFB\x14\xC4", 4);
    return bytes + tag;
}

class RecordingDialogs : public DialogHost {
public:
    RecordingDialogs() : previous_(SetDialogHost(this)) {}
    ~RecordingDialogs() override { SetDialogHost(previous_); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    std::vector<MessageBoxRequest> messages;

    int ShowMessage(const MessageBoxRequest& request) override {
        messages.push_back(request);
        return 1;
    }
    bool PickFolder(const std::string&, std::string&) override { return false; }

private:
    DialogHost* previous_;
};

}  // namespace tavrel::tagtest
