#pragma once
// TORVEN, the 7PLUS encoding server: the title, the lookup of the requested file in the
// offer directory, the memory test, then the encoder.

#include "sevenplus_format/part_file.h"

#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text_out.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sevenplus {

/// The memory test: a block obtained and given back, then a reserve held to the end.
inline constexpr std::size_t memory_probe_size = 50000;
inline constexpr std::size_t memory_reserve_size = 16606;

/// The environment as read at start, SERVINDIR first; an empty value counts as not set.
struct Environment {
    std::optional<std::string> offer_dir;  ///< SERVINDIR
    std::optional<std::string> output_dir; ///< SERVOUTDIR
};

/// The host services a run uses.
struct Services {
    platform::DirectorySearch& directories;
    platform::FileService& files;
    platform::WorkingMemory& memory;
};

/// The whole run: `args` are the command-line arguments after the program name. What the
/// remote station is to see goes to `out`; the operator's faults (a directory that cannot be
/// read or written) go to `operator_log` as well, one line each. Returns the exit code.
int run(std::span<const std::string_view> args, const Environment& environment, const Services& services,
        platform::ByteSink& out, platform::ByteSink& operator_log);

} // namespace sevenplus
