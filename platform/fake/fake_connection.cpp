/*
 * Records each start, then hands out the connection the test's `make` builds, or an error.
 */
#include "platform/fake/fake_connection.h"

namespace platform {

Result<std::unique_ptr<Connection>> FakeProgramLinks::start(std::span<const std::string> words)
{
    // Recorded first, so refused starts are listed too.
    started.emplace_back(words.begin(), words.end());
    auto made = make && refuse.empty() ? make() : nullptr;
    if (!made) {
        return Error{ErrorKind::system, refuse.empty() ? "No such file or directory" : refuse};
    }
    return made;
}

} // namespace platform
