/*
 * Cuts fuzz input into text and aborts on a broken invariant. The views from `as_text` and
 * `views_of` borrow their storage, so the input or the pieces must outlive them.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

std::string_view as_text(const std::uint8_t* data, std::size_t size)
{
    // Empty input may come with a null pointer, so `data` is not used then.
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string> split_at_nul(std::string_view text)
{
    std::vector<std::string> pieces;
    for (;;) {
        const auto nul = text.find('\0');
        // With no NUL left, `substr` takes the rest. "a", NUL, NUL, "b" gives "a", "" and "b".
        pieces.emplace_back(text.substr(0, nul));
        if (nul == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(nul + 1);
    }
}

std::vector<std::string_view> views_of(const std::vector<std::string>& pieces)
{
    return {pieces.begin(), pieces.end()};
}

void require(bool holds, std::string_view what, std::string_view detail)
{
    if (holds) {
        return;
    }
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::fputs("  detail: ", stderr);
        for (const char c : detail) {
            const auto byte = static_cast<unsigned char>(c);
            // The backslash is escaped too, so a literal "\x41" in the input cannot pass for an
            // escaped byte.
            if (byte < 0x20 || byte >= 0x7F || c == '\\') {
                std::fprintf(stderr, "\\x%02X", byte);
            } else {
                std::fputc(c, stderr);
            }
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

} // namespace fuzz
