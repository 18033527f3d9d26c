/*
 * Calls run() directly, with fakes for the directory search, the files and the memory, and
 * compares exit codes and texts byte for byte. The fixture sets up an offer directory; a test
 * changes the environment or a fake, calls torven(), then reads the sinks and the fakes' records
 * of what was listed, opened, created and asked for. Those records show how far a run got, so the
 * order of the checks in run() is tested along with its messages. The sinks and records keep
 * growing within a test, so tests that call torven() repeatedly clear the text in between.
 */
#include "sevenplus/server.h"

#include "platform/dos_rules.h"
#include "platform/fake/fake_directory.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sevenplus {
namespace {

// run() prints this before it looks at its arguments. The code writes a bare \n; print_text and
// write_text turn it into CR LF, while the operator's log keeps \n.
const std::string title_line = "DO-7REZO-Razeze  Version: 1.0 (04.11.92)  \r\n";

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LONGNAME.TXT has a base name of exactly eight characters, so it is what DOS would make
        // of LONGNAME1.TXT. FIL.TXT sits beside FILE.TXT for the patterns.
        directories.directories["/offer"] = {"FIL.TXT", "FILE.TXT", "LONGNAME.TXT", "README", "Mixed.Txt"};
        files.offered["/offer/FILE.TXT"] = {"seventy-three", 0x19646000};
        files.offered["/offer/Mixed.Txt"] = {"mixed case", 0x19646000};
    }
    int torven(std::vector<std::string_view> args)
    {
        // Services holds references, so the fakes see the calls directly and their records can be
        // read after the run.
        return run(args, environment, {directories, files, memory}, out, operator_log);
    }
    // Checks created as well as opened: a refused request must leave no part file behind either.
    void expect_nothing_opened() const
    {
        EXPECT_TRUE(files.opened.empty());
        EXPECT_TRUE(files.created.empty());
    }

    Environment environment{"/offer", "/out"};
    platform::FakeDirectorySearch directories;
    platform::FakeFileService files;
    platform::FakeWorkingMemory memory;
    platform::StringSink out;
    platform::StringSink operator_log;
};

TEST_F(Driver, NoArgumentShowsTheBannerAndUsageWhetherOrNotTheOfferDirectoryIsSet)
{
    // The box is 43 columns wide inside: one space and the 42 characters of the title, or two
    // spaces and a text padded to 41.
    const std::string border(43, '\xCD');
    const std::string expected = title_line
                                 + "\r\n"
                                   "\xC9"
                                 + border
                                 + "\xBB\r\n"
                                   "\xBA DO-7REZO-Razeze  Version: 1.0 (04.11.92)  \xBA\r\n"
                                   "\xBA  7PLUS encoding server for remote stations\xBA\r\n"
                                   "\xBA  Sends an offered file as 7PLUS parts     \xBA\r\n"
                                   "\xC8"
                                 + border
                                 + "\xBC\r\n"
                                   "RUN VU-ZOVOVU with ECHO, REMOTE and 7+ on!\r\n"
                                   "USAGE: TORVEN FILENAME<.EXT>\r\n";
    // The argument check comes before the environment check, so a missing offer directory must not
    // change the banner.
    for (const auto& offer_dir : {std::optional<std::string>("/offer"), std::optional<std::string>()}) {
        out.text.clear();
        environment.offer_dir = offer_dir;
        EXPECT_EQ(0, torven({}));
        EXPECT_EQ(expected, out.text);
    }
    EXPECT_TRUE(directories.listed.empty());
    EXPECT_TRUE(memory.asked.empty());
    expect_nothing_opened();
}

TEST_F(Driver, NoOfferDirectoryLooksNothingUp)
{
    environment.offer_dir.reset();
    // 2 sets a station that is not configured apart from a request not found, which ends with 0.
    EXPECT_EQ(2, torven({"FILE.TXT"}));
    EXPECT_EQ(title_line + "\aSERVINDIR is not set: there is no offer directory to serve. Break.\r\n", out.text);
    EXPECT_TRUE(directories.listed.empty());
    expect_nothing_opened();
}

TEST_F(Driver, AnOfferDirectoryThatCannotBeReadIsToldToTheOperatorOnly)
{
    // The fake knows no such directory, so the search fails. The station gets the same answer as
    // for an unknown name; the path and reason go to the log.
    environment.offer_dir = "/gone";
    EXPECT_EQ(0, torven({"FILE.TXT"}));
    EXPECT_EQ(title_line + "SRI, no file named >>FILE.TXT<< found!\r\nUse //RUN LISMET ", out.text);
    EXPECT_EQ("torven: cannot read the offer directory '/gone': No such file or directory\n", operator_log.text);
    expect_nothing_opened();

    operator_log.text.clear();
    environment.offer_dir = "/offer";
    EXPECT_EQ(0, torven({"ABSENT.TXT"}));
    EXPECT_EQ("", operator_log.text) << "a request not found is no fault of the operator's";
}

