#pragma once

#include "Quillfen/Recorder/RecorderPCMChunk.h"

#include <QCoroTask>

#include <functional>

namespace quillfen {

// Now-playing information of the system's media players. Not available on this build yet: it never
// reports a player.
class SystemNowPlayingService {
public:
    bool isAvailable() const { return false; }
    // Called when now-playing information becomes available or unavailable.
    std::function<void()> availabilityDidChange;
};

// Whether the last start of capture was asked for by the user.
struct SystemAudioActivationGate {
    bool wasUserInitiated = false;
};

// System-audio capture and the visualizer's levels. System-audio capture is not available on this
// build yet: starting leaves the service idle.
class SystemAudioVisualizerService {
public:
    SystemNowPlayingService nowPlaying;
    SystemAudioActivationGate activationGate;
    // Carries captured chunks to the recorder while a recording with system audio runs.
    SystemAudioRecordingBridge recordingBridge;

    bool isCapturing() const { return false; }
    QCoro::Task<> start() { co_return; }
    QCoro::Task<> startIfAuthorized() { co_return; }
    QCoro::Task<> stop() { co_return; }
};

} // namespace quillfen
