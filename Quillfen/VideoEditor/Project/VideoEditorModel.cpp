/*
 * Holds the editor's working state between the project archive on disk and the timeline: it opens
 * and restores projects, answers timeline questions, keeps the undo stack, saves, and imports
 * media. Restoring turns a saved project into live clips held to the editor's ranges, and
 * updateCurrentSavedProject turns them back into a saved one. An edit captures the undo state,
 * changes the lists, pushes that state and calls noteProjectEdited, which leads to a delayed save.
 * While `isRestoringProject` is set, undo steps and project updates are ignored. Coroutines test
 * their token and `m_alive` after a wait, before they touch the model, and imports also compare a
 * generation number that resetEditorState raises.
 */
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"
#include "Quillfen/VideoEditor/Render/VideoEditorStillImage.h"
#include "core/RegularFile.h"
#include "platform/Video/VideoMedia.h"

#include <QCoroFuture>
#include <QMimeDatabase>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <set>
#include <utility>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

double clamped(double value, double low, double high)
{
    return std::clamp(value, low, high);
}

// Holds a crop offset to what the zoom leaves free on each side: scale 2 allows 0.5 either way, so
// 0.8 becomes 0.5, and scale 1 allows none.
VideoEditorCropOffset clampedOffset(VideoEditorCropOffset offset, double scale)
{
    const double limit = std::max(0.0, (scale - 1) / 2);
    return {clamped(offset.x, -limit, limit), clamped(offset.y, -limit, limit)};
}

// The error_code overload reports trouble, such as a folder that may not be entered, as absent
// instead of throwing. A directory counts as existing too; readArchiveFile is what turns down
// things that are not regular files.
bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// The most the project archive may hold: many times what a project of a thousand clips takes.
constexpr std::size_t maximumArchiveBytes = 64 * 1024 * 1024;

// The archive's text, read without ever waiting on something else put in its place (a FIFO, a device).
std::optional<std::string> readArchiveFile(const std::string& path, std::string& error)
{
    // The size limit is applied by the read itself, which reports EFBIG for a larger file. On
    // failure the result is none and `error` holds a sentence for the user; on success `error` is
    // left alone.
    auto text = readWholeRegularFile(path, maximumArchiveBytes);
    if (text)
        return std::move(text).value();
    const std::string name = "The file “" + std::filesystem::path(path).filename().string() + "”";
    if (text.error() == EFBIG)
        error = name + " is larger than " + std::to_string(maximumArchiveBytes / (1024 * 1024)) + " MB.";
    else if (isNotRegularFileError(text.error()))
        error = name + " is not a regular file.";
    else
        error = name + " couldn’t be opened.";
    return std::nullopt;
}

// Drops the last extension only: "/a/take.1.mov" gives "take.1".
std::string fileTitle(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The neutral clip of an imported file.
VideoEditorClip importedClip(const std::string& path, const VideoEditorMediaInfo& info)
{
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = path;
    clip.title = fileTitle(path);
    clip.kind = info.kind;
    // A probe may report a length of zero or nearly so; the floor keeps the clip long enough to be
    // placed and trimmed.
    clip.sourceDuration = std::max(info.duration, VideoEditorClip::minimumSourceDuration);
    clip.hasAudio = info.hasAudio;
    clip.includesAudio = info.hasAudio;
    clip.animation.setKeyframes({}, VideoEditorKeyframeProperty::cropPan);
    clip.animation.setKeyframes({}, VideoEditorKeyframeProperty::speed);
    clip.sound.normalize();
    clip.color.normalize();
    // Comes after the duration and the keyframes are set, because the time map is worked out from
    // them. The caller still has to add the track, the rendered copy and any checked source.
    clip.rebuildTimeMap();
    return clip;
}

// Turns the probe's answer into what the editor needs, and its failures into sentences for the
// user. Imports call it on a worker thread, so it works on its arguments alone and touches no
// model state.
Result<VideoEditorMediaInfo, std::string> probeMedia(VideoMedia& media, const std::string& path)
{
    auto probed = media.probe(path);
    if (!probed) {
        switch (probed.error().failure) {
        case VideoProbeFailure::noMediaTracks:
            return Failure(std::string("The file couldn’t be opened."));
        case VideoProbeFailure::unusableDuration:
            return Failure(std::string("The file couldn’t be opened because it isn’t in the correct format."));
        case VideoProbeFailure::cannotOpen:
        case VideoProbeFailure::unsupportedSize:
            break;
        }
        return Failure(probed.error().description);
    }
    const VideoMediaInfo& info = probed.value();
    VideoEditorMediaInfo result;
    // One video track is enough to make the file a video clip, whatever sound it carries; without
    // one it is an audio clip.
    result.kind = info.videoTracks > 0 ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio;
    result.hasAudio = info.audioTracks > 0;
    result.duration = info.duration;
    return result;
}

} // namespace

