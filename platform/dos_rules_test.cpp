/*
 * Pins the DOS name and time-stamp rules by example, mostly through tables of input and expected
 * answer that a loop feeds to one function. The rules are pure functions, so the tests share no
 * state and can run in any order. Two chains are checked end to end: a pattern becomes a template
 * that names are then matched against, and a calendar time is packed, unpacked and packed again.
 * Bytes above 127 and control characters are written as escapes, so the results do not depend on
 * the source file's encoding.
 */
#include "platform/dos_rules.h"

#include <gtest/gtest.h>

namespace platform::dos {
namespace {

TEST(DosNames, ValidityOf83Names)
{
    struct Case {
        const char* name;
        bool valid;
    };
    // The two punctuation rows use a full base of 8 characters each and between them hold all
    // sixteen signs a name may contain. Lengths are tried on both sides of the limit: 8 passes and
    // 9 fails, an extension of 3 passes and 4 fails.
    const Case cases[] = {
        {"README", true},   {"A.B", true},        {"ABCDEFGH.TXT", true},  {"file.txt", true},   {"A&B.TXT", true},
        {"!#$%&'()", true}, {"-@^_`{}~.X", true}, {"\xE4\x80.\xFF", true}, {"ABCDEFGHI", false}, {"A.TEXT", false},
        {"A.", false},      {".A", false},        {".profile", false},     {"", false},          {".", false},
        {"..", false},      {"A.B.C", false},     {"MY FILE.TXT", false},  {"A*B", false},       {"A?B", false},
        {"A+B", false},     {"A,B", false},       {"A[1]", false},         {"A\\B", false},      {"A\x7F", false},
        {"A\x01", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, is_valid_83_name(c.name)) << c.name;
    }
}

TEST(DosNames, DeviceNamesOfWindows)
{
    for (const char* device :
         {"NUL", "CON.TXT", "AUX", "PRN.DAT", "COM1", "LPT1.TXT", "nul", "Con.Txt", "aux.x", "com9.BIN", "lpt9", "COM0",
          "lpt0.txt", "COM\xC2\xB9", "lpt\xC2\xB3.txt", "LPT\xC2\xB2"}) {
        EXPECT_TRUE(names_device(device)) << device;
    }
    // Near misses: a device name counts only as the whole base, so A.NUL is an ordinary file, and
    // COM needs exactly one digit. The last two hold the lead byte of a superscript with a wrong
    // second byte and with none, so a matcher must check the length before it reads that byte.
    for (const char* name : {"NULL", "CONS.TXT", "AU.X", "PR", "COM", "COM00", "COM10", "LPT", "LPTX.TXT", "COM1X",
                             "XCON", "A.NUL", "README", "COM\xC2\xB4", "COM\xC2"}) {
        EXPECT_FALSE(names_device(name)) << name;
    }
}

TEST(DosNames, UpperCasesLettersOnly)
{
    EXPECT_EQ("FILE.TXT", upper_ascii("file.txt"));
    EXPECT_EQ("\xE4-{}", upper_ascii("\xE4-{}"));
    // '@' and '[' are the neighbours of A and Z, '`' and '{' those of a and z; a range check off
    // by one would change one of them.
    EXPECT_EQ("AZ@[`{", upper_ascii("az@[`{")) << "the first and last letters, and the bytes beside them";
}

TEST(DosNames, TemplateOfAPattern)
{
    struct Case {
        const char* pattern;
        const char* template_text;
    };
    // Each expected text is 11 characters, 8 for the base and 3 for the extension, with no dot. In
    // "*X.C" the star has already filled the base, so the X is dropped. An empty pattern still
    // gives a template, one of blanks only.
    const Case cases[] = {
        {"*", "????????   "},        {"*.*", "???????????"},           {"FIL?.TXT", "FIL?    TXT"},
        {"file.txt", "FILE    TXT"}, {"LONGNAME1.TXT", "LONGNAMETXT"}, {"A*.T*", "A???????T??"},
        {"A.TEXT", "A       TEX"},   {"*X.C", "????????C  "},          {"", "           "},
        {".TXT", "        TXT"},
    };
    for (const auto& c : cases) {
        const auto search = make_search_template(c.pattern);
        // ASSERT leaves the test here, since the next line dereferences the optional.
        ASSERT_TRUE(search) << c.pattern;
        // The template has no terminating zero, so the text is built from its two ends.
        EXPECT_EQ(c.template_text, std::string(search->begin(), search->end())) << c.pattern;
    }
    EXPECT_FALSE(make_search_template("A.B.C"));
    // The dots of a directory part count too, so a caller has to cut the path down to its last
    // component first.
    EXPECT_FALSE(make_search_template("..\\FILE.TXT"));
}

TEST(DosNames, TemplateMatching)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // '?' also matches the blank that pads a short field: "*.*" finds README, and "FIL?.TXT" finds
    // FIL.TXT. A blank in the template matches only a blank, which is why "*" and "*." refuse
    // README.TXT.
    const Case cases[] = {
        {"*", "README", true},
        {"*", "README.TXT", false},
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"FIL?.TXT", "FIL.TXT", true},
        {"FIL?.TXT", "FILE.TXT", true},
        {"FIL?.TXT", "FILES.TXT", false},
        {"LONGNAME1.TXT", "LONGNAME.TXT", true},
        {"file.txt", "FILE.TXT", true},
        {"FILE.TXT", "FILE.TX", false},
        {"A*.T*", "ABC.TXT", true},
        {"A*.T*", "ABC.DOC", false},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"?", "A", true},
        {"?", "AB", false},
    };
    for (const auto& c : cases) {
        const auto search = make_search_template(c.pattern);
        ASSERT_TRUE(search) << c.pattern;
        EXPECT_EQ(c.matches, template_matches(*search, c.name)) << c.pattern << " ~ " << c.name;
    }
}

