#include "platform/fake/fake_directory.h"
#include "platform/dos_rules.h"
#include "platform/path.h"

#include <algorithm>

namespace platform {

std::vector<std::string> FakeDirectorySearch::find_files(std::string_view path)
{
    searched.emplace_back(path);
    std::vector<std::string> names;
    const auto [directory, pattern] = split_last_component(path);
    const auto search = dos::make_search_template(pattern);
    const auto found = directories.find(directory);
    if (!search || found == directories.end()) {
        return names;
    }
    for (const auto& name : found->second) {
        if (dos::template_matches(*search, name)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
