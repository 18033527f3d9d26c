/*
 * Turns one pass over a directory into a sorted, duplicate-free list of the 8.3 names that match a
 * DOS pattern. Both searches build a template from the pattern, then let the host push entries
 * through a sink that filters before it keeps. One search keeps the host name beside the DOS name,
 * the other a fixed-size key, so each removes duplicates its own way.
 */
#include "platform/dir_search.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace platform {
namespace {

// Wants the valid 8.3 names that match the template, and keeps each one taken through `keep`.
template <typename Keep> struct MatchingSink final : ListingSink {
    MatchingSink(const dos::SearchTemplate& search, Keep keep) : search(search), keep(std::move(keep)) {}

    bool wants(std::string_view name) override
    {
        return dos::is_valid_83_name(name) && dos::template_matches(search, name);
    }
    void take(std::string_view name) override { keep(name); }

    // A reference: the template lives in `search_matching` and must outlast the listing.
    const dos::SearchTemplate& search;
    Keep keep;
};

// Lists `directory` once for the names matching `pattern`, handing each to `keep`.
template <typename Keep>
Status search_matching(DirectorySearch& search, std::string_view directory, std::string_view pattern, Keep keep)
{
    const auto search_template = dos::make_search_template(pattern);
    if (!search_template) {
        // An empty status is success, so a pattern without a template gives an empty result even
        // for a directory that does not exist.
        return {};
    }
    MatchingSink<Keep> sink(*search_template, std::move(keep));
    return search.list_files(directory, sink);
}

DosName dos_name_of(std::string_view name)
{
    DosName shown;
    // Nothing here checks the length: `wants` has already limited names to valid 8.3 ones, which
    // fit the 12 bytes. "ab" becomes "AB" and ten NULs.
    std::transform(name.begin(), name.end(), shown.bytes.begin(), dos::upper_char);
    return shown;
}

} // namespace

Result<std::vector<FoundFile>> find_files(DirectorySearch& search, std::string_view directory, std::string_view pattern)
{
    std::vector<FoundFile> files;
    const auto listed = search_matching(search, directory, pattern, [&files](std::string_view name) {
        files.push_back({dos::upper_ascii(name), std::string(name)});
    });
    if (!listed) {
        return listed.error();
    }
    order_found_files(files);
    return files;
}

Result<std::vector<DosName>> find_dos_names(DirectorySearch& search, std::string_view directory,
                                            std::string_view pattern)
{
    std::vector<DosName> names;
    const auto listed = search_matching(search, directory, pattern,
                                        [&names](std::string_view name) { names.push_back(dos_name_of(name)); });
    if (!listed) {
        return listed.error();
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void order_found_files(std::vector<FoundFile>& files)
{
    std::sort(files.begin(), files.end(), [](const FoundFile& left, const FoundFile& right) {
        // The host name breaks ties, so `std::unique`, which keeps the first of a run, leaves the
        // smallest.
        return std::tie(left.dos_name, left.host_name) < std::tie(right.dos_name, right.host_name);
    });
    const auto kept = std::unique(files.begin(), files.end(), [](const FoundFile& left, const FoundFile& right) {
        return left.dos_name == right.dos_name;
    });
    files.erase(kept, files.end());
}

} // namespace platform
