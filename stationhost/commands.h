#pragma once
// The remote commands of a session, as DOS packet terminals offered them to their callers:
// a line that starts with //, a command word in any case, shortened down to its capitalised
// part (//R for //Read, //DIR for //DIRectory), then its argument.

#include "stationhost/line_reader.h"
#include "stationhost/tools.h"

#include <optional>
#include <string>
#include <string_view>

namespace stationhost {

enum class CommandKind {
    empty,           ///< an empty line: nothing to do
    refused_long,    ///< over 255 bytes
    refused_control, ///< holds NUL or another control character
    unknown,
    run,       ///< //RUN TOOL words
    directory, ///< //DIRectory, //CATalog
    read,      ///< //Read name
    cut,       ///< //CUT, //ABORT
    help,      ///< //Help, ?
    info,
    version,
    echo,
    quit, ///< //Quit, //DISConnect
};

struct Command {
    CommandKind kind = CommandKind::unknown;
    std::optional<Tool> tool; ///< run: the tool named; none when the word names no tool
    std::string argument;     ///< the rest of the line, spaces around it removed
};

/// What the line asks for.
Command parse_command(const Line& line);

/// Takes the first //CUT (or //ABORT) out of the lines waiting in `reader`; false when none waits.
bool take_cut_line(LineReader& reader);

/// The command list (only the tools `offered`), or, for `topic`, the use of that one command;
/// lines end in "\n". Empty for a topic that names no command.
std::string help_text(const std::array<bool, tool_count>& offered, std::string_view topic);

} // namespace stationhost
