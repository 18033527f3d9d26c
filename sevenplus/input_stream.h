#pragma once
// The offered file read strictly front to back through one fixed buffer, with the end
// of input noted as a stdio stream notes it.

#include "platform/files.h"

#include <array>
#include <cstddef>
#include <span>

namespace sevenplus {

/// The buffer of the offered file and of each part file.
inline constexpr std::size_t stream_buffer_size = 16384;

struct InputStream {
    explicit InputStream(platform::InputFile& file) : file(file) {}

    platform::InputFile& file;
    std::array<unsigned char, stream_buffer_size> buffer{};
    std::size_t position = 0;
    std::size_t filled = 0;
    /// Set only by a read that ran into the end of the input (or a read error), never before.
    bool at_end = false;
};

/// Fills `bytes` with the next bytes of the input: how many there were. Fewer than asked
/// means the input ended and `at_end` is now set.
std::size_t read_bytes(InputStream& input, std::span<unsigned char> bytes);

} // namespace sevenplus
