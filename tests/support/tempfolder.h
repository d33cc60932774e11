// A fresh folder under the system's temporary folder, removed with everything in it when the object
// goes. Paths come as the platform's own bytes (the ANSI code page on Windows), as the program keeps
// them, and also as a std::filesystem path for the standard library's calls; Bytes and FsPath
// convert between the two.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <random>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrel::testing {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The platform's bytes for a path. On Windows std::filesystem keeps paths in UTF-16 and takes narrow
// strings as neither the ANSI code page nor UTF-8, so the conversion is the system's.
inline std::string Bytes(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
#else
    return path.native();
#endif
}

// The std::filesystem path for the platform's bytes of a path.
inline std::filesystem::path FsPath(const std::string& bytes) {
#ifdef _WIN32
    if (bytes.empty()) return std::filesystem::path();
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(bytes);
#endif
}

// Writes `bytes` to the file at `path` (platform bytes), replacing what it held.
inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    // A narrow name opens through the C library, which takes it in the ANSI code page on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

class TempFolder {
public:
    TempFolder() {
#ifdef _WIN32
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        std::random_device random;
        do {
            str_ = std::string(base) + "tavrel-test-" + std::to_string(random());
        } while (!CreateDirectoryA(str_.c_str(), nullptr));
        path_ = FsPath(str_);
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        str_ = pattern;
        path_ = pattern;
#endif
    }
    ~TempFolder() {
        std::error_code ec;
        // Give back what a test took away (read-only files, locked folders), so all of it can go.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path without a trailing separator.
    const std::string& str() const { return str_; }
    // The path of `relative` inside the folder. A "/" in it separates folders on every platform (on
    // Windows no double-byte character has it as its second byte).
    std::string operator/(std::string relative) const {
#ifdef _WIN32
        for (char& c : relative)
            if (c == '/') c = kSeparator;
#endif
        return str_ + kSeparator + relative;
    }

    // Creates the folder `relative` and the folders above it inside this one; returns its path.
    std::string Folder(const std::string& relative) const {
        const std::string full = *this / relative;
#ifdef _WIN32
        // Each level in turn; scanned forwards, since a double-byte character may end in 0x5C.
        for (std::size_t i = str_.size() + 1; i < full.size(); ++i) {
            if (IsDBCSLeadByte(static_cast<BYTE>(full[i])) && i + 1 < full.size()) {
                ++i;
            } else if (full[i] == '\\') {
                CreateDirectoryA(full.substr(0, i).c_str(), nullptr);
            }
        }
        CreateDirectoryA(full.c_str(), nullptr);
#else
        std::filesystem::create_directories(full);
#endif
        return full;
    }
    // Creates a small file `relative` (and the folders above it); returns its path.
    std::string File(const std::string& relative, const std::string& bytes = "x") const {
        const std::string full = *this / relative;
        const std::size_t slash = LastSeparator(full);
        if (slash > str_.size()) Folder(full.substr(str_.size() + 1, slash - str_.size() - 1));
        WriteBytes(full, bytes);
        return full;
    }

private:
    static std::size_t LastSeparator(const std::string& path) {
        std::size_t last = std::string::npos;
        for (std::size_t i = 0; i < path.size(); ++i) {
#ifdef _WIN32
            if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
                ++i;
                continue;
            }
#endif
            if (path[i] == kSeparator) last = i;
        }
        return last;
    }

    std::filesystem::path path_;
    std::string str_;
};

}  // namespace tavrel::testing
