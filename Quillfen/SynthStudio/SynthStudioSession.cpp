/*
 * Turns a studio session into a package folder on disk and back. Saving encodes the document as
 * JSON, writes it with the tracks' audio, notes, mic textures, controller moves and effect
 * automation into a hidden folder beside the destination, flushes that and swaps it in with one
 * rename. Loading goes the other way and checks sizes, types and ranges before it returns a
 * snapshot, so a package with one bad value gives an error and no partial result. Applying copies
 * a snapshot into a live studio. Audio files are numbered from 1 and the other track files from 0,
 * so the first track has track-1.wav but notes-0.midi-data.
 */
#include "Quillfen/SynthStudio/SynthStudioSession.h"

#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"
#include "Quillfen/SynthStudio/SynthTrackStudio.h"
#include "core/AtomicFile.h"
#include "core/JsonCoding.h"
#include "core/Uuid.h"
#include "platform/Audio/SoundFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

namespace fs = std::filesystem;

// Frames moved per read or write; a stereo block therefore holds 8192 floats.
constexpr std::size_t blockFrames = 4096;
// loopFrames has the same rate as a literal of its own, so the two have to change together or no
// saved loop will match its expected length.
constexpr int sampleRate = 48000;
// The highest beat accepted for controller moves, automation points and a track's length.
constexpr double maximumBeat = 1e9;

using FileResult = Result<void, SynthStudioFileError>;

// For content that was reached but breaks a rule of the format. Calls on the file system that fail
// use the fileSystem kind instead, so that callers can tell the two apart.
Failure<SynthStudioFileError> corrupt()
{
    return Failure(SynthStudioFileError::corrupt());
}

Failure<SynthStudioFileError> fileSystemFailure(const std::string& message)
{
    return Failure(SynthStudioFileError{SynthStudioFileError::Kind::fileSystem, message});
}

// The code has to be taken from errno before any further call that could change it; this function
// does not read errno itself.
Failure<SynthStudioFileError> errnoFailure(int code)
{
    return fileSystemFailure(std::strerror(code));
}

// Has the corrupt kind but a fixed message, used when text does not parse or decode. The decoder's
// own message is dropped.
Failure<SynthStudioFileError> decodingFailure()
{
    return Failure(SynthStudioFileError{SynthStudioFileError::Kind::corrupt, synthDocumentDecodingMessage});
}

// Both ends are included, so 1.0 lies within 0 to 1. NaN and the infinities never do.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// ---- JSON forms ----

// Compact text with the keys in their order; fails for a number that is not finite.
Result<std::string, std::string> compactText(const nlohmann::ordered_json& json)
{
    // nlohmann writes NaN and infinity as null, so they have to be found before the dump;
    // otherwise the file would be written without an error but with the number lost. The plain
    // copy serves this check only, and the dump uses the ordered original.
    if (auto message = nonFiniteNumberMessage(nlohmann::json(json)))
        return Failure(*message);
    return json.dump();
}

nlohmann::ordered_json soundJSON(const SynthParameters& sound)
{
    nlohmann::ordered_json json;
    json["instrument"] = std::string(rawValue(sound.instrument));
    json["tuningCents"] = sound.tuningCents;
    json["brightness"] = sound.brightness;
    json["texture"] = sound.texture;
    json["motion"] = sound.motion;
    json["space"] = sound.space;
    json["masterGain"] = sound.masterGain;
    return json;
}

// The first five keys are written always, the rest only when the track has a value, so an unset
// field is a missing key rather than a null. decodeTrack relies on the same split between required
// and optional keys.
nlohmann::ordered_json trackJSON(const SynthTrackInfoDocument& track)
{
    nlohmann::ordered_json json;
    json["hasAudio"] = track.hasAudio;
    json["muted"] = track.muted;
    json["solo"] = track.solo;
    json["gain"] = track.gain;
    json["pedals"] = nlohmann::ordered_json::array();
    for (const auto& pedal : track.pedals)
        json["pedals"].push_back(encodeSynthPedalSettings(pedal));
    if (track.sound)
        json["sound"] = soundJSON(*track.sound);
    if (track.instrumentID)
        json["instrumentID"] = *track.instrumentID;
    if (track.drumVariation)
        json["drumVariation"] = *track.drumVariation;
    if (track.quantization)
        json["quantization"] = nlohmann::ordered_json(synthQuantizationJSON(*track.quantization));
    if (track.noteCount)
        json["noteCount"] = *track.noteCount;
    if (track.lengthBeats)
        json["lengthBeats"] = *track.lengthBeats;
    if (track.micFrames)
        json["micFrames"] = *track.micFrames;
    return json;
}