TEST(DosDateTime, PacksAsDos)
{
    // 1992-11-04 13:37:58 -> date (12 << 9 | 11 << 5 | 4), time (13 << 11 | 37 << 5 | 29).
    EXPECT_EQ((0x1964u << 16) | 0x6CBDu, pack_date_time({1992, 11, 4, 13, 37, 58}));
    EXPECT_EQ((0x0021u << 16) | 0x0000u, pack_date_time({1980, 1, 1, 0, 0, 0}));
    // The last moment that fits: year 127 fills its 7 bits, and second 59 is stored as 29, so the
    // odd second is lost.
    EXPECT_EQ((0xFF9Fu << 16) | 0xBF7Du, pack_date_time({2107, 12, 31, 23, 59, 59}));
    EXPECT_FALSE(pack_date_time({1979, 12, 31, 23, 59, 59}));
    EXPECT_FALSE(pack_date_time({2108, 1, 1, 0, 0, 0}));
}

TEST(DosDateTime, UnpacksWhatPackingMadeAndRefusesNoRealMoment)
{
    // All seconds are even, because the format counts in steps of two and the check of `second`
    // below would fail for an odd one. 2000 is a leap year as a multiple of 400.
    const CalendarTime moments[] = {{1992, 11, 4, 13, 37, 58},
                                    {1980, 1, 1, 0, 0, 0},
                                    {2107, 12, 31, 23, 59, 58},
                                    {1984, 2, 29, 12, 0, 0},
                                    {2000, 2, 29, 1, 2, 4}};
    for (const auto& when : moments) {
        const auto unpacked = unpack_date_time(pack_date_time(when).value());
        ASSERT_TRUE(unpacked) << when.year;
        // CalendarTime has no equality operator, so the two times are compared in packed form.
        EXPECT_EQ(pack_date_time(when), pack_date_time(*unpacked)) << when.year;
        EXPECT_EQ(when.second, unpacked->second) << when.year;
    }
    // date: year-1980 << 9 | month << 5 | day; time: hour << 11 | minute << 5 | second / 2.
    const auto packed = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                           unsigned half_second) {
        // The date shifts are 16 higher than in the date word alone: 9 becomes 25 for the year, 5
        // becomes 21 for the month.
        return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | half_second;
    };
    // Each bad value still fits the bits of its field, such as month 13 in 4 bits or half-second
    // 30 (second 60) in 5, so it reaches the check without spilling into its neighbour. 2100 is no
    // leap year, being a multiple of 100 but not of 400.
    for (const std::uint32_t none :
         {0u, packed(1992, 13, 4, 0, 0, 0), packed(1992, 11, 0, 0, 0, 0), packed(1981, 2, 29, 0, 0, 0),
          packed(2100, 2, 29, 0, 0, 0), packed(1992, 4, 31, 0, 0, 0), packed(1992, 11, 4, 24, 0, 0),
          packed(1992, 11, 4, 23, 60, 0), packed(1992, 11, 4, 23, 59, 30)}) {
        EXPECT_FALSE(unpack_date_time(none)) << std::hex << none;
    }
}

