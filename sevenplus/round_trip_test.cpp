// Reads the part files back as a receiving station's decoder would, from the line format
// alone: every check must hold and the decoded bytes must be the offered file.
#include "sevenplus/part_files.h"

#include "platform/fake/fake_files.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/run_program.h"
#include "tests/support/sevenplus_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sevenplus {
namespace {

using test_support::random_bytes;

// The part files in order, each from its header line to its stop line, for the decoder.
std::string decode_parts(const std::map<std::string, std::string>& placed)
{
    std::vector<test_support::PartLines> parts;
    std::size_t part = 0;
    for (const auto& [path, bytes] : placed) {
        ++part;
        EXPECT_TRUE(bytes.ends_with("\r\n")) << "every line ends in CR LF";
        const auto views = test_support::split_crlf_lines(bytes);
        test_support::PartLines lines(views.begin(), views.end());
        if (part < placed.size()) {
            // Every part but the last ends with an empty line and the read command for the next.
            if (lines.size() < 4) {
                ADD_FAILURE() << path << " is too short";
                return {};
            }
            EXPECT_EQ("", lines[lines.size() - 2]) << path;
            EXPECT_EQ(0u, lines.back().find("//E //Read ")) << path;
            lines.resize(lines.size() - 2);
        }
        parts.push_back(std::move(lines));
    }
    return test_support::decode_parts(parts);
}

TEST(RoundTrip, EveryFileDecodesBackToItsBytes)
{
    const std::vector<std::string> files = {
        random_bytes(1, 1),
        random_bytes(31, 2),
        random_bytes(32, 3),
        random_bytes(61, 4),
        random_bytes(62, 5),
        random_bytes(63, 6),
        random_bytes(8556, 7),
        random_bytes(8557, 8),
        random_bytes(2 * 8556, 9),
        random_bytes(20000, 10),
        std::string(8556 + 62, '\xFF'),
        std::string(1000, '\0'),
        std::string("\r\n\x1A\r\n", 5),
    };
    for (const auto& bytes : files) {
        platform::FakeFileService service;
        service.offered["/offer/DATA.BIN"] = {bytes};
        platform::StringSink out;
        ASSERT_EQ(0, encode_file({"DATA.BIN", "/offer/DATA.BIN", "/out", "/offer/DATA.BIN"}, 8556, service, out, out))
            << bytes.size();
        EXPECT_EQ(bytes, decode_parts(service.placed)) << bytes.size();
    }
}

} // namespace
} // namespace sevenplus
