// The export: writes the timeline as it stands when the export starts to a movie, an M4A or an MP3 file,
// through the editor's export engine. One task on the main thread runs the steps; every step after a
// wait checks that the export is still the current one and was not cancelled. Lanes whose sound ends
// short of the timeline are padded and exported in two passes: an encoding pass into a temporary
// folder and a stream copy that cuts the file back to the timeline's length.
//
// The export engine writes each file beside its destination and puts it in place only when it is
// complete, so a file already at the destination is replaced by a finished export or not at all; a
// destination that is one of the project's own media files is refused before anything is read.

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quillfen {

namespace {

constexpr const char* audioExportedMessage = "Audio exported.";
constexpr const char* videoExportedMessage = "Video exported.";
constexpr const char* exportCancelledMessage = "Export cancelled.";
constexpr const char* exportFailedMessage = "Export failed: ";
// What a session that cannot be made or ends without saying why reports.
constexpr const char* fileWriteUnknownDescription = "The file couldn’t be saved.";

const VideoEditorExportError cancelledByCheck{"The export was cancelled.", true};

// Whether `a` and `b` name the same file: one file reached through links, or the same path once made
// absolute and normal.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    const auto first = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const auto second = std::filesystem::weakly_canonical(b, error);
    return !error && first == second;
}

} // namespace

// What the export task works on, all taken when the export starts.
struct VideoEditorModel::ExportJob {
    std::shared_ptr<VideoEditorExportEngine> engine;
    std::string destination;
    VideoEditorExportResolution resolution = VideoEditorExportResolution::fullHD;
    std::optional<MP3ExportSettings> mp3Settings;
    bool audioOnly = false;
    std::shared_ptr<VideoEditorExportComposition> composition;
    double duration = 0; // before any padding
    std::set<std::int32_t> paddingTrackIDs;
    int generation = 0;
    VideoEditorRenderSnapshot snapshot;
    std::optional<std::string> temporaryFolder;

    bool twoPass() const { return !paddingTrackIDs.empty(); }
};

void VideoEditorModel::exportProject(const std::string& path, VideoEditorExportResolution resolution, bool audioOnly,
    std::optional<MP3ExportSettings> mp3Settings)
{
    // Callers check first (the assistant answers that the timeline is empty or still preparing), so
    // a request that may not start says nothing.
    if (!m_composition || isExporting.peek() || isRebuilding.peek())
        return;
    pause();
    if (!m_exportEngine) {
        const std::string message = "Export is not available: this computer has no video renderer for the editor.";
        feedback = message;
        exportResultMessage = message;
        return;
    }
    if (const auto source = projectSourceAt(path)) {
        const std::string message = exportFailedMessage
            + ("“" + std::filesystem::path(*source).filename().string()
                + "” is one of this project's media files. Choose another file to export to.");
        feedback = message;
        exportResultMessage = message;
        return;
    }
    ++m_exportGeneration;
    m_exportCancellationRequested = false;
    m_exportHasStarted = false;
    lastExportURL = std::nullopt;
    exportResultMessage = std::nullopt;
    feedback = std::nullopt;
    exportProgress = 0;
    isExporting = true;

    auto job = std::make_shared<ExportJob>();
    job->engine = m_exportEngine;
    job->destination = path;
    job->resolution = resolution;
    job->mp3Settings = mp3Settings;
    job->snapshot = renderSnapshot();
    const bool hasVideoClip = std::any_of(job->snapshot.clips.begin(), job->snapshot.clips.end(),
        [](const VideoEditorClip& clip) { return clip.kind == VideoEditorMediaKind::video; });
    job->audioOnly = mp3Settings.has_value() || audioOnly || !hasVideoClip;
    job->composition = m_exportEngine->copyComposition(m_composition, job->snapshot, job->audioOnly);
    if (job->composition) {
        job->duration = job->composition->duration();
        job->paddingTrackIDs = job->composition->tailPaddingTrackIDs();
    }
    job->generation = m_exportGeneration;
    TaskHandle::start([this, job](CancellationToken) { return runExport(job); });
}

