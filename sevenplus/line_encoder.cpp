#include "sevenplus/line_encoder.h"
#include "sevenplus/tables.h"

#include <span>

namespace sevenplus {
namespace {

constexpr std::size_t half_length = 31;
constexpr std::size_t words_per_half = 8;
constexpr unsigned word_bits = 31;
constexpr std::size_t digits_per_word = 4;
constexpr std::size_t data_symbols = 64;
constexpr std::size_t line_crc_column = 67;
constexpr std::uint32_t crc_field_mask = 0x3FFF;
constexpr unsigned crc_field_bits = 14;
constexpr std::uint16_t line_crc_mask = 0x7FFF;
static_assert(data_symbols % crc_stride == 0, "the data columns are taken a stride at a time");

char symbol(std::uint32_t digit)
{
    return static_cast<char>(symbol_table[digit]);
}

// Writes `value` as `count` base-216 digits, least significant first.
void put_digits(std::uint32_t value, std::size_t count, char* out)
{
    constexpr std::uint32_t base = symbol_count;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = symbol(value % base);
        value /= base;
    }
}

std::uint32_t big_endian_32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
        | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The 8 words of one half, its 248 bits cut from the top into fields of 31: the half read
// as seven 32-bit big-endian values and one of 24 bits, word k made of the low k bits of
// value k-1 and the top bits of value k.
std::array<std::uint32_t, words_per_half> half_words(const unsigned char* half)
{
    std::array<std::uint32_t, words_per_half> values{};
    for (std::size_t i = 0; i + 1 < words_per_half; ++i) {
        values[i] = big_endian_32(half + 4 * i);
    }
    values[7] = static_cast<std::uint32_t>(half[28]) << 16 | static_cast<std::uint32_t>(half[29]) << 8 | half[30];

    std::array<std::uint32_t, words_per_half> words{};
    words[0] = values[0] >> 1;
    for (unsigned k = 1; k + 1 < words_per_half; ++k) {
        words[k] = (values[k - 1] & ((1u << k) - 1)) << (word_bits - k) | values[k] >> (k + 1);
    }
    words[7] = (values[6] & 0x7F) << 24 | values[7];
    return words;
}

} // namespace

bool encode_data_line(InputStream& input, std::uint16_t line_index, CodedLine& line)
{
    std::array<unsigned char, bytes_per_line> block{};
    const std::span<unsigned char> first_half(block.data(), half_length);
    const std::span<unsigned char> second_half(block.data() + half_length, half_length);
    if (read_bytes(input, first_half) == 0) {
        return false;
    }
    if (!input.at_end) {
        read_bytes(input, second_half);
    }

    std::size_t column = 0;
    for (const unsigned char* half : {first_half.data(), second_half.data()}) {
        for (const std::uint32_t word : half_words(half)) {
            put_digits(word, digits_per_word, &line[column]);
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
    const auto at = [&](std::size_t column) { return static_cast<unsigned char>(line[column]); };
    // Backwards from column 66: the three check columns one by one, then the data columns a stride at a time.
    std::uint16_t crc = 0;
    for (std::size_t column = line_crc_column; column > data_symbols; --column) {
        crc = crc_step(crc, at(column - 1));
    }
    for (std::size_t column = data_symbols; column >= crc_stride; column -= crc_stride) {
        std::array<unsigned char, crc_stride> stride{};
        for (std::size_t j = 0; j < crc_stride; ++j) {
            stride[j] = at(column - 1 - j);
        }
        crc = crc_steps(crc, stride);
    }
    put_digits(crc & line_crc_mask, 2, &line[line_crc_column]);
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
