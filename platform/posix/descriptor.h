#pragma once
// Descriptors and directory streams owned by one object: closed when it goes, so no error path
// closes by hand.

#include "platform/result.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace platform::posix {

/// An open descriptor, closed when this is destroyed; -1 holds none.
struct UniqueFd {
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : descriptor(descriptor) {}
    UniqueFd(UniqueFd&& other) noexcept : descriptor(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return descriptor; }
    explicit operator bool() const { return descriptor >= 0; }
    /// Gives the descriptor up without closing it.
    int release() { return std::exchange(descriptor, -1); }
    /// Closes what is held and holds `other` instead.
    void reset(int other = -1)
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        descriptor = other;
    }

    int descriptor = -1;
};

/// Closes `descriptor` now, for a close whose result matters (a file's final close): the
/// system's reason when it fails. Nothing is held afterwards either way.
inline Status close_checked(UniqueFd& descriptor)
{
    if (::close(descriptor.release()) != 0) {
        return last_errno_error();
    }
    return {};
}

/// An open directory stream, closed (with its descriptor) when this is destroyed.
struct UniqueDir {
    UniqueDir() = default;
    explicit UniqueDir(DIR* stream) : stream(stream) {}
    UniqueDir(UniqueDir&& other) noexcept : stream(std::exchange(other.stream, nullptr)) {}
    UniqueDir& operator=(UniqueDir&& other) noexcept
    {
        std::swap(stream, other.stream);
        return *this;
    }
    UniqueDir(const UniqueDir&) = delete;
    UniqueDir& operator=(const UniqueDir&) = delete;
    ~UniqueDir()
    {
        if (stream != nullptr) {
            ::closedir(stream);
        }
    }

    DIR* get() const { return stream; }
    explicit operator bool() const { return stream != nullptr; }

    DIR* stream = nullptr;
};

/// Opens a directory stream over `descriptor`, which it then owns (closed with the stream,
/// or at once when no stream can be made).
inline UniqueDir open_dir_stream(UniqueFd descriptor)
{
    DIR* stream = ::fdopendir(descriptor.get());
    if (stream != nullptr) {
        descriptor.release();
    }
    return UniqueDir(stream);
}

} // namespace platform::posix
