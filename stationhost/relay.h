#pragma once
// Sending to the remote station: line ends as the link wants them, //CUT seen while the
// output is blocked, and the read commands of the programs and of the part files acted on
// instead of passed on. A program's output is relayed as it comes, held a line at a time.

#include "stationhost/host_paths.h"
#include "stationhost/line_reader.h"
#include "stationhost/part_name.h"
#include "stationhost/tools.h"

#include "platform/link.h"
#include "platform/session_space.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace stationhost {

/// A line of a program's output longer than this goes out in pieces as it comes (and is no
/// read command: one that long names nothing that can be sent).
inline constexpr std::size_t output_line_hold = 4096;

struct Transfer {
    platform::Link& link;
    LineReader& reader; ///< lines the remote types meanwhile are added here
    LineEnd line_end;
    int stall_ms;          ///< a link that takes no byte for this long is given up
    bool mid_line = false; ///< the last byte that went out left its line open
};

enum class TransferEnd {
    done,
    cut,     ///< //CUT arrived: stopped after the line under way
    gone,    ///< the link is gone
    stalled, ///< the link took nothing for `stall_ms`
    stopped, ///< a stop signal arrived
};

struct TransferResult {
    TransferEnd end = TransferEnd::done;
    int parts = 0;                 ///< part files sent
    std::size_t bytes = 0;         ///< bytes that went out
    std::size_t dropped_lines = 0; ///< lines typed meanwhile beyond `waiting_lines_max`, dropped
};

/// Each line of `text` (ended by CR LF, LF or CR; a last line without an end stays without
/// one) with the link's line end instead.
std::string convert_line_ends(std::string_view text, LineEnd line_end);

/// Sends `bytes`, already in the link's line ends, adding to `result`. With `cuttable`, a
/// //CUT the remote types meanwhile (or typed ahead) stops it at the end of the line under way.
void send_bytes(Transfer& transfer, std::string_view bytes, bool cuttable, TransferResult& result);

/// The name a read command line (without its line end) names: the text after the prefix (in
/// any case) and at least one space, spaces around it removed; none when the line is no read command.
/// An empty name means a read command that names nothing.
std::optional<std::string_view> read_command_name(std::string_view line);

/// Whether the session directory holds the part file of `part`.
bool holds_part(platform::SessionSpace& space, const PartName& part);

/// One relay of a program's output: every line as it is apart from its line end (and the
/// host's own directories), and in place of each read command the part file it names, from the
/// session directory, whose own read command sends the next, so the whole chain goes out in
/// order. With `chain` false, a part's own read command is dropped instead (a part sent again
/// is that part alone). One part file is held at a time; the parts go out as they are.
struct Relay {
    Relay(Transfer& transfer, platform::SessionSpace& space, bool chain = true)
        : transfer(transfer), space(space), chain(chain)
    {}

    Transfer& transfer;
    platform::SessionSpace& space;
    bool chain = true;
    TransferResult result;
    std::string line;                 ///< the program's line under way, up to `output_line_hold` bytes
    bool line_long = false;           ///< it is longer: what came of it went out already
    bool line_refused = false;        ///< a read command that long: the rest of it is dropped
    bool after_cr = false;            ///< the last byte was a CR: an LF next belongs to it
    std::string out;                  ///< what waits to go out
    std::set<std::string> sent_parts; ///< a chain that names a part twice ends there
    /// The host's directories, taken out of the program's lines; `hid` is told each line (or
    /// piece of a long one) as it was, before they were taken out.
    HostPaths hidden;
    std::function<void(std::string_view)> hid;
    char before = '\0'; ///< the last byte of the long line under way that went out
    std::string shown;  ///< a line as the remote sees it, where that differs
};

/// The next bytes of the program's output. Nothing more goes out once the transfer has ended.
void relay_bytes(Relay& relay, std::string_view bytes);

/// The end of the program's output: its last line (which may have no end), and all that waits.
void end_relay(Relay& relay);

/// Sends the part `part` alone, as a //Read asks for it (its own read command dropped).
TransferResult send_part(Transfer& transfer, platform::SessionSpace& space, const PartName& part);

/// One whole output relayed at once.
TransferResult relay_output(Transfer& transfer, platform::SessionSpace& space, std::string_view output,
                            bool chain = true);

} // namespace stationhost
