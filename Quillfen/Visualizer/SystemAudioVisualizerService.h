#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What the system's media players report as playing.
struct SystemNowPlayingItem {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> artworkData; // the artwork's image file bytes
    std::optional<bool> isPlaying;

    // Artist and album, those present, joined by " · "; none when neither is.
    std::optional<std::string> subtitle() const
    {
        std::string text;
        for (const auto* part : {&artist, &album}) {
            if (*part && !(*part)->empty()) {
                text += text.empty() ? **part : " \u00b7 " + **part;
            }
        }
        return text.empty() ? std::nullopt : std::optional(text);
    }

    friend bool operator==(const SystemNowPlayingItem&, const SystemNowPlayingItem&) = default;
};

// The media players' command interface; the command function is absent where none can be reached.
struct SystemNowPlayingClient {
    bool (*sendCommandFunction)(int command, void* options) = nullptr;
};

// Now-playing information of the system's media players. Not available on this build yet: it never
// reports a player and sends no command.
class SystemNowPlayingService {
public:
    Observable<std::optional<SystemNowPlayingItem>> item;
    // Called when now-playing information becomes available or unavailable.
    std::function<void()> availabilityDidChange;
    SystemNowPlayingClient client;

    bool isAvailable() const { return item.peek().has_value(); }
    // The polling loop: nothing to poll on this build, so it ends at once.
    QCoro::Task<> monitor() { co_return; }
    // Previous track 5, play or pause 2, next track 4.
    void sendCommand(int command)
    {
        if (client.sendCommandFunction) {
            client.sendCommandFunction(command, nullptr);
        }
    }
};

// The system output volume. Not readable on this build yet: no volume, not settable.
class SystemOutputVolumeService {
public:
    Observable<std::optional<double>> volume;
    Observable<bool> canSetVolume{false};

    void refresh() { }
    QCoro::Task<> monitor() { co_return; }
    // The user's change: nothing can be written on this build, so it only reads again.
    void setVolume(double) { refresh(); }
};

// Whether the last start of capture was asked for by the user.
struct SystemAudioActivationGate {
    bool wasUserInitiated = false;
};

// The capture state; `failed` carries its message.
struct SystemAudioVisualizerState {
    enum class Kind { idle, requestingPermission, capturing, permissionDenied, failed };
    Kind kind = Kind::idle;
    std::string message; // failed only

    static SystemAudioVisualizerState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    friend bool operator==(const SystemAudioVisualizerState&, const SystemAudioVisualizerState&) = default;
};

// System-audio capture and the visualizer's levels. System-audio capture is not available on this
// build yet: starting leaves the service idle.
class SystemAudioVisualizerService {
public:
    static constexpr int bandCount = 28;

    Observable<std::vector<double>> levels{std::vector<double>(bandCount, 0.0)};
    Observable<SystemAudioVisualizerState> state;
    SystemNowPlayingService nowPlaying;
    SystemOutputVolumeService outputVolume;
    SystemAudioActivationGate activationGate;

    bool isCapturing() const { return state.peek().kind == SystemAudioVisualizerState::Kind::capturing; }
    std::optional<std::string> failureMessage() const
    {
        switch (state.peek().kind) {
        case SystemAudioVisualizerState::Kind::permissionDenied:
            return "System audio recording permission was not granted.";
        case SystemAudioVisualizerState::Kind::failed:
            return state.peek().message;
        default:
            return std::nullopt;
        }
    }
    QCoro::Task<> start() { co_return; }
    QCoro::Task<> startIfAuthorized() { co_return; }
    QCoro::Task<> stop()
    {
        levels = std::vector<double>(bandCount, 0.0);
        state = SystemAudioVisualizerState{};
        co_return;
    }
    // The system's settings page for recording permission: this system has none to open.
    static void openScreenCapturePrivacySettings() { }
};

} // namespace quillfen