// Opens the archive, restores its active project and saves at once. With no archive, or an empty
// one, the editor starts on a blank project. An archive that exists but cannot be read also gives
// a blank project, but then `projectLoadError` stays set and blocks later saves.
VideoEditorModel::VideoEditorModel(std::optional<std::string> projectDirectory, Dependencies dependencies)
    : m_clock(std::move(dependencies.clock))
    , m_media(std::move(dependencies.media))
    , m_previewEngine(std::move(dependencies.previewEngine))
    , m_outputMeter(std::make_shared<VideoEditorOutputMeter>())
    , m_exportEngine(std::move(dependencies.exportEngine))
    , m_waveformLoader(std::move(dependencies.waveformLoader))
{
    // A provisional identity, replaced below by that of the opened or blank project.
    currentProjectID.initialize(Uuid::random());
    projectName.initialize(untitledProjectName);
    // The preview takes a newly selected clip's crop before anyone else hears of the selection (the first
    // observer is told first), so an observer of the selection reads that clip's crop. The change handler
    // owns the registration and syncs again for an equal write, which tells no observer.
    auto cropFollowsSelection
        = std::make_shared<ObserverConnection>(selectedClipID.observe([this] { syncPreviewToSelectedClip(); }));
    selectedClipID.setChangeHandler([this, cropFollowsSelection](const std::optional<Uuid>&) {
        selectedGapBeforeClipID = std::nullopt;
        syncPreviewToSelectedClip();
    });
    selectedTextClipID.setChangeHandler([this](const std::optional<Uuid>&) { selectedGapBeforeClipID = std::nullopt; });

    if (projectDirectory)
        m_projectStore = VideoEditorProjectStore{*projectDirectory};

    std::optional<VideoEditorProjectArchive> archive;
    if (m_projectStore && fileExists(m_projectStore->archivePath())) {
        std::string error;
        if (const auto text = readArchiveFile(m_projectStore->archivePath(), error)) {
            auto decoded = decodeVideoEditorProjectArchive(*text);
            if (decoded)
                archive = std::move(decoded).value();
            else
                error = decoded.error();
        }
        // A missing archive is no error and does not get here. This value is what saveProjectsNow
        // and scheduleProjectSave test, so the unreadable archive is not overwritten by the blank
        // project.
        if (!archive)
            projectLoadError = error;
    }

    if (archive && !archive->projects.empty()) {
        const auto& projects = archive->projects;
        const bool activeExists = std::any_of(projects.begin(), projects.end(),
            [&](const VideoEditorSavedProject& project) { return project.id == archive->activeProjectID; });
        // Has to come before the list is moved on the next line, as `projects` refers to that same
        // list. When the recorded active project is not among them, the first one is opened.
        currentProjectID = activeExists ? archive->activeProjectID : projects.front().id;
        savedProjects = std::move(archive->projects);
    } else {
        auto blank = VideoEditorSavedProject::empty(untitledProjectName, m_clock->now());
        currentProjectID = blank.id;
        savedProjects = std::vector{std::move(blank)};
    }

    for (const auto& project : savedProjects.peek()) {
        if (project.id == currentProjectID.peek()) {
            // A copy, so that restoring does not depend on the list being walked staying as it is.
            const VideoEditorSavedProject opened = project;
            restoreProject(opened);
            break;
        }
    }

    saveProjects();
    // After a failed load saveProjects has just put its own failure into `feedback`; setting this
    // afterwards makes the fuller message the one that remains.
    if (const auto& error = projectLoadError.peek()) {
        feedback = "Saved video projects could not be loaded: " + *error
            + ". The original projects.json was preserved. Repair or move that archive and restart before saving new "
              "projects.";
    }
}

// Pending work goes with the model: a debounced save still waiting (the program saves at its end), an
// import under way, the preview's refreshes, timers and release; a restart restore stops when it sees
// the model gone.
VideoEditorModel::~VideoEditorModel()
{
    // Goes first: the coroutines hold a weak reference to this flag, and finding it expired is how
    // they know to leave without touching the model.
    m_alive.reset();
    m_lifetime.cancel();
    stopExportWork();
    // The preview's frames are drawn with the live crop and colour states, which go with this model.
    if (m_previewEngine) {
        // The player lets go of its item and finishes drawing while the states its frames read
        // still exist.
        m_previewEngine->player().replaceCurrentItem(nullptr);
        m_previewEngine->player().finishDrawing();
    }
    for (TaskHandle* task : {&m_projectSaveTask, &m_importTask, &m_rebuildTask, &m_visualTask, &m_audioMixRefreshTask,
             &m_playbackTimer, &m_previewReleaseTask, &m_colorPreviewTask})
        task->cancel();
    for (auto& [clipID, task] : m_waveformTasks)
        task.cancel();
    removePlaybackEndObserver();
}

// --- timeline queries ---

std::optional<double> VideoEditorModel::timelineStart(const Uuid& clipID) const
{
    // Returns none for an unknown id and also for a clip without a track. In a lane with a 4 s
    // clip followed by one whose own start is 2 s, the second starts at 4 s; with its own start at
    // 6 s it starts at 6 s and leaves a gap.
    const auto& all = clips.peek();
    const std::ptrdiff_t index = videoeditor_lanes::indexOf(all, clipID);
    if (index < 0)
        return std::nullopt;
    // Only the clips of its lane count, so a lane never waits for another.
    return videoeditor_lanes::effectiveStarts(all)[static_cast<std::size_t>(index)];
}

double VideoEditorModel::timelineContentEnd() const
{
    // Lanes of tracks that no longer exist, clips without a track and captions do not count.
    const auto& all = clips.peek();
    const auto starts = videoeditor_lanes::effectiveStarts(all);
    double end = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A start exists only for a clip with a track id, so reading `trackID` here is sound. An
        // empty timeline ends at 0.
        if (starts[i] && videoeditor_lanes::findTrack(tracks.peek(), *all[i].trackID))
            end = std::max(end, *starts[i] + all[i].timelineDuration());
    }
    for (const auto& text : textClips.peek())
        end = std::max(end, text.timelineStart + text.duration);
    return end;
}

// Prefers the selected track if it is of the right kind, then the first track of that kind; none
// when the project has no such track.
std::optional<Uuid> VideoEditorModel::defaultTrackID(VideoEditorMediaKind kind) const
{
    const auto& all = tracks.peek();
    if (const auto& selected = selectedTrackID.peek()) {
        for (const auto& track : all)
            if (track.id == *selected && track.kind == kind)
                return track.id;
    }
    for (const auto& track : all)
        if (track.kind == kind)
            return track.id;
    return std::nullopt;
}

