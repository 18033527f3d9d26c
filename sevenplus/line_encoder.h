#pragma once
// The data lines of a part file, from the offered file as its input stream gives it.

#include "sevenplus/input_stream.h"

#include "sevenplus_format/coded_line.h"

#include <cstdint>

namespace sevenplus {

/// Encodes the next 62 input bytes (zeros past the end of the input) with the line index.
/// False, and `line` untouched, when not even the first byte could be read.
bool encode_data_line(InputStream& input, std::uint32_t line_index, format::LineSpan line);

} // namespace sevenplus