TEST_F(Driver, OnlyTheExactNameOfAnOrdinaryFileIsFound)
{
    struct Case {
        const char* argument;
        const char* shown;
    };
    // A pattern fails because the names it finds differ from the pattern itself. The empty
    // argument is still a request, so it gives no banner. In the last case CR, LF, ESC, DEL and
    // TAB each become '?', while \xE4 is no control character and stays.
    const Case cases[] = {
        {"*.*", "*.*"},
        {"file.*", "FILE.*"},
        {"FIL?.TXT", "FIL?.TXT"},
        {"../FILE.TXT", "../FILE.TXT"},
        {"/offer/FILE.TXT", "/OFFER/FILE.TXT"},
        {"LONGNAME1.TXT", "LONGNAME1.TXT"},
        {"missing.txt", "MISSING.TXT"},
        {"", ""},
        {"a\r\nB\x1B[2J\x7F\t\xE4", "A??B?[2J??\xE4"},
    };
    for (const auto& c : cases) {
        out.text.clear();
        EXPECT_EQ(0, torven({c.argument}));
        EXPECT_EQ(title_line + "SRI, no file named >>" + c.shown + "<< found!\r\nUse //RUN LISMET ", out.text)
            << c.argument;
    }
    // The memory test comes after the lookup, so a refused name never reaches it.
    EXPECT_TRUE(memory.asked.empty());
    expect_nothing_opened();
}

TEST_F(Driver, ARequestWithADriveOrDirectoryPartIsNotSearched)
{
    for (const char* argument :
         {"../../../../../../etc/X", "SUB\\FILE.TXT", "C:FILE.TXT", "/offer/FILE.TXT", "FILE.TXT/"}) {
        out.text.clear();
        EXPECT_EQ(0, torven({argument}));
        EXPECT_EQ(title_line + "SRI, no file named >>" + platform::dos::upper_ascii(argument)
                      + "<< found!\r\nUse //RUN LISMET ",
                  out.text);
    }
    // The answer is the same as for a missing file; the empty list is what proves that no search
    // took place.
    EXPECT_TRUE(directories.listed.empty());
    expect_nothing_opened();
}

TEST_F(Driver, TheLookupIgnoresCaseAndTheEncoderGetsTheNameAsTyped)
{
    // run() takes the first argument and ignores the rest.
    EXPECT_EQ(0, torven({"file.txt", "ignored"}));
    EXPECT_EQ(std::vector<std::string>{"/offer"}, directories.listed);
    EXPECT_EQ(std::vector<std::string>{"/offer/FILE.TXT"}, files.opened);
    EXPECT_EQ(std::vector<std::string>{"/out/file.7pl"}, files.created);
    EXPECT_EQ(title_line
                  + "1 Part(s) of FILE prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  FILE.7PL\r\n",
              out.text);
    // The probe comes first, then the reserve.
    EXPECT_EQ((std::vector<std::size_t>{50000, 16606}), memory.asked);
}

TEST_F(Driver, OpensTheHostNameTheSearchFound)
{
    // Three spellings meet here: the host name opens the file, the typed name gives the lower-case
    // part file, and the messages show upper case.
    EXPECT_EQ(0, torven({"MIXED.txt"}));
    EXPECT_EQ(1u, directories.listed.size()) << "one search, no second lookup";
    EXPECT_EQ(std::vector<std::string>{"/offer/Mixed.Txt"}, files.opened);
    EXPECT_EQ(std::vector<std::string>{"/out/mixed.7pl"}, files.created);
    EXPECT_EQ(title_line
                  + "1 Part(s) of MIXED prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  MIXED.7PL\r\n",
              out.text);
}

TEST_F(Driver, NotEnoughMemoryEndsBeforeTheFileIsOpened)
{
    // 49999 is one byte short of the probe, so the run ends before the encoder is called.
    for (const std::size_t largest : {std::size_t{49999}, std::size_t{16605}}) {
        out.text.clear();
        memory.largest_block = largest;
        EXPECT_EQ(0, torven({"FILE.TXT"}));
        EXPECT_EQ(title_line + "\r\nNot enough memory! Can't continue.\r\n", out.text);
    }
    expect_nothing_opened();
}

TEST_F(Driver, EndsWithTheEncodersCode)
{
    // The encoder checks the output directory, not run(), so the lookup and memory test pass first
    // and its code 1 comes back unchanged.
    environment.output_dir.reset();
    EXPECT_EQ(1, torven({"FILE.TXT"}));
    EXPECT_EQ(title_line + "\aSERVOUTDIR is not set: there is no directory for the part files. Break.\r\n", out.text);

    out.text.clear();
    // The directory still lists the name, as if the file had vanished between the lookup and the
    // open.
    files.offered.clear();
    EXPECT_EQ(2, torven({"FILE.TXT"}));
    EXPECT_EQ(title_line + "\a'/offer/FILE.TXT' not found. Break.\r\n", out.text);
}

} // namespace
} // namespace sevenplus
