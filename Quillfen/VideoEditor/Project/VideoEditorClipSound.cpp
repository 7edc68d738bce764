// Clip sound settings (volume, mute, fades, equaliser, compression, sound block) and the live audio mix
// that makes them audible in the preview without rebuilding the composition.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Model/VideoEditorClamping.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Joins the setting and the clip into one undo key, so edits of another setting or another clip
// get a different one.
std::string clipKey(const char* prefix, const Uuid& clipID)
{
    return prefix + clipID.toString();
}

// The fade-in keeps priority: a fade-out never shortens it.
void clampFades(VideoEditorClip& clip)
{
    // On a 4 s clip a fade-in of 3 s and a fade-out of 2 s become 3 s and 1 s. NaN and negative
    // values count as 0.
    const double length = clip.timelineDuration();
    const auto nonNegative = [](double value) { return std::isnan(value) ? 0.0 : std::max(value, 0.0); };
    clip.fadeIn = std::min(length, nonNegative(clip.fadeIn));
    clip.fadeOut = std::min(std::max(length - clip.fadeIn, 0.0), nonNegative(clip.fadeOut));
}

} // namespace

void VideoEditorModel::setVolume(double volume, const Uuid& clipID)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip)
        return;
    // The volume is kept within 0...3, with NaN taken as silence. Comparing after this step means
    // that pushing past the limit adds no undo step.
    const double value = volume <= 0 || std::isnan(volume) ? 0 : std::min(volume, 3.0);
    if (value == clip->volume)
        return;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.volume = value; });
    // Asks for no refresh because the right one is picked below: a new mix is enough while a
    // composition exists, and without one a rebuild is scheduled.
    commitEdit(before, clipKey("volume:", clipID), Refresh::none);
    if (m_composition)
        refreshAudioMix();
    else
        scheduleRebuild();
}

// Both directions go through setVolume, which makes the undo step and refreshes the sound.
void VideoEditorModel::toggleMute(const Uuid& clipID)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip)
        return;
    // A volume of 0.001 or less already counts as muted, so toggling it brings sound back. A
    // louder one is remembered first, because setVolume overwrites it.
    if (clip->volume > 0.001) {
        m_preMuteVolumes[clipID] = clip->volume;
        setVolume(0, clipID);
        return;
    }
    // Full volume of 1 is the fallback for a clip that was silent without having been muted here.
    // A remembered volume is used once and then forgotten.
    double restored = 1;
    if (const auto found = m_preMuteVolumes.find(clipID); found != m_preMuteVolumes.end()) {
        restored = found->second;
        m_preMuteVolumes.erase(found);
    }
    setVolume(restored, clipID);
}

void VideoEditorModel::setFadeIn(double seconds, const Uuid& clipID)
{
    setClipFade(seconds, clipID, true);
}

void VideoEditorModel::setFadeOut(double seconds, const Uuid& clipID)
{
    setClipFade(seconds, clipID, false);
}

// The sound and, for a video clip, the picture are refreshed even when nothing changed.
void VideoEditorModel::setClipFade(double seconds, const Uuid& clipID, bool fadeIn)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    // Noted before the edit, so the pointer into the clip list is not needed afterwards.
    const bool isVideo = clip && clip->kind == VideoEditorMediaKind::video;
    if (clip) {
        const auto before = captureUndoState();
        bool changed = false;
        editClip(clipID, [&](VideoEditorClip& edited) {
            const VideoEditorClip old = edited;
            (fadeIn ? edited.fadeIn : edited.fadeOut) = seconds;
            // The raw value is written first and both fades are then settled together, so a longer
            // fade-in can shorten the fade-out: on a 10 s clip with a 4 s fade-out, a fade-in of 8
            // s leaves 2 s.
            clampFades(edited);
            // Compared after clamping, so dragging a fade beyond its limit adds no undo step.
            changed = !(edited == old);
        });
        if (changed)
            commitEdit(before, clipKey(fadeIn ? "fadeIn:" : "fadeOut:", clipID), Refresh::none);
    }
    refreshAudioMix();
    if (isVideo)
        scheduleVisualRefresh();
}

void VideoEditorModel::setEqualizerGain(int band, const Uuid& clipID, double gain)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    // The band must be checked before it is used as an index into the gains.
    if (!clip || band < 0 || band >= static_cast<int>(clip->equalizer.gains.size()))
        return;
    const double value
        = videoeditor::finiteClamped(gain, -VideoEditorEqualizer::maximumGain, VideoEditorEqualizer::maximumGain, 0);
    if (clip->equalizer.gains[static_cast<std::size_t>(band)] == value)
        return;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.equalizer.gains[static_cast<std::size_t>(band)] = value; });
    // Records undo and schedules the mix refresh without the other work of a finished edit, which
    // commitAudioEdit does.
    pushUndo(before, clipKey("equalizer:", clipID));
    scheduleAudioMixRefresh();
}

