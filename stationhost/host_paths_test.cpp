#include "stationhost/host_paths.h"

#include <gtest/gtest.h>

#include <vector>

namespace stationhost {
namespace {

TEST(HostPaths, APathIsMadePlainAsTheProgramsPrintIt)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/srv/offer/", "/srv/offer"},
        {"/srv//offer/./in//", "/srv/offer/in"},
        {"offer/", "offer"},
        {"./offer", "offer"},
        {"/", "/"},
        {"//", "/"},
        {".", "."},
        {"./", "."},
        {"a/../b", "a/../b"},
    };
    for (const auto& [path, plain] : cases) {
        EXPECT_EQ(plain, plain_path(path)) << path;
    }
}

TEST(HostPaths, ADirectoryIsTakenOutWhereItBeginsAPath)
{
    const auto paths =
        host_paths({"/srv/station/offer/", "/srv/station/out", "/srv/station/out/session-Ab12Cd/parts", "."});
    struct Case {
        std::string line;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"\a'/srv/station/offer/X.BIN' is empty: there is nothing to send. Break.",
         "\a'X.BIN' is empty: there is nothing to send. Break."},
        {"\a'./.7pl' can't be created. Break.", "\a'.7pl' can't be created. Break."},
        {"'/srv/station/out/session-Ab12Cd/parts/a.p01' and /srv/station/out/session-Ab12Cd/parts/b.p01",
         "'a.p01' and b.p01"},
        {"cannot read '/srv/station/offer': No such file", "cannot read '.': No such file"},
        {"/srv/station/offer", "."},
        // Not where a path begins, or not the directory itself: left as it is.
        {"SRI, no file named >>../X<< found!", "SRI, no file named >>../X<< found!"},
        {"x/srv/station/offer/X.BIN /srv/station/offered/X", "x/srv/station/offer/X.BIN /srv/station/offered/X"},
        {"title\r", "title\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, hide_host_paths(c.line, paths)) << c.line;
    }
}

// A long line goes out in pieces: what comes before a piece decides where a path begins, and
// a directory at the very end of a piece that more follows may still go on.
TEST(HostPaths, APieceOfALongerLineKnowsWhatCameBefore)
{
    const auto paths = host_paths({"/srv/offer"});
    EXPECT_EQ("X.BIN", hide_host_paths("/srv/offer/X.BIN", paths, ' '));
    EXPECT_EQ("/srv/offer/X.BIN", hide_host_paths("/srv/offer/X.BIN", paths, 'a'));
    EXPECT_EQ("'/srv/offer", hide_host_paths("'/srv/offer", paths, '\0', false));
    EXPECT_EQ(11u, paths.longest);
}

} // namespace
} // namespace stationhost
