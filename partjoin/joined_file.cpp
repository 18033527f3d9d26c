/*
 * Gathers the lines of each copy under their own index and merges the copies part by part until
 * the file's bytes can be handed out. start, take and take_damaged fill a PartCopy, whose header
 * must have passed header_fault, since array sizes and indexes rest on it. A copy that
 * copy_disagreement finds no fault with goes to join_copy if its own stop line closed it, else to
 * note_unconfirmed, which uses none of its lines. The first copy fixes the file's shape and the
 * first joined one its date.
 */
#include "partjoin/joined_file.h"

#include "platform/dos_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace partjoin {
namespace {

using format::bytes_per_line;

FileShape shape_of(const format::HeaderLine& header)
{
    return {header.file_length, header.part_count, header.lines_per_part};
}

std::string text_of(const char* format, auto... values)
{
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), format, values...);
    return text.data();
}

// A DOS date and time as the user reads it; the value as written when it names no real moment.
std::string date_text(std::uint32_t stamp)
{
    const auto when = platform::dos::unpack_date_time(stamp);
    if (!when) {
        return text_of("%lX", static_cast<unsigned long>(stamp));
    }
    return text_of("%04d-%02d-%02d %02d:%02d:%02d", when->year, when->month, when->day, when->hour, when->minute,
                   when->second);
}

} // namespace

std::uint32_t lines_in_part(const FileShape& shape, std::uint32_t part)
{
    if (part < shape.part_count) {
        return shape.lines_per_part;
    }
    // With 20000 bytes in 3 parts of 138 lines, 2 * 138 * 62 = 17112 bytes come before the last
    // part. The 2888 left need 47 lines, the last of them partly filled.
    const std::uint64_t before = std::uint64_t{shape.part_count - 1} * shape.lines_per_part * bytes_per_line;
    const std::uint64_t rest = shape.file_length > before ? shape.file_length - before : 0;
    return static_cast<std::uint32_t>((rest + bytes_per_line - 1) / bytes_per_line);
}

// The order of the checks matters: a lines_per_part of 0 would divide by zero further down, and a
// part of 0 or beyond the count would index outside the file's parts in join_copy.
std::optional<std::string> header_fault(const format::HeaderLine& header)
{
    if (header.part_count < 1 || header.part_count > format::max_part_count) {
        return text_of("%u parts are not 1 to %u", header.part_count, format::max_part_count);
    }
    if (header.part < 1 || header.part > header.part_count) {
        return text_of("part %u of %u: no such part", header.part, header.part_count);
    }
    if (header.file_length < 1 || header.file_length > format::largest_file_length) {
        return text_of("a length of %u bytes is not 1 to %u", header.file_length, format::largest_file_length);
    }
    if (header.lines_per_part < 1 || header.lines_per_part > format::line_index_modulus) {
        return text_of("%u lines a part are not 1 to %u", header.lines_per_part, format::line_index_modulus);
    }
    const std::uint64_t part_bytes = std::uint64_t{header.lines_per_part} * bytes_per_line;
    if ((header.file_length + part_bytes - 1) / part_bytes != header.part_count) {
        return text_of("%u bytes in parts of %u lines are not %u parts", header.file_length, header.lines_per_part,
                       header.part_count);
    }
    const std::uint32_t lines = lines_in_part(shape_of(header), header.part);
    if (header.lines != lines) {
        return text_of("part %u announces %u lines, not %u", header.part, header.lines, lines);
    }
    return std::nullopt;
}

void PartCopy::start(const format::HeaderLine& opening)
{
    header = opening;
    stop.reset();
    expected_lines = opening.lines;
    next_place = 0;
    last_good.reset();
    // The bytes in lines stay from the copy before; clearing the good flags is what keeps them
    // from being joined again.
    std::fill(good.begin(), good.end(), false);
    std::fill(damaged.begin(), damaged.end(), false);
}

bool PartCopy::goes_back(const format::DataLine& line) const
{
    return last_good && (line.index < *last_good || (line.index == *last_good && lines[line.index] != line.bytes));
}

void PartCopy::take(const format::DataLine& line)
{
    lines[line.index] = line.bytes;
    good[line.index] = true;
    last_good = line.index;
    // The line's own index puts the count right after lines were lost or stray ones came between:
    // after index 9 the next place is 10, whatever was counted before.
    next_place = line.index + 1u;
}

void PartCopy::take_damaged()
{
    // Places beyond the announced lines are counted but not marked, as next_place can grow past
    // the end of damaged.
    if (next_place < expected_lines) {
        damaged[next_place] = true;
    }
    ++next_place;
}

bool PartCopy::closed_by_own_stop() const
{
    return stop && stop->part == header.part && stop->part_count == header.part_count;
}

