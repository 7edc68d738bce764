#pragma once

#include "Quillfen/SynthStudio/SynthImprint.h"
#include "Quillfen/SynthStudio/SynthTrackStudio.h"
#include "core/Result.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// What the imprint of a studio track is taken from: a copy of the studio made under the renderer's
// lock. Recorded material (loops, note stores, textures) is shared, not copied: it is replaced whole,
// never edited, while no take runs, and the service starts no take while the imprint is analysed.
struct SynthImprintSource {
    struct Track {
        std::shared_ptr<SynthLoopAudio> audio;
        std::shared_ptr<SynthNoteStorage> notes;
        std::shared_ptr<const SynthMicTexture> micTexture;
        std::vector<SynthMIDIControllerEvent> controllers;
        std::vector<SynthEffectAutomation> automation;
        std::vector<SynthPedalSettings> pedals;
        SynthParameters sound;
        std::string instrumentID;
        double drumVariation = 0.35;
        double gain = 1;
        SynthQuantization quantization;
        double contentEndBeat = 0;
    };

    int bpm = 120;
    int bars = 4;
    std::array<Track, SynthTrackStudio::trackCount> tracks;

    // Caller holds the renderer's lock.
    static SynthImprintSource copying(const SynthTrackStudio& studio);
};

// The imprint of one track: the analysis of its recorded loop, or, for a track of notes, of eight
// seconds of that track alone rendered offline on a renderer of its own from its first note. Fails
// (as a corrupt file) for a track with neither, and when the audio holds no tone.
Result<SynthImprint, SynthImprintError> renderImprintSource(const SynthImprintSource& source, int track);

} // namespace quillfen
