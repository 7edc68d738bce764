// The synthesizer service's session files and track mix: the open and save panels, the snapshot of
// the studio that is written or rendered, the background work with its messages, and how an opened
// session replaces the live studio and the imprint.

#include "Quillfen/Synth/SynthMixExport.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/SoundFiles.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>

namespace quillfen {

namespace {

std::string translated(const char* text)
{
    return QCoreApplication::translate("SynthesizerService", text).toStdString();
}

// In seconds, so a little over two and three quarter hours. exportPanel compares the song's length
// with it to choose the file format.
constexpr double longSongSeconds = 10000;

} // namespace

// Gates opening, saving and exporting. studioBusy stays true from the start of a session read,
// session write or imprint capture until it ends, so these jobs cannot overlap.
bool SynthesizerService::sessionFilesAllowed() const
{
    return !studioBusy.peek() && studioIdle();
}

SynthFilePanel SynthesizerService::exportPanel(const SynthStudioStatus& status)
{
    SynthFilePanel panel;
    panel.title = translated("Export track mix");
    // Beats times 60 over tempo gives seconds: 24000 beats at 120 bpm last 12000 s and get caf
    // alone, while 20000 beats last exactly 10000 s, which is not longer, and keep wav. The bpm
    // test comes first so that the division never sees zero.
    const bool longSong = status.songMode && status.bpm > 0 && status.lengthBeats * 60 / status.bpm > longSongSeconds;
    panel.defaultName = longSong ? "Synth Mix.caf" : "Synth Mix.wav";
    panel.allowedExtensions = longSong ? std::vector<std::string>{"caf"} : std::vector<std::string>{"wav", "caf"};
    return panel;
}

void SynthesizerService::presentOpenSessionPanel()
{
    if (!sessionFilesAllowed() || !m_filePanels)
        return;
    SynthFilePanel panel;
    panel.kind = SynthFilePanel::Kind::openFolder;
    panel.title = translated("Open synth session");
    const auto folder = m_filePanels->run(panel);
    // No choice and an empty path both end here, before studioBusy is set or anything in the
    // studio is touched.
    if (!folder || folder->empty())
        return;
    openSession(*folder);
}

void SynthesizerService::presentSavePanel(bool exportMix)
{
    if (!sessionFilesAllowed() || !m_filePanels)
        return;
    SynthFilePanel panel;
    if (exportMix) {
        panel = exportPanel(studioStatus.peek());
    } else {
        panel.title = translated("Save synth session");
        panel.defaultName = "Synth Session.quilloop";
    }
    const auto destination = m_filePanels->run(panel);
    if (!destination || destination->empty())
        return;
    saveStudio(*destination, exportMix);
}

// Takes no lock itself: it reads the live studio, so callers hold the renderer's lock around it,
// as sessionSnapshotUnlessRecording, captureImprint and keptStudioMark do. The last one compares
// the result to tell whether the studio has changed, so a field left out here is also not noticed
// there.
SynthStudioDocument SynthesizerService::makeSessionDocument()
{
    const auto& studio = renderer().studio();
    SynthStudioDocument document;
    document.version = SynthStudioDocument::currentVersion;
    document.bpm = studio.bpm;
    document.bars = studio.bars;
    document.imprint = capturedImprint.peek();
    document.imprintEnabled = imprintEnabled.peek();
    document.imprintBlend = imprintBlend.peek();
    document.imprintFormant = imprintFormant.peek();
    document.songMode = studio.songMode;
    // Empty tracks get a row too, so a row's position is its track number and matches the indexes
    // that makeSessionSnapshot fills.
    for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
        const auto& track = studio.track(i);
        SynthTrackInfoDocument row;
        row.hasAudio = track.audio != nullptr;
        row.muted = track.muted;
        row.solo = track.solo;
        row.gain = track.gain;
        // Only the settings are stored, in pedal order, not the live pedal objects.
        for (const auto& pedal : track.pedals)
            row.pedals.push_back(pedal->settings);
        row.sound = track.sound;
        row.instrumentID = track.instrumentID;
        row.drumVariation = track.drumVariation;
        row.quantization = track.quantization;
        row.noteCount = track.notes ? track.notes->count : 0;
        row.lengthBeats = track.contentEndBeat;
        if (track.micTexture)
            row.micFrames = static_cast<std::int64_t>(track.micTexture->samples().size());
        document.tracks.push_back(std::move(row));
    }
    return document;
}

// Needs the renderer's lock held, like makeSessionDocument. Audio, notes and mic textures are
// shared with the live tracks through their pointers, so their samples are not duplicated while
// the lock is held.
SynthStudioSnapshot SynthesizerService::makeSessionSnapshot()
{
    const auto& studio = renderer().studio();
    SynthStudioSnapshot snapshot;
    snapshot.document = makeSessionDocument();
    for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
        const auto& track = studio.track(i);
        const auto index = static_cast<std::size_t>(i);
        snapshot.audio[index] = track.audio;
        snapshot.notes[index] = track.notes;
        snapshot.controllers[index] = track.controllers;
        snapshot.automation[index] = track.automation;
        snapshot.micTextures[index] = track.micTexture;
    }
    return snapshot;
}

