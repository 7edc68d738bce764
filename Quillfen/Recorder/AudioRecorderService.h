#pragma once

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"

#include <QCoroTask>

#include <cstdlib>
#include <functional>
#include <string>

namespace quillfen {

// The audio recorder. Capturing is not available on this build yet: a start ends in the failed state
// with a message saying so, and there is never a recording to play back.
class AudioRecorderService {
public:
    enum class State { idle, preparing, recording, stopping, permissionDenied, failed };

    static constexpr const char* unavailableMessage = "Recording is not available in this build of Zentrova.";

    // "$XDG_DATA_HOME/com.quillfen.Halvane/Recordings" (~/.local/share without the variable).
    static std::string defaultRootURL()
    {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::string base = dataHome && *dataHome ? dataHome : std::string(home ? home : "/tmp") + "/.local/share";
        return base + "/com.quillfen.Halvane/Recordings";
    }

    AudioRecorderService(std::string rootURL, SettingsStore* defaults)
        : m_rootURL(std::move(rootURL))
        , m_defaults(defaults)
    {
    }

    // Called whenever the state changes.
    std::function<void()> stateDidChange;

    const std::string& rootURL() const { return m_rootURL; }
    SettingsStore* defaults() const { return m_defaults; }
    State state() const { return m_state; }
    const std::string& failureMessage() const { return m_failureMessage; }
    bool isActive() const
    {
        return m_state == State::preparing || m_state == State::recording || m_state == State::stopping;
    }
    bool capturesSystemAudio() const { return false; }

    QCoro::Task<> start(SystemAudioVisualizerService&)
    {
        m_failureMessage = unavailableMessage;
        setState(State::failed);
        co_return;
    }
    QCoro::Task<> stop() { co_return; }
    void stopPlayback() { ++m_stopPlaybackCount; }
    void shutdown()
    {
        if (m_state != State::idle) {
            setState(State::idle);
        }
    }
    int stopPlaybackCount() const { return m_stopPlaybackCount; }

private:
    void setState(State state)
    {
        m_state = state;
        if (stateDidChange) {
            stateDidChange();
        }
    }

    std::string m_rootURL;
    SettingsStore* m_defaults = nullptr;
    State m_state = State::idle;
    std::string m_failureMessage;
    int m_stopPlaybackCount = 0;
};

} // namespace quillfen
