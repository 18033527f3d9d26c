#include "platform/text_out.h"

#include <array>
#include <cstdarg>
#include <cstring>

namespace platform {

bool FileSink::write_bytes(std::string_view bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool StringSink::write_bytes(std::string_view bytes)
{
    text.append(bytes);
    return true;
}

bool write_text(ByteSink& sink, std::string_view text)
{
    bool ok = true;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos) {
            return sink.write_bytes(text) && ok;
        }
        ok = sink.write_bytes(text.substr(0, newline)) && ok;
        ok = sink.write_bytes("\r\n") && ok;
        text.remove_prefix(newline + 1);
    }
    return ok;
}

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
    // Most lines fit the stack buffer; a longer one (an echoed argument) is formatted again on the heap.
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
        return write_text(sink, std::string_view(buffer.data(), size));
    }
    std::string text(size + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(size);
    return write_text(sink, text);
}

} // namespace platform
