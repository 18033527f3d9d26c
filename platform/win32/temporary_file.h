#pragma once
// Files written under a hidden temporary name in their directory and renamed to their own only
// when whole: making the temporary, and removing it again should the console be interrupted
// (Ctrl+C, Ctrl+Break) or closed while it exists. One temporary is guarded at a time.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

/// The final path of the open directory `directory`, ending in a backslash, as `create_temporary`
/// takes it; empty when the system cannot tell (GetLastError says why).
std::wstring directory_path_of(HANDLE directory);

/// Creates a new hidden file in `directory` (a path ending in a backslash) under a name of this
/// process beside `name` (".NAME.PID-N"), set in `temporary`, open for writing and deletable by
/// others, and guards it; INVALID_HANDLE_VALUE when none can be made.
HANDLE create_temporary(const std::wstring& directory, std::string_view name, std::wstring& temporary);

/// Ends the guard of the temporary: it was renamed into place or removed.
void forget_temporary();

/// Installs, once per process, the console handler that removes a guarded temporary.
void install_console_handler();

} // namespace platform::win32
