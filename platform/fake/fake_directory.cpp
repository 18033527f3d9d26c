#include "platform/fake/fake_directory.h"
#include "platform/dos_rules.h"

namespace platform {

SearchResult FakeDirectorySearch::find_files(std::string_view directory, std::string_view pattern)
{
    searched.push_back({std::string(directory), std::string(pattern)});
    SearchResult result;
    const auto search = dos::make_search_template(pattern);
    const auto found = directories.find(std::string(directory));
    if (!search) {
        return result;
    }
    if (found == directories.end()) {
        result.failure = "No such file or directory";
        return result;
    }
    for (const auto& name : found->second) {
        if (dos::is_valid_83_name(name) && dos::template_matches(*search, name)) {
            result.files.push_back({dos::upper_ascii(name), name});
        }
    }
    order_found_files(result.files);
    return result;
}

} // namespace platform
