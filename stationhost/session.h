#pragma once
// One connected remote station, served from start to end in the way station-host was
// started: a command session, one request line, or the arguments a node passed.

#include "stationhost/options.h"

#include "platform/dir_search.h"
#include "platform/link.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "platform/session_space.h"

#include <optional>
#include <string>

namespace stationhost {

/// A program still running after this long is ended.
inline constexpr int program_time_limit_s = 60;
/// What the remote is told when the station's settings or directories allow no session.
inline constexpr const char* cannot_serve_line = "*** Sorry, this station cannot serve files now.\n";
/// The only PATH the programs get.
inline constexpr const char* program_search_path = "/usr/bin:/bin";

/// What the host was given besides its options.
struct Settings {
    std::string offer_dir;                ///< SERVINDIR, as it names the offer directory from anywhere
    std::string output_dir;               ///< SERVOUTDIR: each session's directory is made under it
    std::string programs_dir;             ///< where torven, lismet and qth are
    std::optional<std::string> info_text; ///< the --info file's text
    std::string version;                  ///< shown by //VERsion
    /// The remote's address and port as a socket unit tells them; empty when not told.
    std::string peer = {};
};

struct Services {
    platform::Link& link;
    platform::ProgramRunner& programs;
    platform::SessionSpace& space;
    platform::LogSink& log;
    platform::DirectorySearch& directories; ///< the offer directory, for the parts //Read makes
};

/// Serves the remote station until the session ends and removes what it made. Returns the
/// exit code: 0 after a session, 1 when the directories do not allow one.
int serve(const Options& options, const Settings& settings, const Services& services);

} // namespace stationhost