TEST(DosNames, LowerCasesLettersOnlyAndShowsControlCharactersAsQuestionMarks)
{
    EXPECT_EQ("abc.xyz 09 z[`{\xC4\xE4", lower_ascii("ABC.xyz 09 Z[`{\xC4\xE4"));
    // The length 11 keeps the text from ending at the NUL. The literal is split after \x1B and
    // \x7F because the C and D that follow would be read as further hex digits.
    EXPECT_EQ("A?B?C?D \x80\xFF~", printable(std::string("A\0B\x1B"
                                                         "C\x7F"
                                                         "D \x80\xFF~",
                                                         11)));
    EXPECT_TRUE(is_control_char('\t'));
    EXPECT_FALSE(is_control_char(' '));
    // Where char is signed this byte is negative, so a plain comparison with 32 would wrongly take
    // it for a control character.
    EXPECT_FALSE(is_control_char('\x80'));
    EXPECT_TRUE(has_control_char(std::string("a\0", 2)));
    EXPECT_TRUE(has_control_char("\x1b[2J"));
    EXPECT_TRUE(has_control_char("\x7f"));
    EXPECT_FALSE(has_control_char("TEST.BIN \x80\xff ~"));
}

TEST(DosNames, TrimmedDropsTheSpacesAroundTheTextOnly)
{
    EXPECT_EQ("a  b", trimmed("  a  b   "));
    // Only spaces are trimmed; a tab stops the trimming and stays.
    EXPECT_EQ("\ta\t", trimmed(" \ta\t "));
    EXPECT_EQ("", trimmed("    "));
    EXPECT_EQ("", trimmed(""));
}

TEST(CleanName, DropsWhatCannotStandInANameOrHeader)
{
    struct Case {
        std::string text;
        std::string cleaned;
    };
    // The order of the steps shows in the results: C1 is not a letter when lower-casing runs and
    // becomes 'A' only when bit 7 goes, so it stays upper case. Dropping comes last, or 8D would
    // survive as a carriage return.
    const Case cases[] = {
        {"", ""},
        {"README", "readme"},
        {"A&B", "ab"},
        {" <>=,;:*?&[]()/.\\\"~+@", ""},
        {".TXT", "txt"},
        {"\xC1\xE2", "Ab"},             // bit 7 is cleared after lower-casing
        {"\x80X\x8D\x8A\x9A\xFF", "x"}, // 0, CR, LF, 0x1A and 0x7F once bit 7 is cleared
        {"\xA0\xA1\xAE\xAF", "!"},      // space, '!', '.', '/'
        {std::string("A\tB\x1B", 4), "ab"},
        {"{}'`^$%#!-_", "{}'`^$%#!-_"},
    };
    for (const auto& c : cases) {
        // clean_name works in place, so a copy is cleaned and the message can still show the
        // input.
        std::string text = c.text;
        clean_name(text);
        EXPECT_EQ(c.cleaned, text) << c.text;
    }
}

} // namespace
} // namespace platform::dos
