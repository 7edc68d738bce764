#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Visualizer/SystemNowPlayingService.h"
#include "Quillfen/Visualizer/SystemOutputVolumeService.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace quillfen {

class AudioSystem;
class SystemAudioRecordingBridge;
class SystemAudioTap;
struct SystemAudioBridgeRelay;

// The capture's state; `failed` carries its message.
struct SystemAudioVisualizerState {
    enum class Kind { idle, requestingPermission, capturing, permissionDenied, failed };
    Kind kind = Kind::idle;
    std::string message; // only for `failed`

    static SystemAudioVisualizerState idle() { return {Kind::idle, {}}; }
    static SystemAudioVisualizerState requestingPermission() { return {Kind::requestingPermission, {}}; }
    static SystemAudioVisualizerState capturing() { return {Kind::capturing, {}}; }
    static SystemAudioVisualizerState permissionDenied() { return {Kind::permissionDenied, {}}; }
    static SystemAudioVisualizerState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const SystemAudioVisualizerState&) const = default;
};

// Whether capture was ever started on the user's behalf (never reset).
struct SystemAudioCaptureActivationGate {
    bool wasUserInitiated = false;
};

// What the computer plays, captured from the default output's monitor and turned into 28 smoothed band
// levels (lowest band first, each 0...1) about 30 times a second for the visualizer, the animated
// wallpapers and the recorder's card; every captured block also goes to the recorder through
// `recordingBridge`. Unless the recorder takes the blocks, the capture pauses while the default output
// plays nothing, and the levels, which then stop coming, fall to the floor after `quietAfter`. Owns the
// now-playing and output-volume services the visualizer card shows. Main thread only; starting captures
// nothing until asked.
class SystemAudioVisualizerService : public QObject {
public:
    static constexpr int bandCount = 28;
    static constexpr std::chrono::milliseconds quietAfter{250};
    static constexpr double risingFactor = 0.76;
    static constexpr double fallingFactor = 0.3;
    static constexpr const char* permissionDeniedMessage = "System audio recording permission was not granted.";

    struct Services {
        std::shared_ptr<AudioSystem> audio; // no capture and no volume when empty
        std::shared_ptr<Clock> clock; // the system's when empty
        std::unique_ptr<SystemNowPlayingClient> nowPlayingClient; // the session bus's players when empty
        std::unique_ptr<SystemOutputVolumeControlling> volumeClient; // the sound server's when empty
    };

    SystemAudioVisualizerService();
    explicit SystemAudioVisualizerService(Services services);
    ~SystemAudioVisualizerService() override;

    Observable<std::vector<double>> levels;
    Observable<SystemAudioVisualizerState> state;
    SystemNowPlayingService nowPlaying;
    SystemOutputVolumeService outputVolume;
    // How captured blocks reach the recorder (Quillfen/Recorder/RecorderPCMChunk.h).
    SystemAudioRecordingBridge& recordingBridge;
    SystemAudioCaptureActivationGate activationGate;

    bool isCapturing() const { return state.peek().kind == SystemAudioVisualizerState::Kind::capturing; }
    // Absent while idle, requesting or capturing; the permission sentence after a refusal; the
    // failure's message.
    std::optional<std::string> failureMessage() const;
    std::uint64_t operationGeneration() const { return m_operationGeneration; }

    // Starts capture; does nothing while it runs or is being started. Failures end in the
    // permission-denied or failed state, never in an error.
    QCoro::Task<> start();
    // Starts capture only from idle and only once some start was the user's.
    QCoro::Task<> startIfAuthorized();
    // Ends capture in any state: idle, levels zeroed, every pending start's result dropped.
    QCoro::Task<> stop();

    // Opens the desktop's settings where the program's access to the sound server is granted.
    static void openScreenCapturePrivacySettings();
    // What `openScreenCapturePrivacySettings` runs (tests replace it).
    static std::function<void()>& privacySettingsOpener();

    // The level hand-off: applied only while capturing, and only for the current start's levels.
    void applyLevels(const std::vector<double>& next, std::uint64_t generation);

private:
    void handleCaptureStopped(const std::string& message, std::uint64_t generation);
    // The capture pauses on an idle output only while no recording takes its blocks.
    void followRecordingConsumer();

    std::unique_ptr<SystemAudioRecordingBridge> m_bridge; // owns `recordingBridge`
    std::shared_ptr<AudioSystem> m_audio;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SystemAudioTap> m_tap;
    std::shared_ptr<SystemAudioBridgeRelay> m_relay;
    QTimer* m_quiet = nullptr; // runs from each level to the fall to the floor
    std::uint64_t m_operationGeneration = 0;
};

} // namespace quillfen
