/*
 * Finds what to ask for again by picking the read commands out of partjoin's own report text, and
 * sizes parts for the link.
 */
#include "partfetch/lacking.h"

#include "partjoin/report.h"

namespace partfetch {

std::vector<std::string> read_commands(const partjoin::JoinedFile& file)
{
    std::vector<std::string> commands;
    const std::string report = partjoin::file_report(file, partjoin::Outcome{});
    std::size_t at = 0;
    while (at < report.size()) {
        const std::size_t stop = report.find('\n', at);
        const std::string_view line(report.data() + at, stop - at);
        if (line.starts_with(partjoin::remote_read_command)) {
            commands.emplace_back(line);
        }
        at = stop + 1;
    }
    return commands;
}

std::uint64_t coded_bytes(const partjoin::FileShape& shape, const std::vector<std::uint32_t>& parts)
{
    std::uint64_t bytes = 0;
    for (const auto part : parts) {
        // The 2 stands for the header and stop lines: a part of 10 code lines counts 12 * 71 = 852
        // bytes.
        bytes += (partjoin::lines_in_part(shape, part) + 2) * coded_line_bytes;
    }
    return bytes;
}

} // namespace partfetch
