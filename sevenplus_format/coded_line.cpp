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

// The other way: two symbols as they stand in a line (the first in the low byte) -> the value
// of their two digits, or `no_pair` when either is no symbol. Half the lookups of a line.
constexpr std::uint16_t no_pair = 0xFFFF;
using PairValues = std::array<std::uint16_t, 256 * 256>;

constexpr PairValues build_pair_values()
{
    PairValues values{};
    for (std::uint32_t both = 0; both < values.size(); ++both) {
        const std::int16_t low = digit_table[both & 0xFF];
        const std::int16_t high = digit_table[both >> 8];
        values[both] = low < 0 || high < 0 ? no_pair : static_cast<std::uint16_t>(low + symbol_count * high);
    }
    return values;
}

// Filled once at start where the compiler does not fill it itself (its constant-evaluation budget).
const PairValues pair_values = build_pair_values();

// The digit value of the symbol in `column`; -1 for a byte that is no symbol.
std::int32_t digit_at(std::string_view line, std::size_t column)
{
    return digit_table[static_cast<unsigned char>(line[column])];
}

std::uint32_t pair_at(std::string_view line, std::size_t column)
{
    return pair_values[static_cast<unsigned char>(line[column])
                       | static_cast<unsigned>(static_cast<unsigned char>(line[column + 1])) << 8];
}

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
        put_word((values[k - 1] & ((1u << k) - 1)) << (word_bits - k) | values[k] >> (k + 1),
                 out + digits_per_word * k);
    }
    put_word((values[6] & 0x7F) << 24 | values[7], out + digits_per_word * 7);
}

void put_big_endian_32(std::uint32_t value, unsigned char* bytes)
{
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

// The 31 bytes of one half from its 8 words, as `put_half` cut them: value k is word k moved up
// by k + 1 bits and the top k + 1 bits of word k + 1 below it; value 7 is word 7's low 24 bits.
void take_half(std::span<const std::uint32_t, words_per_half> words, unsigned char* half)
{
    for (unsigned k = 0; k + 1 < words_per_half; ++k) {
        put_big_endian_32(words[k] << (k + 1) | words[k + 1] >> (word_bits - 1 - k), half + 4 * k);
    }
    half[28] = static_cast<unsigned char>(words[7] >> 16);
    half[29] = static_cast<unsigned char>(words[7] >> 8);
    half[30] = static_cast<unsigned char>(words[7]);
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

} // namespace

void encode_data_line(std::span<const unsigned char, bytes_per_line> bytes, std::uint32_t line_index, LineSpan line)
{
    put_half(bytes.data(), line.data());
    put_half(bytes.data() + half_length, line.data() + data_symbols / 2);

    const std::uint16_t data_crc = crc_of(std::string_view(line.data(), data_symbols));
    const std::uint32_t field = ((line_index % line_index_modulus) << crc_field_bits) + (data_crc & crc_field_mask);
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
    if (line.size() != line_length) {
        return std::nullopt;
    }
    // The check columns first: most damage shows there at once.
    const std::int32_t check[5] = {digit_at(line, 64), digit_at(line, 65), digit_at(line, 66), digit_at(line, 67),
                                   digit_at(line, 68)};
    if ((check[0] | check[1] | check[2] | check[3] | check[4]) < 0
        || (backwards_crc(line.data()) & line_crc_mask) != static_cast<std::uint32_t>(check[3] + check[4] * 216)) {
        return std::nullopt;
    }
    const auto field = static_cast<std::uint32_t>(check[0] + 216 * (check[1] + 216 * check[2]));
    if (field >= field_limit || (crc_of(line.substr(0, data_symbols)) & crc_field_mask) != (field & crc_field_mask)) {
        return std::nullopt;
    }
    DataLine decoded;
    decoded.index = static_cast<std::uint16_t>(field >> crc_field_bits);
    // All 16 words first, judged once: a pair that is no symbols (no_pair) or a word of 31 bits
    // or more is refused.
    std::uint32_t bad_pair = 0;
    std::uint32_t over = 0;
    std::array<std::uint32_t, 2 * words_per_half> words{};
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::uint32_t low = pair_at(line, digits_per_word * k);
        const std::uint32_t high = pair_at(line, digits_per_word * k + 2);
        bad_pair |= static_cast<std::uint32_t>(low == no_pair) | static_cast<std::uint32_t>(high == no_pair);
        words[k] = low + pair_base * high;
        over |= words[k];
    }
    if (bad_pair != 0 || over >= word_limit) {
        return std::nullopt;
    }
    take_half(std::span<const std::uint32_t, words_per_half>(words.data(), words_per_half), decoded.bytes.data());
    take_half(std::span<const std::uint32_t, words_per_half>(words.data() + words_per_half, words_per_half),
              decoded.bytes.data() + half_length);
    return decoded;
}

bool framing_line_holds(std::string_view line)
{
    if (line.size() != line_length || line.substr(marker_column, framing_marker.size()) != framing_marker) {
        return false;
    }
    // The composed columns may hold any byte; only the check columns must be symbols.
    const std::int32_t check = digit_at(line, check_column);
    const std::int32_t low = digit_at(line, line_crc_column);
    const std::int32_t high = digit_at(line, line_crc_column + 1);
    return (check | low | high) >= 0
           && static_cast<std::uint32_t>(check) == crc_of(line.substr(0, check_column)) % symbol_count
           && (backwards_crc(line.data()) & line_crc_mask) == static_cast<std::uint32_t>(low + high * 216);
}

} // namespace sevenplus::format
