#pragma once
// The buffering of a file being written, the same on every host: bytes gather in a buffer of a
// fixed size and go to the file whenever the next ones would not fit; a piece larger than the
// whole buffer goes straight through. Once a write has failed, every later one fails too.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct WriteBuffer {
    explicit WriteBuffer(std::size_t size) : size(size) { bytes.reserve(size); }

    /// Adds `more`, handing full buffers to `write_all(std::string_view) -> bool`; false once a write failed.
    template <typename WriteAll> bool add(std::string_view more, WriteAll&& write_all)
    {
        if (failed) {
            return false;
        }
        if (bytes.size() + more.size() > size) {
            failed = !write_all(std::string_view(bytes));
            bytes.clear();
            if (!failed && more.size() > size) {
                failed = !write_all(more);
                return !failed;
            }
        }
        if (!failed) {
            bytes.append(more);
        }
        return !failed;
    }

    /// Writes what the buffer holds; false when that or an earlier write failed.
    template <typename WriteAll> bool flush(WriteAll&& write_all)
    {
        failed = failed || !write_all(std::string_view(bytes));
        bytes.clear();
        return !failed;
    }

    std::size_t size; ///< what the buffer holds at most; the string's capacity may be more
    std::string bytes;
    bool failed = false;
};

} // namespace platform
