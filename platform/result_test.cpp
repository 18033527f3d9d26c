/*
 * Exercises Result with a value and without one, each as a success and as a failure built from an
 * errno number.
 */
#include "platform/result.h"
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

platform::Result<std::string> name_or_failure(bool ok)
{
    if (!ok) {
        // The Error converts implicitly into the failure side; its kind stays at the default,
        // system.
        return platform::errno_error(ENOENT);
    }
    return std::string("TEST.BIN");
}

TEST(Result, CarriesTheValueOrTheSystemsReason)
{
    const auto found = name_or_failure(true);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ("TEST.BIN", *found);

    const auto missing = name_or_failure(false);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(platform::ErrorKind::system, missing.error().kind);
    // The words every host gives for a missing file, so messages read the same everywhere.
    EXPECT_EQ("No such file or directory", missing.error().reason);

    // Default construction leaves the optional failure empty, which is what counts as success
    // here.
    const platform::Status done;
    EXPECT_TRUE(done.ok());
    const platform::Status refused = platform::errno_error(EACCES, platform::ErrorKind::unsafe);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(platform::ErrorKind::unsafe, refused.error().kind);
}

} // namespace
