#pragma once

#include <spawn.h>

namespace quillfen {

// The attributes and file actions of a posix_spawn, released however the start ends.
struct SpawnSetup {
    SpawnSetup()
    {
        attributesReady = ::posix_spawnattr_init(&attributes) == 0;
        actionsReady = ::posix_spawn_file_actions_init(&actions) == 0;
    }
    ~SpawnSetup()
    {
        if (attributesReady) {
            ::posix_spawnattr_destroy(&attributes);
        }
        if (actionsReady) {
            ::posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    bool attributesReady = false;
    bool actionsReady = false;
};

} // namespace quillfen
