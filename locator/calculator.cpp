#include "locator/calculator.h"
#include "locator/exit_codes.h"

#include "locator/place_args.h"
#include "locator/report.h"

namespace locator {

int run(std::span<const std::string_view> arguments, std::optional<std::string_view> qth_variable,
        platform::ByteSink& out)
{
    // Both places are read and checked in full before the report's first line.
    const auto tokens = build_token_list(arguments, qth_variable);
    const auto places = tokens ? read_places(*tokens, home_position) : std::nullopt;
    if (!places) {
        print_usage(out);
        return exit_usage;
    }
    print_report(out, *places);
    return exit_report;
}

} // namespace locator
