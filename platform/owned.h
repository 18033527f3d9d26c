#pragma once
// A handle of the system owned by one object: closed when the object goes, by the call that
// closes its kind, so that no error path closes by hand. Each host names its kinds
// (posix/descriptor.h, win32/handle.h).

#include <utility>

namespace platform {

/// `Kind` tells what the handle is and how it goes: `Kind::Handle`, the type; `Kind::none`, the
/// value that holds no handle; `Kind::held(handle)`, the value to hold for what a call gave
/// (`none` for each of the values by which calls of that kind tell of a failure);
/// `Kind::close(handle)`, the call that closes it.
template <typename Kind> struct Owned {
    using Handle = typename Kind::Handle;

    Owned() = default;
    explicit Owned(Handle handle) : handle(Kind::held(handle)) {}
    Owned(Owned&& other) noexcept : handle(other.release()) {}
    Owned& operator=(Owned&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    Handle get() const { return handle; }
    explicit operator bool() const { return handle != Kind::none; }
    /// Gives the handle up without closing it.
    Handle release() { return std::exchange(handle, Kind::none); }
    /// Closes what is held and holds `other` instead.
    void reset(Handle other = Kind::none)
    {
        if (handle != Kind::none) {
            Kind::close(handle);
        }
        handle = Kind::held(other);
    }

    Handle handle = Kind::none;
};

} // namespace platform
