#pragma once
// A file that bytes are added to as they come, each piece written through at once, so that
// what was added is on the disk however the program ends afterwards.

#include "platform/result.h"

#include <memory>
#include <string_view>

namespace platform {

struct AppendFile {
    virtual ~AppendFile() = default;
    /// Adds `bytes` at the end; the system's reason when they cannot all be written.
    virtual Status append(std::string_view bytes) = 0;
};

struct AppendFiles {
    virtual ~AppendFiles() = default;
    /// Opens the file `path` for adding to, made (readable by all, written by its owner) when
    /// it is missing. A symbolic link or anything but a regular file is refused.
    virtual Result<std::unique_ptr<AppendFile>> open(std::string_view path) = 0;
    /// Removes the file `path`.
    virtual Status remove(std::string_view path) = 0;
};

struct HostAppendFiles final : AppendFiles {
    Result<std::unique_ptr<AppendFile>> open(std::string_view path) override;
    Status remove(std::string_view path) override;
};

} // namespace platform
