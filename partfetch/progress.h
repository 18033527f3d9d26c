#pragma once
// Progress on standard error: on a terminal one line, updated in place, with the file, the part
// under way, the bytes, the rate and the time left from that rate; elsewhere a plain line for
// each part that has come.

#include "partfetch/clock.h"

#include "platform/text_out.h"

#include <cstdint>
#include <string>

namespace partfetch {

struct Progress {
    Progress(platform::ByteSink& sink, Clock& clock, bool terminal, bool quiet)
        : sink(sink), clock(clock), terminal(terminal), quiet(quiet)
    {}

    /// A round of receiving `name` begins; `expected` bytes are on their way, when known (0 if not).
    void begin(const std::string& name, std::uint64_t expected);
    /// More is known of what is coming.
    void expect(std::uint64_t expected_bytes) { expected = expected_bytes; }
    void received(std::size_t bytes);
    void part_started(std::uint32_t part, std::uint32_t count);
    void part_ended(std::uint32_t part, std::uint32_t count);
    /// The round has ended: the line in place is closed.
    void end();

    platform::ByteSink& sink;
    Clock& clock;
    bool terminal;
    bool quiet;

    std::string name;
    std::uint64_t expected = 0;
    std::uint64_t bytes = 0;
    std::uint32_t part = 0;
    std::uint32_t count = 0;
    Milliseconds started{};
    Milliseconds shown{};
    std::size_t shown_length = 0; ///< of the line in place, to blank what a shorter one leaves
    bool showing = false;

private:
    std::string status_text();
    void show();
};

} // namespace partfetch
