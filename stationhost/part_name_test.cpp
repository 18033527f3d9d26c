#include "stationhost/part_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stationhost {
namespace {

// Only a plain 8.3 name of a part makes a part name; the file torven wrote it in is known with it.
TEST(PartName, OnlyAPlainNameOfAPartIsOne)
{
    struct Case {
        std::string name;
        bool part;
        std::string short_name;
        std::optional<std::string> file;
    };
    const std::vector<Case> cases = {
        {"TEST.P02", true, "TEST", std::nullopt},
        {"test.pff", true, "test", std::nullopt},
        {"README.7PL", true, "README", std::nullopt},
        {"A&B.P01", true, "A&B", "ab.p01"},
        {"FILE~1.7PL", true, "FILE~1", "file1.7pl"},
        {"&&&.P01", true, "&&&", std::nullopt}, // nothing is left of its file's name
        {"TEST.P00", false, "", std::nullopt},
        {"TEST.BIN", false, "", std::nullopt},
        {"TES?.P02", false, "", std::nullopt},
        {"../TEST.P02", false, "", std::nullopt},
        {"TEST.BIN.P02", false, "", std::nullopt},
        {".P01", false, "", std::nullopt},
        {"TOOLONGNAME.P01", false, "", std::nullopt},
        {"A B.P01", false, "", std::nullopt},
        {"", false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto part = part_name_of(c.name);
        ASSERT_EQ(c.part, part.has_value()) << c.name;
        if (part) {
            EXPECT_EQ(c.name, part->name);
            EXPECT_EQ(c.short_name, part->short_name) << c.name;
            EXPECT_EQ(c.file, part->file) << c.name;
        }
    }
    EXPECT_EQ("TEST.7PL", first_part_name("TEST", true)->name);
    EXPECT_EQ("TEST.P01", first_part_name("TEST", false)->name);
}

} // namespace
} // namespace stationhost
