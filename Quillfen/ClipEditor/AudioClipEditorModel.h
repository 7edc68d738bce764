#pragma once

#include "Quillfen/ClipEditor/AudioEditorRestartState.h"
#include "core/Result.h"

#include <string>

namespace quillfen {

// The audio clip editor's timeline. Playback is not available on this build yet: the editor never
// plays.
class AudioClipEditorModel {
public:
    bool isPlaying() const { return false; }
    bool isExporting() const { return false; }
    void pause() { ++m_pauseCount; }
    void stop() { }
    // The timeline's restart snapshot: the state last restored (an empty timeline until then).
    AudioEditorRestartState restartState() const { return m_restartState; }
    // Takes a saved timeline back.
    Result<void, std::string> restore(const AudioEditorRestartState& state)
    {
        m_restartState = state;
        return {};
    }
    int pauseCount() const { return m_pauseCount; }

private:
    int m_pauseCount = 0;
    AudioEditorRestartState m_restartState;
};

} // namespace quillfen
