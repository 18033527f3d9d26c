#include "partjoin/report.h"
#include "partjoin/file_name.h"

#include "platform/dos_rules.h"

#include <array>
#include <cstdio>
#include <vector>

namespace partjoin {
namespace {

// Ranges shown for one kind of damage in one part; the rest are counted.
constexpr std::size_t ranges_shown = 8;
// The parts to fetch again from which, when they are most of the file, fetching it whole is hinted at.
constexpr std::size_t reads_worth_a_hint = 3;

std::string count_of(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "line 5", "lines 5-7, 9", "lines 1, 3, ... and 12 more", from the 0-based indices.
std::string lines_text(const std::vector<std::uint32_t>& indices)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const std::uint32_t index : indices) {
        if (!ranges.empty() && ranges.back().second + 1 == index) {
            ranges.back().second = index;
        } else {
            ranges.emplace_back(index, index);
        }
    }
    std::string text = indices.size() == 1 ? "line " : "lines ";
    std::size_t shown_lines = 0;
    for (std::size_t i = 0; i < ranges.size() && i < ranges_shown; ++i) {
        const auto [first, last] = ranges[i];
        text += i > 0 ? ", " : "";
        text += std::to_string(first + 1);
        if (last > first) {
            text += '-';
            text += std::to_string(last + 1);
        }
        shown_lines += last - first + 1;
    }
    if (shown_lines < indices.size()) {
        text += " and " + std::to_string(indices.size() - shown_lines) + " more";
    }
    return text;
}

// What a part lacks when no copy of it was joined, as one part and as several ("parts 2-4 missing").
struct WholePartLack {
    const char* one;
    const char* many;
};
constexpr WholePartLack part_missing{"missing", "missing"};
constexpr WholePartLack part_without_stop{"came without its stop line", "came without their stop lines"};
constexpr WholePartLack part_without_header{"came without its header line", "came without their header lines"};

const WholePartLack& whole_part_lack(const PartStore& part)
{
    return part.came_without_stop ? part_without_stop : part.came_without_header ? part_without_header : part_missing;
}

// What a part that was joined lacks ("line 5 damaged, lines 130-138 missing"); empty when it is whole.
std::string lines_lacking(const PartStore& part)
{
    std::vector<std::uint32_t> damaged;
    std::vector<std::uint32_t> missing;
    for (std::uint32_t i = 0; i < part.slot.size(); ++i) {
        if (part.slot[i] == 0) {
            (part.damaged[i] ? damaged : missing).push_back(i);
        }
    }
    std::string text;
    if (!damaged.empty()) {
        text += lines_text(damaged) + " damaged";
    }
    if (!missing.empty()) {
        text += (damaged.empty() ? "" : ", ") + lines_text(missing) + " missing";
    }
    return text;
}

// What the parts lack, by part ("part 2 line 5 damaged, parts 3-5 missing"), and the numbers of
// the parts to fetch again.
std::string parts_lacking(const JoinedFile& file, std::vector<std::uint32_t>& to_fetch)
{
    std::string text;
    const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    const std::uint32_t count = file.shape->part_count;
    for (std::uint32_t part = 1; part <= count; ++part) {
        const PartStore& store = file.parts[part - 1];
        if (store.seen()) {
            const std::string lacking = lines_lacking(store);
            if (!lacking.empty()) {
                add("part " + std::to_string(part) + " " + lacking);
                to_fetch.push_back(part);
            }
            continue;
        }
        // A run of parts that lack the same, in one range.
        const WholePartLack& lack = whole_part_lack(store);
        std::uint32_t last = part;
        while (last < count && !file.parts[last].seen() && &whole_part_lack(file.parts[last]) == &lack) {
            ++last;
        }
        for (std::uint32_t each = part; each <= last; ++each) {
            to_fetch.push_back(each);
        }
        add(last == part ? "part " + std::to_string(part) + " " + lack.one
                         : "parts " + std::to_string(part) + "-" + std::to_string(last) + " " + lack.many);
        part = last;
    }
    return text;
}

// The parts the inputs held but could not use, as "; ..." notes.
std::string notes(const JoinedFile& file)
{
    std::string text;
    if (file.faulty_headers > 0) {
        text += "; " + count_of(file.faulty_headers, "faulty header line", "faulty header lines") + " not used ("
                + file.first_header_fault + ")";
    }
    if (file.rejected_copies > 0) {
        text += "; " + count_of(file.rejected_copies, "copy of a part", "copies of parts")
                + " not used, as unlike the rest (" + file.first_rejection + ")";
    }
    return text;
}

std::string outcome_text(const JoinedFile& file, const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::written: {
        const bool dated = file.stamp && platform::dos::unpack_date_time(*file.stamp);
        return ", written to " + outcome.file_name + (dated ? "" : " (its date is unknown: its stop lines carry none)");
    }
    case Outcome::Kind::checked:
        return ", not written (--check)";
    case Outcome::Kind::exists:
        return ", not written: " + outcome.file_name + " exists (--force replaces it)";
    case Outcome::Kind::failed:
        return ", not written: " + outcome.file_name + ": " + outcome.reason;
    case Outcome::Kind::not_joined:
        break;
    }
    return {};
}

