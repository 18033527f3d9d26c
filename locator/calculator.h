#pragma once
// The whole of one qth run, apart from the process: reads the places, then prints the
// report or the usage text.

#include <optional>
#include <span>
#include <string_view>

namespace platform {
struct ByteSink;
}

namespace locator {

/// `arguments` are the command-line arguments after the program name, `qth_variable` the
/// value of QTH when it is set to something. Returns the exit code: 0 after a report, 1 after the usage text.
int run(std::span<const std::string_view> arguments, std::optional<std::string_view> qth_variable,
        platform::ByteSink& out);

} // namespace locator
