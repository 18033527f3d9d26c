/*
 * Turns the bytes and parts of one receiving round into status text with rate and time left.
 * begin() resets the counts and the start time, the calls during the round update them, and
 * status_text() builds the text from them. show() keeps the length and time of what it drew for
 * the next redraw, and end() closes the line.
 */
#include "partfetch/progress.h"

#include <cstdio>

namespace partfetch {
namespace {

// The line in place is drawn again at most this often.
constexpr Milliseconds redraw_interval{200};

} // namespace

void Progress::begin(const std::string& file, std::uint64_t expected_bytes)
{
    name = file;
    expected = expected_bytes;
    bytes = 0;
    part = 0;
    count = 0;
    started = clock.now();
    shown = Milliseconds{};
}

void Progress::received(std::size_t more)
{
    bytes += more;
    if (terminal && !quiet && clock.now() - shown >= redraw_interval) {
        show();
    }
}

void Progress::part_started(std::uint32_t number, std::uint32_t of)
{
    part = number;
    count = of;
    if (terminal && !quiet) {
        show();
    }
}

void Progress::part_ended(std::uint32_t number, std::uint32_t of)
{
    part = number;
    count = of;
    if (quiet) {
        return;
    }
    if (terminal) {
        show();
    } else {
        platform::print_log(sink, "%s\n", status_text().c_str());
    }
}

void Progress::end()
{
    // Draws once more, as the last bytes may have come within the redraw interval and not be shown
    // yet.
    if (terminal && showing && !quiet) {
        show();
        platform::print_log(sink, "\n");
    }
    showing = false;
    shown_length = 0;
}

std::string Progress::status_text()
{
    std::string text = name;
    if (count > 0) {
        text += ": part " + std::to_string(part) + " of " + std::to_string(count);
    }
    text += ", " + std::to_string(bytes) + " bytes";
    const auto elapsed = (clock.now() - started).count();
    if (elapsed > 0 && bytes > 0) {
        const std::uint64_t rate = bytes * 1000 / static_cast<std::uint64_t>(elapsed);
        text += ", " + std::to_string(rate) + " B/s";
        if (expected > bytes && rate > 0) {
            // Rounded up, so it never shows 0:00 while bytes are missing: 66694 bytes at 66693 B/s
            // give 0:02.
            const std::uint64_t left = (expected - bytes + rate - 1) / rate;
            char time_left[32];
            std::snprintf(time_left, sizeof time_left, ", %llu:%02llu left", static_cast<unsigned long long>(left / 60),
                          static_cast<unsigned long long>(left % 60));
            text += time_left;
        }
    }
    return text;
}

void Progress::show()
{
    const std::string text = status_text();
    // A text 11 characters shorter than the last gets 11 blanks, which overwrite the old ending.
    const std::size_t blank = shown_length > text.size() ? shown_length - text.size() : 0;
    platform::print_log(sink, "\r%s%*s", text.c_str(), static_cast<int>(blank), "");
    shown_length = text.size();
    shown = clock.now();
    showing = true;
}

} // namespace partfetch
