// The order in which a file reaches its name, against a host that records its system calls and
// fails any one of them on request.
#include "platform/placed_file.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// Notes create, write, close, place and remove in `calls` before deciding their outcome, so
// refused attempts show in the list too. The tests compare that list with the exact order they
// expect.
struct RecordingHost final : TemporaryDirectory {
    struct File final : HostFile {
        explicit File(RecordingHost& host) : host(host) {}
        ~File() override
        {
            // Noted only for a file destroyed without a close, which tells a file given up from
            // one closed properly.
            if (!closed) {
                host.calls.emplace_back("drop file");
            }
        }
        Status write(std::span<const std::string_view> pieces) override
        {
            // The pieces are joined so that one call leaves one entry: "ab" and "cd" are noted as
            // "write abcd".
            std::string bytes;
            for (const auto piece : pieces) {
                bytes += piece;
            }
            host.calls.push_back("write " + bytes);
            return host.answer("write");
        }
        Status close(std::optional<std::uint32_t> dos_date_time) override
        {
            // Set even when the close is about to fail: the file counts as closed, and no "drop
            // file" follows.
            closed = true;
            host.calls.push_back("close" + std::string(dos_date_time ? " dated" : ""));
            return host.answer("close");
        }
        RecordingHost& host;
        bool closed = false;
    };

    Result<std::unique_ptr<HostFile>> create_guarded(const std::string& temporary) override
    {
        calls.push_back("create " + temporary);
        // A taken name gives the kind `exists`, the one failure after which create_pending tries
        // the next number.
        if (taken.count(temporary) != 0) {
            return Error{ErrorKind::exists, "File exists"};
        }
        if (Status created = answer("create"); !created) {
            return created.error();
        }
        return std::unique_ptr<HostFile>(std::make_unique<File>(*this));
    }
    Status place(const std::string& temporary, const std::string& name, Existing existing) override
    {
        calls.push_back("place " + temporary + " as " + name + (existing == Existing::keep ? " keeping" : ""));
        return answer("place");
    }
    void remove(const std::string& temporary) override { calls.push_back("remove " + temporary); }
    std::string_view separators() const override { return "/\\"; }
    unsigned long process_id() const override { return 42; }

    // Succeeds unless the test has put an error under this call's name in `failures`; the error
    // stays there, so the call fails every time.
    Status answer(const std::string& call)
    {
        const auto failing = failures.find(call);
        return failing == failures.end() ? Status() : Status(failing->second);
    }

    std::vector<std::string> calls;
    std::set<std::string> taken;           ///< temporary names already there
    std::map<std::string, Error> failures; ///< by call: create, write, close, place
};

// Attempts 0 and 1 are taken, so the file is created on attempt 2 and keeps that temporary name
// until it is placed.
TEST(PlacedFile, IsWrittenUnderTheFirstFreeTemporaryNameClosedThenPlaced)
{
    RecordingHost host;
    host.taken = {".test.bin.42-0", ".test.bin.42-1"};
    {
        auto pending = create_pending(host, "test.bin");
        ASSERT_TRUE(pending);
        const std::string_view pieces[] = {"ab", "cd"};
        EXPECT_TRUE(write_pending(*pending, pieces));
        EXPECT_TRUE(place_pending(*pending, 0x58A1645C, Existing::keep));
        // Placing has cleared the file, so this write fails before reaching the host and adds
        // nothing to `calls`.
        EXPECT_FALSE(write_pending(*pending, pieces)) << "a placed file takes no more bytes";
    }
    // Compared after the block has ended, so that a removal by the destructor would show.
    EXPECT_EQ((std::vector<std::string>{"create .test.bin.42-0", "create .test.bin.42-1", "create .test.bin.42-2",
                                        "write abcd", "close dated", "place .test.bin.42-2 as test.bin keeping"}),
              host.calls)
        << "a placed file is not removed afterwards";
}

