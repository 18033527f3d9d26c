#pragma once
// Descriptors and directory streams owned by one object: closed when it goes, so no error path
// closes by hand.

#include "platform/owned.h"
#include "platform/result.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <unistd.h>

namespace platform::posix {

struct DescriptorKind {
    using Handle = int;
    static constexpr int none = -1;
    static int held(int descriptor) { return descriptor < 0 ? none : descriptor; }
    static void close(int descriptor) { ::close(descriptor); }
};

struct DirectoryStreamKind {
    using Handle = DIR*;
    static constexpr DIR* none = nullptr;
    static DIR* held(DIR* stream) { return stream; }
    static void close(DIR* stream) { ::closedir(stream); }
};

/// An open descriptor, closed when this is destroyed.
using UniqueFd = Owned<DescriptorKind>;

/// An open directory stream, closed (with its descriptor) when this is destroyed.
using UniqueDir = Owned<DirectoryStreamKind>;

/// Closes `descriptor` now, for a close whose result matters (a file's final close): the
/// system's reason when it fails. Nothing is held afterwards either way.
inline Status close_checked(UniqueFd& descriptor)
{
    if (::close(descriptor.release()) != 0) {
        return last_errno_error();
    }
    return {};
}

/// Opens a directory stream over `descriptor`, which it then owns (closed with the stream,
/// or at once when no stream can be made).
inline UniqueDir open_dir_stream(UniqueFd descriptor)
{
    UniqueDir stream(::fdopendir(descriptor.get()));
    if (stream) {
        descriptor.release();
    }
    return stream;
}

} // namespace platform::posix
