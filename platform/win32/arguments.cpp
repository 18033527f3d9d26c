/*
 * Splits the process's own wide command line, ignoring the parameters passed in, and narrows each
 * argument after the program name; a failed split gives an empty list.
 */
#include "platform/arguments.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

std::vector<std::string> program_arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(win32::narrow(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
