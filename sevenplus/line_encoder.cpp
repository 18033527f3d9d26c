#include "sevenplus/line_encoder.h"

namespace sevenplus {
namespace {

using format::bytes_per_line;

constexpr std::size_t half_length = bytes_per_line / 2;

// The 62 bytes of the next line: in place in the input's buffer when they lie there whole,
// else gathered into `block` as the stream gives them, zeros past the end. Null when not
// even the first byte could be read.
const unsigned char* next_block(InputStream& input, format::LineBytes& block)
{
    if (input.filled - input.position >= bytes_per_line) {
        const unsigned char* bytes = input.buffer.data() + input.position;
        input.position += bytes_per_line;
        return bytes;
    }
    const std::span<unsigned char> first_half(block.data(), half_length);
    const std::span<unsigned char> second_half(block.data() + half_length, half_length);
    if (read_bytes(input, first_half) == 0) {
        return nullptr;
    }
    if (!input.at_end) {
        read_bytes(input, second_half);
    }
    return block.data();
}

} // namespace

bool encode_data_line(InputStream& input, std::uint32_t line_index, format::LineSpan line)
{
    format::LineBytes block{};
    const unsigned char* bytes = next_block(input, block);
    if (bytes == nullptr) {
        return false;
    }
    format::encode_data_line(std::span<const unsigned char, bytes_per_line>(bytes, bytes_per_line), line_index, line);
    return true;
}

} // namespace sevenplus