std::string VideoEditorModel::sanitizedProjectName(const std::string& name)
{
    // The argument is an unsigned char because std::isspace is undefined for the negative values
    // that bytes of UTF-8 text take where char is signed.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(name.begin(), name.end(), isSpace);
    // base() of the reverse search is the position just after the last character to keep, so "  My
    // cut " gives "My cut". A name of spaces alone puts `first` at the end and `last` at the
    // beginning, and falls back to the untitled name.
    const auto last = std::find_if_not(name.rbegin(), name.rend(), isSpace).base();
    if (first >= last)
        return untitledProjectName;
    return std::string(first, last);
}

// --- undo ---

VideoEditorUndoState VideoEditorModel::captureUndoState() const
{
    // The lists are copied whole, so a state stays as it was whatever edits follow. The playhead
    // and the project's name are not part of it.
    VideoEditorUndoState state;
    state.clips = clips.peek();
    state.textClips = textClips.peek();
    state.tracks = tracks.peek();
    state.selectedClipID = selectedClipID.peek();
    state.selectedTextClipID = selectedTextClipID.peek();
    state.selectionKind = selectionKind.peek();
    state.selectedTrackID = selectedTrackID.peek();
    state.timelineExtent = timelineExtent.peek();
    state.previewScale = previewScale.peek();
    state.previewOffset = previewOffset.peek();
    state.cropAspect = cropAspect.peek();
    state.frameRate = frameRate.peek();
    state.captions = captions.peek();
    state.burnsCaptions = burnsCaptions.peek();
    return state;
}

// Takes the state from before a change. Steps with the same key in quick succession share the
// first one's state, so undoing goes back to before the whole series; a step without a key does
// not merge.
void VideoEditorModel::pushUndo(VideoEditorUndoState state, std::optional<std::string> key)
{
    if (isRestoringProject)
        return;
    if (m_undoGroupDepth > 0) {
        // Inside a group the passed state is dropped, because the group kept its own when it
        // opened; only the fact that something changed is noted. If the history was cleared
        // meanwhile there is no such state, and nothing is noted.
        m_undoGroupRecorded = m_undoGroupBefore.has_value();
        return;
    }
    const double now = m_clock->now().sinceReference;
    if (key && key == m_lastUndoKey && now - m_lastUndoTime < undoMergeWindow) {
        // Each merge renews the time, so the window runs from the latest step and not from the
        // first: steps half a window apart stay one undo step however long the series lasts.
        m_lastUndoTime = now;
        return;
    }
    // A state equal to the newest one would make an undo that changes nothing. The key and time
    // are still updated below.
    if (m_undoStack.empty() || !(m_undoStack.back() == state)) {
        m_undoStack.push_back(std::move(state));
        // The oldest state is dropped once the limit is passed.
        if (m_undoStack.size() > static_cast<std::size_t>(maximumUndoStates))
            m_undoStack.erase(m_undoStack.begin());
    }
    canUndo = !m_undoStack.empty();
    m_lastUndoKey = std::move(key);
    m_lastUndoTime = now;
}

void VideoEditorModel::clearUndoHistory()
{
    m_undoStack.clear();
    canUndo = false;
    m_lastUndoKey.reset();
    m_lastUndoTime = 0;
    // The state from before an open group belongs to the history just cleared.
    m_undoGroupBefore.reset();
    // The depth is left alone, so the endUndoGroup calls still owed keep matching their
    // beginnings.
    m_undoGroupRecorded = false;
}

void VideoEditorModel::beginUndoGroup()
{
    // Groups nest: only the outermost captures a state, and inner ones just count.
    if (m_undoGroupDepth++ > 0)
        return;
    // The group's step must not merge into the one before it.
    closeUndoCoalescing();
    m_undoGroupBefore = captureUndoState();
    m_undoGroupRecorded = false;
}

void VideoEditorModel::endUndoGroup()
{
    // An end without a beginning is ignored, and an inner end only lowers the count, for example
    // from 2 to 1.
    if (m_undoGroupDepth == 0 || --m_undoGroupDepth > 0)
        return;
    std::optional<VideoEditorUndoState> before = std::exchange(m_undoGroupBefore, std::nullopt);
    // The depth is 0 by now, so pushUndo really stores the state instead of taking it for a step
    // within the group. A group in which nothing was pushed leaves no step.
    if (std::exchange(m_undoGroupRecorded, false) && before)
        pushUndo(std::move(*before));
    closeUndoCoalescing();
}

// --- projects ---

VideoEditorSavedClip VideoEditorModel::savedClip(const VideoEditorClip& clip) const
{
    VideoEditorSavedClip saved;
    saved.id = clip.id;
    // This system has no security-scoped bookmarks: a clip is found again by its path, unless the file
    // was allowed once, whose clip keeps no path (nor that of its rendered copy) to be found by.
    if (!ephemeralImportURLs.contains(clip.url)) {
        saved.sourcePath = clip.url;
        saved.renderedPath = clip.renderedURL;
    }
    saved.title = clip.title;
    saved.kind = clip.kind;
    saved.sourceDuration = clip.sourceDuration;
    saved.hasAudio = clip.hasAudio;
    saved.volume = clip.volume;
    saved.trimStart = clip.trimStart;
    saved.trimEnd = clip.trimEnd;
    saved.fadeIn = clip.fadeIn;
    saved.fadeOut = clip.fadeOut;
    saved.opacity = clip.opacity;
    saved.brightness = clip.brightness;
    saved.exposure = clip.exposure;
    saved.saturation = clip.saturation;
    saved.includesAudio = clip.includesAudio;
    saved.trackID = clip.trackID;
    saved.timelineStart = clip.timelineStart;
    saved.cropScale = clip.cropScale;
    saved.cropOffset = clip.cropOffset;
    saved.orientation = clip.orientation;
    saved.animation = clip.animation;
    // Derived from the time map and written along with the clip; restoreProject works the length
    // out anew from the animation and the trims.
    saved.timelineDuration = clip.timeMap.end();
    // From here on fields are written only when they hold something other than the neutral
    // setting. restoreProject puts neutral values in for absent ones, and reads the waveform again
    // for a clip with sound.
    if (!clip.waveformPeaks.empty())
        saved.waveformPeaks = clip.waveformPeaks;
    if (!clip.equalizer.isFlat())
        saved.equalizer = clip.equalizer;
    if (clip.compression != VideoEditorCompression::off)
        saved.compression = clip.compression;
    const VideoEditorSound& sound = clip.sound;
    if (sound.pan != 0 || sound.highPass > 0 || sound.humHz != 0 || sound.gateEnabled || !sound.volumePoints.empty())
        saved.sound = sound;
    if (!(clip.color == VideoEditorColor{}))
        saved.color = clip.color;
    return saved;
}

