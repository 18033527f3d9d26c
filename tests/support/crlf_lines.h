#pragma once
// The one CR LF line splitter of the tests and the fuzz targets: every text the tools
// write is CR LF lines.

#include <string_view>
#include <vector>

namespace test_support {

/// The lines of `text` cut at CR LF, without their line ends; a last line without one is
/// kept as it is. The views point into `text`.
inline std::vector<std::string_view> split_crlf_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
    return lines;
}

/// Whether `text` is whole CR LF lines: it ends in CR LF (or is empty) and holds no other CR or LF.
inline bool is_crlf_text(std::string_view text)
{
    for (const auto line : split_crlf_lines(text)) {
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            return false;
        }
    }
    return text.empty() || text.ends_with("\r\n");
}

} // namespace test_support
