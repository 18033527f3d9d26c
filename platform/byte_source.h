#pragma once
// Inputs read as raw bytes, front to back: a file the user names, or standard input. Nothing is
// translated on any host: CR, LF and 0x1A reach the reader as they are.

#include "platform/result.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

struct ByteSource {
    virtual ~ByteSource() = default;
    /// Reads the next bytes into `buffer`: how many, 0 at the end of the input; the system's
    /// reason when a read fails.
    virtual Result<std::size_t> read(std::span<unsigned char> buffer) = 0;
};

struct ByteSources {
    virtual ~ByteSources() = default;
    /// Opens `path` for reading: a file, or a FIFO or device the user names; a directory is
    /// refused ("Is a directory").
    virtual Result<std::unique_ptr<ByteSource>> open(std::string_view path) = 0;
    /// The process's standard input, which stays open when the source goes.
    virtual std::unique_ptr<ByteSource> standard_input() = 0;
};

/// The host's files and standard input.
struct HostByteSources final : ByteSources {
    Result<std::unique_ptr<ByteSource>> open(std::string_view path) override;
    std::unique_ptr<ByteSource> standard_input() override;
};

} // namespace platform