// Folds the editor's state into the open project's entry in `savedProjects`, in memory only;
// writing the archive is up to the callers. It does nothing during a restore, when the editor is
// only partly filled and would replace the entry with a fragment.
void VideoEditorModel::updateCurrentSavedProject()
{
    if (isRestoringProject)
        return;
    // Reading the flag also clears it, so one edit moves the project's date once.
    const bool edited = std::exchange(m_projectEditPending, false);
    const Date now = m_clock->now();
    const auto& projects = savedProjects.peek();
    const auto existing = std::find_if(projects.begin(), projects.end(),
        [&](const VideoEditorSavedProject& project) { return project.id == currentProjectID.peek(); });

    std::vector<VideoEditorSavedClip> saved;
    for (const auto& clip : clips.peek())
        saved.push_back(savedClip(clip));
    // Clips whose files were not found go back to the positions they had, so saving does not lose
    // them. With A and C loaded and B missing at index 1, [A, C] becomes [A, B, C]. restoreProject
    // lists them in rising order, which keeps later indices right; an index past the end, after
    // clips were deleted, appends.
    for (const auto& [index, clip] : unavailableProjectClips.peek()) {
        const auto position = std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), saved.size());
        saved.insert(saved.begin() + static_cast<std::ptrdiff_t>(position), clip);
    }

    VideoEditorSavedProject entry;
    entry.id = currentProjectID.peek();
    entry.name = sanitizedProjectName(projectName.peek());
    entry.createdAt = existing != projects.end() ? existing->createdAt : now;
    entry.updatedAt = now;
    entry.previewScale = previewScale.peek();
    entry.previewOffset = previewOffset.peek();
    entry.cropAspect = cropAspect.peek();
    entry.timelineExtent = timelineExtent.peek();
    entry.tracks = tracks.peek();
    entry.clips = std::move(saved);
    entry.textClips = textClips.peek();
    entry.frameRate = frameRate.peek();
    entry.captions = captions.peek();
    entry.burnsCaptions = burnsCaptions.peek();
    // A project's date is its last edit: saved again without one (at a start, a switch to another project,
    // the quit) it keeps the one it has, even where the editor filled in what its file lacked (a file of
    // an earlier version or another writer).
    if (existing != projects.end() && !edited) {
        entry.updatedAt = existing->updatedAt;
        // With the dates made equal the comparison sees only real differences, and an unchanged
        // project leaves the list untouched.
        if (entry == *existing)
            return;
    }

    // Kept as a number because an iterator would not survive a change of the list. For a project
    // not yet in it this equals the size, which leads to the push_back.
    const auto index = existing - projects.begin();
    savedProjects.mutate([&](std::vector<VideoEditorSavedProject>& list) {
        if (static_cast<std::size_t>(index) < list.size())
            list[static_cast<std::size_t>(index)] = std::move(entry);
        else
            list.push_back(std::move(entry));
    });
}

void VideoEditorModel::setFeedbackForSaveFailure(const std::string& error)
{
    feedback = "Could not save project: " + error;
}

void VideoEditorModel::noteProjectEdited()
{
    // The flag is what lets the project's date move at the next update; a save scheduled without
    // it keeps the old date.
    m_projectEditPending = true;
    scheduleProjectSave();
}

void VideoEditorModel::flushProjectEdit()
{
    if (m_projectEditPending)
        updateCurrentSavedProject();
}

// Waits for a pause in editing: each call cancels the save still waiting, so a burst of edits
// leads to one write, `projectSaveDelay` after the last of them.
void VideoEditorModel::scheduleProjectSave()
{
    if (!m_projectStore || projectLoadError.peek() || m_projectsClosed)
        return;
    const VideoEditorProjectStore store = *m_projectStore;
    m_projectSaveTask.cancel();
    std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    m_projectSaveTask = TaskHandle::start([this, alive, clock, store](CancellationToken token) -> QCoro::Task<> {
        const std::chrono::nanoseconds delay
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(projectSaveDelay));
        co_await clock->sleep(delay, token);
        // The sleep also ends when cancelled, and the model may be gone by then, so this test must
        // come before any member is read.
        if (token.isCancelled() || alive.expired())
            co_return;
        if (m_projectsClosed)
            co_return;
        // The state is gathered when the write is due, not when it was scheduled, so it includes
        // edits made during the wait.
        flushProjectEdit();
        const auto saved = store.save(VideoEditorProjectArchive{1, currentProjectID.peek(), savedProjects.peek()});
        if (alive.expired())
            co_return;
        if (!saved)
            setFeedbackForSaveFailure(saved.error());
        m_projectSaveTask = {};
    });
}

