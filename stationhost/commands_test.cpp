/*
 * Exercises the command parser, the removal of waiting cut lines and the help text. Lines are
 * handed to parse_command as a text with its overlong flag, and the kind, tool and argument are
 * compared. The cut case goes through feed and a LineReader instead, as it depends on the order of
 * several lines. The help cases vary which tools are offered and which topic is asked for.
 */
#include "stationhost/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace stationhost {
namespace {

TEST(Commands, WordsMayBeShortenedToTheirCapitals)
{
    struct Case {
        const char* line;
        CommandKind kind;
        const char* argument;
    };
    // Most commands appear at their shortest form and one letter below or beyond it: DI is unknown
    // and DIR is a directory, DIS is unknown and DISC quits. Arguments keep their case and inner
    // spaces but lose the outer ones. An unknown command has an empty argument, even when text
    // followed the word, as in "//READS X".
    const std::vector<Case> cases = {
        {"//R TEST.P02", CommandKind::read, "TEST.P02"},
        {"//re test.p02", CommandKind::read, "test.p02"},
        {"//Read   TEST.P02  ", CommandKind::read, "TEST.P02"},
        {"//READS X", CommandKind::unknown, ""},
        {"//RU TORVEN X", CommandKind::unknown, ""},
        {"//DI", CommandKind::unknown, ""},
        {"//DIR", CommandKind::directory, ""},
        {"//directory *.TXT", CommandKind::directory, "*.TXT"},
        {"//CAT *.*", CommandKind::directory, "*.*"},
        {"//CA", CommandKind::unknown, ""},
        {"//CUT", CommandKind::cut, ""},
        {"//cu", CommandKind::unknown, ""},
        {"//ABORT", CommandKind::cut, ""},
        {"//ABOR", CommandKind::unknown, ""},
        {"//H", CommandKind::help, ""},
        {"//help read", CommandKind::help, "read"},
        {"?", CommandKind::help, ""},
        {"? RUN", CommandKind::help, "RUN"},
        {"//I", CommandKind::info, ""},
        {"//V", CommandKind::unknown, ""},
        {"//VER", CommandKind::version, ""},
        {"//E hello  world", CommandKind::echo, "hello  world"},
        {"//Q", CommandKind::quit, ""},
        {"//DIS", CommandKind::unknown, ""},
        {"//DISC", CommandKind::quit, ""},
        {"//DISCONNECT", CommandKind::quit, ""},
        {"   ", CommandKind::empty, ""},
        {"hello", CommandKind::unknown, ""},
        {" //Q", CommandKind::unknown, ""},
        {"/Q", CommandKind::unknown, ""},
        {"//", CommandKind::unknown, ""},
    };
    for (const auto& c : cases) {
        const auto command = parse_command({c.line, false});
        EXPECT_EQ(c.kind, command.kind) << c.line;
        EXPECT_EQ(c.argument, command.argument) << c.line;
    }
}

TEST(Commands, RunNamesTheToolAndTakesTheRestOfTheLine)
{
    const auto torven = parse_command({"//run torven  my file.txt ", false});
    EXPECT_EQ(CommandKind::run, torven.kind);
    EXPECT_EQ(Tool::torven, torven.tool);
    EXPECT_EQ("my file.txt", torven.argument);
    EXPECT_EQ(Tool::qth, parse_command({"//RUN QTH JN48KP", false}).tool);
    // A word that is no tool leaves the kind as run with no tool set; the same holds when no word
    // follows.
    EXPECT_EQ(std::nullopt, parse_command({"//RUN SH -c id", false}).tool);
    EXPECT_EQ(std::nullopt, parse_command({"//RUN", false}).tool);
}

TEST(Commands, OverlongAndControlLinesAreRefusedExceptControlsInEcho)
{
    // The flag alone decides: the text here is short and would otherwise quit.
    EXPECT_EQ(CommandKind::refused_long, parse_command({"//Q", true}).kind);
    EXPECT_EQ(CommandKind::refused_long, parse_command({"//E x", true}).kind);
    // The length 16 is given because a string built from the bare literal would end at the NUL,
    // and the line would then pass as a normal run command.
    EXPECT_EQ(CommandKind::refused_control, parse_command({std::string("//RUN TORVEN A\0B", 16), false}).kind);
    EXPECT_EQ(CommandKind::refused_control, parse_command({"\x1b[2J", false}).kind);
    // The literal is split because "\x1bb" would be read as one longer hexadecimal escape.
    EXPECT_EQ(CommandKind::echo, parse_command({"//E a\x1b"
                                                "b",
                                                false})
                                     .kind);
}

TEST(Commands, CutIsTakenOutOfTheWaitingLinesTheOthersKeepTheirOrder)
{
    LineReader reader;
    // The first call takes the lower-case cut from second place, the next takes the one at the
    // end. The third finds none and leaves the two other lines waiting.
    feed(reader, "//DIR\r//cut\r//Q\r//CUT\r");
    EXPECT_TRUE(take_cut_line(reader));
    ASSERT_EQ(3u, reader.complete.size());
    EXPECT_EQ("//DIR", reader.complete[0].text);
    EXPECT_EQ("//Q", reader.complete[1].text);
    EXPECT_TRUE(take_cut_line(reader));
    EXPECT_FALSE(take_cut_line(reader));
    EXPECT_EQ(2u, reader.complete.size());
}

TEST(Commands, HelpListsWhatIsOfferedAndOneCommandsUse)
{
    const std::string all = help_text({true, true, true}, "");
    EXPECT_TRUE(all.starts_with("Commands: "));
    EXPECT_NE(std::string::npos, all.find("//RUN QTH"));
    const std::string no_qth = help_text({true, true, false}, "");
    EXPECT_EQ(std::string::npos, no_qth.find("//RUN QTH"));
    // The directory line belongs to the LISMET tool, the second flag, so it goes when that tool
    // isn't offered.
    EXPECT_EQ(std::string::npos, help_text({true, false, true}, "").find("//DIRectory"));
    // "r" selects READ, since RUN needs all three letters. A topic's answer comes without the
    // heading.
    EXPECT_EQ("//Read <part>           send that part alone, e.g. //Read TEST.P02\n",
              help_text({true, true, true}, "r"));
    EXPECT_EQ("//CUT                   stop the transfer under way (also //ABORT)\n",
              help_text({true, true, true}, "//ABORT"));
    const std::string run = help_text({true, true, true}, "RUN");
    // RUN without a tool name gives one line for each of the three offered tools.
    EXPECT_EQ(3, std::count(run.begin(), run.end(), '\n'));
    EXPECT_EQ("//RUN QTH <places>      locators, distance and courses\n", help_text({true, true, true}, "RUN qth"));
    EXPECT_EQ("", help_text({true, true, true}, "FOO"));
}

} // namespace
} // namespace stationhost
