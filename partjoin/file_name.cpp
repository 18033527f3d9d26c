/*
 * Decides whether a name taken from a header may become an output file name, and makes a printable
 * form for messages.
 */
#include "partjoin/file_name.h"

#include "platform/dos_rules.h"

#include <algorithm>
#include <array>

namespace partjoin {
namespace {

// Names that open a device rather than a file, on DOS and on Windows alike.
constexpr std::array<std::string_view, 5> device_names{"CON", "PRN", "AUX", "NUL", "CLOCK$"};

bool is_device_name(std::string_view base)
{
    const std::string upper = platform::dos::upper_ascii(base);
    // Only a digit from 1 to 9 makes a device, so COM0 and the five-character COM10 are not
    // matched.
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1'
        && upper[3] <= '9') {
        return true;
    }
    return std::find(device_names.begin(), device_names.end(), upper) != device_names.end();
}

} // namespace

std::optional<std::string> output_name(std::string_view header_name)
{
    const bool ascii = std::all_of(header_name.begin(), header_name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The part before the first dot is tested, so con.txt is refused like CON. Without a dot,
    // `find` gives npos and the whole name is taken.
    if (!ascii || !platform::dos::is_valid_83_name(header_name)
        || is_device_name(header_name.substr(0, header_name.find('.')))) {
        return std::nullopt;
    }
    return platform::dos::lower_ascii(header_name);
}

std::string shown_name(std::string_view header_name)
{
    return header_name.empty() ? "(no name)" : platform::dos::printable(header_name);
}

} // namespace partjoin
