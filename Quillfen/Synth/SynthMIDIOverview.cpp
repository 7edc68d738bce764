/*
 * Reduces a track's notes in a beat range to at most 256 columns, each with its lowest and highest
 * pitch. Notes are copied in chunks through the renderer, so a cancel or a changed store is
 * noticed between chunks. Each one is mapped to a run of columns and marked in a tree, and columns
 * that no note touched are left out of the result.
 */
#include "Quillfen/Synth/SynthMIDIOverview.h"

#include "Quillfen/Synth/SynthDSPRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

std::optional<std::vector<SynthMIDIOverviewColumn>> SynthMIDIOverviewColumn::build(
    std::shared_ptr<SynthNoteStorage> storage, std::int64_t noteCount, int track, SynthDSPRenderer& renderer,
    double startBeat, double endBeat, const SynthQuantization& quantization, const std::function<bool()>& cancelled)
{
    const double span = endBeat - startBeat;
    // The negated test also catches a NaN span. The answer is an empty list, not the none that
    // means cancelled.
    if (!(span > 0) || !std::isfinite(span))
        return std::vector<SynthMIDIOverviewColumn>{};
    // A complete binary tree over the 256 columns (node k has children 2k and 2k + 1; the leaves
    // 256...511 are the columns): each note marks the few nodes that cover its columns, and a final
    // pass pushes the marks down to the leaves.
    std::array<std::int16_t, 2 * columns> low;
    std::array<std::int16_t, 2 * columns> high;
    // 128 and -1 lie outside the MIDI pitches 0 to 127, so an untouched node never wins a
    // comparison.
    low.fill(128);
    high.fill(-1);
    const auto mark = [&](std::size_t node, std::int16_t pitch) {
        low[node] = std::min(low[node], pitch);
        high[node] = std::max(high[node], pitch);
    };
    for (std::int64_t start = 0; start < noteCount; start += chunkNotes) {
        if (cancelled && cancelled())
            return std::nullopt;
        const auto chunk = renderer.copyNotes(track, storage, start, std::min(start + chunkNotes, noteCount));
        if (!chunk)
            return std::nullopt;
        for (const auto& note : *chunk) {
            const double begin = quantization.quantizedBeat(note.beat);
            const double end = begin + note.duration;
            if (!(begin < endBeat && end > startBeat))
                continue;
            const double v = std::max(startBeat, begin);
            const double w = std::min(end, endBeat);
            const auto first = static_cast<int>(std::clamp(std::floor((v - startBeat) / span * columns), 0.0, 255.0));
            // The end is exclusive: with 256 beats shown, a note from 2 to 4 covers columns 2 and
            // 3.
            const auto last = static_cast<int>(std::clamp(std::ceil((w - startBeat) / span * columns) - 1, 0.0, 255.0));
            if (last < first)
                continue;
            const auto pitch = static_cast<std::int16_t>(note.pitch);
            std::size_t l = static_cast<std::size_t>(first) + columns;
            // Walks the half-open range [l, r) upwards. Columns 2 to 5 start as 258 and 262 and
            // need just two marks, nodes 129 and 130.
            std::size_t r = static_cast<std::size_t>(last) + columns + 1;
            while (l < r) {
                if (l & 1U)
                    mark(l++, pitch);
                if (r & 1U)
                    mark(--r, pitch);
                l >>= 1U;
                r >>= 1U;
            }
        }
    }
    // Rising order handles a parent before its children, so one pass is enough.
    for (std::size_t k = 1; k < columns; ++k) {
        for (const std::size_t child : {2 * k, 2 * k + 1}) {
            low[child] = std::min(low[child], low[k]);
            high[child] = std::max(high[child], high[k]);
        }
    }
    std::vector<SynthMIDIOverviewColumn> result;
    for (int column = 0; column < columns; ++column) {
        const auto leaf = static_cast<std::size_t>(column + columns);
        if (high[leaf] >= 0)
            result.push_back({column, low[leaf], high[leaf]});
    }
    return result;
}

} // namespace quillfen
