#include "platform/text_out.h"
#include "platform/system_error.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace platform {

bool FileSink::write_bytes(std::string_view bytes)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) {
        return true;
    }
    if (failure) {
        failure = errno_error(errno != 0 ? errno : EIO);
    }
    return false;
}

namespace {

// Flushes and closes the stream: the first failure of a write to it, of the flush or of the close.
Status close_stream(FileSink& out)
{
    Status closed = out.failure;
    errno = 0;
    if (std::fflush(out.stream) != 0 && closed) {
        closed = errno_error(errno != 0 ? errno : EIO);
    }
    if (std::ferror(out.stream) && closed) {
        closed = errno_error(EIO);
    }
    errno = 0;
    if (std::fclose(out.stream) != 0 && closed) {
        closed = errno_error(errno != 0 ? errno : EIO);
    }
    return closed;
}

} // namespace

int close_output(FileSink& out, const char* program, int code, ByteSink& errors)
{
    const Status closed = close_stream(out);
    if (closed) {
        return code;
    }
    print_log(errors, "%s: write error on standard output: %s\n", program, closed.error().reason.c_str());
    return exit_output_error;
}

bool StringSink::write_bytes(std::string_view bytes)
{
    text.append(bytes);
    return true;
}

bool write_text(ByteSink& sink, std::string_view text)
{
    // The lines and their CR LF are gathered into chunks: a part file's text costs a few
    // writes, not two a line.
    std::array<char, 4096> chunk;
    std::size_t used = 0;
    bool ok = true;
    const auto put = [&](std::string_view bytes) {
        if (bytes.size() > chunk.size() - used) {
            ok = sink.write_bytes(std::string_view(chunk.data(), used)) && ok;
            used = 0;
            if (bytes.size() > chunk.size()) {
                ok = sink.write_bytes(bytes) && ok;
                return;
            }
        }
        std::memcpy(chunk.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
    };
    for (auto newline = text.find('\n'); newline != std::string_view::npos; newline = text.find('\n')) {
        put(text.substr(0, newline));
        put("\r\n");
        text.remove_prefix(newline + 1);
    }
    put(text);
    if (used > 0) {
        ok = sink.write_bytes(std::string_view(chunk.data(), used)) && ok;
    }
    return ok;
}

namespace {

// Formats with the printf rules. Most lines fit the stack buffer; a longer one (an echoed
// argument) is formatted again on the heap. False when the format fails.
template <typename Write> bool format_then(Write write, const char* format, std::va_list args)
{
    std::array<char, 256> buffer{};
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    if (length < 0) {
        va_end(again);
        return false;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size < buffer.size()) {
        va_end(again);
        return write(std::string_view(buffer.data(), size));
    }
    std::string text(size + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(size);
    return write(std::string_view(text));
}

} // namespace

bool print_text(ByteSink& sink, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const bool ok = print_text_list(sink, format, args);
    va_end(args);
    return ok;
}

bool print_text_list(ByteSink& sink, const char* format, std::va_list args)
{
    return format_then([&](std::string_view text) { return write_text(sink, text); }, format, args);
}

bool print_log(ByteSink& sink, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const bool ok = format_then([&](std::string_view text) { return sink.write_bytes(text); }, format, args);
    va_end(args);
    return ok;
}

} // namespace platform