// Saves at once and makes a waiting delayed save unnecessary, so that one is cancelled. After a
// failed load it returns that error and writes nothing.
Result<void, std::string> VideoEditorModel::saveProjectsNow()
{
    if (const auto& error = projectLoadError.peek())
        return Failure(*error);
    m_projectSaveTask.cancel();
    m_projectSaveTask = {};
    // After the quit's last save the editor is emptied: saving it then would replace the user's project.
    if (m_projectsClosed)
        return Result<void, std::string>::success();
    // Runs even without a store, so the list in memory stays current when there is nowhere to
    // write.
    updateCurrentSavedProject();
    if (!m_projectStore)
        return Result<void, std::string>::success();
    return m_projectStore->save(VideoEditorProjectArchive{1, currentProjectID.peek(), savedProjects.peek()});
}

void VideoEditorModel::saveProjects()
{
    if (const auto saved = saveProjectsNow(); !saved)
        setFeedbackForSaveFailure(saved.error());
}

void VideoEditorModel::saveAndCloseProjects()
{
    if (m_projectsClosed)
        return;
    // The save must come before the flag: once `m_projectsClosed` is set, saveProjectsNow returns
    // success without writing anything.
    saveProjects();
    m_projectsClosed = true;
}

// Finds the saved track if it still exists with the clip's kind, else the first track of that
// kind. It searches the live tracks, so restoreProject sets those first; a clip from a track
// beyond the allowed count lands on the first suitable one.
std::optional<Uuid> VideoEditorModel::restoredTrackID(const VideoEditorSavedClip& clip) const
{
    const auto& all = tracks.peek();
    if (clip.trackID) {
        for (const auto& track : all)
            if (track.id == *clip.trackID && track.kind == clip.kind)
                return track.id;
    }
    for (const auto& track : all)
        if (track.kind == clip.kind)
            return track.id;
    return std::nullopt;
}

// Compares names without regard to case: if the base name and the base name with " 2" are taken,
// in any mix of capitals, the answer ends in " 3". The loop ends because the taken names are
// finite.
std::string VideoEditorModel::uniqueUntitledProjectName() const
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    std::set<std::string> taken;
    for (const auto& project : savedProjects.peek())
        taken.insert(lower(project.name));
    const std::string base = untitledProjectName;
    if (!taken.contains(lower(base)))
        return base;
    for (int n = 2;; ++n) {
        const std::string candidate = base + " " + std::to_string(n);
        if (!taken.contains(lower(candidate)))
            return candidate;
    }
}

// Stops all editor activity and empties the editor; the undo history, the open project's identity
// and the saved projects stay. A running import or export sees its generation gone and drops its work.
void VideoEditorModel::resetEditorState()
{
    pause();
    m_previewReleaseTask.cancel();
    m_previewReleaseTask = {};
    m_previewIsSuspended = false;
    abandonExport();
    // An import that resumes later compares its own number with this one, finds them different and
    // drops its result, even if cancelling came too late to stop the work.
    ++m_importGeneration;
    m_importTask.cancel();
    m_importTask = {};
    m_importingPath.reset();
    m_pendingImportURLs.clear();
    m_pendingImportTracks.clear();
    m_pendingCheckedImports.clear();
    m_rebuildTask.cancel();
    for (TaskHandle* task : {&m_visualTask, &m_audioMixRefreshTask}) {
        task->cancel();
        *task = {};
    }
    for (auto& [clipID, task] : m_waveformTasks)
        task.cancel();
    m_waveformTasks.clear();
    if (m_previewEngine) {
        // The player releases its item before the composition it was playing is dropped below.
        m_previewEngine->player().replaceCurrentItem(nullptr);
        m_previewEngine->removeStereoCopies();
    }
    m_composition.reset();
    m_audioMix.reset();
    m_videoComposition.reset();
    previewCropState.removeAll();
    m_previewColorState.removeAll();
    m_colorPreviewTask.cancel();
    m_colorPreviewTask = {};
    m_cropGestureUndoState.reset();
    selectedKeyframeID = std::nullopt;
    keyframeDraft = std::nullopt;
    m_keyframeEditUndoState.reset();
    m_preMuteVolumes.clear();
    clips.set({});
    unavailableProjectClips.set({});
    textClips.set({});
    captions.set({});
    m_trimSnapAnchor.reset();
    selectedCaptionID = std::nullopt;
    burnsCaptions = true;
    frameRate = VideoEditorFrameRate::fps30;
    m_outputMeter->removeAllLanes();
    tracks.set({});
    selectedClipID = std::nullopt;
    selectedTextClipID = std::nullopt;
    selectionKind = VideoEditorSelectionKind::media;
    selectedTrackID = std::nullopt;
    duration = 0;
    timelineExtent = 0;
    currentTime = 0;
    trimPreviewSourceTime = std::nullopt;
    previewScale = 1;
    previewOffset = VideoEditorCropOffset{};
    cropAspect = VideoEditorCropAspect::widescreen;
    feedback = std::nullopt;
    // Must be cleared here, because an import of an earlier generation leaves without clearing it.
    isImporting = false;
    isRebuilding = false;
    // Files are opened by path on this system: there is no per-file access to end.
    ephemeralImportURLs.clear();
}

