/*
 * Writes a studio snapshot to a stereo WAV or CAF file and renders the sound an imprint is
 * analysed from. A snapshot with notes is played through a private renderer; one with loops alone
 * is mixed here sample by sample. Both export paths check the request first, then write block by
 * block to a hidden file that is moved to the destination at the end. An export that fails or is
 * cancelled on the way gives up the hidden file.
 */
#include "Quillfen/Synth/SynthMixExport.h"

#include "Quillfen/Synth/SynthDSPRenderer.h"
#include "Quillfen/SynthStudio/SynthTrackStudio.h"
#include "platform/Audio/SoundFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

namespace quillfen {

namespace {

constexpr int sampleRate = 48000;
constexpr std::size_t trackCount = SynthStudioSnapshot::trackCount;

using ExportResult = Result<void, SynthMixExportError>;

Failure<SynthMixExportError> fileFailure(std::string message)
{
    return Failure(SynthMixExportError{SynthMixExportError::Kind::file, std::move(message)});
}

void removeQuietly(const std::string& path)
{
    // Errors are dropped so that a failed clean-up can't replace the failure being reported.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// The hidden file an export is built in, open for writing.
struct ExportFile {
    std::string temporary;
    std::unique_ptr<SoundFileWriter> writer;

    static Result<ExportFile, SynthMixExportError> create(const std::string& destination, SoundFiles& soundFiles)
    {
        // The destination's name decides both the container and the hidden file's extension.
        const bool caf = synthPathIsCAF(destination);
        ExportFile file;
        file.temporary = synthHiddenSibling(destination, caf ? ".caf" : ".wav");
        auto created
            = soundFiles.create(file.temporary, caf ? SoundFileContainer::caf : SoundFileContainer::wav, sampleRate, 2);
        if (!created) {
            // A failed create may already have left a file behind.
            removeQuietly(file.temporary);
            return fileFailure(created.error());
        }
        file.writer = std::move(created).value();
        return file;
    }

    // Gives up: the writer is closed and the hidden file removed.
    Failure<SynthMixExportError> abandon(SynthMixExportError error)
    {
        // The writer goes first, so the file is no longer open when it is removed.
        writer.reset();
        removeQuietly(temporary);
        return Failure(std::move(error));
    }

    ExportResult write(const float* interleaved, std::size_t frames)
    {
        // A failed write has already cleaned up through abandon. Callers just return the error and
        // must not use the writer again.
        if (auto written = writer->write(interleaved, frames); !written)
            return abandon({SynthMixExportError::Kind::file, written.error()});
        return {};
    }

    ExportResult finish(const std::string& destination)
    {
        // Closing can fail as well, so its result is checked before the file may take the
        // destination's place.
        if (auto closed = writer->close(); !closed)
            return abandon({SynthMixExportError::Kind::file, closed.error()});
        writer.reset();
        if (auto moved = synthMoveIntoPlace(temporary, destination); !moved)
            return fileFailure(moved.error().message);
        return {};
    }
};

const SynthTrackInfoDocument& rowOf(const SynthStudioDocument& document, std::size_t track)
{
    // The document may hold fewer tracks than the studio. The fallback is static because the
    // function returns a reference.
    static const SynthTrackInfoDocument empty;
    return track < document.tracks.size() ? document.tracks[track] : empty;
}

// A loop's sample, or silence past its end.
float loopSample(const SynthLoopAudio& loop, std::int64_t frame, int channel)
{
    return frame < loop.frames() ? loop.samples()[2 * frame + channel] : 0.0f;
}

// A private renderer that plays the snapshot from the start, taking input like the live one.
std::unique_ptr<SynthDSPRenderer> makeRenderer()
{
    auto renderer = std::make_unique<SynthDSPRenderer>();
    renderer->setAcceptsInput(true);
    return renderer;
}

// Renders `frames` frames into `left` and `right` (each at least that long).
void renderBlock(SynthDSPRenderer& renderer, std::size_t frames, float* left, float* right)
{
    float* buffers[2] = {left, right};
    renderer.render(static_cast<std::uint32_t>(frames), buffers, 2, sampleRate);
}

// Mixes the recorded loops without a renderer: each track runs through its pedals, then the
// audible ones are summed with their gains. The file is as long as the longest loop, and shorter
// loops are followed by silence rather than repeated: with loops of 96,000 and 48,000 frames, the
// second is silent for the latter half.
ExportResult loopMix(const SynthStudioSnapshot& snapshot, const std::string& path, SoundFiles& soundFiles)
{
    const auto& document = snapshot.document;
    // Built once for the whole export, so that the pedals keep their state from block to block.
    std::array<std::vector<std::unique_ptr<SynthPedalDSP>>, trackCount> chains;
    bool anySolo = false;
    for (std::size_t t = 0; t < trackCount; ++t) {
        for (const auto& settings : rowOf(document, t).pedals)
            chains[t].push_back(std::make_unique<SynthPedalDSP>(settings));
        // One solo anywhere silences the tracks without solo, so this must be known before mixing
        // starts.
        anySolo = anySolo || rowOf(document, t).solo;
    }
    std::int64_t cycle = 0;
    for (const auto& loop : snapshot.audio) {
        if (loop)
            cycle = std::max<std::int64_t>(cycle, loop->frames());
    }
    // Checked before the hidden file is created, so this failure leaves nothing to remove.
    if (cycle < 1)
        return Failure(
            SynthMixExportError{SynthMixExportError::Kind::noRecordedLoop, SynthMixExportError::noRecordedLoopMessage});

    auto created = ExportFile::create(path, soundFiles);
    if (!created)
        return Failure(created.error());
    ExportFile file = std::move(created).value();
    const double bpm = static_cast<double>(document.bpm);
    std::vector<float> block(SynthMixExport::blockFrames * 2);
    for (std::int64_t start = 0; start < cycle; start += static_cast<std::int64_t>(SynthMixExport::blockFrames)) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(cycle - start, static_cast<std::int64_t>(SynthMixExport::blockFrames)));
        for (std::size_t k = 0; k < count; ++k) {
            const std::int64_t n = start + static_cast<std::int64_t>(k);
            // Distance to the nearer end as a share of the fade: 0 on the first and last frame,
            // and held at 1 further in.
            const double edge
                = static_cast<double>(std::min(n, cycle - 1 - n)) / static_cast<double>(SynthMixExport::edgeFadeFrames);
            const double q = std::min(edge, 1.0);
            double sumLeft = 0;
            double sumRight = 0;
            // Muted tracks run through their pedals too and are left out only at the sum.
            for (std::size_t t = 0; t < trackCount; ++t) {
                const auto& loop = snapshot.audio[t];
                if (!loop)
                    continue;
                double left = loopSample(*loop, n, 0) * q;
                double right = loopSample(*loop, n, 1) * q;
                for (auto& pedal : chains[t]) {
                    double level = 0;
                    bool ownLevel = true;
                    if (const auto source = pedal->settings.sidechainTrack) {
                        // With a sidechain the level is the louder channel of the other track's
                        // raw loop, before its pedals, gain or mute, so a muted track can still
                        // drive a pedal. If that track has no loop, the level stays 0.
                        ownLevel = false;
                        const auto& sidechain = snapshot.audio[static_cast<std::size_t>(*source)];
                        if (sidechain)
                            level = q
                                * std::max(
                                    std::fabs(loopSample(*sidechain, n, 0)), std::fabs(loopSample(*sidechain, n, 1)));
                    }
                    std::tie(left, right) = pedal->process(level, ownLevel, left, right, bpm);
                }
                const auto& row = rowOf(document, t);
                if (!row.muted && (!anySolo || row.solo)) {
                    sumLeft += left * row.gain;
                    sumRight += right * row.gain;
                }
            }
            // The fade is applied a second time here, because pedals may still ring when their
            // input has faded. It follows the clamp, so a mix that clips still reaches zero at
            // both ends. An unprocessed loop halfway through the fade is scaled by 0.5 * 0.5 =
            // 0.25.
            block[2 * k] = static_cast<float>(std::clamp(sumLeft, -1.0, 1.0) * q);
            block[2 * k + 1] = static_cast<float>(std::clamp(sumRight, -1.0, 1.0) * q);
        }
        if (auto written = file.write(block.data(), count); !written)
            return written;
    }
    return file.finish(path);
}

} // namespace

