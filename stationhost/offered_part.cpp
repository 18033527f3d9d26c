#include "stationhost/offered_part.h"

#include "stationhost/relay.h"

#include "sevenplus_format/part_names.h"

#include "platform/dos_rules.h"

namespace stationhost {

namespace format = sevenplus::format;

std::optional<std::string> short_name_to_make(platform::SessionSpace& space, std::string_view name)
{
    const auto part = format::parse_part_name(name);
    if (!part || !platform::dos::is_valid_83_name(name) || !platform::dos::is_valid_83_name(part->short_name)
        || part->short_name.find('.') != std::string::npos) {
        return std::nullopt;
    }
    // Every file torven makes has a first part, and the part of a file of one part is its first.
    if (holds_part(space, name) || holds_part(space, format::part_name(part->short_name, 1, 1))
        || holds_part(space, format::part_name(part->short_name, 1, 2))) {
        return std::nullopt;
    }
    return part->short_name;
}

platform::Result<std::vector<platform::FoundFile>>
offered_files_named(platform::DirectorySearch& search, const std::string& offer_dir, std::string_view short_name)
{
    return platform::find_files(search, offer_dir, std::string(short_name) + ".*");
}

} // namespace stationhost
