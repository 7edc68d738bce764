// The studio's tempo and loop length, and the selected track's volume, mute and solo. Each changes
// the studio in one short section on the renderer's lock and then republishes the status; the mixer
// reads the new values on its next render block.

#include "Quillfen/Synth/SynthesizerService.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

void SynthesizerService::setStudioTempo(int bpm, int bars)
{
    if (studioBusy.peek())
        return;
    {
        std::lock_guard guard(renderer().lock());
        // The studio itself refuses while it plays or while a track holds loop audio.
        renderer().studio().setTempo(bpm, bars);
    }
    refreshStudioStatus();
}

void SynthesizerService::setTrackGain(double gain)
{
    if (!std::isfinite(gain))
        return;
    {
        std::lock_guard guard(renderer().lock());
        auto& studio = renderer().studio();
        if (studio.selected >= 0 && studio.selected < SynthTrackStudio::trackCount)
            studio.selectedTrack().gain = std::clamp(gain, 0.0, 1.0);
    }
    refreshStudioStatus();
}

void SynthesizerService::setTrackMuted(bool muted)
{
    {
        std::lock_guard guard(renderer().lock());
        auto& studio = renderer().studio();
        if (studio.selected >= 0 && studio.selected < SynthTrackStudio::trackCount)
            studio.selectedTrack().muted = muted;
    }
    refreshStudioStatus();
}

void SynthesizerService::setTrackSolo(bool solo)
{
    {
        std::lock_guard guard(renderer().lock());
        auto& studio = renderer().studio();
        if (studio.selected >= 0 && studio.selected < SynthTrackStudio::trackCount)
            studio.selectedTrack().solo = solo;
    }
    refreshStudioStatus();
}

} // namespace quillfen
