#pragma once
// The operator's log lines as the remote's text goes into them: nothing the remote types can
// end a line, forge a field or be mistaken for the host's own words.

#include "platform/log.h"
#include "platform/programs.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace stationhost {

/// `text` with the backslash and the double quote escaped (`\\`, `\"`), and every byte below 0x20
/// or from 0x7F up as `\xNN`: what stands between the quotes of a field, plain ASCII.
std::string log_escaped(std::string_view text);

/// A field's value: as it is when it holds nothing that could end or forge a field, else in
/// double quotes, escaped.
std::string log_value(std::string_view text);

/// What one command was and did.
struct CommandRecord {
    std::string_view remote;  ///< the remote's call; empty when not known
    std::string_view command; ///< the line as the remote typed it
    int exit_code = -1;       ///< of the program that ran; -1 when none ran (or it did not exit)
    int parts = 0;
    std::size_t bytes = 0;
    double seconds = 0;
};

/// The log line of one command, whole whatever its length:
/// remote=CALL command="TEXT" exit=CODE parts=N bytes=N duration=S.SSSs
std::string command_record(const CommandRecord& record);

/// The records a session may write: `burst` at once, then `rate` a second, the unused ones saved
/// up to `burst` again.
struct LogBudget {
    using Clock = std::chrono::steady_clock;
    LogBudget(int burst, int rate, Clock::time_point start) : burst(burst), rate(rate), saved(burst), last(start) {}
    /// Whether a record may be written at `now` (not before the last call); it is taken if so.
    bool take(Clock::time_point now);

    int burst;
    int rate;
    double saved;
    Clock::time_point last;
};

/// A session's log within its budget: a record beyond it is left out, and the next one written
/// (or the end of the session) is preceded by one record saying how many were.
struct LimitedLog final : platform::LogSink {
    LimitedLog(platform::LogSink& log, int burst, int rate) : log(log), budget(burst, rate, LogBudget::Clock::now()) {}
    ~LimitedLog() override;
    LimitedLog(const LimitedLog&) = delete;
    LimitedLog& operator=(const LimitedLog&) = delete;
    void write_line(std::string_view line) override;

    platform::LogSink& log;
    LogBudget budget;
    std::size_t left_out = 0;

private:
    void tell_left_out();
};

/// A program's output that goes to the log only, a line at a time, each headed by the program's
/// name: "NAME printed: LINE" for its standard output (a line longer than
/// `platform::program_error_line_max` in pieces of that size, empty lines left out) and
/// "NAME: LINE" for its standard error, escaped as the remote's text is.
struct LoggedOutput final : platform::ProgramOutput {
    LoggedOutput(platform::LogSink& log, std::string name) : log(log), name(std::move(name)) {}
    platform::Taking take_output(std::string_view bytes) override;
    void take_error_line(std::string_view error) override;
    /// The end of the output: a last line without its end goes to the log too.
    void end_line();

    platform::LogSink& log;
    std::string name;
    std::string line; ///< the line under way
};

} // namespace stationhost
