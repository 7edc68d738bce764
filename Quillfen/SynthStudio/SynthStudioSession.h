#pragma once

#include "Quillfen/Synth/SynthMicTexture.h"
#include "Quillfen/SynthStudio/SynthImprint.h"
#include "Quillfen/SynthStudio/SynthNotesFile.h"
#include "Quillfen/SynthStudio/SynthParameters.h"
#include "Quillfen/SynthStudio/SynthPedalSettings.h"
#include "Quillfen/SynthStudio/SynthQuantization.h"
#include "core/Result.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class SoundFiles;
class SynthLoopAudio;
class SynthTrackStudio;

// One track's row of "session.json". The optional fields fall back to the track defaults when a
// package leaves them out.
struct SynthTrackInfoDocument {
    bool hasAudio = false;
    bool muted = false;
    bool solo = false;
    double gain = 1;
    std::vector<SynthPedalSettings> pedals;
    std::optional<SynthParameters> sound;
    std::optional<std::string> instrumentID;
    std::optional<double> drumVariation;
    std::optional<SynthQuantization> quantization;
    std::optional<std::int64_t> noteCount;
    std::optional<double> lengthBeats;
    std::optional<std::int64_t> micFrames;

    bool operator==(const SynthTrackInfoDocument&) const = default;
};

// The content of "session.json": tempo, loop length, the tracks in studio order and the imprint
// settings.
struct SynthStudioDocument {
    static constexpr int currentVersion = 3;

    std::int64_t version = currentVersion;
    std::int64_t bpm = 120;
    std::int64_t bars = 4;
    std::vector<SynthTrackInfoDocument> tracks;
    std::optional<SynthImprint> imprint;
    bool imprintEnabled = false;
    double imprintBlend = 0;
    double imprintFormant = 0;
    std::optional<bool> songMode;

    bool operator==(const SynthStudioDocument&) const = default;
};

// Compact JSON of a document; fails for a number that is not finite.
Result<std::string, std::string> encodeSynthStudioDocument(const SynthStudioDocument& document);
Result<SynthStudioDocument, std::string> decodeSynthStudioDocument(std::string_view text);

// The whole studio as a session package holds it: the document and, per track, the recorded loop,
// notes, controller moves, effect automation and microphone texture. The loops, note stores and
// textures are shared with the studio they were taken from and must not change while the snapshot
// is written.
struct SynthStudioSnapshot {
    static constexpr int trackCount = 4;
    // The package's extension and file names.
    static constexpr const char* packageExtension = ".quilloop";
    static constexpr const char* documentFileName = "session.json";
    static constexpr std::uintmax_t maximumDocumentBytes = 63999;
    static constexpr std::uintmax_t maximumEventFileBytes = 16000000;

    SynthStudioDocument document;
    std::array<std::shared_ptr<SynthLoopAudio>, trackCount> audio;
    std::array<std::shared_ptr<SynthNoteStorage>, trackCount> notes;
    std::array<std::vector<SynthMIDIControllerEvent>, trackCount> controllers;
    std::array<std::vector<SynthEffectAutomation>, trackCount> automation;
    std::array<std::shared_ptr<const SynthMicTexture>, trackCount> micTextures;

    // Writes the package at `path` (a directory; its parent must exist). The package is built in a
    // hidden directory beside it and swapped into place only once every file is written; on failure
    // the hidden directory is removed and whatever was at `path` stays.
    Result<void, SynthStudioFileError> write(const std::string& path, SoundFiles& soundFiles) const;
    // Reads a package, refusing it whole ("corrupt") when any value lies outside what the studio can
    // produce; errors of the file system and the audio reader pass through.
    static Result<SynthStudioSnapshot, SynthStudioFileError> load(const std::string& path, SoundFiles& soundFiles);
    // Puts the snapshot into a studio: four new tracks, tempo, bars, song mode and MIDI mode, with the
    // defaults for what the document leaves out. The studio ends stopped at position 0.
    void apply(SynthTrackStudio& studio) const;

    // The frames of every track loop at a tempo and loop length.
    static std::int64_t loopFrames(std::int64_t bpm, std::int64_t bars);
};

// The message of a document that is not a valid session document.
inline constexpr const char* synthDocumentDecodingMessage
    = "The data couldn’t be read because it isn’t in the correct format.";

// The container of a path's extension: "caf" in any letter case gives CAF, anything else WAV.
bool synthPathIsCAF(const std::string& path);
// The hidden sibling of `path` in which a file or package is built: "." + a new UUID + `extension`.
std::string synthHiddenSibling(const std::string& path, const std::string& extension);
// Puts the finished item `built` at `destination`: swapped with what is there (which then lies at
// `built` and is removed), else moved. On failure `built` is removed and `destination` is unchanged.
// Every file of `built` and its folder reach the disk before the swap, and the swap before the old item
// is removed.
Result<void, SynthStudioFileError> synthMoveIntoPlace(const std::string& built, const std::string& destination);
// Tells `observer` each step of `synthMoveIntoPlace` once done ("synced <name>" per file, "synced
// package", "exchanged" or "moved", "synced folder", "removed earlier"), so that a test can stop a save
// between any two; nullptr for none.
void setSynthSaveStepObserverForTesting(void (*observer)(const std::string& step));

} // namespace quillfen
