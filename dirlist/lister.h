#pragma once
// LISMET: lists the ordinary files of the offer directory that match a DOS pattern,
// sorted, as 8.3 names, followed by a count line.

#include "dirlist/exit_codes.h"

#include "platform/dir_search.h"
#include "platform/text_out.h"

#include <optional>
#include <span>
#include <string_view>

namespace dirlist {

/// The whole run: `args` are the command-line arguments after the program name,
/// `offer_dir` the value of SERVINDIR when it is set; an offer directory that cannot be read is
/// also told to `operator_log`. Returns the exit code.
int run(std::span<const std::string_view> args, std::optional<std::string_view> offer_dir,
        platform::DirectorySearch& search, platform::ByteSink& out, platform::ByteSink& operator_log);

} // namespace dirlist
