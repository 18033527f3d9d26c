#pragma once
// Handles owned by one object: closed when it goes, by the call that closes their kind, so no
// error path closes by hand.

#include "platform/result.h"
#include "platform/win32/system_reason.h"

#include <windows.h>

#include <utility>

namespace platform::win32 {

/// A handle closed by `Close` when this is destroyed. Windows marks a handle that is not there
/// as INVALID_HANDLE_VALUE or as null, by the call that made it; both hold none here.
template <BOOL(WINAPI* Close)(HANDLE)> struct UniqueHandleOf {
    UniqueHandleOf() = default;
    explicit UniqueHandleOf(HANDLE handle) : handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandleOf(UniqueHandleOf&& other) noexcept : handle(other.release()) {}
    UniqueHandleOf& operator=(UniqueHandleOf&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueHandleOf(const UniqueHandleOf&) = delete;
    UniqueHandleOf& operator=(const UniqueHandleOf&) = delete;
    ~UniqueHandleOf() { reset(); }

    HANDLE get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    /// Gives the handle up without closing it.
    HANDLE release() { return std::exchange(handle, nullptr); }
    /// Closes what is held and holds `other` instead.
    void reset(HANDLE other = nullptr)
    {
        if (handle != nullptr) {
            Close(handle);
        }
        handle = other == INVALID_HANDLE_VALUE ? nullptr : other;
    }

    HANDLE handle = nullptr;
};

/// A file, directory, mutex or process handle.
using UniqueHandle = UniqueHandleOf<&::CloseHandle>;
/// A directory listing of FindFirstFile.
using UniqueFindHandle = UniqueHandleOf<&::FindClose>;

/// Closes `handle` now, for a close whose result matters (a file's final close): the system's
/// reason when it fails. Nothing is held afterwards either way.
inline Status close_checked(UniqueHandle& handle)
{
    if (!::CloseHandle(handle.release())) {
        return last_system_error();
    }
    return {};
}

/// A mutex this thread has waited for and holds: released and closed when this goes.
struct HeldMutex {
    HeldMutex() = default;
    explicit HeldMutex(UniqueHandle mutex) : mutex(std::move(mutex)) {}
    HeldMutex(HeldMutex&&) = default;
    HeldMutex& operator=(HeldMutex&&) = delete;
    ~HeldMutex()
    {
        if (mutex) {
            ::ReleaseMutex(mutex.get());
        }
    }

    UniqueHandle mutex;
};

} // namespace platform::win32
