#pragma once
// LISMET's exit code.

namespace dirlist {

/// The lister's contract: it ends with this code on every path, the usage line included.
inline constexpr int exit_done = 0;

} // namespace dirlist
