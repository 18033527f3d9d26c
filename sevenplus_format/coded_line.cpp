#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/tables.h"

#include <algorithm>
#include <cstring>

namespace sevenplus::format {
namespace {

constexpr std::size_t half_length = 31;
constexpr std::size_t words_per_half = 8;
constexpr unsigned word_bits = 31;
constexpr std::uint32_t word_limit = 1u << word_bits;
constexpr std::size_t digits_per_word = 4;
constexpr std::size_t check_column = 66;
constexpr std::size_t line_crc_column = 67;
constexpr std::uint32_t crc_field_mask = 0x3FFF;
constexpr unsigned crc_field_bits = 14;
constexpr std::uint32_t field_limit = 1u << 23;
constexpr std::uint16_t line_crc_mask = 0x7FFF;
static_assert(data_symbols % crc_stride == 0, "the data columns are taken a stride at a time");
static_assert(2 * words_per_half * digits_per_word == data_symbols, "16 words of 4 digits fill the data columns");

// Two base-216 digits at once: entry v holds the symbols of v mod 216 and v div 216, the
// order in which they stand in a line. Half the digit work of a line is gone with it.
constexpr std::uint32_t pair_base = symbol_count * symbol_count;
using SymbolPairs = std::array<std::array<char, 2>, pair_base>;

constexpr SymbolPairs build_symbol_pairs()
{
    SymbolPairs pairs{};
    for (std::uint32_t value = 0; value < pair_base; ++value) {
        pairs[value] = {static_cast<char>(symbol_table[value % symbol_count]),
                        static_cast<char>(symbol_table[value / symbol_count])};
    }
    return pairs;
}

constexpr SymbolPairs symbol_pairs = build_symbol_pairs();

char symbol(std::uint32_t digit)
{
    return static_cast<char>(symbol_table[digit]);
}

// The two digits of `value` (below 216^2), least significant first.
void put_pair(std::uint32_t value, char* out)
{
    std::memcpy(out, symbol_pairs[value].data(), 2);
}

// The four digits of a 31-bit word, least significant first.
void put_word(std::uint32_t word, char* out)
{
    put_pair(word % pair_base, out);
    put_pair(word / pair_base, out + 2);
}

std::uint32_t big_endian_32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
        | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Writes the 8 words of one half, its 248 bits cut from the top into fields of 31: the
// half read as seven 32-bit big-endian values and one of 24 bits, word k made of the low
// k bits of value k-1 and the top bits of value k.
void put_half(const unsigned char* half, char* out)
{
    std::array<std::uint32_t, words_per_half> values{};
    for (std::size_t i = 0; i + 1 < words_per_half; ++i) {
        values[i] = big_endian_32(half + 4 * i);
    }
    values[7] = static_cast<std::uint32_t>(half[28]) << 16 | static_cast<std::uint32_t>(half[29]) << 8 | half[30];

    put_word(values[0] >> 1, out);
    for (unsigned k = 1; k + 1 < words_per_half; ++k) {
        put_word((values[k - 1] & ((1u << k) - 1)) << (word_bits - k) | values[k] >> (k + 1), out + digits_per_word * k);
    }
    put_word((values[6] & 0x7F) << 24 | values[7], out + digits_per_word * 7);
}

// The CRC of columns 66 down to 0, which columns 67 and 68 hold: the three check columns one by
// one, then the data columns a stride at a time.
std::uint16_t backwards_crc(const char* line)
{
    const auto at = [&](std::size_t column) { return static_cast<unsigned char>(line[column]); };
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
    return crc;
}

// The digit values of a received line; false when a byte is no symbol.
bool read_digits(std::string_view line, std::array<std::uint32_t, line_length>& digits)
{
    bool symbols = true;
    for (std::size_t i = 0; i < line_length; ++i) {
        const std::int16_t digit = digit_table[static_cast<unsigned char>(line[i])];
        symbols = symbols && digit >= 0;
        digits[i] = static_cast<std::uint32_t>(digit);
    }
    return symbols;
}

bool line_crc_holds(std::string_view line, const std::array<std::uint32_t, line_length>& digits)
{
    return (backwards_crc(line.data()) & line_crc_mask) == digits[line_crc_column] + symbol_count * digits[line_crc_column + 1];
}

} // namespace

void encode_data_line(std::span<const unsigned char, bytes_per_line> bytes, std::uint16_t line_index, LineSpan line)
{
    put_half(bytes.data(), line.data());
    put_half(bytes.data() + half_length, line.data() + data_symbols / 2);

    const std::uint16_t data_crc = crc_of(std::string_view(line.data(), data_symbols));
    const std::uint32_t field = (static_cast<std::uint32_t>(line_index % line_index_modulus) << crc_field_bits)
        + (data_crc & crc_field_mask);
    put_pair(field % pair_base, &line[data_symbols]);
    line[data_symbols + 2] = symbol(field / pair_base);
    append_line_crc(line);
}

void append_line_crc(LineSpan line)
{
    put_pair(backwards_crc(line.data()) & line_crc_mask, &line[line_crc_column]);
}

void seal_check_symbol(LineSpan line)
{
    const auto found = std::string_view(line.data(), framing_length).find(framing_marker.substr(0, 2));
    if (found == std::string_view::npos) {
        return;
    }
    line[found + 4] = symbol(crc_of(std::string_view(line.data(), found + 4)) % symbol_count);
}

void seal_framing_line(LineSpan line)
{
    seal_check_symbol(line);
    append_line_crc(line);
}

std::optional<DataLine> decode_data_line(std::string_view line)
{
    std::array<std::uint32_t, line_length> digits{};
    if (line.size() != line_length || !read_digits(line, digits) || !line_crc_holds(line, digits)) {
        return std::nullopt;
    }
    const std::uint32_t field =
        digits[data_symbols] + symbol_count * (digits[data_symbols + 1] + symbol_count * digits[data_symbols + 2]);
    if (field >= field_limit || (crc_of(line.substr(0, data_symbols)) & crc_field_mask) != (field & crc_field_mask)) {
        return std::nullopt;
    }
    DataLine decoded;
    decoded.index = static_cast<std::uint16_t>(field >> crc_field_bits);
    // Each half: 8 words of 31 bits are its 248 bits, most significant first.
    std::size_t out = 0;
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t bits = 0;
        unsigned held = 0;
        for (std::size_t k = 0; k < words_per_half; ++k) {
            const std::uint32_t* digit = &digits[digits_per_word * (words_per_half * half + k)];
            const std::uint32_t word = digit[0] + symbol_count * (digit[1] + symbol_count * (digit[2] + symbol_count * digit[3]));
            if (word >= word_limit) {
                return std::nullopt;
            }
            bits = bits << word_bits | word;
            for (held += word_bits; held >= 8; held -= 8) {
                decoded.bytes[out++] = static_cast<unsigned char>(bits >> (held - 8));
            }
        }
    }
    return decoded;
}

bool framing_line_holds(std::string_view line)
{
    std::array<std::uint32_t, line_length> digits{};
    if (line.size() != line_length || line.substr(marker_column, framing_marker.size()) != framing_marker) {
        return false;
    }
    // The composed columns may hold any byte; only the check columns must be symbols.
    const bool checks_are_symbols = std::all_of(line.begin() + check_column, line.end(), [](char c) {
        return digit_table[static_cast<unsigned char>(c)] >= 0;
    });
    if (!checks_are_symbols) {
        return false;
    }
    read_digits(line, digits);
    return digits[check_column] == crc_of(line.substr(0, check_column)) % symbol_count && line_crc_holds(line, digits);
}

} // namespace sevenplus::format
