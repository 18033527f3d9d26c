#pragma once
// The report on standard output: one line per file found, what became of it, and for a file not
// complete, by part and line, what is missing or damaged, followed by the commands that fetch
// those parts again from the station, one a line ("//Read TEST.P02"), for the user to type.

#include "partjoin/joined_file.h"

#include <string>

namespace partjoin {

/// What became of a file.
struct Outcome {
    enum class Kind {
        not_joined, ///< not complete, refused, or two versions met: nothing written
        written,
        checked, ///< complete, not written: --check
        exists,  ///< complete, not written: a file of its name is there and --force was not given
        failed,  ///< complete, not written: the system refused
    };
    Kind kind = Kind::not_joined;
    std::string file_name; ///< the name it is (or would have been) written under
    std::string reason;    ///< the system's, for `failed`
};

/// The station's command that sends a part again.
inline constexpr std::string_view remote_read_command = "//Read ";
/// The station's command that sends a whole file again, as its name follows.
inline constexpr std::string_view whole_file_command = "//RUN TORVEN ";

/// The report of one file: its line, then the read commands; each line ends in "\n".
std::string file_report(const JoinedFile& file, const Outcome& outcome);

/// The line after the files' when header lines of further files were passed over, as more
/// files came than one run tracks; empty when none were.
std::string untracked_report(const JoinedFiles& files);

/// The one line when no file was found: the parts came through a 7-bit link (no line held its
/// checks, and every header and stop line had lost the 8th bit of its bytes), or no part is there.
std::string nothing_found_report(const JoinedFiles& files);

} // namespace partjoin
