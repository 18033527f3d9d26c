#pragma once
// Making the link the options name, anew for each connection.

#include "partfetch/options.h"
#include "partfetch/partfetch.h"

#include "platform/connection.h"

#include <memory>
#include <string>

namespace partfetch {

/// The connection to the station, or the reason it cannot be made.
platform::Result<std::unique_ptr<platform::Connection>> dial(const Options& options, const Services& services);

/// The link as the messages name it: "HOST:PORT", "STATION via HOST:PORT", the program.
std::string link_name(const Options& options);

} // namespace partfetch
