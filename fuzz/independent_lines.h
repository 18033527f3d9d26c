#pragma once
// The checks of a 7PLUS coded line worked out here, apart from the format library: the alphabet
// from its runs, the CRC bit by bit from its polynomial, the bytes from the 31-bit words. A fault
// made the same way in the encoder and the joiner shows against these.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fuzz {

struct IndependentLine {
    unsigned index = 0; ///< the line index modulo 512
    std::array<unsigned char, 62> bytes{};
};

/// What a data line carries when its line CRC, data CRC and words all hold; none otherwise.
std::optional<IndependentLine> independent_data_line(std::string_view line);

/// Whether a framing line is 69 characters with the marker in columns 62 to 65 and its check
/// character and line CRC hold.
bool independent_framing_holds(std::string_view line);

} // namespace fuzz