// The recording test and the copy happen under one lock, so no take can begin between them. An
// empty result means a track is recording or holding a take, and callers then write nothing.
std::optional<SynthStudioSnapshot> SynthesizerService::sessionSnapshotUnlessRecording()
{
    std::lock_guard guard(renderer().lock());
    if (renderer().studio().anyTrackTakingOrHolding())
        return std::nullopt;
    return makeSessionSnapshot();
}

void SynthesizerService::saveStudio(const std::filesystem::path& destination, bool exportMix)
{
    // presentSavePanel tested this before its panel ran, but the studio's state may have changed
    // by the time a destination was chosen.
    if (!sessionFilesAllowed())
        return;
    std::optional<SynthStudioSnapshot> snapshot = sessionSnapshotUnlessRecording();
    if (!snapshot)
        return;
    // Set before the task starts, so the work never runs while another session job or an imprint
    // capture could still be accepted.
    studioBusy = true;
    m_sessionFileTask
        = TaskHandle::start([this, snapshot = std::move(*snapshot), destination, exportMix](CancellationToken) mutable {
              return writeSession(std::move(snapshot), destination, exportMix);
          });
}

// The snapshot is written or rendered on a pool thread. The code after co_await publishes the
// outcome and frees the studio.
QCoro::Task<> SynthesizerService::writeSession(
    SynthStudioSnapshot snapshot, std::filesystem::path destination, bool exportMix)
{
    // The service may be destroyed during the write. The coroutine then finds this pointer expired
    // after co_await and must leave without touching any member.
    const std::weak_ptr<bool> alive = m_alive;
    // The worker captures this shared copy instead of the service, which keeps the sound files
    // alive until the write ends. A null pointer selects the system's.
    std::shared_ptr<SoundFiles> files = m_soundFiles;
    QFuture<std::optional<std::string>> future = QtConcurrent::run(QThreadPool::globalInstance(),
        [snapshot = std::move(snapshot), destination, exportMix, files]() -> std::optional<std::string> {
            SoundFiles& soundFiles = files ? *files : SoundFiles::system();
            if (exportMix) {
                auto exported = SynthMixExport::exportMix(snapshot, destination.string(), soundFiles);
                // The worker's result is inverted: nullopt means success, and a string is the
                // error message to show.
                return exported ? std::nullopt : std::optional(exported.error().message);
            }
            auto written = snapshot.write(destination.string(), soundFiles);
            return written ? std::nullopt : std::optional(written.error().message);
        });
    const auto failure = co_await future;
    if (alive.expired())
        co_return;
    m_sessionFileTask = {};
    if (failure)
        studioMessage = *failure;
    else
        studioMessage = translated(exportMix ? "Track mix exported." : "Session saved.");
    // Cleared after the message is set, on failure as well as success; otherwise saving, opening
    // and capturing would stay refused.
    studioBusy = false;
}

void SynthesizerService::openSession(const std::filesystem::path& folder)
{
    studioBusy = true;
    m_sessionFileTask = TaskHandle::start([this, folder](CancellationToken) { return readSession(folder); });
}

QCoro::Task<> SynthesizerService::readSession(std::filesystem::path folder)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<SoundFiles> files = m_soundFiles;
    using Loaded = Result<SynthStudioSnapshot, SynthStudioFileError>;
    // The result travels in a shared pointer, so taking it from the future copies a pointer and
    // not the whole snapshot.
    QFuture<std::shared_ptr<Loaded>> future = QtConcurrent::run(QThreadPool::globalInstance(), [folder, files] {
        return std::make_shared<Loaded>(
            SynthStudioSnapshot::load(folder.string(), files ? *files : SoundFiles::system()));
    });
    const auto loaded = co_await future;
    if (alive.expired())
        co_return;
    m_sessionFileTask = {};
    // A folder that fails to load leaves the live studio and imprint as they were, since
    // adoptSession is reached only with a good snapshot.
    if (!loaded->ok()) {
        studioMessage = loaded->error().message;
        studioBusy = false;
        co_return;
    }
    adoptSession(loaded->value());
    studioMessage = translated("Session opened. Press Play to hear it.");
    studioBusy = false;
}

// Also used by readKeptStudio for the studio of the last run. The snapshot is first unpacked into
// a separate studio without the lock, so the renderer is held up only for the final adopt.
void SynthesizerService::adoptSession(const SynthStudioSnapshot& snapshot)
{
    SynthTrackStudio opened;
    snapshot.apply(opened);
    // Microphone and track voices are let go before the tracks they belong to are replaced.
    stopMicrophone();
    renderer().releaseTrackVoices();
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().adopt(opened);
    }
    restoreSelectedTrackSound();
    const auto& document = snapshot.document;
    capturedImprint = document.imprint;
    imprintBlend = document.imprintBlend;
    applyImprint();
    imprintFormant = document.imprintFormant;
    // applyImprint sends imprint, blend and formant together, each time with the current switch,
    // so the earlier calls still mix in values from before. Only the last call, after
    // imprintEnabled is set, carries the session's complete state.
    applyImprint();
    imprintEnabled = document.imprintEnabled;
    applyImprint();
    refreshStudioStatus();
}

QCoro::Task<> SynthesizerService::sessionFileWorkFinished()
{
    // Waits on a copy of the handle, because writeSession and readSession reset the member before
    // they finish.
    const TaskHandle task = m_sessionFileTask;
    co_await task.finished();
}

} // namespace quillfen
