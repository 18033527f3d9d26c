#include "dirlist/lister.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dirlist {
namespace {

using platform::dos::base_length_max;
using platform::dos::extension_length_max;

// A name line, "%-8s.%-3s\n": the base padded to 8 columns, the dot, the extension padded to 3.
constexpr std::size_t name_line_length = base_length_max + 1 + extension_length_max + 1;
// Name lines formatted in place and written a batch at a time: a listing of many names costs a
// write per batch, not a format call per line.
constexpr std::size_t lines_per_batch = 1024;

void show_usage(platform::ByteSink& out)
{
    platform::write_text(out, "USAGE: LISMET <*.*>\n");
}

// A drive or directory part would reach outside the offer directory.
bool names_other_directory(std::string_view pattern)
{
    return pattern.find_first_of(":\\/") != std::string_view::npos;
}

// The line of a valid 8.3 name: the text before its dot is the base, the text after it the
// extension, neither longer than its field.
void put_name_line(const platform::DosName& name, char* line)
{
    const std::string_view text = name.text();
    const auto dot = text.find('.');
    const auto base = text.substr(0, dot);
    const auto extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    std::fill_n(line, name_line_length - 1, ' ');
    std::copy(base.begin(), base.end(), line);
    line[base_length_max] = '.';
    std::copy(extension.begin(), extension.end(), line + base_length_max + 1);
    line[name_line_length - 1] = '\n';
}

void print_names(platform::ByteSink& out, std::span<const platform::DosName> names)
{
    std::array<char, lines_per_batch * name_line_length> batch;
    std::size_t used = 0;
    for (const auto& name : names) {
        put_name_line(name, batch.data() + used);
        used += name_line_length;
        if (used == batch.size()) {
            platform::write_text(out, std::string_view(batch.data(), used));
            used = 0;
        }
    }
    if (used > 0) {
        platform::write_text(out, std::string_view(batch.data(), used));
    }
}

} // namespace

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
    std::vector<platform::DosName> names;
    if (!names_other_directory(pattern)) {
        auto found = platform::find_dos_names(search, *offer_dir, pattern);
        // The operator's fault: the remote station sees an empty listing, the operator the reason.
        if (found) {
            names = std::move(*found);
        } else {
            const std::string shown_dir(*offer_dir);
            platform::print_log(operator_log, "lismet: cannot read the offer directory '%s': %s\n", shown_dir.c_str(),
                                found.error().reason.c_str());
        }
    }
    print_names(out, names);
    platform::print_text(out, "End of list: %d File(s) found\n", static_cast<int>(names.size()));
    return exit_done;
}

} // namespace dirlist
