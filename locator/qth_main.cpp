// qth: converts places between degrees and the two locator systems and reports the
// distance and the courses between two of them.

#include "locator/calculator.h"

#include "platform/arguments.h"
#include "platform/binary_mode.h"
#include "platform/environment.h"
#include "platform/text_out.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const auto words = platform::program_arguments(argc, argv);
    const std::vector<std::string_view> arguments(words.begin(), words.end());
    const auto qth_variable = platform::environment_value("QTH");
    platform::FileSink out(platform::binary_mode(stdout));
    platform::FileSink errors(platform::binary_mode(stderr));
    const int code =
        locator::run(arguments, qth_variable ? std::optional<std::string_view>(*qth_variable) : std::nullopt, out);
    return platform::close_output(out, "qth", code, errors);
}
