#pragma once

#include "Quillfen/Synth/SynthMIDIOverview.h"
#include "Quillfen/SynthStudio/SynthNoteStorage.h"
#include "Quillfen/SynthStudio/SynthQuantization.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillfen {

// A rectangle of the piano roll's canvas, in points from its top left.
struct SynthRollRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && px <= right() && py >= y && py <= bottom(); }
    SynthRollRect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
};

// What the piano roll shows on a canvas of a size: the window of beats [start, start + length), the
// pitch rows (row 0 at the top holds the highest pitch) and the selected track's quantization. The
// leftmost 34 points are the key gutter with the C labels; the beats fill the rest.
struct SynthPianoRollFrame {
    static constexpr double keyGutter = 34;

    double start = 0;
    double length = 16;
    int lowestPitch = 48;
    int rowCount = 24;
    double width = 0;
    double height = 0;
    SynthQuantization quantization;

    double beatArea() const { return width - keyGutter > 1 ? width - keyGutter : 1; }
    double xOfBeat(double beat) const { return keyGutter + beatArea() * (beat - start) / length; }
    double beatAtX(double x) const;
    int pitchAtY(double y) const;
    // Where a note is drawn: at its quantized beat, at least 3 points wide and high.
    SynthRollRect noteRect(const SynthTrackNote& note) const;
};

// A beat rounded (halves away from zero) to the nearest step of the track's grid while quantization
// is on, else to the nearest 1/32 beat. The strength plays no part.
double synthSnapBeat(double beat, const SynthQuantization& quantization);

// What a press and release on the canvas does, decided once the gesture ends: the note it selects,
// and the one edit (the changed note, or a new one with id 0) it asks for.
struct SynthCanvasGesture {
    std::optional<std::uint32_t> select;
    std::optional<SynthTrackNote> edit;
};

SynthCanvasGesture synthCanvasGesture(const std::vector<SynthTrackNote>& notes, const SynthPianoRollFrame& frame,
    double startX, double startY, double endX, double endY);

// The note of the "Add note" button: at the window's start, one beat long, an octave above the
// lowest row shown (or the top row when fewer are shown), velocity 100.
SynthTrackNote synthAddButtonNote(const SynthPianoRollFrame& frame);

// The fitted pitch range for the notes and overview columns of the window: two pitches of margin
// where there is room, at least two octaves, never above 127. None when there is nothing to fit.
struct SynthFittedPitchRange {
    int lowest = 48;
    int count = 24;
};
std::optional<SynthFittedPitchRange> synthFitPitchRange(
    const std::vector<SynthTrackNote>& notes, const std::vector<SynthMIDIOverviewColumn>& overview);

} // namespace quillfen
