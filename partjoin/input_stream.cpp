/*
 * Hands out the bytes of several inputs as one stream. A read opens the next input when none is
 * open, returns as soon as some bytes come, and moves on when an input ends or fails. A failure is
 * told and sets trouble, but the caller gets no error.
 */
#include "partjoin/input_stream.h"

#include "partjoin/options.h"

namespace partjoin {

platform::Result<std::size_t> InputStream::read(std::span<unsigned char> buffer)
{
    while (current || next_input < names.size()) {
        // While an input is open, next_input is already one past it, hence the step back.
        const std::string& name = names[current ? next_input - 1 : next_input];
        if (!current) {
            ++next_input;
            if (name == standard_input_name) {
                current = inputs.standard_input();
            } else if (auto opened = inputs.open(name)) {
                current = std::move(*opened);
            } else {
                platform::print_log(errors, "partjoin: cannot read %s: %s\n", name.c_str(),
                                    opened.error().reason.c_str());
                trouble = true;
                continue;
            }
        }
        const auto got = current->read(buffer);
        if (got && *got > 0) {
            return *got;
        }
        if (!got) {
            const char* shown = name == standard_input_name ? "standard input" : name.c_str();
            platform::print_log(errors, "partjoin: cannot read %s: %s\n", shown, got.error().reason.c_str());
            trouble = true;
        }
        current.reset();
    }
    return std::size_t{0};
}

} // namespace partjoin