// The report line of a file; its names and texts come from the input.
std::string file_line(const JoinedFile& file, const Outcome& outcome, std::vector<std::string>& commands)
{
    const std::string name = shown_name(file.name);
    if (file.name_refused) {
        // Quoted: a name that is no plain 8.3 name may begin like a command ("//...").
        return "\"" + name + "\": refused: not a plain 8.3 name; nothing written";
    }
    if (!file.shape) {
        return name + ": nothing to join" + notes(file) + "; nothing written";
    }
    const FileShape& shape = *file.shape;
    const std::string size =
        count_of(shape.file_length, "byte", "bytes") + " in " + count_of(shape.part_count, "part", "parts");
    if (file.differing) {
        return name + ": " + size + ", but copies of part " + std::to_string(file.differing->first) + " differ in line "
               + std::to_string(file.differing->second) + ": the input holds two versions of the file; nothing written";
    }
    if (is_complete(file)) {
        return name + ": complete, " + size + outcome_text(file, outcome) + notes(file);
    }
    std::vector<std::uint32_t> to_fetch;
    const std::string lacks = parts_lacking(file, to_fetch);
    const std::string base = file.name.substr(0, file.name.find('.'));
    // The stop lines' name, as the station's read commands carry it; the header's where none
    // came through or it is no name the station could have served.
    const bool served = file.short_name && platform::dos::is_valid_83_name(*file.short_name);
    const std::string short_name = served ? *file.short_name : base;
    for (const std::uint32_t part : to_fetch) {
        commands.push_back(std::string(remote_read_command) + format::part_name(short_name, part, shape.part_count));
    }
    std::string hint;
    if (to_fetch.size() >= reads_worth_a_hint && 2 * to_fetch.size() > shape.part_count) {
        // The file asked for by the name it was offered under: the short name and the header's extension.
        const auto dot = file.name.find('.');
        hint = " (" + std::string(whole_file_command) + short_name
               + (dot == std::string::npos ? "" : file.name.substr(dot))
               + " fetches the whole file again: shorter than " + std::to_string(to_fetch.size()) + " reads)";
    }
    return name + ": incomplete, " + size + ": " + lacks + notes(file) + "; nothing written" + hint;
}

} // namespace

std::string file_report(const JoinedFile& file, const Outcome& outcome)
{
    std::vector<std::string> commands;
    // Nothing from the input may start a line of its own or move the cursor.
    std::string report = platform::dos::printable(file_line(file, outcome, commands)) + "\n";
    for (const auto& command : commands) {
        report += platform::dos::printable(command) + "\n";
    }
    return report;
}

std::string untracked_report(const JoinedFiles& files)
{
    if (files.untracked_headers == 0) {
        return {};
    }
    return count_of(files.untracked_headers, "header line", "header lines")
           + " of further files passed over: one run joins at most " + std::to_string(most_files_tracked) + " files.\n";
}

std::string nothing_found_report(const JoinedFiles& files)
{
    if (files.good_lines == 0 && files.framing_lines > 0 && files.seven_bit_framing == files.framing_lines) {
        return "The parts came through a 7-bit link or terminal: every byte lost its 8th bit. Fetch them again over "
               "an 8-bit clean link (8 data bits, no parity).\n";
    }
    if (files.damaged_headers > 0) {
        return "No 7PLUS part found: " + count_of(files.damaged_headers, "header line", "header lines")
               + " came through damaged.\n";
    }
    return "No 7PLUS part found.\n";
}

} // namespace partjoin
