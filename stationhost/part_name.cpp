#include "stationhost/part_name.h"

#include "sevenplus_format/part_names.h"

#include "platform/dos_rules.h"

namespace stationhost {

namespace format = sevenplus::format;

std::optional<PartName> part_name_of(std::string_view name)
{
    const auto part = format::parse_part_name(name);
    if (!part || !platform::dos::is_valid_83_name(name)) {
        return std::nullopt;
    }
    PartName named{std::string(name), part->short_name, std::nullopt};
    // torven's read commands carry the requested name cut and upper-cased ("A&B.P01"), its files
    // the cleaned one ("ab.p01").
    const auto file = format::part_file_of(name);
    if (file && platform::dos::is_valid_83_name(*file)
        && platform::dos::upper_ascii(*file) != platform::dos::upper_ascii(name)) {
        named.file = *file;
    }
    return named;
}

std::optional<PartName> first_part_name(std::string_view short_name, bool only_part)
{
    return part_name_of(format::part_name(short_name, 1, only_part ? 1 : 2));
}

} // namespace stationhost
