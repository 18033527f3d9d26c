#pragma once
// Text at the Win32 seam: the programs hold names and values as UTF-8 bytes, the same bytes a
// Linux host gives them; the wide-character API takes and gives UTF-16.

#include <string>
#include <string_view>

namespace platform::win32 {

/// `text` as UTF-16; a byte that is no part of valid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text);

/// `text` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

} // namespace platform::win32
