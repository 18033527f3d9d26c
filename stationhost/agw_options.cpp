/*
 * Sorts out and stores the options of the agw command. is_agw_option tells which names
 * set_agw_option handles; that one checks the value and returns an error text, or an empty string
 * once the field is set. Session options are not checked here: pass_to_sessions keeps them as
 * words in the order given.
 */
#include "stationhost/agw_options.h"

#include <charconv>

namespace stationhost {

bool is_agw_option(std::string_view name)
{
    return name == "call" || name == "tnc" || name == "paclen" || name == "remote";
}

std::string set_agw_option(AgwOptions& options, std::string_view name, std::string_view value)
{
    if (name == "remote") {
        return "agw takes no --remote: each remote station's call comes from the TNC";
    }
    if (name == "call") {
        const auto call = agw::Call::parse(value);
        if (!call) {
            return "--call takes CALL[-SSID]: up to six letters or digits, SSID 0 to 15";
        }
        options.calls.push_back(*call);
    } else if (name == "tnc") {
        auto address = platform::parse_host_port(value);
        if (!address) {
            return "--tnc takes HOST:PORT: " + address.error();
        }
        options.tnc = std::move(*address);
    } else if (name == "paclen") {
        int bytes = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), bytes);
        // from_chars stops at the first character that is no digit, so the end check refuses
        // "128x"; a number too large for int gives an error status.
        if (status != std::errc() || end != value.data() + value.size() || bytes < 1 || bytes > paclen_max) {
            return "--paclen takes a number of bytes from 1 to 2048";
        }
        options.paclen = bytes;
    }
    return {};
}

void pass_to_sessions(AgwOptions& options, std::string_view name, std::string_view value)
{
    options.session_words.push_back("--" + std::string(name) + "=" + std::string(value));
}

} // namespace stationhost
