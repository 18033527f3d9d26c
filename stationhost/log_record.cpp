#include "stationhost/log_record.h"

#include <algorithm>
#include <cstdio>

namespace stationhost {
namespace {

// Every byte that a reader or a terminal could take for more than a character: the C0 controls,
// DEL, and every byte from 0x80 up (C1 controls such as CSI, and the pieces of NEL or U+2028 in
// UTF-8, which some readers take for line ends).
bool escaped_in_log(char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    return c < 0x20 || c >= 0x7F;
}

} // namespace

std::string log_escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char byte : text) {
        if (byte == '\\' || byte == '"') {
            escaped += '\\';
            escaped += byte;
        } else if (escaped_in_log(byte)) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
            escaped += code;
        } else {
            escaped += byte;
        }
    }
    return escaped;
}

std::string log_value(std::string_view text)
{
    // Escaping can only lengthen text, so equal sizes mean that nothing was escaped. Empty text is
    // not bare and comes out as two quotes.
    const bool bare = !text.empty() && text.find_first_of(" =\"\\") == std::string_view::npos
                      && log_escaped(text).size() == text.size();
    if (bare) {
        return std::string(text);
    }
    std::string quoted = "\"";
    quoted += log_escaped(text);
    quoted += '"';
    return quoted;
}

std::string command_record(const CommandRecord& record)
{
    char figures[128];
    std::snprintf(figures, sizeof figures, " parts=%d bytes=%zu duration=%.3fs", record.parts, record.bytes,
                  record.seconds);
    // exit=- when no program ran (or it could not be started).
    return "remote=" + (record.remote.empty() ? std::string("-") : log_value(record.remote)) + " command=\""
           + log_escaped(record.command) + "\" exit=" + (record.exit_code < 0 ? "-" : std::to_string(record.exit_code))
           + figures;
}

bool LogBudget::take(Clock::time_point now)
{
    saved = std::min<double>(burst, saved + std::chrono::duration<double>(now - last).count() * rate);
    last = now;
    if (saved < 1) {
        return false;
    }
    saved -= 1;
    return true;
}

LimitedLog::~LimitedLog()
{
    tell_left_out();
}

void LimitedLog::write_line(std::string_view line)
{
    if (!budget.take(LogBudget::Clock::now())) {
        ++left_out;
        return;
    }
    tell_left_out();
    log.write_line(line);
}

void LimitedLog::tell_left_out()
{
    if (left_out > 0) {
        log.write_line("log records left out: " + std::to_string(left_out) + " (more than "
                       + std::to_string(budget.burst) + " at once or " + std::to_string(budget.rate) + " a second)");
    }
    left_out = 0;
}

platform::Taking LoggedOutput::take_output(std::string_view bytes)
{
    for (const char byte : bytes) {
        if (byte == '\r' || byte == '\n') {
            // An LF after a CR finds `line` empty, and `end_line` then logs nothing.
            end_line();
        } else if (line += byte; line.size() == platform::program_error_line_max) {
            end_line();
        }
    }
    return platform::Taking::more;
}

void LoggedOutput::take_error_line(std::string_view error)
{
    log.write_line(name + ": " + log_escaped(error));
}

// The length limit counts bytes before escaping, so a record can be longer than it.
void LoggedOutput::end_line()
{
    if (!line.empty()) {
        log.write_line(name + " printed: " + log_escaped(line));
    }
    line.clear();
}

} // namespace stationhost
