/*
 * Turns the name a header line carries into a lower-case output name once every check on it has
 * passed, and separately into a form fit to be shown.
 */
#include "partjoin/file_name.h"

#include "platform/dos_rules.h"

#include <algorithm>

namespace partjoin {
namespace {

// Opens a device, not a file, on DOS (CLOCK$ besides the names Windows keeps).
bool is_device_name(std::string_view name)
{
    // What stands before the first dot decides, so clock$.txt is compared as CLOCK$. Without a
    // dot, find gives npos and substr keeps the whole name.
    return platform::dos::names_device(name) || platform::dos::upper_ascii(name.substr(0, name.find('.'))) == "CLOCK$";
}

} // namespace

std::optional<std::string> output_name(std::string_view header_name)
{
    const bool ascii = std::all_of(header_name.begin(), header_name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii || !platform::dos::is_valid_83_name(header_name) || is_device_name(header_name)) {
        return std::nullopt;
    }
    return platform::dos::lower_ascii(header_name);
}

std::string shown_name(std::string_view header_name)
{
    return header_name.empty() ? "(no name)" : platform::dos::printable(header_name);
}

} // namespace partjoin
