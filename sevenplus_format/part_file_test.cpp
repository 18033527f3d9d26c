/*
 * Checks the framing lines of a part and the names of part files by round trip. The first half
 * composes a header or stop line into a CodedLine, compares its leading 66 bytes with literal
 * text, and expects the parser to return the value it started from. Lines with one detail altered
 * must then give no value. The second half ties names to files: what a read command calls a part
 * has to lead, through parse_part_name and part_file_base, to the file name used on disk.
 */
#include "sevenplus_format/part_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sevenplus::format {
namespace {

// Returns an owned string, so the text can be cut and altered after the CodedLine, which is local
// here, has gone.
std::string header_text(const HeaderLine& header)
{
    CodedLine line{};
    compose_header_line(line, header);
    return std::string(line_text(line));
}

std::string stop_text(const StopLine& stop)
{
    CodedLine line{};
    compose_stop_line(line, stop);
    return std::string(line_text(line));
}

TEST(HeaderLine, ComposedInItsColumnsAndParsedBack)
{
    // The two hexadecimal columns come from 138: 08A is 138 itself, and 2280 is 8832, which is 138
    // times 64.
    const HeaderLine header{2, 3, "TEST.BIN", 20000, 138, 138};
    const std::string line = header_text(header);
    EXPECT_EQ(" go_7+. 002 of 003 TEST.BIN     0020000 2280 08A (7PLUS v2.0) \xB0\xB1\xB2\xDB", line.substr(0, 66));
    EXPECT_TRUE(framing_line_holds(line));
    EXPECT_EQ(header, parse_header_line(line));

    // These sit at the edges: one part and 255 parts, a 12-character name that fills its columns
    // and leaves no padding, a size of 1, and 512 in the last two fields.
    for (const HeaderLine& other :
         {HeaderLine{1, 1, "README.TXT", 1000, 17, 17}, HeaderLine{255, 255, "BIG.BIN", 2181780, 138, 138},
          HeaderLine{1, 1, "ABCDEFGH.XYZ", 1, 1, 1}, HeaderLine{1, 1, "A", 62, 512, 512}}) {
        EXPECT_EQ(other, parse_header_line(header_text(other))) << other.name;
    }
}

TEST(HeaderLine, TextsOutOfItsFormAreNoHeader)
{
    const std::string line = header_text({2, 3, "TEST.BIN", 20000, 138, 138});
    struct Case {
        std::size_t column;
        std::string replacement;
    };
    // Each case overwrites one byte. Separators (18, 31, 44), digits (10, 17, 46), fixed words (3,
    // 12, 55) and the first marker byte (62) are all covered. Column 43 turns 2280 into 2281,
    // still hexadecimal but no longer a multiple of 64.
    const Case cases[] = {
        {0, "x"},  {3, "G"},  {8, "x"},  {10, " "}, {12, "O"}, {17, "a"}, {18, "_"}, {31, "0"}, {32, "+"},
        {38, "-"}, {40, "a"}, {43, "1"}, {44, "0"}, {46, "g"}, {49, "["}, {55, "1"}, {61, "x"}, {62, "\xB1"},
    };
    for (const auto& c : cases) {
        std::string changed = line;
        changed.replace(c.column, c.replacement.size(), c.replacement);
        EXPECT_FALSE(parse_header_line(changed)) << "column " << c.column;
    }
    // The full line parses, so a line that merely lacks its end must be refused as well.
    EXPECT_FALSE(parse_header_line(line.substr(0, 68)));
}

TEST(StopLine, ComposedAndParsedBack)
{
    struct Case {
        StopLine stop;
        std::string text;
    };
    // Part numbers and the number in brackets are hexadecimal: part 10 of 16 is P0A/10. The
    // bracketed number has no leading zeros, yet zero still shows one digit. A name may hold
    // brackets of its own or be empty, so the parser can't stop at the first closing bracket.
    const Case cases[] = {
        {{"TEST", 2, 3, 0x19646000}, " stop_7+. (TEST.P02/03) [19646000]"},
        {{"README", 1, 1, 0x58A1645C}, " stop_7+. (README.7PL) [58A1645C]"},
        {{"BIG", 255, 255, 0}, " stop_7+. (BIG.PFF/FF) [0]"},
        {{"A(1)[2]", 10, 16, 0x21}, " stop_7+. (A(1)[2].P0A/10) [21]"},
        {{"", 1, 1, 0xFFFFFFFF}, " stop_7+. (.7PL) [FFFFFFFF]"},
    };
    for (const auto& c : cases) {
        const std::string line = stop_text(c.stop);
        // The text is padded with spaces to column 62, where the markers start. A case longer than
        // 62 characters would make the unsigned subtraction wrap.
        EXPECT_EQ(c.text + std::string(62 - c.text.size(), ' ') + "\xB0\xB1\xB2\xDB", line.substr(0, 66));
        EXPECT_TRUE(framing_line_holds(line));
        EXPECT_EQ(c.stop, parse_stop_line(line)) << c.text;
    }
}

TEST(StopLine, AMarkerPairInTheNameShowsAsAQuestionMark)
{
    const std::string line = stop_text({"\xB0\xB1", 1, 1, 0x21});
    // The name starts at column 11, so an unchanged pair would be found there, ahead of the real
    // markers. Replacing its second byte keeps column 62 the first match, at the price that the
    // parsed name differs from the one given.
    EXPECT_EQ(62u, line.find("\xB0\xB1"));
    EXPECT_EQ(StopLine({"\xB0?", 1, 1, 0x21}), parse_stop_line(line));
}

TEST(StopLine, TextsOutOfItsFormAreNoStopLine)
{
    const std::string blank(62, ' ');
    // Each text breaks one rule, such as a missing bracket, an empty number, lower case in the
    // suffix or a missing space. The number 123456789 has nine hexadecimal digits, more than 32
    // bits hold.
    for (const std::string text :
         {" stop_7+. TEST.P02/03) [1]", " stop_7+. (TEST.P02/03) [1", " stop_7+. (TEST.P02/03) []",
          " stop_7+. (TEST.P02/03) [12x]", " stop_7+. (TEST.P02/03) [123456789]", " stop_7+. (TEST.p02/03) [1]",
          " stop_7+. (TEST.P02-03) [1]", " stop_7+. (TEST) [1]", " stop_7+. (P2/3) [1]", " stop_7+. (TEST.7pl) [1]",
          " stop_7+. (TEST.P02/03)[1]", " go_7+. (TEST.7PL) [1]"}) {
        const std::string line = text + blank.substr(text.size()) + "\xB0\xB1\xB2\xDB" + "!!!";
        EXPECT_FALSE(parse_stop_line(line)) << text;
    }
}

TEST(PartNames, ForTheTerminalAndForTheFiles)
{
    EXPECT_EQ("TEST.P02", part_name("TEST", 2, 3));
    EXPECT_EQ("BIG.PFF", part_name("BIG", 255, 255));
    EXPECT_EQ("README.7PL", part_name("README", 1, 1));
    EXPECT_EQ("test.p0a", part_file_name("test", 10, 12));
    EXPECT_EQ("readme.7pl", part_file_name("readme", 1, 1));
    EXPECT_EQ("//E //Read TEST.P03", next_part_read_command("TEST", 2, 3));
    EXPECT_EQ("//E //Read BIG.PFF", next_part_read_command("BIG", 254, 255));
    EXPECT_EQ("//E //Read  TEST.P01", first_part_read_command("TEST", 3));
    EXPECT_EQ("//E //Read  README.7PL", first_part_read_command("README", 1));
    // Clearing bit 7 after lower-casing leaves capitals, which the file's name keeps.
    EXPECT_EQ("Ab.p01", part_file_name("Ab", 1, 2));
}

// The read commands carry the requested name, the files its cleaned form: a name read back
// from a read command finds the file the part was written to.
TEST(PartNames, ANamedPartIsFoundInTheFileItWasWrittenTo)
{
    EXPECT_EQ("ab", part_file_base("A&B"));
    EXPECT_EQ("longname", part_file_base("LONGNAME12"));
    // Cutting first leaves "A.B.CDEF", and dropping the dots gives six letters. Cleaning first
    // would give "abcdefgh", another file.
    EXPECT_EQ("abcdef", part_file_base("A.B.CDEFGHIJ")); // cut at 8 first, then cleaned
    EXPECT_EQ("", part_file_base("&&"));

    struct Case {
        std::string_view name;
        std::optional<NamedPart> part;
        std::optional<std::string> file;
    };
    // The parsed short name stays as typed; only the file name is cleaned. In the bit 7 case, 0xC1
    // and 0xE2 become 0x41 and 0x62, hence "Ab". "&&.P01" shows that a valid part name can still
    // have no file.
    const Case cases[] = {
        {"TEST.P02", NamedPart{"TEST", 2, false}, "test.p02"},
        {"test.p0a", NamedPart{"test", 10, false}, "test.p0a"},
        {"BIG.PFF", NamedPart{"BIG", 255, false}, "big.pff"},
        {"README.7pl", NamedPart{"README", 1, true}, "readme.7pl"},
        {"A&B.P01", NamedPart{"A&B", 1, false}, "ab.p01"},
        {"\xC1\xE2.P01", NamedPart{"\xC1\xE2", 1, false}, "Ab.p01"},
        {"&&.P01", NamedPart{"&&", 1, false}, std::nullopt}, // nothing left to name a file
        {"TEST.P00", std::nullopt, std::nullopt},
        {"TEST.PG1", std::nullopt, std::nullopt},
        {"TEST.P1", std::nullopt, std::nullopt},
        {"TEST.BIN", std::nullopt, std::nullopt},
        {".P01", std::nullopt, std::nullopt},
        {"TEST", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.part, parse_part_name(c.name)) << c.name;
        EXPECT_EQ(c.file, part_file_of(c.name)) << c.name;
    }
}

} // namespace
} // namespace sevenplus::format