// Replaces the editor's whole content with a saved project. The order matters: reset first, then
// tracks, then clips that look for their tracks, then links, selection and extent, which depend on
// the clips. Values from the archive are brought into range on the way in.
void VideoEditorModel::restoreProject(const VideoEditorSavedProject& project)
{
    isRestoringProject = true;
    resetEditorState();
    clearUndoHistory();

    currentProjectID = project.id;
    projectName = project.name;
    const double scale = clamped(project.previewScale, 1, 4);
    previewScale = scale;
    // The offset's limit follows from the scale, so the scale is bounded first.
    previewOffset = clampedOffset(project.previewOffset, scale);
    cropAspect = project.cropAspect.value_or(VideoEditorCropAspect::widescreen);
    // A stored project is held to the editor's own ranges: a title cannot be wider than the editor
    // would draw it, nor start where no sum of times stays finite.
    std::vector<VideoEditorTextClip> texts;
    for (const VideoEditorTextClip& text : project.textClips.value_or(std::vector<VideoEditorTextClip>{}))
        texts.push_back(videoeditor::textClipInRange(text));
    textClips = std::move(texts);
    frameRate = project.frameRate.value_or(VideoEditorFrameRate::fps30);
    captions = project.captions.value_or(std::vector<VideoEditorCaption>{});
    burnsCaptions = project.burnsCaptions.value_or(true);
    // An absent or empty list becomes the default pair and a longer one is cut to the maximum, so
    // there is a first track to select below.
    if (project.tracks && !project.tracks->empty()) {
        const auto& stored = *project.tracks;
        tracks = std::vector<VideoEditorTrack>(
            stored.begin(), stored.begin() + std::min<std::ptrdiff_t>(VideoEditorTrack::maximumCount, stored.size()));
    } else {
        tracks = VideoEditorTrack::defaultPair();
    }
    selectedTrackID = tracks.peek().front().id;

    std::vector<VideoEditorClip> restored;
    std::vector<UnavailableClip> unavailable;
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        const VideoEditorSavedClip& saved = project.clips[i];
        // Bookmarks have no meaning on this system (those of other systems cannot be resolved): the
        // file is found by its path.
        if (!fileExists(saved.sourcePath)) {
            // Kept with its index, so updateCurrentSavedProject can put it back in its place.
            // Clips saved without a path end up here as well, since an empty path does not count
            // as an existing file.
            unavailable.push_back({static_cast<int>(i), saved});
            continue;
        }
        VideoEditorClip clip;
        clip.id = saved.id;
        clip.url = saved.sourcePath;
        if (saved.renderedPath && fileExists(*saved.renderedPath))
            clip.renderedURL = saved.renderedPath;
        clip.title = saved.title;
        clip.kind = saved.kind;
        clip.hasAudio = saved.hasAudio;
        clip.includesAudio = saved.includesAudio;
        const double sourceDuration
            = std::max(videoeditor::storedSeconds(saved.sourceDuration), VideoEditorClip::minimumSourceDuration);
        clip.sourceDuration = sourceDuration;
        clip.volume = clamped(saved.volume, 0, 3);
        // At least 0.05 s of the source stays in use. For a 10 s source a start trim of 12 becomes
        // 9.95, which leaves the end trim 0; with a start trim of 4, an end trim of 8 becomes
        // 5.95.
        clip.trimStart = std::min(std::max(sourceDuration - 0.05, 0.0), std::max(saved.trimStart, 0.0));
        clip.trimEnd = std::min(std::max(sourceDuration - clip.trimStart - 0.05, 0.0), std::max(saved.trimEnd, 0.0));
        clip.opacity = clamped(saved.opacity, 0, 1);
        clip.brightness = clamped(saved.brightness, -1, 1);
        clip.exposure = clamped(saved.exposure, -2, 2);
        clip.saturation = clamped(saved.saturation, 0, 2);
        // A clip saved without a crop of its own takes the project's preview crop.
        clip.cropScale = clamped(saved.cropScale.value_or(project.previewScale), 1, 4);
        clip.cropOffset = clampedOffset(saved.cropOffset.value_or(project.previewOffset), clip.cropScale);
        if (clip.kind == VideoEditorMediaKind::video)
            clip.orientation = saved.orientation.value_or(VideoEditorOrientation{});

        VideoEditorClipAnimation animation = saved.animation.value_or(VideoEditorClipAnimation{});
        animation.rate = std::isfinite(animation.rate) ? clamped(animation.rate, 0.1, 4) : 1;
        // Keyframes beyond the end of the source are moved onto it before setKeyframes sees the
        // list.
        auto capped = [&](std::vector<VideoEditorKeyframe> keyframes) {
            for (auto& keyframe : keyframes)
                keyframe.time = std::min(keyframe.time, sourceDuration);
            return keyframes;
        };
        animation.setKeyframes(capped(animation.pan), VideoEditorKeyframeProperty::cropPan);
        animation.setKeyframes(capped(animation.speed), VideoEditorKeyframeProperty::speed);
        if (clip.kind == VideoEditorMediaKind::audio)
            animation.pan.clear();
        clip.animation = std::move(animation);
        // Built from the bounded animation and trims; the length it gives then bounds the fades.
        // In an 8 s clip, fades of 6 s and 5 s become 6 s and 2 s.
        clip.timeMap = VideoEditorTimeMap(clip.animation, clip.trimStart, sourceDuration - clip.trimEnd);
        const double length = clip.timeMap.end();
        clip.fadeIn = std::min(std::max(saved.fadeIn, 0.0), length);
        clip.fadeOut = std::min(std::max(length - clip.fadeIn, 0.0), std::max(saved.fadeOut, 0.0));

        if (saved.waveformPeaks) {
            const auto& peaks = *saved.waveformPeaks;
            const std::size_t count = std::min<std::size_t>(peaks.size(), VideoEditorClip::maximumWaveformPeaks);
            for (std::size_t p = 0; p < count; ++p)
                clip.waveformPeaks.push_back(std::clamp(peaks[p], 0.0f, 1.0f));
        }
        clip.equalizer = saved.equalizer ? VideoEditorEqualizer(saved.equalizer->gains) : VideoEditorEqualizer{};
        clip.compression = saved.compression.value_or(VideoEditorCompression::off);
        clip.sound = saved.sound.value_or(VideoEditorSound{});
        clip.sound.normalize();
        clip.color = saved.color.value_or(VideoEditorColor{});
        clip.color.normalize();
        clip.trackID = restoredTrackID(saved);
        if (saved.timelineStart)
            clip.timelineStart = videoeditor::storedSeconds(*saved.timelineStart);
        restored.push_back(std::move(clip));
    }
    clips = std::move(restored);
    // A clip with sound and a missing or short waveform gets it read again (a read that ends at once
    // changes the clips).
    std::vector<std::pair<Uuid, std::string>> waveformReads;
    for (const VideoEditorClip& clip : clips.peek())
        if (clip.hasAudio && clip.waveformPeaks.size() < VideoEditorClip::maximumWaveformPeaks)
            waveformReads.emplace_back(clip.id, clip.mediaPath());
    for (const auto& [clipID, source] : waveformReads)
        startWaveformTask(clipID, source);
    // Counted before the list is moved away, for the message at the end.
    const auto missing = static_cast<int>(unavailable.size());
    unavailableProjectClips = std::move(unavailable);

    std::set<Uuid> known;
    for (const auto& clip : clips.peek())
        known.insert(clip.id);
    // Clips with missing files count as known, so a title linked to one keeps its link for the day
    // the file is back. Links to ids found nowhere are cut.
    for (const auto& entry : unavailableProjectClips.peek())
        known.insert(entry.clip.id);
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) {
        for (auto& text : list)
            if (text.linkedClipID && !known.contains(*text.linkedClipID))
                text.linkedClipID.reset();
    });

    const auto& restoredClips = clips.peek();
    selectedClipID = restoredClips.empty() ? std::nullopt : std::optional(restoredClips.front().id);
    selectedTextClipID = textClips.peek().empty() ? std::nullopt : std::optional(textClips.peek().front().id);
    if (!restoredClips.empty() && restoredClips.front().trackID)
        selectedTrackID = restoredClips.front().trackID;

    const double contentEnd = timelineContentEnd();
    // The stored extent may leave room after the content but cannot cut into it.
    timelineExtent = std::max(videoeditor::storedSeconds(project.timelineExtent.value_or(contentEnd)), contentEnd);
    isRestoringProject = false;
    // Set this late because resetEditorState clears `feedback`.
    if (missing > 0)
        feedback = std::to_string(missing) + " project files could not be found.";
    if (!clips.peek().empty())
        scheduleRebuild();
}

