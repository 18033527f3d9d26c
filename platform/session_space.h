#pragma once
// The private directory of one session: made fresh under the output directory, readable by
// its owner only, the only place part files are sent from, and removed with all it holds.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct SessionSpace {
    virtual ~SessionSpace() = default;
    /// Makes a fresh directory of mode 0700 under `parent` and returns its path; none, with
    /// the system's reason in `error`, when it cannot be made.
    virtual std::optional<std::string> create(const std::string& parent, std::string& error) = 0;
    /// The bytes of the regular file of `directory` whose name equals `name` ignoring case;
    /// none when there is no such file (a link, a directory or a device does not count).
    virtual std::optional<std::string> read_file(const std::string& directory, std::string_view name) = 0;
    /// Removes `directory` and everything in it.
    virtual void remove(const std::string& directory) = 0;
    /// Empty when `directory` is a directory whose entries can be read; else the system's reason.
    virtual std::string readable_directory_problem(const std::string& directory) = 0;
};

struct HostSessionSpace final : SessionSpace {
    std::optional<std::string> create(const std::string& parent, std::string& error) override;
    std::optional<std::string> read_file(const std::string& directory, std::string_view name) override;
    void remove(const std::string& directory) override;
    std::string readable_directory_problem(const std::string& directory) override;
};

} // namespace platform