QCoro::Task<> VideoEditorModel::runExport(std::shared_ptr<ExportJob> job)
{
    // The task reaches the model only while it lives; a model that went away leaves the task nothing to
    // do but remove its temporary folder.
    const std::weak_ptr<bool> alive = m_alive;
    const auto gone = [&] {
        if (!alive.expired())
            return false;
        removeExportFiles(*job);
        return true;
    };
    // The check after each step: an export that is no longer current or was cancelled ends here.
    const auto stopped = [&] {
        if (exportCheck(job->generation))
            return false;
        failExport(*job, cancelledByCheck);
        return true;
    };
    if (!job->composition) {
        failExport(*job, {fileWriteUnknownDescription});
        co_return;
    }

    if (job->twoPass()) {
        std::error_code error;
        const auto folder = std::filesystem::temp_directory_path(error)
            / (std::string(exportFolderPrefix) + Uuid::random().toString());
        if (!error)
            std::filesystem::create_directories(folder, error);
        if (error) {
            failExport(*job, {"The temporary folder could not be created: " + error.message()});
            co_return;
        }
        job->temporaryFolder = folder.string();
        auto padded = co_await job->composition->padAudioTails(job->paddingTrackIDs);
        if (gone())
            co_return;
        if (!padded) {
            failExport(*job, padded.error());
            co_return;
        }
    }
    if (stopped())
        co_return;

    if (job->mp3Settings) {
        CancellationSource worker;
        m_mp3Worker = worker;
        const int generation = job->generation;
        auto progress = [this, alive, generation](double fraction) {
            QCoreApplication* application = QCoreApplication::instance();
            if (application == nullptr)
                return;
            QMetaObject::invokeMethod(
                application,
                [this, alive, generation, fraction] {
                    if (!alive.expired())
                        applyMP3Progress(fraction, generation);
                },
                Qt::QueuedConnection);
        };
        auto encoded = co_await job->engine->exportMP3(
            job->composition, job->duration, job->destination, *job->mp3Settings, progress, worker.token());
        if (gone())
            co_return;
        if (!encoded) {
            failExport(*job, encoded.error());
            co_return;
        }
        if (stopped())
            co_return;
        succeedExport(*job);
        co_return;
    }

    const std::string preset = job->audioOnly ? "AppleM4A" : exportPreset(job->resolution, job->snapshot.frameRate);
    const std::shared_ptr<VideoEditorExportSession> session = job->engine->makeSession(job->composition, preset);
    if (!session) {
        failExport(*job, {fileWriteUnknownDescription});
        co_return;
    }
    m_exportSession = session;

    const bool twoPass = job->twoPass();
    const std::string encodedPath = twoPass
        ? (std::filesystem::path(*job->temporaryFolder) / (job->audioOnly ? "encoded.m4a" : "encoded.mp4")).string()
        : job->destination;
    VideoEditorExportOutput output{encodedPath, job->audioOnly, job->composition->duration(), !twoPass, nullptr};

    if (!job->audioOnly) {
        const VideoEditorRenderSize size = renderSize(job->snapshot.cropAspect, job->resolution);
        auto videoComposition = co_await job->composition->makeVideoComposition(job->snapshot, size);
        if (gone())
            co_return;
        if (!videoComposition) {
            failExport(*job, videoComposition.error());
            co_return;
        }
        output.videoComposition = std::move(videoComposition.value());
    }
    session->setOutput(std::move(output));

    if (stopped())
        co_return;
    m_exportProgressTask.cancel();
    m_exportProgressTask
        = TaskHandle::start([this, generation = job->generation, session, twoPass](CancellationToken token) {
              return pollExportProgress(generation, session, twoPass, token);
          });
    m_exportHasStarted = true;
    co_await session->run();
    if (gone())
        co_return;

    const auto sessionError = [](const VideoEditorExportSession& pass) {
        return VideoEditorExportError{
            pass.error().value_or(fileWriteUnknownDescription), pass.status() == VideoEditorExportStatus::cancelled};
    };
    if (stopped())
        co_return;
    if (session->status() != VideoEditorExportStatus::completed) {
        failExport(*job, sessionError(*session));
        co_return;
    }
    if (!twoPass) {
        succeedExport(*job);
        co_return;
    }

    const std::shared_ptr<VideoEditorExportSession> passthrough = job->engine->makePassthroughSession(encodedPath);
    if (!passthrough) {
        failExport(*job, {fileWriteUnknownDescription});
        co_return;
    }
    m_exportSession = passthrough;
    passthrough->setOutput({job->destination, job->audioOnly, job->duration, true, nullptr});
    co_await passthrough->run();
    if (gone())
        co_return;
    if (stopped())
        co_return;
    if (passthrough->status() != VideoEditorExportStatus::completed) {
        failExport(*job, sessionError(*passthrough));
        co_return;
    }
    succeedExport(*job);
}

