#pragma once
// The operator's log: one line per event, never onto the connection.

#include "platform/result.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LogSink {
    virtual ~LogSink() = default;
    /// Writes one line; a line end is added.
    virtual void write_line(std::string_view line) = 0;
};

/// The system log, as `ident` with its process id, facility daemon.
std::unique_ptr<LogSink> open_system_log(const char* ident);

/// Appends to the file `path`, each line headed by the UTC time and the process id; the
/// failure when the file cannot be opened.
Result<std::unique_ptr<LogSink>> open_file_log(const std::string& path);

/// Lines kept in memory, for tests.
struct MemoryLog final : LogSink {
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

} // namespace platform
