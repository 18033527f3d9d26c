#include "platform/owned.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Handles are numbers; -1 and -2 are how calls of this kind fail; every close is noted.
std::vector<int> closed;

struct CountedKind {
    using Handle = int;
    static constexpr int none = -1;
    static int held(int handle) { return handle == -2 ? none : handle; }
    static void close(int handle) { closed.push_back(handle); }
};

using Counted = Owned<CountedKind>;

// Each handle is closed exactly once, by whoever holds it last; one given up is not closed.
TEST(Owned, ClosesWhatItHoldsOnceAndNothingElse)
{
    closed.clear();
    {
        Counted first(3);
        Counted second(std::move(first));
        EXPECT_FALSE(first);
        Counted third(4);
        third = std::move(second);
        EXPECT_EQ(std::vector<int>{4}, closed) << "the handle replaced is closed";
        EXPECT_EQ(3, third.get());
        Counted given_up(5);
        EXPECT_EQ(5, given_up.release());
        const Counted failed(-2);
        EXPECT_FALSE(failed) << "a failure's value holds nothing";
        third.reset(6);
    }
    EXPECT_EQ((std::vector<int>{4, 3, 6}), closed);
}

} // namespace
} // namespace platform
