#include "sevenplus/server.h"
#include "sevenplus/part_files.h"

#include "platform/dos_rules.h"
#include "platform/path.h"

#include <string>

namespace sevenplus {
namespace {

constexpr const char* title = "DO-7REZO-Razeze  Version: 1.0 (04.11.92)  ";
constexpr const char* box_line_2 = "7PLUS encoding server for remote stations";
constexpr const char* box_line_3 = "Sends an offered file as 7PLUS parts";
constexpr const char* hint = "RUN VU-ZOVOVU with ECHO, REMOTE and 7+ on!";
// Double-line box characters of code page 437 between the corners: the box is 45 columns wide.
constexpr std::size_t border_width = 43;

void show_banner(platform::ByteSink& out)
{
    const std::string border(border_width, '\xCD');
    platform::write_text(out, "\n");
    platform::print_text(out, "\xC9%s\xBB\n", border.c_str());
    platform::print_text(out, "\xBA %s\xBA\n", title);
    platform::print_text(out, "\xBA  %-41s\xBA\n", box_line_2);
    platform::print_text(out, "\xBA  %-41s\xBA\n", box_line_3);
    platform::print_text(out, "\xC8%s\xBC\n", border.c_str());
    platform::write_text(out, hint);
    platform::write_text(out, "\nUSAGE: TORVEN FILENAME<.EXT>\n");
}

// The requested name as it may be shown: upper case, every control character as '?', so
// that no argument can start a line of its own on the host terminal.
std::string shown_name(std::string_view name)
{
    return platform::dos::printable(platform::dos::upper_ascii(name));
}

// The host name of the requested file. Found exactly when the search yields entries and
// every one carries the requested name itself: a pattern or a name DOS would shorten never
// passes. A drive or directory part is refused before the search, which would otherwise look
// into the directory it names. An offer directory that cannot be read is the operator's
// fault, told to `operator_log`; the remote station sees a request not found.
std::optional<std::string> find_offered(platform::DirectorySearch& directories, const std::string& offer_dir,
                                        std::string_view requested, platform::ByteSink& operator_log)
{
    if (requested.find_first_of(":\\/") != std::string_view::npos) {
        return std::nullopt;
    }
    auto search = platform::find_files(directories, offer_dir, requested);
    if (!search) {
        platform::print_log(operator_log, "torven: cannot read the offer directory '%s': %s\n", offer_dir.c_str(),
                            search.error().reason.c_str());
        return std::nullopt;
    }
    const std::string wanted = platform::dos::upper_ascii(requested);
    std::optional<std::string> host_name;
    for (auto& found : *search) {
        if (found.dos_name != wanted) {
            return std::nullopt;
        }
        host_name = std::move(found.host_name);
    }
    return host_name;
}

} // namespace

int run(std::span<const std::string_view> args, const Environment& environment, const Services& services,
        platform::ByteSink& out, platform::ByteSink& operator_log)
{
    platform::print_text(out, "%s\n", title);
    if (args.empty()) {
        show_banner(out);
        return exit_done;
    }
    if (!environment.offer_dir) {
        platform::write_text(out, "\aSERVINDIR is not set: there is no offer directory to serve. Break.\n");
        return exit_no_offer_dir;
    }
    const std::string_view requested = args.front();
    const auto host_name = find_offered(services.directories, *environment.offer_dir, requested, operator_log);
    if (!host_name) {
        platform::print_text(out, "SRI, no file named >>%s<< found!\n", shown_name(requested).c_str());
        platform::write_text(out, "Use //RUN LISMET ");
        return exit_done;
    }
    if (!services.memory.probe(memory_probe_size) || !services.memory.reserve(memory_reserve_size)) {
        platform::write_text(out, "\nNot enough memory! Can't continue.\n");
        return exit_done;
    }
    const RunSettings settings{std::string(requested), platform::join_path(*environment.offer_dir, requested),
                               environment.output_dir, platform::join_path(*environment.offer_dir, *host_name),
                               *environment.offer_dir};
    return encode_file(settings, format::part_block_size, services.files, out, operator_log);
}

} // namespace sevenplus
