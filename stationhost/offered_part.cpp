/*
 * Decides whether a requested part calls for making its file's parts, and finds the offered files
 * it could come from.
 */
#include "stationhost/offered_part.h"

#include "stationhost/relay.h"

namespace stationhost {

bool parts_to_make(platform::SessionSpace& space, const PartName& part)
{
    // A first part's name depends on whether the file has one part or more, so both forms are
    // looked up; a form without a name is skipped.
    const auto one_part = first_part_name(part.short_name, true);
    const auto first_of_more = first_part_name(part.short_name, false);
    return !holds_part(space, part) && !(one_part && holds_part(space, *one_part))
           && !(first_of_more && holds_part(space, *first_of_more));
}

platform::Result<std::vector<platform::FoundFile>>
offered_files_named(platform::DirectorySearch& search, const std::string& offer_dir, std::string_view short_name)
{
    return platform::find_files(search, offer_dir, std::string(short_name) + ".*");
}

} // namespace stationhost
