#include "dirlist/lister.h"

#include <vector>

namespace dirlist {
namespace {

void show_usage(platform::ByteSink& out)
{
    platform::write_text(out, "USAGE: LISMET <*.*>\n");
}

// A drive or directory part would reach outside the offer directory.
bool names_other_directory(std::string_view pattern)
{
    return pattern.find_first_of(":\\/") != std::string_view::npos;
}

} // namespace

NameParts split_name(std::string_view name)
{
    const auto first_dot = name.find('.');
    const auto last_dot = name.rfind('.');
    return {std::string(name.substr(0, first_dot)),
            last_dot == std::string_view::npos ? std::string() : std::string(name.substr(last_dot + 1))};
}

int run(std::span<const std::string_view> args, std::optional<std::string_view> offer_dir,
        platform::DirectorySearch& search, platform::ByteSink& out, platform::ByteSink& operator_log)
{
    if (args.empty() || args.front() == "?") {
        show_usage(out);
        return exit_done;
    }
    if (!offer_dir) {
        platform::write_text(out, "SERVINDIR is not set: there is no offer directory to list.\n");
        return exit_done;
    }
    const std::string_view pattern = args.front();
    // The search gives the names sorted byte-wise on the whole name, the dot counting as 0x2E.
    std::vector<platform::FoundFile> names;
    if (!names_other_directory(pattern)) {
        auto found = platform::find_files(search, *offer_dir, pattern);
        // The operator's fault: the remote station sees an empty listing, the operator the reason.
        if (found) {
            names = std::move(*found);
        } else {
            const std::string shown_dir(*offer_dir);
            platform::print_log(operator_log, "lismet: cannot read the offer directory '%s': %s\n", shown_dir.c_str(),
                                 found.error().reason.c_str());
        }
    }
    for (const auto& name : names) {
        const auto parts = split_name(name.dos_name);
        platform::print_text(out, "%-8s.%-3s\n", parts.base.c_str(), parts.extension.c_str());
    }
    platform::print_text(out, "End of list: %d File(s) found\n", static_cast<int>(names.size()));
    return exit_done;
}

} // namespace dirlist
