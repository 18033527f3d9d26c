#include "platform/dir_search.h"

#include <algorithm>
#include <tuple>

namespace platform {

void order_found_files(std::vector<FoundFile>& files)
{
    std::sort(files.begin(), files.end(), [](const FoundFile& left, const FoundFile& right) {
        return std::tie(left.dos_name, left.host_name) < std::tie(right.dos_name, right.host_name);
    });
    const auto kept = std::unique(files.begin(), files.end(), [](const FoundFile& left, const FoundFile& right) {
        return left.dos_name == right.dos_name;
    });
    files.erase(kept, files.end());
}

} // namespace platform
