#include "sevenplus/line_encoder.h"
#include "sevenplus/tables.h"

#include <algorithm>
#include <span>

namespace sevenplus {
namespace {

constexpr std::size_t half_length = 31;
constexpr std::size_t words_per_half = 8;
constexpr std::size_t word_bits = 31;
constexpr std::size_t digits_per_word = 4;
constexpr std::size_t data_symbols = 64;
constexpr std::uint32_t crc_field_mask = 0x3FFF;
constexpr unsigned crc_field_bits = 14;
constexpr std::uint16_t line_crc_mask = 0x7FFF;

char symbol(std::uint32_t digit)
{
    return static_cast<char>(symbol_table[digit]);
}

// Writes `value` as `count` base-216 digits, least significant first.
void put_digits(std::uint32_t value, std::size_t count, char* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = symbol(value % symbol_count);
        value /= symbol_count;
    }
}

// Word k of a half: bits 31k to 31k+30 of its 248 bits, counted from the top of its first byte.
// `half` is followed by at least 4 bytes of zeros, so every word can take 5 bytes.
std::uint32_t half_word(const unsigned char* half, std::size_t k)
{
    const std::size_t first_bit = word_bits * k;
    const unsigned char* at = half + first_bit / 8;
    std::uint64_t window = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        window = (window << 8) | at[i];
    }
    const std::size_t shift = 40 - first_bit % 8 - word_bits;
    return static_cast<std::uint32_t>(window >> shift) & 0x7FFFFFFFu;
}

} // namespace

bool encode_data_line(InputStream& input, std::uint16_t line_index, CodedLine& line)
{
    // Each half is padded with zeros so that its last word can read past byte 30.
    std::array<unsigned char, 2 * (half_length + 4)> block{};
    const std::span<unsigned char> first_half(block.data(), half_length);
    const std::span<unsigned char> second_half(block.data() + half_length + 4, half_length);
    if (read_bytes(input, first_half) == 0) {
        return false;
    }
    if (!input.at_end) {
        read_bytes(input, second_half);
    }

    std::size_t column = 0;
    for (const unsigned char* half : {first_half.data(), second_half.data()}) {
        for (std::size_t k = 0; k < words_per_half; ++k) {
            put_digits(half_word(half, k), digits_per_word, &line[column]);
            column += digits_per_word;
        }
    }
    const std::uint16_t data_crc = crc_of(std::string_view(line.data(), data_symbols));
    const std::uint32_t field = (static_cast<std::uint32_t>(line_index % line_index_modulus) << crc_field_bits)
        + (data_crc & crc_field_mask);
    put_digits(field, 3, &line[data_symbols]);
    append_line_crc(line);
    return true;
}

void append_line_crc(CodedLine& line)
{
    std::uint16_t crc = 0;
    for (std::size_t column = 67; column-- > 0;) {
        crc = crc_step(crc, static_cast<unsigned char>(line[column]));
    }
    put_digits(crc & line_crc_mask, 2, &line[67]);
}

void seal_check_symbol(CodedLine& line)
{
    constexpr std::string_view marker = "\xB0\xB1";
    const auto found = std::string_view(line.data(), framing_length).find(marker);
    if (found == std::string_view::npos) {
        return;
    }
    line[found + 4] = symbol(crc_of(std::string_view(line.data(), found + 4)) % symbol_count);
}

void seal_framing_line(CodedLine& line)
{
    seal_check_symbol(line);
    append_line_crc(line);
}

} // namespace sevenplus
