#pragma once

namespace quillfen {

// The audio clip editor's timeline. Playback is not available on this build yet: the editor never
// plays.
class AudioClipEditorModel {
public:
    bool isPlaying() const { return false; }
    bool isExporting() const { return false; }
    void pause() { ++m_pauseCount; }
    void stop() { }
    int pauseCount() const { return m_pauseCount; }

private:
    int m_pauseCount = 0;
};

} // namespace quillfen
