#pragma once
// In-memory inputs for tests: files by path and standard input, each given out a few bytes at a
// time so that lines cross the reader's buffer, and read failures to inject.

#include "platform/byte_source.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeByteSources final : ByteSources {
    Result<std::unique_ptr<ByteSource>> open(std::string_view path) override;
    std::unique_ptr<ByteSource> standard_input() override;

    struct Input {
        std::string bytes;
        /// When set, the read after the last byte fails with this reason instead of ending.
        std::string read_failure{};
    };
    /// Inputs that can be opened, by path; others cannot ("No such file or directory").
    std::map<std::string, Input> files;
    Input standard_input_bytes;
    /// The most bytes one read gives.
    std::size_t chunk = 4096;
    /// Paths asked for by `open`, in order; "-" for each use of standard input.
    std::vector<std::string> opened;
};

} // namespace platform
