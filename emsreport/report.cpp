/*
 * Writes the German report line by line, asking the manager for each figure just before it is
 * printed. Without a manager it ends after the banner and one sentence. The handle table is shown
 * only when more than one handle is open, since handle 0 is the manager's own. A failed query does
 * not stop the report: its all-ones value is printed like any other.
 */
#include "emsreport/report.h"
#include "emsreport/ems_access.h"
#include "emsreport/exit_codes.h"

#include <cinttypes>
#include <string_view>

namespace emsreport {
namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";
constexpr int max_hex_digits = 8;

// Even 65535 pages, the value of a failed query, give 1073725440 bytes, which fits in 32 signed
// bits.
std::int32_t page_bytes(std::uint16_t pages)
{
    return std::int32_t{pages} * ems_page_bytes;
}

void write_handle_table(platform::ExpandedMemory& ems, platform::EmsHandleTable& handle_table, platform::ByteSink& out)
{
    // Entries the manager does not write must read as empty, whatever an earlier directory left.
    for (auto& entry : handle_table) {
        // Only the handle is cleared, as it alone decides whether an entry gets a row; the name
        // stays.
        entry.handle = 0;
    }
    ems_handle_directory(ems, handle_table);
    platform::write_text(out, "  Tabelle aller benutzen Handles :\n"
                              "    Handle    Name     Seiten   Bytes\n");
    // Walks the whole table in the manager's order instead of trusting the handle count. Handle 0
    // is passed over, be it the manager's own or an unused entry.
    for (const auto& entry : handle_table) {
        if (entry.handle == 0) {
            continue;
        }
        const auto pages = ems_handle_pages(ems, entry.handle);
        platform::print_text(out, "    %6u    ", unsigned{entry.handle});
        // Written by length, since a name of 8 characters has no terminator; NULs inside the field
        // go out too.
        platform::write_text(out, std::string_view(entry.name.data(), entry.name.size()));
        platform::print_text(out, " %6u   %" PRId32 "\n", unsigned{pages}, page_bytes(pages));
    }
}

} // namespace

std::string hex_text(std::int32_t value)
{
    std::string text;
    // Takes the lowest four bits first and puts each digit in front: 0xD000 gives 0, 0, 0, D and
    // reads "D000". A value of 0 or below never enters the loop.
    for (int counter = 1; counter <= max_hex_digits && value > 0; ++counter) {
        text.insert(text.begin(), hex_digits[static_cast<std::size_t>(value & 0xF)]);
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) >> 4);
    }
    // 0x0A yields the single digit "A" and becomes "0A"; the empty text of 0 stays empty.
    if (text.size() == 1) {
        text.insert(text.begin(), '0');
    }
    return text;
}

int write_report(platform::ExpandedMemory& ems, platform::EmsHandleTable& handle_table, platform::ByteSink& out)
{
    platform::write_text(out, "\n VELORIN\n\n");
    if (!ems_installed(ems)) {
        platform::write_text(out, " Leider kein EMS gefunden!\n");
        return exit_report;
    }
    const unsigned version = ems_version(ems);
    // The high four bits are the major number, the low four the minor: 0x40 shows as 4.0.
    platform::print_text(out, "  Version des Treibers  : %u.%u\n", version >> 4, version & 0xF);
    platform::print_text(out, "  EMS-Framesegment      : %sh\n", hex_text(ems_page_frame(ems)).c_str());
    const auto total_pages = ems_total_pages(ems);
    platform::print_text(out, "  Anzahl der EMS-Seiten : %u (%" PRId32 " Bytes)\n", unsigned{total_pages},
                         page_bytes(total_pages));
    const auto free_pages = ems_free_pages(ems);
    platform::print_text(out, "  Freie EMS-Seiten      : %u (%" PRId32 " Bytes)\n", unsigned{free_pages},
                         page_bytes(free_pages));
    const auto handle_count = ems_handle_count(ems);
    // Leaves out the manager's own handle. A failed query, −1, therefore shows as −2.
    platform::print_text(out, "  Benutzte EMS-Handles  : %d\n", handle_count - 1);
    if (handle_count > 1) {
        write_handle_table(ems, handle_table, out);
    }
    platform::write_text(out, "\n");
    return exit_report;
}

} // namespace emsreport
