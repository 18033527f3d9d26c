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
        bytes += (partjoin::lines_in_part(shape, part) + 2) * coded_line_bytes;
    }
    return bytes;
}

std::optional<OpenPart> whole_with_open_copy(const partjoin::JoinedFile& file, const partjoin::PartScanner& scanner)
{
    const auto& copy = scanner.copy;
    if (scanner.state != partjoin::PartScanner::State::joining || scanner.file != &file || !file.shape || file.differing
        || partjoin::copy_disagreement(file, copy)) {
        return std::nullopt;
    }
    for (std::uint32_t part = 1; part <= file.shape->part_count; ++part) {
        const auto& store = file.parts[part - 1];
        const bool open = part == copy.header.part;
        const std::size_t lines = open ? copy.expected_lines : store.slot.size();
        if (!store.seen() && !open) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < lines; ++i) {
            if (!(store.seen() && store.slot[i] != 0) && !(open && copy.good[i])) {
                return std::nullopt;
            }
        }
    }
    return OpenPart{copy.header.part, copy.next_place >= copy.expected_lines};
}

} // namespace partfetch