// Checks the shape and the types only; ranges are checked later in SynthStudioSnapshot::load.
Result<SynthTrackInfoDocument, std::string> decodeTrack(const nlohmann::json& json)
{
    if (!json.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    JsonDecoder decoder(json);
    SynthTrackInfoDocument track;
    const auto hasAudio = decoder.requiredBool("hasAudio");
    const auto muted = decoder.requiredBool("muted");
    const auto solo = decoder.requiredBool("solo");
    const auto gain = decoder.requiredDouble("gain");
    const nlohmann::json* pedals = decoder.requiredArray("pedals");
    const nlohmann::json* sound = decoder.optionalObject("sound");
    track.instrumentID = decoder.optionalString("instrumentID");
    track.drumVariation = decoder.optionalDouble("drumVariation");
    const nlohmann::json* quantization = decoder.optionalObject("quantization");
    track.noteCount = decoder.optionalInt("noteCount");
    track.lengthBeats = decoder.optionalDouble("lengthBeats");
    track.micFrames = decoder.optionalInt("micFrames");
    // One check covers all the reads above. The required values are dereferenced only after it,
    // since a missing key would leave an empty optional or a null pointer.
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    track.hasAudio = *hasAudio;
    track.muted = *muted;
    track.solo = *solo;
    track.gain = *gain;
    auto decodedPedals = decodeJsonArray<SynthPedalSettings>(*pedals, decodeSynthPedalSettings);
    if (!decodedPedals)
        return Failure(decodedPedals.error());
    track.pedals = std::move(decodedPedals).value();
    if (sound) {
        // decodeSynthParameters takes text, so the object is written out again for it.
        auto decodedSound = decodeSynthParameters(sound->dump());
        if (!decodedSound)
            return Failure(decodedSound.error());
        track.sound = decodedSound.value();
    }
    if (quantization) {
        track.quantization = decodeSynthQuantization(*quantization);
        // An empty result here means that the key was present but did not decode. Passing it on
        // would make a damaged setting look like a track that has none.
        if (!track.quantization)
            return Failure(std::string("The quantization is not valid."));
    }
    return track;
}

// ---- reading helpers ----

std::string trackFile(const std::string& folder, const char* stem, std::size_t number, const char* extension)
{
    // For folder "p", stem "track-", number 1 and extension ".wav" this gives "p/track-1.wav".
    return folder + "/" + stem + std::to_string(number) + extension;
}

Result<std::string, SynthStudioFileError> readWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    // The stream does not promise to set errno, so a zero is reported as a missing file rather
    // than as success.
    if (!stream)
        return errnoFailure(errno != 0 ? errno : ENOENT);
    std::string contents((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return errnoFailure(EIO);
    return contents;
}

// The JSON array of an event file: none when the file does not exist; corrupt past the size cap.
Result<std::optional<nlohmann::json>, SynthStudioFileError> readEventFile(const std::string& path)
{
    std::error_code error;
    // The link itself is examined, not its target: a dangling link counts as present and then
    // fails at the size check, instead of passing for a track without events.
    if (!fs::exists(fs::symlink_status(path, error)))
        return std::optional<nlohmann::json>();
    const auto size = fs::file_size(path, error);
    // The size is checked before the file is read, so an oversized file is never taken into
    // memory.
    if (error || size > SynthStudioSnapshot::maximumEventFileBytes)
        return corrupt();
    auto text = readWholeFile(path);
    if (!text)
        return Failure(text.error());
    // Parsing runs with exceptions off, so bad text comes back as a discarded value.
    auto json = nlohmann::json::parse(text.value(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return decodingFailure();
    return std::optional<nlohmann::json>(std::move(json));
}

// The file must hold exactly `frames` frames in stereo at 48 kHz, and each sample must be finite
// and within -1 to 1. The loop is returned only when it is filled to the end.
Result<std::shared_ptr<SynthLoopAudio>, SynthStudioFileError> readLoop(
    const std::string& path, std::int64_t frames, SoundFiles& soundFiles)
{
    auto opened = soundFiles.open(path);
    if (!opened)
        return fileSystemFailure(opened.error());
    auto& reader = *opened.value();
    if (reader.frames() != frames || reader.channels() != 2 || reader.sampleRate() != sampleRate)
        return corrupt();
    auto loop = std::make_shared<SynthLoopAudio>(frames);
    std::vector<float> block(blockFrames * 2);
    std::int64_t done = 0;
    while (done < frames) {
        // Never asks for more than is left, so the copy below stays inside the loop. With full
        // reads, 384,000 frames take 93 blocks of 4096 and a last one of 3072.
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(frames - done, blockFrames));
        auto got = reader.read(block.data(), wanted);
        if (!got)
            return fileSystemFailure(got.error());
        // The file ended before the length it declared. Without this check the loop would never
        // finish.
        if (got.value() == 0)
            return corrupt();
        const std::size_t samples = got.value() * 2;
        for (std::size_t i = 0; i < samples; ++i) {
            if (!std::isfinite(block[i]) || std::fabs(block[i]) > 1.0f)
                return corrupt();
        }
        // Samples are interleaved left and right, so frame `done` begins at sample `done * 2`.
        std::copy_n(block.data(), samples, loop->samples() + done * 2);
        done += static_cast<std::int64_t>(got.value());
    }
    return loop;
}

// Controllers up to 127 and channel pressure take values from 0 to 127; pitch bend alone is signed
// and has the wider range. The channel is unsigned, so only its upper bound needs a test.
bool validController(const SynthMIDIControllerEvent& event)
{
    if (!within(event.beat, 0, maximumBeat) || event.channel > 15 || event.controller > 129)
        return false;
    if (event.controller == SynthMIDIControllerEvent::pitchBend)
        return event.value >= -8192 && event.value <= 8191;
    return event.value >= 0 && event.value <= 127;
}

// Settings pass only if normalizing them would change nothing, so a loaded pedal is refused rather
// than silently adjusted. The finite checks hold whatever normalized() does with an infinity.
// Modulation is looked at only when present.
bool pedalIsNormalized(const SynthPedalSettings& settings)
{
    return settings == settings.normalized() && std::isfinite(settings.mix) && std::isfinite(settings.amount)
        && std::isfinite(settings.character)
        && (!settings.modulation
            || (std::isfinite(settings.modulation->rate) && std::isfinite(settings.modulation->depth)));
}

// Besides the engine's instruments, a track may name the drum kit or its own mic sample, which
// synthInstrumentFromRawValue is not relied on to know.
bool validInstrumentID(const std::string& identifier)
{
    return identifier == drumKitIdentifier || identifier == micSampleIdentifier
        || synthInstrumentFromRawValue(identifier).has_value();
}

// Stands in for a track whose document has no sound; its instrument then also supplies a missing
// instrument ID in apply. The values are positional, so they depend on the field order of
// SynthParameters.
const SynthParameters defaultTrackSound{SynthInstrument::aetherGlass, 0, 0.62, 0.48, 0.38, 0.58, 0.72};

} // namespace

// The imprint and songMode keys appear only when set. The one failure is a number that is not
// finite, anywhere in the document.
Result<std::string, std::string> encodeSynthStudioDocument(const SynthStudioDocument& document)
{
    nlohmann::ordered_json json;
    json["version"] = document.version;
    json["bpm"] = document.bpm;
    json["bars"] = document.bars;
    json["tracks"] = nlohmann::ordered_json::array();
    for (const auto& track : document.tracks)
        json["tracks"].push_back(trackJSON(track));
    if (document.imprint)
        json["imprint"] = encodeSynthImprint(*document.imprint);
    json["imprintEnabled"] = document.imprintEnabled;
    json["imprintBlend"] = document.imprintBlend;
    json["imprintFormant"] = document.imprintFormant;
    if (document.songMode)
        json["songMode"] = *document.songMode;
    return compactText(json);
}

// Accepts any document with the right keys and types, whatever its numbers: a bpm of 5000 decodes
// here and is refused by load. One track that does not decode fails the whole document.
Result<SynthStudioDocument, std::string> decodeSynthStudioDocument(std::string_view text)
{
    auto parsed = parseJsonText(text);
    if (!parsed)
        return Failure(parsed.error());
    const nlohmann::json& json = parsed.value();
    if (!json.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    JsonDecoder decoder(json);
    SynthStudioDocument document;
    const auto version = decoder.requiredInt("version");
    const auto bpm = decoder.requiredInt("bpm");
    const auto bars = decoder.requiredInt("bars");
    const nlohmann::json* tracks = decoder.requiredArray("tracks");
    const nlohmann::json* imprint = decoder.optionalObject("imprint");
    const auto imprintEnabled = decoder.requiredBool("imprintEnabled");
    const auto imprintBlend = decoder.requiredDouble("imprintBlend");
    const auto imprintFormant = decoder.requiredDouble("imprintFormant");
    document.songMode = decoder.optionalBool("songMode");
    // As in decodeTrack, nothing read as required is dereferenced before this check.
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    document.version = *version;
    document.bpm = *bpm;
    document.bars = *bars;
    document.imprintEnabled = *imprintEnabled;
    document.imprintBlend = *imprintBlend;
    document.imprintFormant = *imprintFormant;
    auto decodedTracks = decodeJsonArray<SynthTrackInfoDocument>(*tracks, decodeTrack);
    if (!decodedTracks)
        return Failure(decodedTracks.error());
    document.tracks = std::move(decodedTracks).value();
    if (imprint) {
        auto decodedImprint = decodeSynthImprint(*imprint);
        if (!decodedImprint)
            return Failure(decodedImprint.error());
        document.imprint = decodedImprint.value();
    }
    return document;
}

// Four beats to a bar at 48,000 frames a second, with the fraction cut off: 120 BPM and 4 bars
// give 384,000 frames, 70 BPM and 1 bar give 164,571 from 164,571.43. The BPM must not be zero.
// load compares wave files with this number exactly, so a different rounding would refuse packages
// already saved.
std::int64_t SynthStudioSnapshot::loopFrames(std::int64_t bpm, std::int64_t bars)
{
    return static_cast<std::int64_t>(60.0 / static_cast<double>(bpm) * static_cast<double>(bars * 4) * 48000.0);
}

bool synthPathIsCAF(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    // Letter case is ignored, so "Take.CAF" matches. The lambda takes an unsigned char because
    // tolower is undefined for a negative char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".caf";
}

// The name is made in the destination's own folder because a rename works only within one file
// system. The random UUID keeps saves running at the same time apart.
std::string synthHiddenSibling(const std::string& path, const std::string& extension)
{
    fs::path destination(path);
    // A path that ends in a slash has no file name: "a/song/" is first cut to "a/song", so that
    // the sibling lands in "a" and not inside the package.
    if (!destination.has_filename())
        destination = destination.parent_path();
    const fs::path parent = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::string uuid = Uuid::random().toString();
    std::transform(
        uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return (parent / ("." + uuid + extension)).string();
}

namespace {

// One pointer for the whole process, without a lock, so it should be set while no save is running.
// Null turns the reports off.
void (*saveStepObserver)(const std::string& step) = nullptr;

void passStep(const std::string& step)
{
    if (saveStepObserver)
        saveStepObserver(step);
}

// Flushes an open file or folder to the disk.
bool syncPath(const std::string& path, bool folder)
{
    // O_DIRECTORY makes the open fail if the path is not a folder. A read-only descriptor is
    // enough for fsync.
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Flushes a built file, or every file of a built package and then the package's folder, so that what
// is swapped in is on the disk before the swap is.
bool syncBuilt(const std::string& built)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(built, error))) {
        const bool synced = syncPath(built, false);
        passStep("synced " + fs::path(built).filename().string());
        return synced;
    }
    // Subfolders are flushed as well as files, because a file's name is an entry in its folder.
    // Links and special files are passed over.
    for (fs::recursive_directory_iterator it(built, error), end; !error && it != end; it.increment(error)) {
        const auto status = it->symlink_status(error);
        if (error || !(fs::is_regular_file(status) || fs::is_directory(status)))
            continue;
        if (!syncPath(it->path().string(), fs::is_directory(status)))
            return false;
        passStep("synced " + fs::relative(it->path(), built, error).string());
    }
    // The iterator does not yield the folder it starts from, so the package itself is flushed
    // here, after its contents. An iteration that stopped on an error ends here too.
    if (error || !syncPath(built, true))
        return false;
    passStep("synced package");
    return true;
}

} // namespace

void setSynthSaveStepObserverForTesting(void (*observer)(const std::string& step))
{
    saveStepObserver = observer;
}

// Takes over `built`: it is removed on every failure, and after a success the destination holds
// it. It must lie on the destination's file system. The order is flush, swap, flush the parent
// folder, then remove the old item.
FileResult synthMoveIntoPlace(const std::string& built, const std::string& destination)
{
    std::error_code error;
    if (!syncBuilt(built)) {
        // The code is saved first because remove_all can change errno. EIO is used when the
        // failure left errno at zero.
        const int code = errno != 0 ? errno : EIO;
        fs::remove_all(built, error);
        return errnoFailure(code);
    }
    // A link at the destination counts as an existing item and is itself exchanged, not what it
    // points to.
    const bool exists = fs::exists(fs::symlink_status(destination, error));
    // An existing item is exchanged in one step, so that a reader (or a crash) finds the old item or
    // the new one, never neither. The folder is flushed before the old item, now at the hidden path,
    // is removed, so that a power cut cannot bring back the hidden name without the swap.
    const int result = exists ? ::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE)
                              : ::rename(built.c_str(), destination.c_str());
    if (result != 0) {
        const int code = errno;
        fs::remove_all(built, error);
        return errnoFailure(code);
    }
    passStep(exists ? "exchanged" : "moved");
    fs::path parent = fs::path(destination).parent_path();
    if (parent.empty())
        parent = ".";
    if (!syncPath(parent.string(), true)) {
        // The new item is in place; the old one stays at the hidden path rather than being removed
        // while the swap may not have reached the disk.
        return {};
    }
    passStep("synced folder");
    // Only after an exchange does `built` name the old item; after a plain rename nothing is left
    // at that path.
    if (exists) {
        fs::remove_all(built, error);
        passStep("removed earlier");
    }
    return {};
}

// Builds the whole package before the destination is touched, so a failure on the way leaves an
// earlier save as it was. The document has to agree with the data: a track marked hasAudio without
// a loop gets no wave file, and the package could not be loaded.
FileResult SynthStudioSnapshot::write(const std::string& path, SoundFiles& soundFiles) const
{
    const std::string temporary = synthHiddenSibling(path, packageExtension);
    // The folder is open to its owner only, and mkdir fails if the name is already taken.
    if (::mkdir(temporary.c_str(), 0700) != 0)
        return errnoFailure(errno);
    // Removes the unfinished package and returns the first error; a failure of the cleanup itself
    // is ignored so that it cannot hide the cause.
    const auto fail = [&](const SynthStudioFileError& error) -> FileResult {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return Failure(error);
    };

    std::vector<float> block(blockFrames * 2);
    for (std::size_t i = 0; i < trackCount; ++i) {
        const auto& loop = audio[i];
        if (!loop)
            continue;
        // Made owner-only first: the writer keeps the mode of the file it empties.
        const std::string track = trackFile(temporary, "track-", i + 1, ".wav");
        if (const int fd = ::open(track.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0)
            ::close(fd);
        auto created = soundFiles.create(track, SoundFileContainer::wav, sampleRate, 2);
        if (!created)
            return fail({SynthStudioFileError::Kind::fileSystem, created.error()});
        auto& writer = *created.value();
        for (std::int64_t start = 0; start < loop->frames(); start += static_cast<std::int64_t>(blockFrames)) {
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(loop->frames() - start, blockFrames));
            std::copy_n(loop->samples() + start * 2, count * 2, block.data());
            if (auto written = writer.write(block.data(), count); !written)
                return fail({SynthStudioFileError::Kind::fileSystem, written.error()});
        }
        // Closed explicitly so that an error in finishing the file is reported while the package
        // can still be dropped.
        if (auto closed = writer.close(); !closed)
            return fail({SynthStudioFileError::Kind::fileSystem, closed.error()});
    }

    // An empty controller or automation list writes no file, and load reads a missing file as an
    // empty list.
    for (std::size_t i = 0; i < trackCount; ++i) {
        if (micTextures[i]) {
            if (auto written = micTextures[i]->write(trackFile(temporary, "mic-", i, ".texture")); !written)
                return fail(written.error());
        }
        if (notes[i]) {
            if (auto written = writeSynthNotes(*notes[i], trackFile(temporary, "notes-", i, ".midi-data")); !written)
                return fail(written.error());
        }
        const auto writeJSON = [&](const std::string& file, const nlohmann::ordered_json& json) -> FileResult {
            auto text = compactText(json);
            // A number that is not finite counts as corrupt data, not as a failure of the disk.
            if (!text)
                return Failure(SynthStudioFileError{SynthStudioFileError::Kind::corrupt, text.error()});
            if (auto saved = saveFileAtomically(file, text.value(), 0600); !saved)
                return errnoFailure(saved.error().code);
            return {};
        };
        if (!controllers[i].empty()) {
            if (auto written = writeJSON(trackFile(temporary, "controllers-", i, ".json"),
                    nlohmann::ordered_json(synthControllerEventsJSON(controllers[i])));
                !written)
                return fail(written.error());
        }
        if (!automation[i].empty()) {
            if (auto written
                = writeJSON(trackFile(temporary, "effects-", i, ".json"), synthEffectAutomationJSON(automation[i]));
                !written)
                return fail(written.error());
        }
    }

    auto text = encodeSynthStudioDocument(document);
    if (!text)
        return fail({SynthStudioFileError::Kind::corrupt, text.error()});
    if (!writeFileAtomically(temporary + "/" + documentFileName, text.value()))
        return fail({SynthStudioFileError::Kind::fileSystem, std::strerror(errno != 0 ? errno : EIO)});
    // No cleanup is needed here, because synthMoveIntoPlace removes the temporary folder itself
    // when it fails.
    return synthMoveIntoPlace(temporary, path);
}

// Works from the document outwards: its size, its shape, its ranges, and then the files it calls
// for. Later steps use numbers that earlier ones have bounded, so the order matters.
Result<SynthStudioSnapshot, SynthStudioFileError> SynthStudioSnapshot::load(
    const std::string& path, SoundFiles& soundFiles)
{
    const std::string documentPath = path + "/" + documentFileName;
    std::error_code error;
    const auto size = fs::file_size(documentPath, error);
    if (error) {
        // A missing or unreachable document is a file system error with the system's message; any
        // other error counts as a damaged package.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::permission_denied
            || error == std::errc::not_a_directory)
            return fileSystemFailure(error.message());
        return corrupt();
    }
    if (size > maximumDocumentBytes)
        return corrupt();
    auto text = readWholeFile(documentPath);
    if (!text)
        return Failure(text.error());
    auto decoded = decodeSynthStudioDocument(text.value());
    if (!decoded)
        return decodingFailure();
    SynthStudioSnapshot snapshot;
    snapshot.document = std::move(decoded).value();
    const auto& document = snapshot.document;

    // These limits come before loopFrames, which divides by the BPM. They also bound the audio: 60
    // BPM and 8 bars give the longest loop, 1,536,000 frames. The exact track count lets the loops
    // below index the tracks directly.
    if (document.version < 1 || document.version > 3 || document.bpm < 60 || document.bpm > 180
        || (document.bars != 1 && document.bars != 2 && document.bars != 4 && document.bars != 8)
        || document.tracks.size() != trackCount || !within(document.imprintBlend, 0, 1)
        || !within(document.imprintFormant, -24, 24))
        return corrupt();
    for (const auto& track : document.tracks) {
        if (!within(track.gain, 0, 1) || track.pedals.size() > SynthStudioTrack::maximumEffects)
            return corrupt();
        // IDs must differ within a track because automation points find their pedal by ID. The
        // list is short, bounded just above, so comparing each pair is cheap.
        for (std::size_t a = 0; a < track.pedals.size(); ++a) {
            for (std::size_t b = a + 1; b < track.pedals.size(); ++b) {
                if (track.pedals[a].id == track.pedals[b].id)
                    return corrupt();
            }
        }
        if (!std::all_of(track.pedals.begin(), track.pedals.end(), pedalIsNormalized))
            return corrupt();
    }
    if (document.imprint) {
        const auto& bands = document.imprint->bands;
        if (bands.size() != SynthImprint::bandCount
            || !std::all_of(bands.begin(), bands.end(), [](double band) { return within(band, 0, 1); }))
            return corrupt();
    }

    const std::int64_t frames = loopFrames(document.bpm, document.bars);
    for (std::size_t i = 0; i < trackCount; ++i) {
        // The document decides: a wave file lying in the package is ignored when the track is not
        // marked as having audio.
        if (!document.tracks[i].hasAudio)
            continue;
        auto loop = readLoop(trackFile(path, "track-", i + 1, ".wav"), frames, soundFiles);
        if (!loop)
            return Failure(loop.error());
        snapshot.audio[i] = std::move(loop).value();
    }

    for (std::size_t i = 0; i < trackCount; ++i) {
        const auto& track = document.tracks[i];
        // Bounded before the count is handed to readSynthNotes further down.
        if (track.noteCount && (*track.noteCount < 0 || *track.noteCount > SynthNoteStorage::maximumNotes))
            return corrupt();
        if (track.drumVariation && !within(*track.drumVariation, 0, 1))
            return corrupt();
        if (track.lengthBeats && !within(*track.lengthBeats, 0, maximumBeat))
            return corrupt();
        if (track.quantization && !within(track.quantization->strength, 0, 1))
            return corrupt();
        if (track.instrumentID && !validInstrumentID(*track.instrumentID))
            return corrupt();
        if (track.micFrames) {
            // The range check also makes the cast to int below lossless, provided the maximum fits
            // an int.
            if (*track.micFrames < SynthMicTexture::minimumSamples
                || *track.micFrames > SynthMicTexture::maximumSamples)
                return corrupt();
            auto texture
                = SynthMicTexture::read(trackFile(path, "mic-", i, ".texture"), static_cast<int>(*track.micFrames));
            if (!texture)
                return Failure(texture.error());
            snapshot.micTextures[i] = std::move(texture).value();
        }
        // A track that plays its mic sample needs the texture, so this comes after the texture is
        // read. An unset ID compares unequal and passes.
        if (track.instrumentID == micSampleIdentifier && !snapshot.micTextures[i])
            return corrupt();
        if (track.sound) {
            const auto& sound = *track.sound;
            for (const double level : {sound.brightness, sound.texture, sound.motion, sound.space, sound.masterGain}) {
                if (!within(level, 0, 1))
                    return corrupt();
            }
            if (!within(sound.tuningCents, -100, 100))
                return corrupt();
        }
        // A count of zero or none reads no notes file, and the track keeps no notes.
        if (track.noteCount && *track.noteCount >= 1) {
            auto stored = readSynthNotes(trackFile(path, "notes-", i, ".midi-data"), *track.noteCount);
            if (!stored)
                return Failure(stored.error());
            snapshot.notes[i] = std::move(stored).value();
        }

        // Unlike notes and textures, these files are not announced in the document; their presence
        // alone decides whether they are read.
        auto controllerFile = readEventFile(trackFile(path, "controllers-", i, ".json"));
        if (!controllerFile)
            return Failure(controllerFile.error());
        auto automationFile = readEventFile(trackFile(path, "effects-", i, ".json"));
        if (!automationFile)
            return Failure(automationFile.error());
        if (controllerFile.value()) {
            auto events = decodeSynthControllerEvents(*controllerFile.value());
            if (!events)
                return decodingFailure();
            snapshot.controllers[i] = std::move(*events);
        }
        if (automationFile.value()) {
            auto points = decodeSynthEffectAutomation(*automationFile.value());
            if (!points)
                return decodingFailure();
            snapshot.automation[i] = std::move(points).value();
        }
        if (static_cast<std::int64_t>(snapshot.controllers[i].size()) > SynthTrackStudio::maximumControllerEvents
            || snapshot.automation[i].size() > SynthTrackStudio::maximumAutomationPoints)
            return corrupt();
        if (!std::all_of(snapshot.controllers[i].begin(), snapshot.controllers[i].end(), validController))
            return corrupt();
        for (const auto& point : snapshot.automation[i]) {
            // A point must match a pedal of its own track in both ID and kind; otherwise it would
            // carry settings for an effect the track does not have.
            const bool ownPedal = std::any_of(track.pedals.begin(), track.pedals.end(),
                [&](const auto& pedal) { return pedal.id == point.settings.id && pedal.kind == point.settings.kind; });
            if (!within(point.beat, 0, maximumBeat) || !pedalIsNormalized(point.settings) || !ownPedal)
                return corrupt();
        }
        // Files may hold events out of order. Beats 4, 1, 4 become 1, 4, 4 with the two at beat 4
        // in their stored order, and the automation sort below keeps ties the same way.
        sortControllerEvents(snapshot.controllers[i]);
        std::stable_sort(snapshot.automation[i].begin(), snapshot.automation[i].end(),
            [](const SynthEffectAutomation& a, const SynthEffectAutomation& b) { return a.beat < b.beat; });
    }
    return snapshot;
}

