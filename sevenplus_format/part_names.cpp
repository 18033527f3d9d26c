#include "sevenplus_format/part_names.h"

#include <array>
#include <cstdio>

namespace sevenplus::format {

std::string part_name(std::string_view short_name, std::uint32_t part, std::uint32_t part_count)
{
    if (part_count == 1) {
        return std::string(short_name) + ".7PL";
    }
    std::array<char, 8> suffix{};
    std::snprintf(suffix.data(), suffix.size(), ".P%02X", static_cast<unsigned>(part));
    return std::string(short_name) + suffix.data();
}

} // namespace sevenplus::format
