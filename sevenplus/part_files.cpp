/*
 * Splits an offered file into part files and prints the lines that start their transmission.
 * encode_file first refuses what cannot be served (missing or empty input, too many parts, no
 * usable output directory), then hands a PartPlan to write_parts, which builds a part's lines in a
 * PartText, writes them and closes the file into place before it starts the next. The parts share
 * one InputStream that is read forwards once, so they must be made in order. Outcomes come back as
 * values and are printed once the directory is released.
 */
#include "sevenplus/part_files.h"
#include "sevenplus/input_stream.h"
#include "sevenplus/line_encoder.h"

#include "sevenplus_format/part_file.h"

#include "platform/dos_rules.h"
#include "platform/path.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

namespace sevenplus {
namespace {

using format::line_length;
using format::LineSpan;
using platform::dos::extension_length_max;

// Offsets and lengths in the offered file are 64 bits wide, as the file's length is; counts
// of parts and lines are 32 bits wide, as the header and stop lines carry them.
constexpr std::uint64_t line_bytes = format::bytes_per_line;

// The lines that `bytes` fill, the last one maybe in part. Only asked for a part's bytes, at
// most 512 lines, so the count fits.
std::uint32_t lines_for(std::uint64_t bytes)
{
    // Adding one less than a line rounds up: 62 bytes give 123 / 62 = 1 line, 63 give 124 / 62 =
    // 2.
    return static_cast<std::uint32_t>((bytes + line_bytes - 1) / line_bytes);
}

std::uint64_t round_up_to_lines(std::uint64_t bytes)
{
    return lines_for(bytes) * line_bytes;
}

// The text of one part file, its coded lines built where they stand, each followed by '\n'.
struct PartText {
    std::string text;
    // Bytes of `text` that are finished lines; what lies beyond is spare room or left from an
    // earlier part.
    std::size_t used = 0;
};

// Room for the next line at the end of the text.
LineSpan next_line(PartText& part)
{
    const std::size_t end = part.used + line_length + 1;
    if (part.text.size() < end) {
        // Resizing may move the text, so a span from an earlier call must not be used after this
        // one.
        part.text.resize(std::max(end, 2 * part.text.size()));
    }
    return LineSpan(part.text.data() + part.used, line_length);
}

// Keeps the line built in the room `next_line` gave.
void end_line(PartText& part)
{
    // The room made by `next_line` includes this byte, so `next_line` must have come first.
    part.text[part.used + line_length] = '\n';
    part.used += line_length + 1;
}

int cannot_create(platform::ByteSink& out, const std::string& output_dir, const std::string& name)
{
    platform::print_text(out, "\a'%s' can't be created. Break.\n", platform::join_path(output_dir, name).c_str());
    return exit_write_error;
}

int write_error(platform::ByteSink& out)
{
    platform::write_text(out, "\n\aWrite error. Break.\n");
    return exit_write_error;
}

// The shape of the part files of one offered file.
struct PartPlan {
    std::uint64_t file_length; ///< at most 255 parts: it fits the header's 32 bits
    std::uint64_t block;
    // Lines of a full part; the last header repeats it unchanged, beside the count of its own
    // lines.
    std::uint32_t lines_per_part;
    std::uint32_t part_count;
    std::uint32_t file_stamp;
};

enum class PartsOutcome { done, cannot_create, write_error };

struct PartsWritten {
    PartsOutcome outcome = PartsOutcome::done;
    std::string failed_name; ///< the part file that could not be created or placed
};

// Stops at the first failure and leaves the parts already placed where they are. The input must
// stand at its first byte. The plan is a copy, as its block is changed for the last part.
PartsWritten write_parts(platform::OutputDirectory& directory, InputStream& input, const PartNames& names,
                         PartPlan plan)
{
    PartText text;
    for (std::uint32_t part = 1; part <= plan.part_count; ++part) {
        const std::string name = format::part_file_name(names.base_name, part, plan.part_count);
        // A name that cleaned away to nothing would make a hidden file such as ".p01".
        if (names.base_name.empty()) {
            return {PartsOutcome::cannot_create, name};
        }
        auto created = directory.create_output(name, stream_buffer_size);
        if (!created) {
            return {PartsOutcome::cannot_create, name};
        }
        const auto part_file = std::move(*created);
        const bool last_part = part == plan.part_count;
        if (last_part && plan.part_count > 1) {
            // A remainder of 0 means that the last part is full, not empty. For 20000 bytes in
            // blocks of 8556 the remainder is 2888, which rounds up to 47 lines or 2914 bytes.
            const std::uint64_t rest = plan.file_length % plan.block;
            plan.block = round_up_to_lines(rest != 0 ? rest : plan.block);
        }
        text.used = 0;
        format::compose_header_line(next_line(text), {part, plan.part_count, names.header_name,
                                                      static_cast<std::uint32_t>(plan.file_length),
                                                      lines_for(plan.block), plan.lines_per_part});
        end_line(text);

        std::uint64_t taken = 0;
        // The line index restarts at 0 in each part. Several parts stop at their block; a single
        // part reads on until the input ends. With exactly 62 bytes the first line leaves at_end
        // false, so a second call is made, which returns false and ends the loop.
        for (std::uint32_t index = 0; !input.at_end && (taken < plan.block || plan.part_count == 1); ++index) {
            if (!encode_data_line(input, index, next_line(text))) {
                // No `end_line` was called for this room, so the stop line is built over it.
                break;
            }
            end_line(text);
            taken += line_bytes;
        }

        format::compose_stop_line(next_line(text), {names.short_name, part, plan.part_count, plan.file_stamp});
        end_line(text);
        bool written = platform::write_text(*part_file, std::string_view(text.text.data(), text.used));
        if (!last_part) {
            std::string read_next = "\n";
            read_next += format::next_part_read_command(names.short_name, part, plan.part_count);
            read_next += '\n';
            written = written && platform::write_text(*part_file, read_next);
        }
        // Returning before close_into_place leaves this part unplaced.
        if (!written) {
            return {PartsOutcome::write_error, name};
        }
        if (const auto placed = part_file->close_into_place(); !placed) {
            // Closing can still run into a failed write, which gets the write error message and
            // not the one about creating.
            return {placed.error().kind == platform::ErrorKind::write_failed ? PartsOutcome::write_error
                                                                             : PartsOutcome::cannot_create,
                    name};
        }
    }
    return {};
}

} // namespace

PartNames part_names(const RunSettings& run)
{
    const std::string& last = run.requested_name;
    // The base name ends at the last dot, the short name at the first: A.B.TXT has the short name
    // A. Without a dot both are made from the whole name.
    const auto dot = last.rfind('.');
    const std::string name = format::part_file_base(std::string_view(last).substr(0, dot));
    // Takes the dot along with the extension; cleaning removes it, and it is put back only when
    // something of the extension is left.
    std::string extension = dot == std::string::npos ? std::string() : last.substr(dot, extension_length_max + 1);
    platform::dos::clean_name(extension);
    extension.resize(std::min(extension.size(), extension_length_max));
    const std::string header_name = platform::dos::upper_ascii(extension.empty() ? name : name + "." + extension);
    const std::string short_name =
        platform::dos::upper_ascii(std::string_view(run.requested_name).substr(0, run.requested_name.find('.')));
    return {name, header_name, short_name};
}

int encode_file(const RunSettings& run, std::uint64_t block_size, platform::FileService& files, platform::ByteSink& out,
                platform::ByteSink& operator_log)
{
    auto input_file = files.open_input(run.input_path);
    if (!input_file) {
        platform::print_text(out, "\a'%s' not found. Break.\n", run.offer_path.c_str());
        return exit_cannot_open;
    }
    const auto file = std::move(*input_file);
    const auto stamp = file->dos_date_time();
    if (!stamp) {
        // A missing timestamp is reported but does not end the run; the stop lines then carry 0.
        platform::write_text(out, "\a\nCan't get file's timestamp!\n");
    }
    const std::uint32_t file_stamp = stamp ? *stamp : 0;
    const std::uint64_t file_length = file->length();
    // Must come before the division below: an empty file would make the block 0.
    if (file_length == 0) {
        platform::print_text(out, "\a'%s' is empty: there is nothing to send. Break.\n", run.offer_path.c_str());
        return exit_cannot_open;
    }

    // A file shorter than the block size gets a block of its own length, so the header of a
    // 1000-byte file gives 17 lines and not a full block's 138.
    const std::uint64_t block = std::min(block_size, file_length);
    const std::uint32_t lines_per_part = lines_for(block);
    const std::uint64_t parts = (file_length + block - 1) / block;
    // Checked while still 64 bits wide, before the count is narrowed.
    if (parts > format::max_part_count) {
        platform::write_text(out, "\aNot more than 255 parts allowed.\n");
        platform::write_text(out, "Choose different blocksize. Break.\n");
        return exit_too_many_parts;
    }
    const auto part_count = static_cast<std::uint32_t>(parts);
    const PartNames names = part_names(run);
    if (!run.output_dir) {
        platform::write_text(out, "\aSERVOUTDIR is not set: there is no directory for the part files. Break.\n");
        return exit_write_error;
    }

    auto opened = files.open_output_directory(*run.output_dir, run.offer_dir);
    if (!opened && opened.error().kind == platform::ErrorKind::is_input_directory) {
        platform::write_text(out, "\aSERVOUTDIR is the offer directory: the part files cannot go there. Break.\n");
        return exit_write_error;
    }
    if (!opened) {
        // The reason goes to the operator's log alone; the remote user is told that the first part
        // file can't be created.
        platform::print_log(operator_log, "torven: cannot write into the output directory '%s': %s\n",
                            run.output_dir->c_str(), opened.error().reason.c_str());
        return cannot_create(out, *run.output_dir, format::part_file_name(names.base_name, 1, part_count));
    }
    auto directory = std::move(*opened);

    InputStream input(*file);
    const PartsWritten written =
        write_parts(*directory, input, names, {file_length, block, lines_per_part, part_count, file_stamp});
    // This run's turn at the directory ends before anything is printed: output may block.
    directory.reset();
    switch (written.outcome) {
    case PartsOutcome::done:
        break;
    case PartsOutcome::cannot_create:
        return cannot_create(out, *run.output_dir, written.failed_name);
    case PartsOutcome::write_error:
        return write_error(out);
    }

    platform::print_text(out, "%" PRIu32 " Part(s) of %s prepared for transmit!\n", part_count,
                         names.short_name.c_str());
    platform::write_text(out, "Starting transmit ....\n");
    platform::write_text(out, format::first_part_read_command(names.short_name, part_count) + "\n");
    return exit_done;
}

} // namespace sevenplus
