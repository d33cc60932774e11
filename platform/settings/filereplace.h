// Reading and replacing the settings file as a whole, one implementation per operating system
// (filereplace_posix.cpp, filereplace_win32.cpp): a write never leaves a half-written file where a
// good one stood, and a kill at any moment leaves the old text or the new.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/nativepath.h"
#include "platform/settings/inifileerror.h"

namespace tavrel {

// The new contents of a file, handed to the writer in pieces as often as it asks for them, so that
// a large file is never held twice.
class FileContents {
public:
    virtual ~FileContents() = default;
    virtual std::uint64_t Size() const = 0;
    // Gives every byte to `sink`, in order; the sink's first non-zero result ends it and is returned.
    virtual long WriteTo(const std::function<long(std::string_view)>& sink) const = 0;
};

// Reads the whole file, reached by its native name (on Windows its wide-character name) and
// named by `shown` in errors; false when it does not exist. Links are followed only as the
// kernel's rule for protected links would (see FollowLinks). Throws EIniFileError.
bool ReadWholeFile(const NativePath& path, const std::string& shown, std::string& text);
// Replaces the file's contents, a link being followed the same way. Throws EIniFileError.
void WriteWholeFile(const NativePath& path, const std::string& shown, const FileContents& contents);

namespace filereplace_detail {

// A rewrite of the file where it stands, for a file that cannot be replaced by a new one. Each
// step must leave a file that reads back as the old text or the new one, whenever the program is
// killed, and nothing that a later rewrite would keep. The reader (SettingsText) takes the text up
// to the first NUL byte, or, when the first byte is NUL, the last text that a NUL closes. So:
//   1. the new text goes, between two NULs, past the end of everything the file holds and past
//      the new text's own length: unseen until its closing NUL lands;
//   2. a NUL as the first byte makes it the text;
//   3. the new text goes to its place behind that first byte, NULs after it up to the copy;
//   4. its first byte makes it the text from the start;
//   5. the copy is cut off.
// A write that a kill cuts short writes a beginning of its bytes, which no step lets be seen.
// `writeAt` (bytes, offset), `truncateTo` and `sync` return 0 or the system's error.
template <typename WriteAt, typename TruncateTo, typename Sync>
long RewriteInPlace(std::uint64_t size, const FileContents& contents, WriteAt writeAt, TruncateTo truncateTo,
                    Sync sync) {
    const std::uint64_t length = contents.Size();
    if (length == 0) {
        if (const long error = truncateTo(0)) return error;
        return sync();
    }
    // The contents from `skip` bytes in, written from `offset` on.
    const auto writeContents = [&](std::uint64_t offset, std::uint64_t skip) {
        return contents.WriteTo([&](std::string_view piece) -> long {
            const std::uint64_t drop = std::min<std::uint64_t>(skip, piece.size());
            skip -= drop;
            piece.remove_prefix(static_cast<std::size_t>(drop));
            if (piece.empty()) return 0;
            const long error = writeAt(piece, offset);
            offset += piece.size();
            return error;
        });
    };
    const std::string_view nul("\0", 1);
    const std::uint64_t copyAt = std::max<std::uint64_t>(size, length);
    long error = writeAt(nul, copyAt);
    if (!error) error = writeContents(copyAt + 1, 0);
    if (!error) error = writeAt(nul, copyAt + 1 + length);
    if (error || (error = sync())) {
        truncateTo(size);  // as it was: the copy was never seen
        return error;
    }
    char first = 0;
    contents.WriteTo([&](std::string_view piece) -> long {
        first = piece.empty() ? first : piece[0];
        return piece.empty() ? 0 : 1;  // the first byte is all that is wanted
    });
    error = writeAt(nul, 0);
    if (!error) error = sync();
    if (!error) error = writeContents(1, 1);
    if (!error && copyAt > length) {
        static const std::string zeros(65536, '\0');
        for (std::uint64_t at = length; !error && at < copyAt;) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(copyAt - at, zeros.size()));
            error = writeAt(std::string_view(zeros).substr(0, take), at);
            at += take;
        }
    }
    if (!error) error = sync();
    if (!error) error = writeAt(std::string_view(&first, 1), 0);
    if (!error) error = sync();
    if (!error) error = truncateTo(length);
    if (!error) error = sync();
    return error;
}

// A string as FileContents.
class StringContents : public FileContents {
public:
    explicit StringContents(std::string_view text) : text_(text) {}
    std::uint64_t Size() const override { return text_.size(); }
    long WriteTo(const std::function<long(std::string_view)>& sink) const override { return sink(text_); }

private:
    std::string_view text_;
};

}  // namespace filereplace_detail

}  // namespace tavrel
