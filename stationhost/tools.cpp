/*
 * Looks a typed word up in tool_names, upper-casing both sides.
 */
#include "stationhost/tools.h"

#include "platform/dos_rules.h"

#include <string>

namespace stationhost {

std::optional<Tool> tool_of(std::string_view word)
{
    const std::string upper = platform::dos::upper_ascii(word);
    for (std::size_t i = 0; i < tool_names.size(); ++i) {
        if (platform::dos::upper_ascii(tool_names[i]) == upper) {
            // Relies on tool_names keeping the enum's order: "qth" at index 2 becomes Tool::qth.
            return static_cast<Tool>(i);
        }
    }
    return std::nullopt;
}

} // namespace stationhost
