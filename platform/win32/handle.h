#pragma once
// Handles owned by one object: closed when it goes, by the call that closes their kind, so no
// error path closes by hand.

#include "platform/owned.h"
#include "platform/result.h"
#include "platform/win32/system_reason.h"

#include <windows.h>

namespace platform::win32 {

/// Windows tells of a handle that could not be had by INVALID_HANDLE_VALUE or by null, by the
/// call that made it; both hold none here.
template <BOOL(WINAPI* Close)(HANDLE)> struct HandleKind {
    using Handle = HANDLE;
    static constexpr HANDLE none = nullptr;
    static HANDLE held(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? none : handle; }
    static void close(HANDLE handle) { Close(handle); }
};

/// A file, directory or mutex handle.
using UniqueHandle = Owned<HandleKind<&::CloseHandle>>;
/// A directory listing of FindFirstFile.
using UniqueFindHandle = Owned<HandleKind<&::FindClose>>;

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
