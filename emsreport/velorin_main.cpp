// velorin: the expanded-memory report. No arguments; EMS_EMULATION may name a file that
// describes an emulated manager.
#include "emsreport/velorin.h"

#include "platform/standard_output.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

int main()
{
    const char* emulation_file = std::getenv("EMS_EMULATION");
    platform::FileSink out(platform::binary_standard_output());
    const int code = emsreport::run(
        emulation_file ? std::optional<std::string_view>(emulation_file) : std::nullopt, out);
    std::fflush(stdout);
    return code;
}
