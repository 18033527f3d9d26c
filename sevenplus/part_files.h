#pragma once
// 7PLUS part files: one offered file becomes up to 255 part files of header line, data
// lines and stop line, each but the last ending in the read command for the next.

#include "sevenplus/exit_codes.h"

#include "platform/files.h"
#include "platform/text_out.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sevenplus {

/// What the encoder takes of the run settings.
struct RunSettings {
    std::string requested_name; ///< the name as the remote user typed it
    std::string offer_path;     ///< the offer directory, '/', the requested name: the file as messages name it
    std::optional<std::string> output_dir; ///< where the part files go; none when SERVOUTDIR is not set
    std::string input_path{}; ///< the offer directory, '/', the host name the search found: the file opened
    std::string offer_dir{};  ///< the offer directory itself, which the part files must not go into
};

/// The names one offered file goes by.
struct PartNames {
    std::string base_name;   ///< cleaned name part, at most 8: names the part files
    std::string header_name; ///< cleaned NAME.EXT, upper case: the header line's name field
    std::string short_name;  ///< requested name up to its first dot, upper case: stop lines and read commands
};
PartNames part_names(const RunSettings& run);

/// Encodes the offered file into part files of `block_size` bytes each (1 to 512 lines of 62) in the output
/// directory and prints the lines that start their transmission; an output directory that cannot
/// be opened or written is also told to `operator_log`. Returns the exit code:
/// 0 done, 1 a part file could not be written, 2 the file cannot be opened or is empty,
/// 8 it would need more than 255 parts.
int encode_file(const RunSettings& run, std::uint64_t block_size, platform::FileService& files, platform::ByteSink& out,
                platform::ByteSink& operator_log);

} // namespace sevenplus
