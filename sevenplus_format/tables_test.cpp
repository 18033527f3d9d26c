/*
 * Checks the constant tables against values worked out in another way. The symbol table is pinned
 * by the ends of its runs, and the CRC table is compared with a bitwise polynomial division. The
 * CRC functions are then checked on short messages, and the 16-byte stride is held to the result
 * of single steps.
 */
#include "sevenplus_format/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sevenplus::format {
namespace {

TEST(SymbolTable, FiveAscendingRunsOf216Bytes)
{
    // These are the first and last index of each run. As the bytes ascend without repeats, the
    // ends fix what lies between: indexes 9 to 92 are 84 places for the 84 bytes 0x2B to 0x7E.
    const std::pair<std::size_t, unsigned> samples[] = {
        {0, 0x21}, {8, 0x29}, {9, 0x2B}, {92, 0x7E}, {93, 0x80}, {109, 0x90}, {110, 0x92}, {111, 0x94}, {215, 0xFC},
    };
    for (const auto& [index, byte] : samples) {
        EXPECT_EQ(byte, symbol_table[index]) << "index " << index;
    }
    EXPECT_TRUE(std::is_sorted(symbol_table.begin(), symbol_table.end(), std::less_equal<>()));
    EXPECT_EQ(symbol_table.end(), std::adjacent_find(symbol_table.begin(), symbol_table.end()));
    for (const unsigned never : {0x0A, 0x0D, 0x1A, 0x20, 0x2A, 0x7F, 0x91, 0x93, 0xFD, 0xFE, 0xFF}) {
        EXPECT_EQ(symbol_table.end(), std::find(symbol_table.begin(), symbol_table.end(), never)) << never;
    }
}

// The remainder of i times x^16 modulo x^16 + x^12 + x^5 + 1, bit by bit.
std::uint16_t polynomial_remainder(unsigned i)
{
    // For i up to 255 the value fits in 24 bits. Each pass clears one of bits 23 to 16, leaving
    // the remainder in the low 16: i = 1 gives 0x10000 ^ 0x11021 = 0x1021.
    std::uint32_t value = i << 16;
    for (int bit = 23; bit >= 16; --bit) {
        if ((value & (1u << bit)) != 0) {
            value ^= 0x11021u << (bit - 16);
        }
    }
    return static_cast<std::uint16_t>(value);
}

TEST(CrcTable, IsTheCcittRemainderTable)
{
    EXPECT_EQ(0x0000, crc_table[0x00]);
    EXPECT_EQ(0x1021, crc_table[0x01]);
    EXPECT_EQ(0x1231, crc_table[0x10]);
    EXPECT_EQ(0x9188, crc_table[0x80]);
    EXPECT_EQ(0x1EF0, crc_table[0xFF]);
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(polynomial_remainder(i), crc_table[i]) << "entry " << i;
    }
}

TEST(Crc, FeedsTheMessageWithoutAppendedZeros)
{
    EXPECT_EQ(0x0000, crc_of(""));
    EXPECT_EQ(0x0041, crc_of("\x41"));
    EXPECT_EQ(0x6162, crc_of("ab"));
    // The first two bytes only fill the register, as 0x6162. The third shifts 0x61 out: 0x6263 ^
    // crc_table[0x61], which is 0x7C87, gives 0x1EE4.
    EXPECT_EQ(0x1EE4, crc_of("abc")); // CRC-16/XMODEM of "abc" would be 0x9DD6
    EXPECT_EQ(0x0061 ^ crc_table[0x00], crc_step(0, 0x61));
}

TEST(Crc, AStrideAtOnceEqualsStepByStep)
{
    std::string message;
    // Lengths 0 to 69 are checked before each append, so every remainder from 0 to 15 occurs after
    // whole strides.
    for (int i = 0; i < 70; ++i) {
        std::uint16_t by_step = 0;
        for (const char c : message) {
            by_step = crc_step(by_step, static_cast<unsigned char>(c));
        }
        EXPECT_EQ(by_step, crc_of(message)) << message.size() << " bytes";
        message += static_cast<char>(0xFF - i * 11);
    }
    // crc_of starts from 0, so other register values are tried on crc_steps directly. The eight
    // bytes not listed are zero.
    for (const std::uint16_t start : {0x0000, 0x0001, 0x8000, 0xFFFF, 0x1D0F}) {
        const std::array<unsigned char, crc_stride> bytes{0xFF, 0x00, 0x80, 0x01, 0x7E, 0xB0, 0xDB, 0x21};
        std::uint16_t by_step = start;
        for (const unsigned char b : bytes) {
            by_step = crc_step(by_step, b);
        }
        EXPECT_EQ(by_step, crc_steps(start, bytes)) << start;
    }
}

} // namespace
} // namespace sevenplus::format