std::optional<std::string> copy_disagreement(const JoinedFile& file, const PartCopy& copy)
{
    const FileShape shape = shape_of(copy.header);
    if (file.shape && shape.file_length != file.shape->file_length) {
        return text_of("a length of %u bytes, not %u", shape.file_length, file.shape->file_length);
    }
    if (file.shape && shape.part_count != file.shape->part_count) {
        return text_of("%u parts, not %u", shape.part_count, file.shape->part_count);
    }
    if (file.shape && shape.lines_per_part != file.shape->lines_per_part) {
        return text_of("%u lines a part, not %u", shape.lines_per_part, file.shape->lines_per_part);
    }
    if (copy.closed_by_own_stop() && file.stamp && copy.stop->stamp != *file.stamp) {
        return "dated " + date_text(copy.stop->stamp) + ", not " + date_text(*file.stamp);
    }
    return std::nullopt;
}

namespace {

void take_shape(JoinedFile& file, const format::HeaderLine& header)
{
    if (!file.shape) {
        file.shape = shape_of(header);
        file.parts.resize(file.shape->part_count);
    }
}

} // namespace

void join_copy(JoinedFile& file, const PartCopy& copy)
{
    take_shape(file, copy.header);
    PartStore& store = file.parts[copy.header.part - 1];
    const std::uint32_t lines = copy.expected_lines;
    if (!store.seen()) {
        store.slot.assign(lines, 0);
        store.damaged.assign(lines, false);
    }
    // Room for the lines this copy brings, at once: a part's bytes are not moved again and again.
    store.held.reserve(
        store.held.size()
        + bytes_per_line * static_cast<std::size_t>(std::count(copy.good.begin(), copy.good.begin() + lines, true)));
    for (std::uint32_t i = 0; i < lines; ++i) {
        if (copy.damaged[i]) {
            store.damaged[i] = true;
        }
        if (!copy.good[i]) {
            continue;
        }
        const auto& bytes = copy.lines[i];
        if (store.slot[i] == 0) {
            store.held.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // The held size in lines, after the append, is the line's place plus one: the first
            // gives 62 / 62 = 1, which leaves 0 free to mean none.
            store.slot[i] = static_cast<std::uint16_t>(store.held.size() / bytes_per_line);
        } else if (std::memcmp(store.held.data() + (store.slot[i] - 1u) * bytes_per_line, bytes.data(), bytes_per_line)
                       != 0
                   && !file.differing) {
            // Only the first difference is kept. The bytes held first stay, and is_complete is
            // false for this file from here on.
            file.differing = std::pair{copy.header.part, i + 1};
        }
    }
    if (!file.stamp) {
        file.stamp = copy.stop->stamp;
        file.short_name = copy.stop->short_name;
    }
}

void note_unconfirmed(JoinedFile& file, const PartCopy& copy)
{
    take_shape(file, copy.header);
    file.parts[copy.header.part - 1].came_without_stop = true;
    if (copy.stop) {
        note_without_header(file, *copy.stop);
    }
}

void note_without_header(JoinedFile& file, const format::StopLine& stop)
{
    if (stop.part_count == file.shape->part_count && stop.part >= 1 && stop.part <= stop.part_count) {
        file.parts[stop.part - 1].came_without_header = true;
    }
}

bool is_complete(const JoinedFile& file)
{
    if (file.name_refused || !file.shape || file.differing) {
        return false;
    }
    // Damaged marks do not count here: a line damaged in one copy may have come through good in
    // another.
    return std::all_of(file.parts.begin(), file.parts.end(), [](const PartStore& part) {
        return part.seen() && std::find(part.slot.begin(), part.slot.end(), 0) == part.slot.end();
    });
}

std::vector<std::string_view> joined_pieces(const JoinedFile& file, std::vector<std::string>& assembled)
{
    std::vector<std::string_view> pieces;
    assembled.clear();
    assembled.reserve(file.parts.size()); // the views stay valid: no string moves
    std::size_t left = file.shape->file_length;
    for (const auto& part : file.parts) {
        // Only the end of the file is cut short: a last part of 47 lines holds 2914 bytes, of
        // which perhaps 2888 belong to the file.
        const std::size_t length = std::min(left, part.slot.size() * bytes_per_line);
        left -= length;
        bool in_order = true;
        for (std::size_t i = 0; i < part.slot.size() && in_order; ++i) {
            in_order = part.slot[i] == i + 1;
        }
        if (in_order) {
            // The pieces are views into file and assembled, so both must outlive them unchanged.
            pieces.emplace_back(part.held.data(), length);
            continue;
        }
        std::string& bytes = assembled.emplace_back(part.slot.size() * bytes_per_line, '\0');
        for (std::size_t i = 0; i < part.slot.size(); ++i) {
            std::memcpy(bytes.data() + i * bytes_per_line, part.held.data() + (part.slot[i] - 1u) * bytes_per_line,
                        bytes_per_line);
        }
        pieces.emplace_back(bytes.data(), length);
    }
    return pieces;
}

bool JoinedFiles::can_track(const std::string& name) const
{
    return files.size() < most_files_tracked || by_name.contains(name);
}

// The reference lasts only until another new name is added, since push_back may move the files.
// The limit is not enforced here, so can_track has to be asked first.
JoinedFile& JoinedFiles::file_named(const std::string& name)
{
    const auto [found, added] = by_name.try_emplace(name, files.size());
    if (added) {
        files.push_back({});
        files.back().name = name;
    }
    return files[found->second];
}

} // namespace partjoin