// --- import ---

void VideoEditorModel::importMedia(const std::vector<std::string>& paths, std::optional<Uuid> track)
{
    // A path is refused if it is queued, being read right now, or already the source of a clip;
    // accepted ones join the set, so a path given twice in one call is taken once.
    std::set<std::string> known(m_pendingImportURLs.begin(), m_pendingImportURLs.end());
    if (m_importingPath)
        known.insert(*m_importingPath);
    for (const auto& clip : clips.peek())
        known.insert(clip.url);
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        // Only local files: a path, or a file URL given as one.
        if (path.empty() || path.front() != '/' || known.contains(path))
            continue;
        known.insert(path);
        kept.push_back(path);
    }
    if (kept.empty())
        return;
    // Without a track the selection at this moment counts, not the one at the time the file is
    // finally read.
    const std::optional<Uuid> requested = track ? track : selectedTrackID.peek();
    for (const auto& path : kept) {
        if (requested)
            m_pendingImportTracks[path] = *requested;
        else
            m_pendingImportTracks.erase(path);
        m_pendingImportURLs.push_back(path);
    }
    // A task that ended within its own start (its work was ready at once) is kept as a finished
    // handle: it takes nothing more.
    if (m_importTask.isValid() && !m_importTask.isFinished())
        return;
    const int generation = m_importGeneration;
    std::weak_ptr<bool> alive = m_alive;
    m_importTask = TaskHandle::start([this, alive, generation](CancellationToken token) -> QCoro::Task<> {
        if (alive.expired())
            co_return;
        co_await processPendingImports(generation, token);
    });
}

void VideoEditorModel::importCheckedMedia(
    const std::string& path, const std::string& readPath, std::shared_ptr<const void> held, std::optional<Uuid> track)
{
    // Registered before importMedia is called, since the import may start within that call and
    // look for this entry at once.
    m_pendingCheckedImports[path] = CheckedImport{readPath, std::move(held)};
    importMedia({path}, track);
    // Unless it waits in the queue, the file is taken already or was not queued (it is in the project).
    if (std::find(m_pendingImportURLs.begin(), m_pendingImportURLs.end(), path) == m_pendingImportURLs.end())
        m_pendingCheckedImports.erase(path);
}

std::string VideoEditorModel::stillsDirectory() const
{
    // Rendered copies of stills lie next to the saved projects; without a store they go to the
    // temporary directory.
    if (m_projectStore)
        return m_projectStore->rootURL + "/Stills";
    return (std::filesystem::temp_directory_path() / "Zentrova Video Editor Stills").string();
}

bool VideoEditorModel::isStillImage(const std::string& path)
{
    const QMimeDatabase database;
    // Goes by the file's name alone and does not open it, so the extension decides.
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
    return type.isValid() && (type.name().startsWith("image/") || type.inherits("image/x-generic"));
}

Result<VideoEditorMediaInfo, std::string> VideoEditorModel::loadMediaInfo(const std::string& path)
{
    // The system's media reader is made at first need. The probe runs on the calling thread,
    // unlike that of an import.
    if (!m_media)
        m_media = makeSystemVideoMedia();
    return probeMedia(*m_media, path);
}

