// velorin: the expanded-memory report. No arguments; EMS_EMULATION may name a file that
// describes an emulated manager.
#include "emsreport/reporter.h"

#include "platform/binary_mode.h"
#include "platform/environment.h"

#include <cstdio>
#include <optional>
#include <string_view>

int main()
{
    const auto emulation_file = platform::environment_value("EMS_EMULATION");
    platform::HostFileService files;
    platform::NoExpandedMemory host;
    platform::FileSink out(platform::binary_mode(stdout));
    const int code = emsreport::run(emulation_file ? std::optional<std::string_view>(*emulation_file) : std::nullopt,
                                    {files, host}, out);
    platform::FileSink errors(platform::binary_mode(stderr));
    return platform::close_output(out, "velorin", code, errors);
}
