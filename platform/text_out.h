#pragma once
// Text output of every tool: standard output and part files are text streams whose
// line ends go out as CR LF, the convention of the station's peers.

#include "platform/result.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

// The format checks follow the printf that formats: MinGW's C99 one is what GCC calls gnu_printf.
#if defined(__MINGW_PRINTF_FORMAT)
#define PLATFORM_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define PLATFORM_PRINTF_FORMAT printf
#endif

namespace platform {

/// Where bytes go: a stdio stream (standard output, a part file) or a string in tests.
struct ByteSink {
    virtual ~ByteSink() = default;
    /// Writes the bytes unchanged; false when not all of them could be written.
    virtual bool write_bytes(std::string_view bytes) = 0;
};

/// A sink over an open stdio stream; the stream stays owned by the caller.
struct FileSink final : ByteSink {
    explicit FileSink(std::FILE* stream) : stream(stream) {}
    bool write_bytes(std::string_view bytes) override;
    std::FILE* stream;
    Status failure; ///< the first write that failed, with the system's reason; success while none has
};

/// The exit code of every tool whose standard output could not be written: EX_IOERR of sysexits.h.
inline constexpr int exit_output_error = 74;

/// Ends the writing of `out`'s stream (standard output, at the end of a run): flushes and
/// closes it. When that fails, or a write to it failed before, tells `errors` so in one line,
/// "PROGRAM: write error on standard output: REASON", and gives `exit_output_error`; else
/// `code`. A broken pipe never gets here unless SIGPIPE is ignored: it ends the process first.
int close_output(FileSink& out, const char* program, int code, ByteSink& errors);

/// A sink that collects everything written, for tests and in-memory use.
struct StringSink final : ByteSink {
    bool write_bytes(std::string_view bytes) override;
    std::string text;
};

/// Writes `text`, each '\n' going out as CR LF. False when a write failed.
bool write_text(ByteSink& sink, std::string_view text);

/// Formats with the printf rules, then writes the result as `write_text` does.
bool print_text(ByteSink& sink, const char* format, ...) __attribute__((format(PLATFORM_PRINTF_FORMAT, 2, 3)));

/// `print_text` for a caller that takes the values itself.
bool print_text_list(ByteSink& sink, const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));

/// Formats with the printf rules and writes the result unchanged: the operator's messages on
/// standard error end in the host's own line end ('\n'), as system logs expect.
bool print_log(ByteSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace platform
