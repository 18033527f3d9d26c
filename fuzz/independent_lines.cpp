/*
 * Decodes and checks 69-character coded lines with an alphabet and CRC table built here on first
 * use. In a data line, 64 symbols form sixteen 31-bit words, three carry the line index and data
 * CRC, and two carry the line CRC. A framing line has a marker and a check character before the
 * same line CRC. Both public functions test the length first, because the helpers index the line
 * without a bounds check.
 */
#include "fuzz/independent_lines.h"

namespace fuzz {
namespace {

constexpr std::size_t coded_length = 69;
constexpr std::string_view framing_marker = "\xB0\xB1\xB2\xDB";

// The coded-line alphabet: digit value -> byte, and back (-1 for a byte that is no symbol).
struct Alphabet {
    std::array<unsigned char, 216> symbol{};
    std::array<int, 256> value{};
};

const Alphabet& alphabet()
{
    static const Alphabet made = [] {
        Alphabet a;
        a.value.fill(-1);
        int next = 0;
        for (unsigned byte = 0x21; byte <= 0xFC; ++byte) {
            // The range has 220 bytes; leaving out these four gives the 216 digits. 0x29 is digit
            // 8 and 0x2B is digit 9.
            if (byte == 0x2A || byte == 0x7F || byte == 0x91 || byte == 0x93) {
                continue;
            }
            a.symbol[static_cast<std::size_t>(next)] = static_cast<unsigned char>(byte);
            a.value[byte] = next++;
        }
        return a;
    }();
    return made;
}

// The message alone through the division register of x^16 + x^12 + x^5 + 1, no final
// exclusive-or; the table from the polynomial bit by bit.
std::uint16_t crc_step(std::uint16_t reg, unsigned char byte)
{
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i << 8;
            for (int bit = 0; bit < 8; ++bit) {
                // Bits shifted above bit 15 may stay, since the test looks at bit 15 alone and the
                // cast below drops them.
                crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
            }
            t[i] = static_cast<std::uint16_t>(crc);
        }
        return t;
    }();
    // The byte enters at the low end: from 0, the bytes 0x41 and 0x42 just fill the register to
    // 0x4142, and division starts with the third.
    return static_cast<std::uint16_t>(((reg << 8) | byte) ^ table[reg >> 8]);
}

unsigned char at(std::string_view line, std::size_t i)
{
    return static_cast<unsigned char>(line[i]);
}

bool line_crc_holds(std::string_view line)
{
    std::uint16_t reg = 0;
    // Runs backwards from column 66 to 0, unlike the data CRC and the framing check, which run
    // forwards.
    for (std::size_t i = 67; i-- > 0;) {
        reg = crc_step(reg, at(line, i));
    }
    // Fifteen bits fit two base-216 digits, low digit first: 1000 is digit 136, then digit 4.
    const unsigned v = reg & 0x7FFF;
    return at(line, 67) == alphabet().symbol[v % 216] && at(line, 68) == alphabet().symbol[v / 216];
}

} // namespace

std::optional<IndependentLine> independent_data_line(std::string_view line)
{
    if (line.size() != coded_length || !line_crc_holds(line)) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 16> words{};
    std::uint16_t reg = 0;
    for (std::size_t i = 0; i < 64; ++i) {
        const int digit = alphabet().value[at(line, i)];
        if (digit < 0) {
            return std::nullopt;
        }
        reg = crc_step(reg, at(line, i));
        std::uint64_t scale = 1;
        for (std::size_t k = 0; k < i % 4; ++k) {
            scale *= 216;
        }
        const std::uint64_t word = words[i / 4] + static_cast<std::uint64_t>(digit) * scale;
        // Four digits reach 216^4 - 1 = 2176782335, more than 31 bits hold, so such a word is
        // refused.
        if (word >= (1u << 31)) {
            return std::nullopt;
        }
        words[i / 4] = static_cast<std::uint32_t>(word);
    }
    std::uint32_t field = 0;
    // Column 66 is the most significant digit. The 23-bit field holds the index in its top 9 bits
    // and the low 14 bits of the data CRC below.
    for (std::size_t i = 67; i-- > 64;) {
        const int digit = alphabet().value[at(line, i)];
        if (digit < 0) {
            return std::nullopt;
        }
        field = field * 216 + static_cast<std::uint32_t>(digit);
    }
    if (field >= (1u << 23) || (field & 0x3FFF) != (reg & 0x3FFF)) {
        return std::nullopt;
    }
    IndependentLine decoded;
    decoded.index = field >> 14;
    for (std::size_t half = 0; half < 2; ++half) {
        // 8 words of 31 bits are the 248 bits of 31 bytes, most significant first.
        for (std::size_t bit = 0; bit < 248; ++bit) {
            // Bit 31, for example, is the top bit of word 1 and goes to the lowest bit of byte 3.
            if ((words[half * 8 + bit / 31] >> (30 - bit % 31)) & 1u) {
                decoded.bytes[half * 31 + bit / 8] |= static_cast<unsigned char>(0x80u >> (bit % 8));
            }
        }
    }
    return decoded;
}

bool independent_framing_holds(std::string_view line)
{
    if (line.size() != coded_length || line.substr(62, 4) != framing_marker) {
        return false;
    }
    std::uint16_t reg = 0;
    for (std::size_t i = 0; i < 66; ++i) {
        reg = crc_step(reg, at(line, i));
    }
    // The check character covers columns 0 to 65, marker included; the line CRC then covers the
    // check character as well.
    return at(line, 66) == alphabet().symbol[reg % 216] && line_crc_holds(line);
}

} // namespace fuzz
