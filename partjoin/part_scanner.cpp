#include "partjoin/part_scanner.h"
#include "partjoin/file_name.h"

namespace partjoin {

void PartScanner::take(const Line& line)
{
    check_line(line, checked);
    switch (checked.kind) {
    case LineKind::header:
    case LineKind::damaged_header:
    case LineKind::stop:
    case LineKind::damaged_stop:
        ++files.framing_lines;
        files.seven_bit_framing += checked.seven_bit_framing ? 1 : 0;
        break;
    case LineKind::data:
    case LineKind::damaged:
    case LineKind::text:
        break;
    }
    switch (checked.kind) {
    case LineKind::header:
        ++files.good_lines;
        close();
        open(checked.header);
        break;
    case LineKind::damaged_header:
        // The start of a part that cannot be told: its lines go by as text.
        ++files.damaged_headers;
        close();
        break;
    case LineKind::stop:
        ++files.good_lines;
        if (state == State::joining) {
            copy.stop = std::move(checked.stop);
        } else if (state == State::headless) {
            note_without_header(*file, checked.stop);
        }
        close();
        break;
    case LineKind::damaged_stop:
        close();
        break;
    case LineKind::data:
        ++files.good_lines;
        data_line();
        break;
    case LineKind::damaged:
    case LineKind::text:
        other_line();
        break;
    }
}

void PartScanner::end_of_input()
{
    close();
}

// A good data line: the copy's next, the end of the copy when its index goes back, or no line of
// the copy's.
void PartScanner::data_line()
{
    if (state == State::joining && copy.goes_back(checked.data)) {
        JoinedFile* const ended = file;
        // The next part's lines, its header line lost, unless the copy was not its file's.
        if (close()) {
            file = ended;
            state = State::headless;
            passing_places = format::line_index_modulus;
        }
    } else if (state == State::joining && checked.data.index < copy.expected_lines) {
        copy.take(checked.data);
    } else {
        other_line();
    }
}

// A line that is none of the copy's good lines: damage in its next place while it has places
// left, else the text after a part whose stop line did not come.
void PartScanner::other_line()
{
    if (state == State::joining && copy.next_place < copy.expected_lines) {
        copy.take_damaged();
    } else if ((state == State::passing || state == State::headless) && passing_places > 0) {
        --passing_places;
    } else {
        close();
    }
}

void PartScanner::open(const format::HeaderLine& header)
{
    if (!files.can_track(header.name)) {
        ++files.untracked_headers;
        return;
    }
    JoinedFile& named = files.file_named(header.name);
    file = &named;
    state = State::passing;
    passing_places = format::line_index_modulus;
    if (!output_name(header.name)) {
        named.name_refused = true;
        return;
    }
    if (const auto fault = header_fault(header)) {
        if (named.faulty_headers++ == 0) {
            named.first_header_fault = *fault;
        }
        return;
    }
    copy.start(header);
    state = State::joining;
}

bool PartScanner::close()
{
    bool fitted = false;
    if (state == State::joining) {
        if (const auto disagreement = copy_disagreement(*file, copy)) {
            if (file->rejected_copies++ == 0) {
                file->first_rejection = "part " + std::to_string(copy.header.part) + ": " + *disagreement;
            }
        } else if (copy.closed_by_own_stop()) {
            join_copy(*file, copy);
            fitted = true;
        } else {
            note_unconfirmed(*file, copy);
            fitted = true;
        }
    }
    state = State::outside;
    file = nullptr;
    return fitted;
}

} // namespace partjoin
