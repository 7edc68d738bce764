#pragma once

#include "platform/SleepEvents/SleepEvents.h"

namespace quillfen {

// Sleep and wake as a test tells them.
class FakeSleepEvents final : public SleepEvents {
public:
    void start() override { ++startCount; }
    void send(SleepEvent event) { post(event); }

    int startCount = 0;
};

} // namespace quillfen
