#pragma once
// A receiving station's 7PLUS decoder for the tests: it reads parts from the line format
// alone, checks every line check, and gives back the file's bytes.

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

/// The lines of one part, from its header line to its stop line.
using PartLines = std::vector<std::string>;

/// Decodes the parts of one file, in order; a failed check is a test failure. The header's
/// length cuts the zero bytes of the last line.
std::string decode_parts(const std::vector<PartLines>& parts);

/// The parts in a received stream whose lines end in `line_end`: from each header line to
/// the stop line after it.
std::vector<PartLines> cut_parts(std::string_view stream, std::string_view line_end);

} // namespace test_support