bool VideoEditorModel::exportCheck(int generation) const
{
    return generation == m_exportGeneration && !m_exportCancellationRequested;
}

std::optional<std::string> VideoEditorModel::projectSourceAt(const std::string& path) const
{
    std::vector<std::string> sources;
    for (const VideoEditorClip& clip : clips.peek()) {
        sources.push_back(clip.url);
        if (clip.renderedURL)
            sources.push_back(*clip.renderedURL);
    }
    for (const UnavailableClip& entry : unavailableProjectClips.peek()) {
        sources.push_back(entry.clip.sourcePath);
        if (entry.clip.renderedPath)
            sources.push_back(*entry.clip.renderedPath);
    }
    for (const std::string& source : sources)
        if (!source.empty() && sameFile(path, source))
            return source;
    return std::nullopt;
}

void VideoEditorModel::succeedExport(const ExportJob& job)
{
    exportProgress = 1;
    lastExportURL = job.destination;
    const std::string message = job.audioOnly ? audioExportedMessage : videoExportedMessage;
    feedback = message;
    exportResultMessage = message;
    finishExport(job);
}

void VideoEditorModel::failExport(const ExportJob& job, const VideoEditorExportError& error)
{
    // A stale export touches nothing of the editor's: a newer export or a reset owns the state now.
    if (job.generation == m_exportGeneration) {
        exportProgress = 0;
        const std::string message = m_exportCancellationRequested || error.cancelled
            ? std::string(exportCancelledMessage)
            : exportFailedMessage + error.description;
        feedback = message;
        exportResultMessage = message;
    }
    finishExport(job);
}

void VideoEditorModel::removeExportFiles(const ExportJob& job)
{
    if (job.temporaryFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(*job.temporaryFolder, ignored);
    }
}

void VideoEditorModel::finishExport(const ExportJob& job)
{
    removeExportFiles(job);
    if (job.generation != m_exportGeneration)
        return;
    m_exportProgressTask.cancel();
    m_exportProgressTask = {};
    m_exportSession.reset();
    m_mp3Worker.reset();
    m_exportCancellationRequested = false;
    m_exportHasStarted = false;
    isExporting = false;
    schedulePreviewRelease();
}

QCoro::Task<> VideoEditorModel::pollExportProgress(
    int generation, std::shared_ptr<VideoEditorExportSession> firstPass, bool twoPass, CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    while (!token.isCancelled() && !alive.expired() && generation == m_exportGeneration && isExporting.peek()) {
        const std::shared_ptr<VideoEditorExportSession>& current = m_exportSession;
        const double p = current ? current->progress() : 0;
        const double value
            = current == firstPass ? p * (twoPass ? firstPassShare : 1.0) : firstPassShare + (1 - firstPassShare) * p;
        exportProgress = value;
        if (!co_await clock->sleep(secondsDuration(exportProgressInterval), token))
            co_return;
    }
}

void VideoEditorModel::applyMP3Progress(double fraction, int generation)
{
    if (generation == m_exportGeneration && isExporting.peek() && !m_exportCancellationRequested)
        exportProgress = fraction;
}

void VideoEditorModel::cancelExport()
{
    if (!isExporting.peek())
        return;
    m_exportCancellationRequested = true;
    if (m_mp3Worker)
        m_mp3Worker->cancel();
    m_exportProgressTask.cancel();
    m_exportProgressTask = {};
    feedback = "Cancelling export…";
    if (m_exportHasStarted && m_exportSession)
        m_exportSession->cancel();
}

void VideoEditorModel::stopExportWork()
{
    if (m_mp3Worker)
        m_mp3Worker->cancel();
    m_exportProgressTask.cancel();
    if (m_exportSession)
        m_exportSession->cancel();
}

void VideoEditorModel::abandonExport()
{
    ++m_exportGeneration;
    stopExportWork();
    m_exportProgressTask = {};
    m_exportSession.reset();
    m_mp3Worker.reset();
    m_exportCancellationRequested = false;
    m_exportHasStarted = false;
    isExporting = false;
    exportProgress = 0;
    lastExportURL = std::nullopt;
    exportResultMessage = std::nullopt;
}

} // namespace quillfen
