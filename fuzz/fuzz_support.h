#pragma once
// What the fuzz targets share: cutting the fuzz bytes into texts, and invariant checks that
// stop the process, so that libFuzzer keeps the input as a reproducer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

/// The fuzz input as text, byte for byte.
std::string_view as_text(const std::uint8_t* data, std::size_t size);

/// The text cut at every NUL: n NULs give n + 1 pieces, empty pieces included.
std::vector<std::string> split_at_nul(std::string_view text);

/// Views of the pieces, in order, as a tool's `run` takes its arguments.
std::vector<std::string_view> views_of(const std::vector<std::string>& pieces);

/// Aborts with `what` and the offending `detail` (control bytes shown as \xNN) on standard
/// error when `holds` is false.
void require(bool holds, std::string_view what, std::string_view detail = {});

} // namespace fuzz
