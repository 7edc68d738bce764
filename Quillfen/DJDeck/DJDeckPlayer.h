#pragma once

namespace quillfen {

// One deck of the DJ module. Decoding and playback are not available on this build yet: a deck never
// has a track, so it never plays.
class DJDeckPlayer {
public:
    bool hasTrack() const { return false; }
    bool isPlaying() const { return m_isPlaying; }
    bool isScratching() const { return false; }

    void pause()
    {
        m_isPlaying = false;
        ++m_pauseCount;
    }
    void unload() { m_isPlaying = false; }
    int pauseCount() const { return m_pauseCount; }

private:
    bool m_isPlaying = false;
    int m_pauseCount = 0;
};

} // namespace quillfen