// Works through the queue one file at a time, reading on a worker and changing the model between
// the waits. A file that fails is named in `feedback` and the rest go on. The saving and the
// rebuild happen once, after the last file.
QCoro::Task<> VideoEditorModel::processPendingImports(int generation, CancellationToken token)
{
    if (generation != m_importGeneration)
        co_return;
    if (!m_media)
        m_media = makeSystemVideoMedia();
    isImporting = true;
    feedback = std::nullopt;
    bool added = false;
    // Every file refused in this import is named, one line each.
    std::string refusals;
    std::weak_ptr<bool> alive = m_alive;
    while (generation == m_importGeneration && !m_pendingImportURLs.empty() && !token.isCancelled()) {
        const std::string path = m_pendingImportURLs.front();
        m_pendingImportURLs.erase(m_pendingImportURLs.begin());
        std::optional<Uuid> requested;
        if (const auto found = m_pendingImportTracks.find(path); found != m_pendingImportTracks.end()) {
            requested = found->second;
            m_pendingImportTracks.erase(found);
        }
        // A checked file is read through its open descriptor, which its clip holds from then on.
        CheckedImport checked{path, nullptr};
        if (const auto found = m_pendingCheckedImports.find(path); found != m_pendingCheckedImports.end()) {
            checked = std::move(found->second);
            m_pendingCheckedImports.erase(found);
        }
        const std::string readPath = checked.readPath;

        // Probing and rendering read the file on a worker thread; the editor stays responsive.
        struct Outcome {
            Result<VideoEditorMediaInfo, std::string> info = Failure(std::string());
            std::optional<std::string> renderedPath;
        };
        const bool still = isStillImage(path);
        // The worker gets its own copies and a share of the reader, not the model, so it may go on
        // running after the model is gone.
        const std::shared_ptr<VideoMedia> media = m_media;
        const std::string folder = stillsDirectory();
        // Named: GCC 12 destroys a temporary passed by value inside co_await twice.
        QFuture<Outcome> work = QtConcurrent::run(&videoEditorWorkPool(), [media, path = readPath, still, folder]() {
            Outcome result;
            if (still) {
                auto movie = renderStillImageMovie(*media, path, folder, stillDuration);
                if (movie) {
                    result.info = VideoEditorMediaInfo{VideoEditorMediaKind::video, false, stillDuration};
                    result.renderedPath = movie.value();
                } else {
                    result.info = Failure(movie.error());
                }
            } else {
                result.info = probeMedia(*media, path);
            }
            return result;
        });
        // The path has left the queue, and until its clip exists this is what makes importMedia
        // refuse it a second time.
        m_importingPath = path;
        const Outcome outcome = co_await work;
        // Comes before any member is read, as the model may be gone after the wait.
        if (alive.expired() || token.isCancelled())
            co_return;
        // After a reset this field may already belong to a newer import, so it is cleared only by
        // the run that is still current.
        if (generation == m_importGeneration)
            m_importingPath.reset();
        if (generation != m_importGeneration)
            break;
        if (!outcome.info) {
            refusals
                += (refusals.empty() ? "" : "\n") + ("Could not add " + fileName(path) + ": ") + outcome.info.error();
            feedback = refusals;
            continue;
        }

        VideoEditorClip clip = importedClip(path, outcome.info.value());
        clip.renderedURL = outcome.renderedPath;
        if (checked.held)
            clip.checkedSource = VideoEditorClip::CheckedSource{checked.readPath, std::move(checked.held)};
        const auto& all = tracks.peek();
        // The requested track may have been removed during the wait or be of another kind: a sound
        // file aimed at a video track goes to the default audio track instead.
        const bool requestedFits = requested && std::any_of(all.begin(), all.end(), [&](const VideoEditorTrack& t) {
            return t.id == *requested && t.kind == clip.kind;
        });
        clip.trackID = requestedFits ? requested : defaultTrackID(clip.kind);

        VideoEditorUndoState before = captureUndoState();
        const Uuid id = clip.id;
        // Read while `clip` is still whole, as the next step moves it into the list, and after the
        // rendered copy and checked source are set. The waveform task starts once the clip is in
        // the list.
        const std::optional<std::string> waveformSource
            = clip.hasAudio ? std::optional(clip.mediaPath()) : std::nullopt;
        clips.mutate([&](std::vector<VideoEditorClip>& list) { list.push_back(std::move(clip)); });
        if (waveformSource)
            startWaveformTask(id, *waveformSource);
        selectedClipID = id;
        timelineExtent = timelineContentEnd();
        // The shared key lets files that follow each other within the merge window form one undo
        // step, which holds the state from before the first of them.
        pushUndo(std::move(before), "import");
        if (generation == m_importGeneration)
            added = true;
    }
    // A run overtaken by a reset leaves the flag and the task handle alone, since both now belong
    // to the reset or to the next import.
    if (generation != m_importGeneration)
        co_return;
    isImporting = false;
    m_importTask = {};
    schedulePreviewRelease();
    if (added) {
        selectedGapBeforeClipID = std::nullopt;
        if (!isRestoringProject) {
            noteProjectEdited();
        }
        scheduleRebuild();
    }
}

// --- update restart ---

VideoEditorRestartState VideoEditorModel::restartState() const
{
    return VideoEditorRestartState{currentTime.get(), selectedClipID.get(), selectedTextClipID.get(), isPlaying.get()};
}

// Puts back what restartState recorded. It waits, looking every 100 ms, until no rebuild is under
// way, then restores the selection, the position and last the playback, so that playing starts
// from the restored position.
QCoro::Task<> VideoEditorModel::restore(VideoEditorRestartState state, CancellationToken token)
{
    const std::shared_ptr<Clock> clock = m_clock;
    std::weak_ptr<bool> alive = m_alive;
    while (isRebuilding.peek()) {
        co_await clock->sleep(100ms, token);
        if (token.isCancelled() || alive.expired())
            co_return;
    }
    selectedClipID = state.selectedClipID;
    selectedTextClipID = state.selectedTextClipID;
    seek(state.currentTime);
    if (state.wasPlaying)
        play();
}

} // namespace quillfen