void VideoEditorModel::setEqualizerPosition(int position, const Uuid& clipID, double gain)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip)
        return;
    // The change is tried on a copy, so a position or gain that alters nothing can be recognised
    // before undo is touched.
    VideoEditorEqualizer equalizer = clip->equalizer;
    equalizer.setPosition(position, gain);
    if (equalizer == clip->equalizer)
        return;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.equalizer = equalizer; });
    pushUndo(before, clipKey("equalizer:", clipID));
    scheduleAudioMixRefresh();
}

void VideoEditorModel::resetEqualizer(const Uuid& clipID)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip || clip->equalizer == VideoEditorEqualizer{})
        return;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.equalizer = VideoEditorEqualizer{}; });
    // Shares its key with the single band edits, but finishes at once through commitAudioEdit
    // instead of waiting for a scheduled refresh.
    pushUndo(before, clipKey("equalizer:", clipID));
    commitAudioEdit();
}

void VideoEditorModel::setCompression(VideoEditorCompression compression, const Uuid& clipID)
{
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip || clip->compression == compression)
        return;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.compression = compression; });
    // No key is given, unlike for the volume or the sound block, which name their clip.
    commitEdit(before, std::nullopt, Refresh::none);
    refreshAudioMix();
}

void VideoEditorModel::setSound(VideoEditorSound sound, const Uuid& clipID)
{
    // Normalised before the comparison, so that settings which differ only before that step do not
    // count as a change.
    sound.normalize();
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip || clip->sound == sound)
        return;
    // A panned clip needs a lane of its own in the composition.
    const bool panLeavesCentre = sound.pan != 0 && clip->sound.pan == 0;
    const auto before = captureUndoState();
    editClip(clipID, [&](VideoEditorClip& edited) { edited.sound = sound; });
    // Leaving the centre needs a rebuild. Moving from one pan to another, or back to the centre,
    // needs just a new mix.
    commitEdit(before, clipKey("sound:", clipID), panLeavesCentre ? Refresh::rebuild : Refresh::audioMix);
}

// Finishes a run of sound edits: later edits no longer join its undo step, and the new mix is
// applied now.
void VideoEditorModel::commitAudioEdit()
{
    closeUndoCoalescing();
    // The refresh at the end does the work of the pending one, which would otherwise run a second
    // time.
    m_audioMixRefreshTask.cancel();
    m_audioMixRefreshTask = {};
    selectedGapBeforeClipID = std::nullopt;
    // Settings applied while a project is being restored are not edits by the user.
    if (!isRestoringProject) {
        noteProjectEdited();
    }
    refreshAudioMix();
}

// Describes the mix from the current tracks and clips and hands it to the preview engine with the
// existing composition. Without a composition it stops after clearing the meter; without an engine
// the mix is still stored.
void VideoEditorModel::refreshAudioMix()
{
    // The new mix's taps register lanes of their own; the old taps' lanes must not add to a reading.
    m_outputMeter->removeAllLanes();
    if (!m_composition)
        return;
    VideoEditorAudioMix mix
        = describeAudioMix(tracks.peek(), clips.peek(), m_composition->audioLanes(), meterUsers.peek() >= 1);
    m_audioMix = mix;
    if (!m_previewEngine)
        return;
    VideoEditorRenderSnapshot snapshot = renderSnapshot();
    // The mix was copied into the member above, so the local one can be moved here.
    snapshot.audioMix = std::move(mix);
    m_previewEngine->refreshAudioMix(m_composition, snapshot);
}

// Counts the meter's users instead of storing a flag, so one closing does not silence another. The
// mix is renewed only when the count leaves or reaches 0: going from 1 to 2 changes nothing, and a
// surplus release stays at 0.
void VideoEditorModel::setOutputMeterActive(bool active)
{
    const int previous = meterUsers.peek();
    const int count = std::max(0, previous + (active ? 1 : -1));
    meterUsers = count;
    if ((previous == 0) != (count == 0)) {
        m_outputMeter->removeAllLanes();
        refreshAudioMix();
    }
}

// Reads the levels for the current playback time.
VideoEditorMeterReading VideoEditorModel::meterReading() const
{
    return m_outputMeter->reading(currentTime.peek());
}

} // namespace quillfen
