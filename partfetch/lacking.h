#pragma once
// What a file being fetched still lacks, from partjoin's view of it: the read commands that ask
// for it and how many bytes those parts take on the link.

#include "partjoin/joined_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace partfetch {

/// A coded line as it travels: 69 characters and the line end.
inline constexpr std::uint64_t coded_line_bytes = sevenplus::format::line_length + 2;

/// The read commands partjoin's report names for what `file` lacks ("//Read TEST.P02").
std::vector<std::string> read_commands(const partjoin::JoinedFile& file);

/// The bytes `parts` of a file of `shape` take on the link: their lines, header and stop lines.
std::uint64_t coded_bytes(const partjoin::FileShape& shape, const std::vector<std::uint32_t>& parts);

} // namespace partfetch
