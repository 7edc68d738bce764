/*
 * Converts between points on the piano roll and beats and pitches, and turns one pointer drag into
 * a selection, a changed note or a new one. The notes passed in stay as they are: the result is
 * returned for the caller to apply.
 */
#include "Quillfen/SynthStudio/Views/SynthPianoRollGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

double SynthPianoRollFrame::beatAtX(double x) const
{
    return start + std::max((x - keyGutter) / beatArea() * length, 0.0);
}

int SynthPianoRollFrame::pitchAtY(double y) const
{
    const int row = static_cast<int>(std::trunc(y / height * rowCount));
    // Rows count down from the highest pitch: with a lowest pitch of 48 and 24 rows, the top row
    // is 71.
    return std::clamp(lowestPitch + rowCount - 1 - row, 0, 127);
}

SynthRollRect SynthPianoRollFrame::noteRect(const SynthTrackNote& note) const
{
    const double shownBeat = std::max(quantization.quantizedBeat(note.beat), 0.0);
    const int row = lowestPitch + rowCount - 1 - note.pitch;
    const double rowHeight = height / rowCount;
    return {xOfBeat(shownBeat), height * row / rowCount + 1, std::max(beatArea() * note.duration / length, 3.0),
        std::max(rowHeight - 2, 3.0)};
}

double synthSnapBeat(double beat, const SynthQuantization& quantization)
{
    const double step = quantization.enabled ? rawValue(quantization.grid) : 1.0 / 32;
    // With quantization off the step is 1/32 beat: 0.26 × 32 = 8.32 rounds to 8, giving 0.25.
    return std::round(beat / step) * step;
}

SynthCanvasGesture synthCanvasGesture(const std::vector<SynthTrackNote>& notes, const SynthPianoRollFrame& frame,
    double startX, double startY, double endX, double endY)
{
    SynthCanvasGesture outcome;
    const double dx = endX - startX;
    const double dy = endY - startY;
    // Goes backwards, so where notes overlap the later one in the list is taken.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        const SynthRollRect rect = frame.noteRect(*it);
        if (!rect.grown(2).contains(startX, startY))
            continue;
        outcome.select = it->id;
        // Up to 3 pixels of movement counts as a click, which selects without editing.
        if (std::abs(dx) + std::abs(dy) <= 3)
            return outcome;
        const double delta = dx / frame.beatArea() * frame.length;
        SynthTrackNote changed = *it;
        // A drag from the last 8 pixels changes the length; from elsewhere it moves the note.
        if (startX > rect.right() - 8) {
            changed.duration = std::max(synthSnapBeat(it->duration + delta, frame.quantization), 1.0 / 32);
        } else {
            changed.beat = std::max(synthSnapBeat(it->beat + delta, frame.quantization), 0.0);
            const int rows = static_cast<int>(std::round(dy / frame.height * frame.rowCount));
            changed.pitch = static_cast<std::uint8_t>(std::clamp(static_cast<int>(it->pitch) - rows, 0, 127));
        }
        outcome.edit = changed;
        return outcome;
    }
    // A new note lands where the pointer ends, so ending over the keys adds nothing.
    if (endX < SynthPianoRollFrame::keyGutter)
        return outcome;
    SynthTrackNote added;
    added.beat = std::max(synthSnapBeat(frame.beatAtX(endX), frame.quantization), 0.0);
    added.pitch = static_cast<std::uint8_t>(frame.pitchAtY(endY));
    added.duration = rawValue(frame.quantization.grid);
    added.velocity = 100;
    outcome.edit = added;
    return outcome;
}

SynthTrackNote synthAddButtonNote(const SynthPianoRollFrame& frame)
{
    SynthTrackNote note;
    note.beat = frame.start;
    note.duration = 1;
    note.pitch = static_cast<std::uint8_t>(std::clamp(frame.lowestPitch + std::min(frame.rowCount - 1, 12), 0, 127));
    note.velocity = 100;
    return note;
}

std::optional<SynthFittedPitchRange> synthFitPitchRange(
    const std::vector<SynthTrackNote>& notes, const std::vector<SynthMIDIOverviewColumn>& overview)
{
    // The limits start crossed over, so they stay crossed when there is nothing to fit.
    int lowest = 127;
    int highest = 0;
    for (const auto& note : notes) {
        lowest = std::min<int>(lowest, note.pitch);
        highest = std::max<int>(highest, note.pitch);
    }
    for (const auto& column : overview) {
        lowest = std::min(lowest, column.lowestPitch);
        highest = std::max(highest, column.highestPitch);
    }
    if (highest < lowest)
        return std::nullopt;
    SynthFittedPitchRange range;
    // Stopping at 104 leaves room for 24 rows up to 127. A lone note 60 gives 58 and 24 rows; a
    // lone 127 gives 104 and 24.
    range.lowest = std::clamp(lowest - 2, 0, 104);
    range.count = std::max(std::min(highest + 2, 127) - range.lowest + 1, 24);
    return range;
}

} // namespace quillfen
