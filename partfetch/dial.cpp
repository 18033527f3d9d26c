/*
 * Turns parsed options into a live link: a command goes straight to the program service, while the
 * two network kinds share one TCP connect and differ only in what wraps it.
 */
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
    auto connection = services.tcp.connect(options.endpoint, options.timeout_ms);
    if (!connection) {
        return connection.error();
    }
    if (options.link == LinkKind::tcp) {
        return tcp_link(std::move(*connection));
    }
    // Both optionals are set here, because parse_options refuses the agw kind without a call and a
    // station.
    return agw_link(std::move(*connection), *options.my_call, *options.station, options.timeout_ms);
}

std::string link_name(const Options& options)
{
    const std::string endpoint = options.endpoint.text();
    switch (options.link) {
    case LinkKind::command:
        return options.command.front();
    case LinkKind::tcp:
        return endpoint;
    case LinkKind::agw:
        break;
    }
    return options.station->text() + " via " + endpoint;
}

} // namespace partfetch
