// The synthesizer service's studio kept between runs: a session package in the program's data folder,
// read back when the service is made and rewritten in the background whenever what the studio holds
// changes while it is stopped, so that recorded takes outlive a restart without a save.

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/SoundFiles.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <filesystem>

namespace quillfen {

namespace {

QUILLFEN_LOGGING_CATEGORY(lcSynthStudio, "SynthStudio")

} // namespace

SynthesizerService::KeptStudioMark SynthesizerService::keptStudioMark()
{
    KeptStudioMark mark;
    std::lock_guard guard(renderer().lock());
    mark.document = makeSessionDocument();
    const auto& studio = renderer().studio();
    for (int i = 0; i < SynthTrackStudio::trackCount; ++i) {
        const auto& track = studio.track(i);
        mark.contents.insert(mark.contents.end(),
            {track.notes.get(), track.audio.get(), track.micTexture.get(), track.controllers.data(),
                track.automation.data()});
        mark.revisions.insert(mark.revisions.end(),
            {track.revision, track.controllers.size(), track.automation.size(),
                track.notes ? static_cast<std::uint64_t>(track.notes->count) : 0});
    }
    return mark;
}

void SynthesizerService::keepStudioIfChanged()
{
    if (m_keptStudioPackage.empty() || m_readingKeptStudio || studioBusy.peek() || studioStatus.peek().playing
        || !studioIdle())
        return;
    if (m_keepTask.isValid()) {
        // One write at a time: the newest state is written once this one ends.
        m_keepPending = true;
        return;
    }
    KeptStudioMark mark = keptStudioMark();
    if (m_keptMark == mark)
        return;
    std::optional<SynthStudioSnapshot> snapshot = sessionSnapshotUnlessRecording();
    if (!snapshot)
        return;
    m_keptMark = std::move(mark);
    m_keepTask = TaskHandle::start([this, snapshot = std::move(*snapshot)](
                                       CancellationToken) mutable { return writeKeptStudio(std::move(snapshot)); });
}

QCoro::Task<> SynthesizerService::writeKeptStudio(SynthStudioSnapshot snapshot)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<SoundFiles> files = m_soundFiles;
    const std::string path = m_keptStudioPackage;
    QFuture<std::optional<std::string>> future = QtConcurrent::run(
        QThreadPool::globalInstance(), [snapshot = std::move(snapshot), path, files]() -> std::optional<std::string> {
            auto written = snapshot.write(path, files ? *files : SoundFiles::system());
            return written ? std::nullopt : std::optional(written.error().message);
        });
    const auto failure = co_await future;
    if (alive.expired())
        co_return;
    m_keepTask = {};
    if (failure)
        qCWarning(lcSynthStudio, "The studio's tracks could not be kept for the next start: %s", failure->c_str());
    if (m_keepPending) {
        m_keepPending = false;
        keepStudioIfChanged();
    }
}

QCoro::Task<> SynthesizerService::readKeptStudio()
{
    const std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<SoundFiles> files = m_soundFiles;
    const std::string path = m_keptStudioPackage;
    const Date now = m_clock->now();
    struct Loaded {
        Result<SynthStudioSnapshot, SynthStudioFileError> snapshot;
        // Where a package that did not read was set aside, or why it could not be moved.
        Result<std::string, std::string> setAside;
    };
    QFuture<std::shared_ptr<Loaded>> future = QtConcurrent::run(QThreadPool::globalInstance(), [path, files, now] {
        auto loaded = std::make_shared<Loaded>(
            Loaded{SynthStudioSnapshot::load(path, files ? *files : SoundFiles::system()), Failure(std::string())});
        // A package that does not read is moved out of the way of the next keep, which would replace it.
        if (!loaded->snapshot.ok())
            loaded->setAside = setAsideUnreadableItem(path, std::filesystem::path(path).parent_path().string(), now);
        return loaded;
    });
    const auto loaded = co_await future;
    if (alive.expired())
        co_return;
    m_readKeptTask = {};
    const auto& tracks = studioStatus.peek().tracks;
    const bool empty = std::none_of(tracks.begin(), tracks.end(),
        [](const auto& t) { return t.hasAudio || t.noteCount > 0 || t.micFrames > 0 || t.isRecording || t.isQueued; });
    if (!loaded->snapshot.ok()) {
        qCWarning(lcSynthStudio, "The studio's tracks of the last run could not be read: %s",
            loaded->snapshot.error().message.c_str());
        if (loaded->setAside) {
            studioMessage
                = "The studio's tracks of the last run could not be read. They were set aside, as they were, in “"
                + loaded->setAside.value() + "”.";
        } else {
            // Left where it was: nothing more is kept over it until it can be moved.
            m_keptStudioPackage.clear();
            studioMessage = "The studio's tracks of the last run could not be read, and they could not be set aside: "
                + loaded->setAside.error() + " They were left as they were in “" + path
                + "”, and this studio is not kept for the next start.";
        }
        keptStudioNotice = std::optional<std::string>(loaded->setAside
                ? "The studio's tracks of the last run could not be read. They were set aside, as they were: Tracks "
                  "and effects says where."
                : "The studio's tracks of the last run could not be read or set aside: Tracks and effects says why.");
    } else if (empty && !studioBusy.peek() && !studioStatus.peek().playing) {
        // Taken over only by a studio that nothing has been recorded into meanwhile.
        adoptSession(loaded->snapshot.value());
        m_keptMark = keptStudioMark();
    }
    m_readingKeptStudio = false;
    keepStudioIfChanged();
}

QCoro::Task<> SynthesizerService::keptStudioWorkFinished()
{
    return tasksFinished({&SynthesizerService::m_readKeptTask, &SynthesizerService::m_keepTask});
}

} // namespace quillfen