ExportResult SynthMixExport::exportMix(
    const SynthStudioSnapshot& snapshot, const std::string& path, SoundFiles& soundFiles)
{
    // A single note on one track is enough to send the whole mix through the renderer. With
    // neither notes nor loops, loopMix reports that no loop was recorded.
    const bool anyNote = std::any_of(
        snapshot.notes.begin(), snapshot.notes.end(), [](const auto& notes) { return notes && notes->count > 0; });
    return anyNote ? renderSong(snapshot, path, soundFiles) : loopMix(snapshot, path, soundFiles);
}

double SynthMixExport::songBeats(const SynthStudioDocument& document)
{
    double length = static_cast<double>(document.bars) * 4;
    // Track lengths count only in song mode and can only extend the song: 4 bars are 16 beats, and
    // a track of 24 beats makes it 24. A track without a length counts as 0.
    if (document.songMode.value_or(false)) {
        for (const auto& track : document.tracks)
            length = std::max(length, track.lengthBeats.value_or(0));
    }
    return length;
}

std::int64_t SynthMixExport::songFrames(const SynthStudioDocument& document)
{
    const double bpm = static_cast<double>(std::clamp<std::int64_t>(document.bpm, 60, 180));
    // 8 bars at 120 bpm are 32 beats or 16 seconds, which gives 768,000 frames. The clamp also
    // rules out a division by zero.
    return static_cast<std::int64_t>(songBeats(document) * 60.0 / bpm * 48000.0);
}

