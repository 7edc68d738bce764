#pragma once

#include "Quillfen/DJDeck/DJDeckRestartState.h"
#include "core/Result.h"

#include <optional>
#include <string>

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
    // Nothing without a loaded track.
    std::optional<DJDeckRestartState> restartState() const { return std::nullopt; }
    // Loading a track fails: this build cannot decode one.
    Result<void, std::string> load(const std::string& url)
    {
        return Failure("The track \"" + url + "\" cannot be played: the DJ deck is not available in this build.");
    }
    void setPlaybackRate(double) { }
    void setOutputGain(double) { }
    void setHighPassFilterAmount(double) { }
    bool lowPassFilterEnabled() const { return false; }
    void toggleLowPassFilter() { }
    void seek(double) { }
    void togglePlayback() { }
    int pauseCount() const { return m_pauseCount; }

private:
    bool m_isPlaying = false;
    int m_pauseCount = 0;
};

} // namespace quillfen
