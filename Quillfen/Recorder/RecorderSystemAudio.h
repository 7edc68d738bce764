#pragma once

#include "Quillfen/Recorder/RecorderPCMChunk.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace quillfen {

// What the recorder asks of the system-audio service (the application model makes one from its
// service): its recording bridge, a start marked as the
// user's own, and afterwards whether it captures, was refused, or why it failed.
struct RecorderSystemAudio {
    enum class Status { idle, requestingPermission, capturing, permissionDenied, failed };

    SystemAudioRecordingBridge* bridge = nullptr;
    std::function<void()> markUserInitiated;
    std::function<QCoro::Task<>()> start;
    std::function<Status()> status;
    std::function<std::optional<std::string>()> failureMessage;
};

} // namespace quillfen