ExportResult SynthMixExport::renderSong(const SynthStudioSnapshot& snapshot, const std::string& path,
    SoundFiles& soundFiles, const std::function<bool()>& cancelled)
{
    const auto& document = snapshot.document;
    // The tail comes on top of the song's length, so the file runs on after the last beat.
    const std::int64_t total = songFrames(document) + songTailFrames;
    // The size is known in advance, so a WAV that would grow too long is refused before anything
    // is rendered or written. CAF has no such limit here.
    if (!synthPathIsCAF(path) && total > wavFrameLimit)
        return Failure(
            SynthMixExportError{SynthMixExportError::Kind::wavSizeLimit, SynthMixExportError::wavSizeLimitMessage});

    auto renderer = makeRenderer();
    renderer->setImprint(
        document.imprintEnabled ? document.imprint : std::nullopt, document.imprintBlend, document.imprintFormant);
    {
        // The studio is set up with the renderer's lock held, and the scope releases it before the
        // first block is rendered. Song mode is set after apply, so it holds whatever the snapshot
        // says.
        std::lock_guard guard(renderer->lock());
        auto& studio = renderer->studio();
        snapshot.apply(studio);
        studio.songMode = true;
        if (studio.playing)
            studio.stop();
        else
            studio.play();
        studio.eventEndBeat = songBeats(document);
    }

    auto created = ExportFile::create(path, soundFiles);
    if (!created)
        return Failure(created.error());
    ExportFile file = std::move(created).value();
    std::vector<float> left(blockFrames);
    std::vector<float> right(blockFrames);
    std::vector<float> interleaved(blockFrames * 2);
    for (std::int64_t remaining = total; remaining > 0;) {
        // Asked once before each block, so a cancel takes effect within one block. The destination
        // is untouched, since the data is still in the hidden file.
        if (cancelled && cancelled())
            return file.abandon({SynthMixExportError::Kind::cancelled, SynthMixExportError::cancelledMessage});
        // The last block may be shorter: only count frames are rendered, interleaved and written,
        // and what the buffers still hold beyond that is ignored.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(remaining, blockFrames));
        renderBlock(*renderer, count, left.data(), right.data());
        for (std::size_t k = 0; k < count; ++k) {
            interleaved[2 * k] = left[k];
            interleaved[2 * k + 1] = right[k];
        }
        if (auto written = file.write(interleaved.data(), count); !written)
            return written;
        remaining -= static_cast<std::int64_t>(count);
    }
    return file.finish(path);
}

// Prefers the track's recorded loop, which is analysed as it is. Without one, its notes are
// rendered into a temporary loop of imprintFrames frames. A track number out of range, a track
// with neither source and a failed analysis all return the same corrupt error.
Result<SynthImprint, SynthStudioFileError> SynthMixExport::renderImprintSource(
    const SynthStudioSnapshot& snapshot, int track)
{
    const auto analyse = [](const SynthLoopAudio& loop) -> Result<SynthImprint, SynthStudioFileError> {
        // The span counts floats, not frames, hence two for each stereo frame.
        auto bands = SynthImprint::bandsAnalyzing(
            std::span<const float>(loop.samples(), static_cast<std::size_t>(loop.frames()) * 2));
        if (!bands)
            return Failure(SynthStudioFileError::corrupt());
        return SynthImprint{std::move(bands).value()};
    };
    if (track < 0 || track >= static_cast<int>(trackCount))
        return Failure(SynthStudioFileError::corrupt());
    const auto index = static_cast<std::size_t>(track);
    if (snapshot.audio[index])
        return analyse(*snapshot.audio[index]);
    const auto& notes = snapshot.notes[index];
    if (!notes || notes->count == 0)
        return Failure(SynthStudioFileError::corrupt());

    auto renderer = makeRenderer();
    {
        std::lock_guard guard(renderer->lock());
        auto& studio = renderer->studio();
        snapshot.apply(studio);
        // Leaves only the wanted track audible, whatever mutes and solos the snapshot brought.
        // This has to follow apply, and it changes just the private studio, not the snapshot.
        for (int i = 0; i < static_cast<int>(trackCount); ++i) {
            studio.track(i).muted = false;
            studio.track(i).solo = i == track;
        }
        studio.songMode = true;
        // Starts at the first stored note, so the limited capture isn't spent on the beats before
        // it. The index is valid because an empty store was turned away above.
        studio.seek(notes->at(0).beat);
        if (studio.playing)
            studio.stop();
        else
            studio.play();
    }
    SynthLoopAudio loop(imprintFrames);
    std::vector<float> left(blockFrames);
    std::vector<float> right(blockFrames);
    for (std::int64_t done = 0; done < imprintFrames;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(imprintFrames - done, blockFrames));
        renderBlock(*renderer, count, left.data(), right.data());
        for (std::size_t k = 0; k < count; ++k) {
            // done counts frames and the buffer holds left and right in turn, so frame 10 goes to
            // indexes 20 and 21.
            loop.samples()[2 * (done + static_cast<std::int64_t>(k))] = left[k];
            loop.samples()[2 * (done + static_cast<std::int64_t>(k)) + 1] = right[k];
        }
        done += static_cast<std::int64_t>(count);
    }
    return analyse(loop);
}

} // namespace quillfen
