#pragma once
// posix_spawn's attributes for a program that starts with every signal at its default and none
// blocked, whatever station-host holds back itself.

#include <signal.h>
#include <spawn.h>

namespace platform::posix {

struct DefaultSignalAttributes {
    /// In a process group of its own when `own_group`.
    explicit DefaultSignalAttributes(bool own_group)
    {
        posix_spawnattr_init(&attributes);
        sigset_t every_signal;
        sigfillset(&every_signal);
        sigset_t nothing_held;
        sigemptyset(&nothing_held);
        posix_spawnattr_setsigdefault(&attributes, &every_signal);
        posix_spawnattr_setsigmask(&attributes, &nothing_held);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (own_group) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);
    }
    ~DefaultSignalAttributes() { posix_spawnattr_destroy(&attributes); }
    DefaultSignalAttributes(const DefaultSignalAttributes&) = delete;
    DefaultSignalAttributes& operator=(const DefaultSignalAttributes&) = delete;

    posix_spawnattr_t attributes;
};

} // namespace platform::posix
