#pragma once

#include "Quillfen/SynthStudio/SynthNoteStorage.h"
#include "Quillfen/SynthStudio/SynthQuantization.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

class SynthDSPRenderer;

// One column of the piano roll's condensed view: the lowest and highest pitch sounding in it.
struct SynthMIDIOverviewColumn {
    static constexpr int columns = 256;
    static constexpr std::int64_t chunkNotes = 1024;

    int index = 0;
    int lowestPitch = 0;
    int highestPitch = 0;

    bool operator==(const SynthMIDIOverviewColumn&) const = default;

    // The columns covered by the notes of a track's store over [startBeat, endBeat), reading the store
    // in chunks under the renderer's lock. None when `cancelled` says so before a chunk, or when the
    // track no longer holds that store.
    static std::optional<std::vector<SynthMIDIOverviewColumn>> build(std::shared_ptr<SynthNoteStorage> storage,
        std::int64_t noteCount, int track, SynthDSPRenderer& renderer, double startBeat, double endBeat,
        const SynthQuantization& quantization, const std::function<bool()>& cancelled);
};

} // namespace quillfen