// Whatever step fails, the temporary goes (after the file is closed), nothing more is tried, and
// the failure tells a file not written whole from one that could not be placed.
TEST(PlacedFile, AFailureAtAnyStepRemovesTheTemporary)
{
    const Error refused{ErrorKind::system, "No space left on device"};
    const struct Case {
        const char* failing;
        ErrorKind kind;
        std::vector<std::string> calls;
    } cases[] = {
        {"write", ErrorKind::write_failed, {"create .a.42-0", "write x", "drop file", "remove .a.42-0"}},
        {"close", ErrorKind::write_failed, {"create .a.42-0", "write x", "close", "remove .a.42-0"}},
        {"place", ErrorKind::system, {"create .a.42-0", "write x", "close", "place .a.42-0 as a", "remove .a.42-0"}},
    };
    for (const auto& c : cases) {
        // A new host for each case keeps the calls and failures of one from reaching the next.
        RecordingHost host;
        host.failures.emplace(c.failing, refused);
        Status outcome;
        {
            // The inner block destroys `pending` before the calls are compared. After a failed
            // write it is this destruction that drops the file and removes the temporary.
            auto pending = create_pending(host, "a");
            ASSERT_TRUE(pending);
            const std::string_view pieces[] = {"x"};
            outcome = write_pending(*pending, pieces);
            // Placing is tried only after a good write, as a caller would do it.
            if (outcome) {
                outcome = place_pending(*pending, std::nullopt, Existing::replace);
            }
        }
        ASSERT_FALSE(outcome) << c.failing;
        EXPECT_EQ(c.kind, outcome.error().kind) << c.failing;
        EXPECT_EQ("No space left on device", outcome.error().reason) << c.failing;
        EXPECT_EQ(c.calls, host.calls) << c.failing;
    }
}

// Three refusals: a name that is no single component, a name whose temporary names are all taken,
// and a host that will not create the file.
TEST(PlacedFile, ANameThatIsNoEntryOrHasNoFreeTemporaryIsRefused)
{
    RecordingHost host;
    // Both separators of the recording host are tried, along with the empty name and the two
    // directory names.
    for (const char* name : {"", ".", "..", "sub/a", "sub\\a"}) {
        const auto pending = create_pending(host, name);
        ASSERT_FALSE(pending) << name;
        EXPECT_EQ("Invalid argument", pending.error().reason) << name;
    }
    EXPECT_EQ(std::vector<std::string>{}, host.calls) << "nothing was asked of the host";

    // Takes the names of attempts 0 to 99, exactly those create_pending will try.
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        host.taken.insert(temporary_name("a", 42, attempt));
    }
    const auto pending = create_pending(host, "a");
    ASSERT_FALSE(pending);
    // The kind must not be `exists`, which a caller would read as an existing file being kept.
    EXPECT_EQ(ErrorKind::system, pending.error().kind) << "no file of the name itself is there to keep";
    // One create call was noted for each attempt, and nothing else.
    EXPECT_EQ(static_cast<std::size_t>(temporary_name_attempts), host.calls.size());

    RecordingHost refusing;
    refusing.failures.emplace("create", Error{ErrorKind::system, "Permission denied"});
    const auto denied = create_pending(refusing, "a");
    ASSERT_FALSE(denied);
    EXPECT_EQ("Permission denied", denied.error().reason);
    EXPECT_EQ(std::vector<std::string>{"create .a.42-0"}, refusing.calls) << "only a name taken is tried again";
}

// The output files of a run: written through their buffer, and removed when given up.
TEST(PlacedFile, AnOutputFileGivenUpOrFailingLeavesNothing)
{
    auto owned = std::make_unique<RecordingHost>();
    // The directory takes ownership of the host; this reference stays good while `directory`
    // lives.
    RecordingHost& host = *owned;
    const auto directory = placed_output_directory(std::move(owned));
    {
        auto output = std::move(*directory->create_output("a.p01", 4));
        EXPECT_TRUE(output->write_bytes("abc"));
        // With room for 4 bytes, "abc" waits in the buffer. "de" does not fit beside it, so "abc"
        // is written first and "de" waits in turn. It never reaches the host, because the output
        // is given up.
        EXPECT_TRUE(output->write_bytes("de"));
    }
    EXPECT_EQ((std::vector<std::string>{"create .a.p01.42-0", "write abc", "drop file", "remove .a.p01.42-0"}),
              host.calls);

    host.calls.clear();
    host.failures.emplace("write", Error{ErrorKind::system, "File too large"});
    auto output = std::move(*directory->create_output("a.p02", 4));
    EXPECT_TRUE(output->write_bytes("abc")) << "still in the buffer";
    // Adding "de" forces "abc" out, and that write is the one that fails.
    EXPECT_FALSE(output->write_bytes("de"));
    // Reports the failure kept from the earlier write, with its reason unchanged.
    const auto placed = output->close_into_place();
    ASSERT_FALSE(placed);
    EXPECT_EQ(ErrorKind::write_failed, placed.error().kind);
    EXPECT_EQ("File too large", placed.error().reason);
    // `output` is still alive here, so the removal was done by close_into_place and not by a
    // destructor. There is no second write and no attempt to place.
    EXPECT_EQ((std::vector<std::string>{"create .a.p02.42-0", "write abc", "drop file", "remove .a.p02.42-0"}),
              host.calls);
}

} // namespace
} // namespace platform
