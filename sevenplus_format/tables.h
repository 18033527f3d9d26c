#pragma once
// The 7PLUS alphabet and the CRC behind every check of a coded line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sevenplus::format {

inline constexpr std::size_t symbol_count = 216;

/// Digit value (0 to 215) -> the byte that stands for it in a coded line; strictly ascending.
using SymbolTable = std::array<unsigned char, symbol_count>;
/// CRC-CCITT (0x1021) remainder table, most significant bit first.
using CrcTable = std::array<std::uint16_t, 256>;

/// The five ascending runs of symbol bytes; no control character, space, '*', 0x7F, 0x91, 0x93 or 0xFD..0xFF.
constexpr SymbolTable build_symbol_table()
{
    constexpr std::array<std::array<unsigned, 2>, 5> runs{
        {{0x21, 0x29}, {0x2B, 0x7E}, {0x80, 0x90}, {0x92, 0x92}, {0x94, 0xFC}}};
    SymbolTable table{};
    std::size_t index = 0;
    for (const auto& [first, last] : runs) {
        for (unsigned byte = first; byte <= last; ++byte) {
            table[index++] = static_cast<unsigned char>(byte);
        }
    }
    return table;
}

/// Byte -> the digit value it stands for, or -1 for a byte that is no symbol.
using DigitTable = std::array<std::int16_t, 256>;

constexpr DigitTable build_digit_table(const SymbolTable& symbols)
{
    DigitTable table{};
    table.fill(-1);
    for (std::size_t value = 0; value < symbols.size(); ++value) {
        table[symbols[value]] = static_cast<std::int16_t>(value);
    }
    return table;
}

/// Entry i is the exclusive-or of the seeds of the bits set in i (bit 0x80 first).
constexpr CrcTable build_crc_table()
{
    constexpr std::array<std::uint16_t, 8> seeds{0x9188, 0x48C4, 0x2462, 0x1231, 0x8108, 0x4084, 0x2042, 0x1021};
    CrcTable table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        std::uint16_t entry = 0;
        for (unsigned bit = 0; bit < seeds.size(); ++bit) {
            if ((i & (0x80u >> bit)) != 0) {
                entry ^= seeds[bit];
            }
        }
        table[i] = entry;
    }
    return table;
}

/// Message bytes that `crc_steps` takes at once.
inline constexpr std::size_t crc_stride = 16;

/// The tables for `crc_stride` CRC steps at once: entry k of table j is entry k of
/// `crc_table` carried on through j more zero bytes; table 0 is `crc_table` itself.
using CrcStepTables = std::array<CrcTable, crc_stride>;

constexpr CrcStepTables build_crc_step_tables(const CrcTable& table)
{
    CrcStepTables tables{};
    tables[0] = table;
    for (std::size_t j = 1; j < tables.size(); ++j) {
        for (std::size_t k = 0; k < table.size(); ++k) {
            const std::uint16_t before = tables[j - 1][k];
            tables[j][k] = static_cast<std::uint16_t>(before << 8) ^ table[before >> 8];
        }
    }
    return tables;
}

// Constant data: filled by the compiler, read-only for the whole run.
inline constexpr SymbolTable symbol_table = build_symbol_table();
inline constexpr DigitTable digit_table = build_digit_table(symbol_table);
inline constexpr CrcTable crc_table = build_crc_table();
inline constexpr CrcStepTables crc_step_tables = build_crc_step_tables(crc_table);

/// One CRC step: the byte enters at the low end, the byte leaving at the top picks the table entry.
constexpr std::uint16_t crc_step(std::uint16_t crc, unsigned char byte)
{
    return static_cast<std::uint16_t>((crc << 8) | byte) ^ crc_table[crc >> 8];
}

/// `crc_stride` CRC steps at once, the same as `crc_step` with each of `bytes` in turn: the
/// register's two bytes and all message bytes but the last two pick one table entry each,
/// the last two land in the register as they are. The register waits for one lookup, not one a byte.
constexpr std::uint16_t crc_steps(std::uint16_t crc, const std::array<unsigned char, crc_stride>& bytes)
{
    constexpr std::size_t last = crc_stride - 1;
    auto result = static_cast<std::uint16_t>(crc_step_tables[last][crc >> 8] ^ crc_step_tables[last - 1][crc & 0xFF]
                                             ^ (bytes[last - 1] << 8 | bytes[last]));
    for (std::size_t i = 0; i + 2 < crc_stride; ++i) {
        result ^= crc_step_tables[last - 2 - i][bytes[i]];
    }
    return result;
}

/// The CRC of `bytes` in order, from a register of 0, with no final exclusive-or.
constexpr std::uint16_t crc_of(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::uint16_t crc = 0;
    std::size_t i = 0;
    for (; i + crc_stride <= bytes.size(); i += crc_stride) {
        std::array<unsigned char, crc_stride> stride{};
        for (std::size_t j = 0; j < crc_stride; ++j) {
            stride[j] = byte(i + j);
        }
        crc = crc_steps(crc, stride);
    }
    for (; i < bytes.size(); ++i) {
        crc = crc_step(crc, byte(i));
    }
    return crc;
}

} // namespace sevenplus::format
