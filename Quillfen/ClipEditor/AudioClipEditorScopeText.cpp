/*
 * Puts the clip editor's current state into plain text: a timeline line, a track line, then one
 * line per clip in list order. The model supplies the values, clipLine() words a single clip, and
 * twoDecimals() gives seconds and gains the same two-place form.
 */
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "core/CLocaleNumbers.h"

#include <cstdio>

namespace quillfen {

namespace {

std::string twoDecimals(double value)
{
    char text[64];
    formatCNumbers(text, sizeof text, "%.2f", value);
    return text;
}

std::string clipLine(const AudioTimelineClip& clip)
{
    // Tracks are held from zero and shown from one, so effective track 0 reads "track 1". With
    // both fades set the line ends in "fades in out".
    return "- id " + clip.id.toString() + "; " + aiAppDataCleanText(clip.title, 300) + "; track "
        + std::to_string(audioClipEffectiveTrack(clip) + 1) + "; timeline " + twoDecimals(clip.timelineStart)
        + "s; source " + twoDecimals(clip.duration) + "s; selection " + twoDecimals(clip.selection.start) + "s\u2013"
        + twoDecimals(clip.selection.end) + "s; gain " + twoDecimals(clip.gain) + "; fades "
        + (clip.usesFadeIn ? "in " : "") + (clip.usesFadeOut ? "out" : "");
}

} // namespace

std::string AudioClipEditorModel::scopeText() const
{
    const auto& selected = selectedClipID.peek();
    std::string text = "Timeline: " + twoDecimals(timelineDuration()) + " seconds; playing: "
        + (isPlaying.peek() ? "yes" : "no") + "; selected clip: " + (selected ? selected->toString() : "none");
    text += "\nAudio tracks: " + std::to_string(trackCount.peek())
        + "/4; selected track: " + std::to_string(selectedTrack.peek() + 1);
    text += "\nClips:\n";
    const auto& all = clips.peek();
    if (all.empty())
        return text + "- none; import audio in the Audio Clip Editor first";
    // The line break goes before each clip except the first, so the text ends without an empty
    // line.
    for (std::size_t i = 0; i < all.size(); ++i)
        text += (i > 0 ? "\n" : "") + clipLine(all[i]);
    return text;
}

} // namespace quillfen
