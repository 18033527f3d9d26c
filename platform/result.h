#pragma once
// The one shape of an outcome at the platform seam: success (with a value where there is one),
// or the failure with the system's reason. Reasons are made from the system's error numbers in
// one place per host (system_error.h), so a message reads the same on every host. Where a
// failure says more than a kind and a reason (the line of a settings file that is wrong), the
// same shape carries a failure of its own type.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

/// What kind of failure it was, where a caller must tell kinds apart; most are `system`.
enum class ErrorKind {
    system,             ///< the system refused, or gave what cannot serve; the reason says why
    not_a_file,         ///< the name exists but is no regular file (a directory, a device, a FIFO)
    is_input_directory, ///< an output directory that is the very directory the input comes from
    unsafe,             ///< refused on purpose: it could be changed by someone else
    exists,             ///< a file of that name is there, and is not to be replaced
    write_failed,       ///< a file being written could not be written whole; nothing of it is left
};

struct Error {
    ErrorKind kind = ErrorKind::system;
    std::string reason; ///< in words, e.g. "No such file or directory"; part of a line, no line end
};

/// A value, or the failure that kept it from being made.
template <typename T, typename Failure = Error> struct [[nodiscard]] Result {
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    /// The value; only when `ok()`.
    T& value() { return std::get<0>(state); }
    const T& value() const { return std::get<0>(state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    /// The failure; only when not `ok()`.
    const Failure& error() const { return std::get<1>(state); }

    std::variant<T, Failure> state;
};

/// Success without a value, or the failure.
template <typename Failure> struct [[nodiscard]] Result<void, Failure> {
    Result() = default;
    Result(Failure error) : failure(std::move(error)) {}

    bool ok() const { return !failure.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure& error() const { return *failure; }

    std::optional<Failure> failure;
};

using Status = Result<void>;

} // namespace platform