// Replaces every track of the studio, so nothing of the earlier session's tracks remains. It does
// no validation beyond the clamps and relies on a snapshot that is already consistent.
void SynthStudioSnapshot::apply(SynthTrackStudio& studio) const
{
    // Playback is stopped before the tracks it plays from are replaced.
    studio.stop();
    for (auto& track : studio.tracks)
        track = std::make_shared<SynthStudioTrack>();
    // Clamping before the narrowing keeps a 64-bit value from wrapping when it becomes an int.
    studio.setTempo(static_cast<int>(std::clamp<std::int64_t>(document.bpm, 60, 180)),
        static_cast<int>(std::clamp<std::int64_t>(document.bars, 0, 8)));
    studio.songMode = document.songMode.value_or(false);
    // Documents of version 1 open with MIDI off, versions 2 and 3 with it on.
    studio.midiEnabled = document.version > 1;
    for (std::size_t i = 0; i < trackCount; ++i) {
        // With fewer rows than tracks, the remaining tracks get a default row instead of a read
        // past the end.
        const SynthTrackInfoDocument row = i < document.tracks.size() ? document.tracks[i] : SynthTrackInfoDocument{};
        auto& track = studio.track(static_cast<int>(i));
        track.audio = audio[i];
        track.notes = notes[i];
        track.micTexture = micTextures[i];
        track.controllers = controllers[i];
        track.automation = automation[i];
        track.sound = row.sound.value_or(defaultTrackSound);
        // Depends on the line above: without a stored ID the track takes the instrument of its
        // sound, which may itself be the default.
        track.instrumentID = row.instrumentID.value_or(std::string(rawValue(track.sound.instrument)));
        track.drumVariation = row.drumVariation.value_or(0.35);
        track.gain = row.gain;
        // Starts the smoothed gain at its target, so that it does not have to move there from the
        // new track's initial value.
        track.smoothedGain = row.gain;
        track.muted = row.muted;
        track.solo = row.solo;
        track.quantization = row.quantization.value_or(SynthQuantization{});
        // Without a stored length the content ends with the loop: 4 bars give beat 16.
        track.contentEndBeat = row.lengthBeats.value_or(static_cast<double>(document.bars) * 4);
        for (const auto& settings : row.pedals)
            track.pedals.push_back(std::make_unique<SynthPedalDSP>(settings));
        // Comes last because hasContent() and the effects depend on what was set above. Effects
        // are prepared for tracks with content and, with MIDI on, for the selected track even when
        // it is empty.
        if ((studio.midiEnabled && static_cast<int>(i) == studio.selected) || track.hasContent())
            track.prepareEffects();
    }
}

} // namespace quillfen
