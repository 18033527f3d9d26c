#pragma once
// Programs as links for tests: each start hands out the connection the test makes for it.

#include "platform/connection.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FakeProgramLinks final : ProgramLinks {
    Result<std::unique_ptr<Connection>> start(std::span<const std::string> words) override;
    /// Makes the connection of each start; while it is empty or makes none, or `refuse` is set,
    /// starts fail.
    std::function<std::unique_ptr<Connection>()> make;
    std::string refuse;
    /// The words of every start, in order.
    std::vector<std::vector<std::string>> started;
};

} // namespace platform
