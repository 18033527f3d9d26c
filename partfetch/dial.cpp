#include "partfetch/dial.h"

namespace partfetch {

platform::Result<std::unique_ptr<platform::Connection>> dial(const Options& options, const Services& services)
{
    switch (options.link) {
    case LinkKind::command:
        return services.programs.start(options.command);
    case LinkKind::tcp:
    case LinkKind::agw:
        break;
    }
    return platform::Error{platform::ErrorKind::system, "TCP links are not built in yet"};
}

std::string link_name(const Options& options)
{
    const std::string endpoint = options.endpoint.host + ":" + std::to_string(options.endpoint.port);
    switch (options.link) {
    case LinkKind::command:
        return options.command.front();
    case LinkKind::tcp:
        return endpoint;
    case LinkKind::agw:
        break;
    }
    return options.station + " via " + endpoint;
}

} // namespace partfetch
