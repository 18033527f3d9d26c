#include "platform/environment.h"
#include "platform/win32/wide.h"

#include <windows.h>

namespace platform {

std::optional<std::string> environment_value(const char* name)
{
    const std::wstring wide_name = win32::widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return std::nullopt; // not set, or set to nothing
        }
        if (length < value.size()) {
            value.resize(length);
            return win32::narrow(value);
        }
        value.resize(length); // too small: `length` counts the terminator
    }
}

} // namespace platform
