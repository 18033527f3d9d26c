#pragma once
// What `station-host agw` takes besides the options of a session: the calls it serves, where the
// TNC is, how long a frame may be, and the options each session is started with.

#include "agw/call.h"
#include "platform/host_port.h"

#include <string>
#include <string_view>
#include <vector>

namespace stationhost {

inline constexpr int paclen_default = 256;
/// The longest information field AX.25 2.2 allows.
inline constexpr int paclen_max = 2048;

struct AgwOptions {
    std::vector<agw::Call> calls;              ///< --call, each one registered at the TNC
    platform::HostPort tnc{"127.0.0.1", 8000}; ///< --tnc
    int paclen = paclen_default;               ///< --paclen
    std::vector<std::string> session_words;    ///< the session options as given, "--NAME=VALUE"
};

/// The options only agw takes (--call there, --tnc, --paclen) and --remote, which it refuses.
bool is_agw_option(std::string_view name);

/// Sets one of them from `value`; an error message, or empty.
std::string set_agw_option(AgwOptions& options, std::string_view name, std::string_view value);

/// Keeps a session option for the sessions it starts.
void pass_to_sessions(AgwOptions& options, std::string_view name, std::string_view value);

} // namespace stationhost
