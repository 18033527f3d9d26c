/*
 * Chooses between the host's manager and an emulated one and passes it to `write_report` with an
 * empty handle table, returning early with one problem line when the settings cannot be read.
 */
#include "emsreport/reporter.h"
#include "emsreport/report.h"
#include "platform/ems_emulation.h"

#include <utility>

namespace emsreport {

int run(std::optional<std::string_view> emulation_file, const Services& services, platform::ByteSink& out)
{
    platform::EmsHandleTable handle_table{};
    if (!emulation_file) {
        return write_report(services.host, handle_table, out);
    }
    auto settings = platform::read_ems_emulation(services.files, *emulation_file);
    if (!settings) {
        const auto& problem = settings.error();
        const auto shown_path = platform::printable_bytes(*emulation_file);
        if (problem.line == 0) {
            platform::print_text(out, "velorin: EMS_EMULATION file \"%s\" %s\n", shown_path.c_str(),
                                 problem.what.c_str());
        } else {
            platform::print_text(out, "velorin: EMS_EMULATION file \"%s\", line %zu: %s\n", shown_path.c_str(),
                                 problem.line, problem.what.c_str());
        }
        return exit_bad_emulation_file;
    }
    // The settings are moved out here, so `settings` must not be read after this.
    platform::EmulatedExpandedMemory emulated(std::move(*settings));
    return write_report(emulated, handle_table, out);
}

} // namespace emsreport
