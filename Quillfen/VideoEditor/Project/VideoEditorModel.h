#pragma once

#include "Quillfen/ClipEditor/MP3Export.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Model/VideoEditorAudioMix.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewColorState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"
#include "Quillfen/VideoEditor/Project/VideoEditorExportEngine.h"
#include "Quillfen/VideoEditor/Project/VideoEditorPreviewEngine.h"
#include "Quillfen/VideoEditor/Project/VideoEditorRestartState.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

class VideoEditorOutputMeter;
struct VideoEditorMeterReading;

class VideoMedia;

// What a media file holds, as the import needs it.
struct VideoEditorMediaInfo {
    VideoEditorMediaKind kind = VideoEditorMediaKind::video;
    bool hasAudio = false;
    double duration = 0;
};

// The video editor: the open project's timeline (media clips on up to four tracks, text clips,
// captions), the selection, the import queue, the undo history and every saved project, kept in
// "projects.json" in the project folder. Edits are saved 0.18 s after the last edit of a burst;
// switching projects and quitting save at once. A "projects.json" that cannot be read is never
// overwritten: the editor then works on a blank project and refuses every save for the run.
// Main thread only.
class VideoEditorModel {
public:
    static constexpr double projectSaveDelay = 0.18;
    static constexpr double undoMergeWindow = 0.75;
    static constexpr int maximumUndoStates = 40;
    static constexpr double stillDuration = 5;
    static constexpr const char* untitledProjectName = "Untitled Project";

    using WaveformLoader = std::function<QCoro::Task<Result<std::vector<float>, std::string>>(
        std::string path, int count, CancellationToken token)>;

    struct Dependencies {
        std::shared_ptr<Clock> clock;
        // Probes imported files and writes the movies of still images.
        std::shared_ptr<VideoMedia> media;
        // Builds, refreshes and plays the preview composition.
        std::shared_ptr<VideoEditorPreviewEngine> previewEngine;
        // Writes exported files; none refuses every export with a message.
        std::shared_ptr<VideoEditorExportEngine> exportEngine = nullptr;
        // Reads `count` waveform peaks of a media file off the main thread (the clip editor's peak
        // reader when none).
        WaveformLoader waveformLoader = {};
    };

    // What an edit asks of the preview when it is committed.
    enum class Refresh : unsigned {
        none = 0,
        rebuild = 1, // the composition's structure changed
        visual = 2, // only its pictures changed
        audioMix = 4, // only its sound changed (deferred by 0.09 s)
    };

    // A saved clip whose media file was not found when its project was opened, with its position in
    // the saved clip list; written back there by every save.
    struct UnavailableClip {
        int index = 0;
        VideoEditorSavedClip clip;
        bool operator==(const UnavailableClip&) const = default;
    };

    // `projectDirectory`: the folder of "projects.json"; none runs without loading or saving.
    // Loads the archive, opens its active project and saves once.
    VideoEditorModel(std::optional<std::string> projectDirectory, Dependencies dependencies);
    ~VideoEditorModel();
    VideoEditorModel(const VideoEditorModel&) = delete;
    VideoEditorModel& operator=(const VideoEditorModel&) = delete;

    // --- observed state ---
    Observable<std::vector<UnavailableClip>, ObservableAnnouncement::always> unavailableProjectClips;
    Observable<std::optional<std::string>, ObservableAnnouncement::always> projectLoadError;
    Observable<std::vector<VideoEditorClip>> clips;
    Observable<std::vector<VideoEditorTextClip>> textClips;
    Observable<std::vector<VideoEditorTrack>> tracks;
    Observable<bool> isAudioMode{false};
    Observable<VideoEditorFrameRate> frameRate{VideoEditorFrameRate::fps30};
    Observable<bool> snappingEnabled{true};
    Observable<std::vector<VideoEditorCaption>> captions;
    Observable<std::optional<Uuid>> selectedCaptionID;
    Observable<bool> burnsCaptions{true};
    Observable<std::optional<Uuid>> selectedTrackID;
    // Every write (equal or not) clears `selectedGapBeforeClipID`; a media clip's also takes the
    // clip's crop into the preview.
    Observable<std::optional<Uuid>> selectedClipID;
    Observable<std::optional<Uuid>> selectedTextClipID;
    Observable<std::optional<Uuid>> selectedGapBeforeClipID;
    Observable<std::optional<Uuid>> selectedKeyframeID;
    Observable<VideoEditorKeyframeProperty> selectedKeyframeProperty{VideoEditorKeyframeProperty::cropPan};
    Observable<std::optional<VideoEditorKeyframe>> keyframeDraft;
    Observable<VideoEditorSelectionKind> selectionKind{VideoEditorSelectionKind::media};
    Observable<bool> isImporting{false};
    Observable<bool> isRebuilding{false};
    Observable<bool> isPlaying{false};
    Observable<bool> isExporting{false};
    Observable<double> currentTime{0};
    Observable<std::optional<double>> trimPreviewSourceTime;
    Observable<double> duration{0};
    Observable<double> timelineExtent{0};
    Observable<VideoEditorTool> tool{VideoEditorTool::select};
    Observable<bool> canUndo{false};
    Observable<Uuid> currentProjectID;
    Observable<std::string> projectName;
    Observable<double> previewScale{1};
    Observable<VideoEditorCropOffset> previewOffset;
    Observable<VideoEditorCropAspect> cropAspect{VideoEditorCropAspect::widescreen};
    // The editor's status or error message for the user.
    Observable<std::optional<std::string>> feedback;
    Observable<std::vector<VideoEditorSavedProject>> savedProjects;

    // Read by the preview compositor on its own thread.
    VideoEditorPreviewCropState previewCropState;
    // Set while a saved project is loaded into the editor (and by the application while it clears
    // the editor at quit): edits are then neither saved nor recorded for undo.
    bool isRestoringProject = false;

    const std::optional<VideoEditorProjectStore>& projectStore() const { return m_projectStore; }

    // --- timeline queries ---
    // Start of a media clip on the timeline: its track's clips in list order, each at the later of the
    // previous clip's end and its own start; none for an id not in the project.
    std::optional<double> timelineStart(const Uuid& clipID) const;
    // The end of the longest track lane or of the latest text clip; 0 for an empty project.
    double timelineContentEnd() const;
    // The selected track when it has `kind`, else the first track of that kind.
    std::optional<Uuid> defaultTrackID(VideoEditorMediaKind kind) const;
    static std::string sanitizedProjectName(const std::string& name);

    // --- playback ---
    // Moves the playhead to `seconds` within 0 ... duration (NaN and negative times give 0).
    void seek(double seconds);
    // Playback needs a built composition; without one (duration 0) nothing happens.
    void play();
    void pause();
    int pauseCount() const { return m_pauseCount; }
    // The preview's player: during playback its time runs ahead of `currentTime`.
    VideoEditorPreviewPlayer& previewPlayer() { return m_previewEngine->player(); }
    // The media layer the editor probes and draws with; none in an editor made without one.
    const std::shared_ptr<VideoMedia>& media() const { return m_media; }
    // The rebuild task's body: builds and installs the composition when `generation` is still current.
    QCoro::Task<> rebuildComposition(int generation, CancellationToken token);

    // --- undo and the edit commit sequence ---
    VideoEditorUndoState captureUndoState() const;
    // Records `state` as one undo step; a step with the key of the previous one within 0.75 s only
    // extends that step. Nothing while a project is being restored.
    void pushUndo(VideoEditorUndoState state, std::optional<std::string> key = std::nullopt);
    void clearUndoHistory();
    int undoDepth() const { return static_cast<int>(m_undoStack.size()); }
    // Ends a pending preview pinch or drag as one undo step.
    void commitCropGesture();
    // Restores the newest undo step; nothing but the trim anchor changes when there is none.
    void undo();
    // The tail of every edit, after its changes: records `before` as an undo step under `key`, clears
    // the gap selection, saves (unless a project is being restored) and asks for `refresh`.
    void commitEdit(VideoEditorUndoState before, std::optional<std::string> key, Refresh refresh);
    // Ends the coalescing window, so that the last step never absorbs the next one.
    void closeUndoCoalescing();
    // Makes the steps of one operation a single undo step: from the outermost begin to its end, steps
    // are held back, and the end records the state from before the group as one step when any step was
    // recorded in between. Groups nest; clearing the history inside a group leaves it nothing to record.
    // VideoEditorUndoGroup below opens and ends one for a scope.
    void beginUndoGroup();
    void endUndoGroup();
    // Rebuilds the composition 0.06 s after the last request of a burst; `isRebuilding` stays true
    // until the newest rebuild ends.
    void scheduleRebuild();
    // Builds a new video composition 0.03 s later; nothing before a composition exists.
    void scheduleVisualRefresh();
    // Syncs, saves and refreshes the audio mix 0.09 s after the last request.
    void scheduleAudioMixRefresh();
    // Rebuilds the preview's audio mix now from the live clips.
    void refreshAudioMix();
    // The built composition; none before the first rebuild and in an empty project.
    const std::shared_ptr<VideoEditorBuiltComposition>& composition() const { return m_composition; }
    int rebuildGeneration() const { return m_rebuildGeneration; }
    // The project as the rendering side reads it.
    VideoEditorRenderSnapshot renderSnapshot() const;
    int visualGeneration() const { return m_visualGeneration; }

    // --- selection, lanes, arrangement, dragging, tracks, copy and paste, beat alignment ---
    // (editing section A)
    // Selects a media clip: clears the caption selection (also for an unknown id), commits an open
    // crop gesture, clears the keyframe selection and, unless kept, the text clip selection; the
    // selected track follows the clip.
    void selectClip(const Uuid& clipID, bool keepingTextSelection = false);
    // Selects a text clip: clears the caption selection (also for an unknown id), commits an open crop
    // gesture and, unless kept, deselects the media clip.
    void selectTextClip(const Uuid& textClipID, bool keepingMediaSelection = false);
    // Clears the gap selection and selects the track when it exists.
    void selectTrack(const Uuid& trackID);
    // The selected media clip; none for no selection or a stale id.
    const VideoEditorClip* selectedClip() const;

    // The clips of a track's lane, in clip-list order.
    std::vector<VideoEditorClip> clipsOnTrack(const Uuid& trackID) const;
    std::vector<VideoEditorClip> videoClips() const;
    std::vector<VideoEditorClip> audioClips() const;
    // Moves the text clips linked to a clip by `delta`, never before 0 nor past the composition end.
    void shiftLinkedTextClips(const Uuid& clipID, double delta);
    // The lanes the timeline draws: all tracks, or in audio mode the audio tracks and the video tracks
    // holding a clip with sound.
    std::vector<VideoEditorTrack> timelineTracks() const;
    // A selected video clip and a selected text clip that both exist.
    bool canInterlinkSelection() const;
    // Magnetic snapping of a dragged time to 0, the playhead (when asked), clip, text clip and caption
    // edges within 7 points at `pointsPerSecond`, then to the frame grid (when asked, never in audio
    // mode). A time that is not finite or negative reads as 0.
    double snapTime(double time, std::optional<Uuid> excluding, double pointsPerSecond, bool includesPlayhead,
        bool snapsToFrames) const;
    // Whether the key that suspends the magnet (Alt) is held now; set by the timeline view.
    std::function<bool()> snapOverrideHeld;

    // Moves a clip onto the lane of `trackID` (same kind only), in front of `before` when that clip lies
    // on the lane, else after the lane's last clip. Video lanes and every lane in audio mode are packed.
    void moveClip(const Uuid& clipID, std::optional<Uuid> before, const Uuid& trackID);
    // The same move on the lane of `before`, else on the clip's own lane.
    void moveClip(const Uuid& clipID, std::optional<Uuid> before);
    std::optional<Uuid> trackIDOfClip(const Uuid& clipID) const;
    // Cuts a clip at `fraction` of its timeline length; the second part is selected.
    void splitClip(const Uuid& clipID, double fraction);
    // Deletes a clip; linked text clips stay, unlinked.
    void removeClip(const Uuid& clipID);
    // The empty stretch of the lane in front of a clip, in seconds.
    double gapDuration(const Uuid& clipID) const;
    void selectGap(const Uuid& clipID);
    // Closes the gap in front of a clip: it and the rest of its lane move left by the gap.
    void deleteGap(const Uuid& clipID);
    void duplicateSelection();
    // Closes the selected gap, else deletes the selected text clip or media clip.
    void deleteSelection();
    // The end of a timeline drag: reorders an ordered lane, or places the clip freely on an audio lane
    // outside audio mode (snapped, pushed past overlaps).
    void placeClip(const Uuid& clipID, const Uuid& trackID, double start, double pointsPerSecond);

    static constexpr const char* trackLimitMessage = "A project can have up to four tracks.";
    // Appends an empty track of `kind` and selects it; none at the limit of four tracks.
    std::optional<Uuid> addTrack(VideoEditorMediaKind kind);
    // Inserts a copy of a track and of its clips after it; none for an unknown id or at the limit.
    std::optional<Uuid> duplicateTrack(const Uuid& trackID);
    // Removes a track and its clips; the last remaining track stays.
    void deleteTrack(const Uuid& trackID);
    // "VIDEO n" or "AUDIO n" with the smallest number no track of that kind uses.
    std::string nextTrackName(VideoEditorMediaKind kind) const;

    static constexpr const char* detachNeedsTrackMessage
        = "An empty audio track is required to keep detached audio in sync.";
    // Inserts a normalised copy right after a clip and selects it.
    void duplicateClip(const Uuid& clipID);
    // Puts a copy of the clip on the editor's clipboard (an unknown id empties it).
    void copyClip(const Uuid& clipID);
    const std::optional<VideoEditorClip>& copiedClip() const { return m_copiedClip; }
    // Inserts a normalised copy of the clipboard's clip after the selected clip of its kind, else at
    // the end of the preferred track's lane, and selects it.
    void pasteClip();
    // Moves a video clip's sound to a new audio clip on an empty audio track, starting with the video.
    void detachAudio(const Uuid& clipID);

    // Moves the end of every clip of a video lane but the lane's last to the nearest reachable beat by
    // changing its end trim; returns the ends moved.
    std::vector<VideoEditorBeatAlignmentChange> alignClipsToBeats(std::vector<double> beats);

    // --- trimming, clip sound and the audio mix, captions, picture and crop, crop gestures, text clips ---
    // (editing section B)
    // Trimming. The setters clamp the trim (at least 0.05 s of source stays), rebuild the time map,
    // fit the fades and record an undo step under "trim:" and the clip id; they return whether the
    // clip changed and leave the save and the rebuild to `endTrim`.
    bool setTrimStart(double seconds, const Uuid& clipID);
    bool setTrimEnd(double seconds, const Uuid& clipID);
    void trimClipStart(const Uuid& clipID, double seconds);
    void trimClipEnd(const Uuid& clipID, double seconds);
    // One pointer move of a trim handle: `value` is the proposed trim start (leading edge) or trim end
    // (trailing edge) in source seconds, snapped on the timeline before it is applied.
    void dragTrim(const Uuid& clipID, bool leading, double value, double pointsPerSecond);
    void trimEndWithPreview(const Uuid& clipID, double seconds);
    // Shows the clip's own file, parked just before its trimmed end, instead of the composition.
    void showTrimPreview(const VideoEditorClip& clip);
    void endTrimPreview();
    // The end of a trim gesture: closes its undo step, saves and rebuilds.
    void endTrim();
    void growTimelineExtent();

    // Clip sound. Volume, fades, compression and sound settings commit at once; equaliser edits
    // commit with the debounced audio-mix refresh or `commitAudioEdit`.
    void setVolume(double volume, const Uuid& clipID);
    void toggleMute(const Uuid& clipID);
    void setFadeIn(double seconds, const Uuid& clipID);
    void setFadeOut(double seconds, const Uuid& clipID);
    void setEqualizerGain(int band, const Uuid& clipID, double gain);
    void setEqualizerPosition(int position, const Uuid& clipID, double gain);
    void resetEqualizer(const Uuid& clipID);
    void setCompression(VideoEditorCompression compression, const Uuid& clipID);
    void setSound(VideoEditorSound sound, const Uuid& clipID);
    void commitAudioEdit();
    // An output meter appeared (true) or went away (false); the taps carry the meter while any is shown.
    void setOutputMeterActive(bool active);
    // Output meters on screen.
    Observable<int> meterUsers{0};
    // The editor's one output meter, made with the model: the metered taps of the preview feed it, and
    // it is cleared whenever the set of taps changes.
    const std::shared_ptr<VideoEditorOutputMeter>& outputMeter() const { return m_outputMeter; }
    // What the meters show: the output meter's reading at the current playback time.
    VideoEditorMeterReading meterReading() const;
    // The audio mix last handed to the preview engine.
    const std::optional<VideoEditorAudioMix>& audioMix() const { return m_audioMix; }

    // Captions. An import replaces every caption; data the reader refuses changes nothing.
    Result<void, VideoEditorSRT::Failure> importCaptions(std::string_view srtData);
    void setBurnsCaptions(bool on);
    // Refused with a message in `feedback` when the timing is not positive or overlaps another caption.
    void updateCaption(const VideoEditorCaption& caption);
    void shiftCaptions(double offset);
    void deleteCaption(const Uuid& captionID);

    // Clip picture settings and the project's picture.
    void setOpacity(double value, const Uuid& clipID);
    void setBrightness(double value, const Uuid& clipID);
    void setExposure(double value, const Uuid& clipID);
    void setSaturation(double value, const Uuid& clipID);
    void setColor(VideoEditorColor color, const Uuid& clipID);
    // Hands a video clip's colour to the compositor and redraws the paused frame.
    void updateLiveColorPreview(const Uuid& clipID);
    // A paused-frame redraw after a live colour change is waiting for its moment.
    bool colorPreviewIsPending() const { return m_colorPreviewTask.isValid() && !m_colorPreviewTask.isFinished(); }
    void rotateClip(const Uuid& clipID);
    void flipClipHorizontally(const Uuid& clipID);
    // The crop of the selected video clip.
    void setCropScale(double scale);
    void setCropOffset(double x, double y);
    bool applyCropScale(double scale);
    bool applyCropOffset(double x, double y);
    void resetCrop();
    void setCropAspect(VideoEditorCropAspect aspect);
    void setFrameRate(VideoEditorFrameRate rate);
    // Switches between the video and the audio workspace; turning it on selects the first sound clip.
    void setAudioMode(bool on);
    std::optional<VideoEditorTextClip> selectedTextClip() const;
    // Read by the compositor on its own thread.
    const VideoEditorPreviewColorState& previewColorState() const { return m_previewColorState; }

    // Preview crop gestures: live pinches and drags change only the preview; the commit writes the
    // crop into the clip as one undo step.
    void beginCropGesture();
    void updateCropGestureScale(double scale);
    void updateCropGestureOffset(double x, double y);
    bool cropGestureIsOpen() const { return m_cropGestureUndoState.has_value(); }
    void updatePreviewCrop(const Uuid& clipID, double scale, VideoEditorCropOffset offset);
    void refreshPausedPreviewFrame();

    // Text clips. After adding or duplicating, the new title is the selected text clip.
    void addTextClip();
    void moveTextClip(const Uuid& textClipID, double start);
    void duplicateTextClip(const Uuid& textClipID);
    void removeTextClip(const Uuid& textClipID);
    void interlinkSelectedClips();
    void setText(const std::string& text, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextFont(
        const std::string& fontName, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextFontSize(double size, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextCharacterSpacing(
        double spacing, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextColor(
        const std::string& hex, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextDropShadow(bool on, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextPosition(double x, double y, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextFadeIn(double seconds, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void setTextFadeOut(double seconds, const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    void unlinkTextClip(const Uuid& textClipID, std::optional<std::string> undoKey = std::nullopt);
    // Moves a clip's explicit start by `delta` seconds; no undo step, no refresh.
    void shiftLinkedClip(const Uuid& clipID, double delta);

    // --- keyframes and speed, transport and preview lifetime, project management, import queue and
    // export entry ---
    // (editing section C)
    static constexpr int maximumKeyframes = 64;
    static constexpr double keyframeTimeTolerance = 0.001;
    static constexpr double playbackTickInterval = 0.1;
    static constexpr double previewReleaseDelay = 15;
    static constexpr std::size_t maximumProjectNameLength = 80;

    // Keyframes and speed. Times given to `addKeyframe` are clip times (seconds from the clip's start
    // on the timeline); keyframe times are source times.
    // Adds a keyframe at `clipTime` (the playhead when none), or replaces the one within 1 ms of that
    // source time; the value and y default to what the clip shows there. The keyframe's id, or none
    // when nothing was done (no such clip, a pan keyframe on an audio clip, a full list).
    std::optional<Uuid> addKeyframe(VideoEditorKeyframeProperty property, const Uuid& clipID,
        std::optional<double> clipTime = std::nullopt, std::optional<double> value = std::nullopt,
        std::optional<double> y = std::nullopt, VideoEditorKeyframeCurve curve = {});
    void deleteKeyframe(const Uuid& keyframeID, VideoEditorKeyframeProperty property, const Uuid& clipID);
    // Selects the clip and the keyframe and moves the playhead onto it.
    void selectKeyframe(const Uuid& keyframeID, VideoEditorKeyframeProperty property, const Uuid& clipID);
    // A drag of the selected keyframe: opened once, updated at every step, committed as one undo step.
    void beginKeyframeEdit();
    void updateKeyframeDraft(VideoEditorKeyframe keyframe);
    void commitKeyframeDraft();
    bool keyframeEditIsOpen() const { return m_keyframeEditUndoState.has_value(); }
    // Sets the clip's base speed (non-finite as 1, held within 0.1...4) and, when given, whether its
    // sound keeps its pitch.
    void setPlaybackRate(double rate, std::optional<bool> preservesPitch, const Uuid& clipID);

    // Transport. One frame back (direction below 1) or forward, within the first and last frame.
    void stepFrame(int direction);
    // Gives up the player's item 15 s later unless the preview is used again.
    void schedulePreviewRelease();
    // The editor's panel tells whether the preview is on screen.
    void setPreviewPresented(bool presented);
    bool previewIsPresented() const { return m_previewIsPresented; }
    // Gives the player its item back after a release; true when it did.
    bool resumeSuspendedPreview();
    bool previewIsSuspended() const { return m_previewIsSuspended; }
    bool playbackTimerRuns() const { return m_playbackTimer.isValid() && !m_playbackTimer.isFinished(); }

    // Project management.
    // Saves the open project, then creates and opens a new empty one; false (with the reason in
    // `feedback`) when that save failed.
    bool newProject();
    void openProject(const Uuid& projectID);
    // Names the open project (at most 80 characters; no undo step).
    void renameProject(const std::string& name);
    // Removes a saved project (never its media); opens the most recently updated other one when it was
    // the open one, or a new empty project when none is left.
    void deleteProject(const Uuid& projectID);
    // Empties the open project, keeping its id and name.
    void clearProject();
    // Every saved project, most recently updated first (the open one brought up to date first).
    std::vector<VideoEditorProjectSummary> projectSummaries();
    // The folder of "projects.json" in the application's data folder; none without one (projects
    // then live in memory only).
    static std::optional<std::string> defaultProjectDirectory(const std::string& applicationSupport);

    // Export.
    Observable<double> exportProgress{0};
    Observable<std::optional<std::string>> lastExportURL;
    Observable<std::optional<std::string>> exportResultMessage;
    bool hasClips() const { return !clips.peek().empty(); }
    // The clock the editor's timers and waits run on.
    Clock& clock() const { return *m_clock; }
    // For work that waits and then comes back to the editor: expires when the editor goes.
    std::weak_ptr<bool> aliveToken() const { return m_alive; }
    // Cancelled when the editor goes, before anything of it is freed: ends the waits of such work.
    CancellationToken lifetimeToken() const { return m_lifetime.token(); }
    // Starts an export of the timeline to `path` when a built composition exists and no export or
    // rebuild runs; otherwise nothing happens. With `mp3Settings`, or `audioOnly`, or no video clip,
    // the export is sound only. A file at `path` is replaced only by a finished export; a `path` that is
    // one of the project's media files is refused with a message.
    void exportProject(const std::string& path, VideoEditorExportResolution resolution, bool audioOnly,
        std::optional<MP3ExportSettings> mp3Settings = std::nullopt);
    // Asks the running export to stop.
    void cancelExport();
    int exportGeneration() const { return m_exportGeneration; }
    bool exportCancellationRequested() const { return m_exportCancellationRequested; }
    static constexpr double exportProgressInterval = 0.1;
    // The share of a two-pass export's progress that its encoding pass covers.
    static constexpr double firstPassShare = 0.95;
    // Prefix of the folder in the system's temporary folder that holds a two-pass export's first pass.
    static constexpr const char* exportFolderPrefix = "Halvane-Export-";

    // --- projects ---
    // Copies the open project into its entry of `savedProjects` (memory only).
    void updateCurrentSavedProject();
    VideoEditorSavedClip savedClip(const VideoEditorClip& clip) const;
    // After an edit: the open project's entry of `savedProjects` is out of date until the debounced
    // save (or anything else that reads the list) brings it up to date, so that an edit does not pay for
    // converting every clip to its saved form; the save is scheduled.
    void noteProjectEdited();
    // Brings the open project's entry up to date when an edit is pending.
    void flushProjectEdit();
    // Writes the archive 0.18 s later unless another save supersedes it, as it stands then.
    void scheduleProjectSave();
    // Updates the open project's entry and writes the archive now; refused while the archive could
    // not be loaded.
    Result<void, std::string> saveProjectsNow();
    // The same, with a failure shown in `feedback`.
    void saveProjects();
    // At quit: saves the projects one last time and closes the archive, so that nothing that follows (the
    // editor emptied for the quit, a scheduled save coming due) writes over what was saved.
    void saveAndCloseProjects();
    bool projectsClosed() const { return m_projectsClosed; }
    // Loads a saved project into the editor.
    void restoreProject(const VideoEditorSavedProject& project);
    // Clears the editor before another project is loaded or at quit.
    void resetEditorState();
    std::optional<Uuid> restoredTrackID(const VideoEditorSavedClip& clip) const;
    std::string uniqueUntitledProjectName() const;

    // --- import ---
    // Files imported on a one-time grant (the assistant's "Allow Once"): the saved project keeps no
    // path of them, so a later load does not open them again (their clips wait as unavailable ones).
    // Emptied when another project is loaded.
    std::set<std::string> ephemeralImportURLs;
    // Queues the files at `paths` that are not yet in the project or the queue (each once), on
    // `track` or the selected track, and starts the import when none runs.
    void importMedia(const std::vector<std::string>& paths, std::optional<Uuid> track);
    // The same for one checked file: the import, and every later read of its clip in this run, reads
    // `readPath` (its /proc/self/fd path, which `held` keeps open) in place of the file at `path`, which
    // names the clip.
    void importCheckedMedia(const std::string& path, const std::string& readPath, std::shared_ptr<const void> held,
        std::optional<Uuid> track);
    // Movies rendered from still images live here.
    std::string stillsDirectory() const;
    static bool isStillImage(const std::string& path);
    // What the media file at `path` holds; a file the media layer cannot open, one without video or
    // audio, or one without a usable length fails with the reason.
    Result<VideoEditorMediaInfo, std::string> loadMediaInfo(const std::string& path);

    // --- clip waveforms ---
    // Reads the waveform of the media file `url` off the main thread for the clip `clipID` (a load
    // already running for that clip is cancelled) and gives it to every clip with sound of that file
    // whose waveform is missing or short.
    void startWaveformTask(const Uuid& clipID, const std::string& url);
    bool hasWaveformTask(const Uuid& clipID) const { return m_waveformTasks.contains(clipID); }

    // --- update restart ---
    VideoEditorRestartState restartState() const;
    // Applies the record once no composition rebuild runs (checked every 0.1 s); a cancelled wait
    // applies nothing.
    QCoro::Task<> restore(VideoEditorRestartState state, CancellationToken token = {});

private:
    QCoro::Task<> processPendingImports(int generation, CancellationToken token);
    void syncPreviewToSelectedClip();
    void setFeedbackForSaveFailure(const std::string& error);

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<VideoMedia> m_media;
    std::optional<VideoEditorProjectStore> m_projectStore;
    TaskHandle m_projectSaveTask;
    // Set at quit once the last save is done: no later save writes the archive.
    bool m_projectsClosed = false;
    // An edit since the open project's entry of `savedProjects` was last brought up to date.
    bool m_projectEditPending = false;

    std::vector<VideoEditorUndoState> m_undoStack;
    std::optional<std::string> m_lastUndoKey;
    double m_lastUndoTime = 0;
    int m_undoGroupDepth = 0;
    std::optional<VideoEditorUndoState> m_undoGroupBefore;
    bool m_undoGroupRecorded = false;
    std::optional<VideoEditorUndoState> m_cropGestureUndoState;

    TaskHandle m_importTask;
    std::vector<std::string> m_pendingImportURLs;
    std::map<std::string, Uuid> m_pendingImportTracks;
    struct CheckedImport {
        std::string readPath;
        std::shared_ptr<const void> held;
    };
    std::map<std::string, CheckedImport> m_pendingCheckedImports;
    int m_importGeneration = 0;
    int m_rebuildGeneration = 0;
    int m_pauseCount = 0;

    std::shared_ptr<VideoEditorPreviewEngine> m_previewEngine;
    std::shared_ptr<VideoEditorOutputMeter> m_outputMeter;
    std::shared_ptr<VideoEditorBuiltComposition> m_composition;
    std::shared_ptr<VideoEditorBuiltVideoComposition> m_videoComposition;
    TaskHandle m_rebuildTask;
    TaskHandle m_visualTask;
    TaskHandle m_audioMixRefreshTask;
    int m_visualGeneration = 0;
    // The clip and trim start of a running trim drag.
    std::optional<std::pair<Uuid, double>> m_trimSnapAnchor;

    // (editing section A: private)
    // Sets the timeline extent to the content end.
    void fitTimelineExtentToContent();
    std::optional<VideoEditorClip> m_copiedClip;

    // (editing section B: private)
    // Changes the clip with `clipID` in place; false when no clip has that id.
    bool editClip(const Uuid& clipID, const std::function<void(VideoEditorClip&)>& edit);
    void setClipPictureValue(double value, const Uuid& clipID, double VideoEditorClip::*field, double low, double high,
        const char* keyPrefix);
    void turnClip(const Uuid& clipID, bool mirror);
    bool setTrim(double seconds, const Uuid& clipID, bool leading);
    void setClipFade(double seconds, const Uuid& clipID, bool fadeIn);
    // Opens a crop gesture when none is; the clip of the open gesture while it is a video clip.
    std::optional<Uuid> cropGestureClip();
    // `snapTime` without the edges of any of `excluding` (clips, text clips or captions).
    double snapTimeAvoiding(double time, const std::vector<Uuid>& excluding, double pointsPerSecond,
        bool includesPlayhead, bool snapsToFrames) const;
    // Where the timeline's snapping puts a dragged trim edge at timeline second `time`.
    double snapTrimEdge(double time, const VideoEditorClip& clip, double pointsPerSecond) const;
    void updateTextClip(const Uuid& textClipID, std::optional<std::string> undoKey,
        const std::function<void(VideoEditorTextClip&)>& edit);
    std::map<Uuid, double> m_preMuteVolumes;
    std::optional<VideoEditorAudioMix> m_audioMix;
    VideoEditorPreviewColorState m_previewColorState;
    // The pending paused-frame redraw after a live colour change.
    TaskHandle m_colorPreviewTask;
    void scheduleColorPreviewRefresh();

    // (editing section C: private)
    // The pan limit of a crop scale: how far the crop centre may move either way.
    static double panLimit(double cropScale);
    const VideoEditorClip* findClip(const Uuid& clipID) const;
    // Writes `keyframes` as the clip's list of `property` and rebuilds its time map when its speed
    // changed; the clip is stored as one change.
    void storeKeyframes(
        const Uuid& clipID, VideoEditorKeyframeProperty property, std::vector<VideoEditorKeyframe> keyframes);
    void commitAnimationChange(VideoEditorUndoState before, VideoEditorKeyframeProperty property);
    std::optional<VideoEditorUndoState> m_keyframeEditUndoState;

    void startPlaybackTimer();
    void playbackTick();
    void removePlaybackEndObserver();
    void handlePlaybackEnded(const std::weak_ptr<VideoEditorBuiltComposition>& item);
    bool canReleasePreview() const;
    void releasePreviewIfIdle();
    void startPreviewReleaseTask();
    TaskHandle m_playbackTimer;
    TaskHandle m_previewReleaseTask;
    bool m_playbackEndObserved = false;
    bool m_previewIsPresented = false;
    bool m_previewIsSuspended = false;

    struct ExportJob;
    QCoro::Task<> runExport(std::shared_ptr<ExportJob> job);
    bool exportCheck(int generation) const;
    void succeedExport(const ExportJob& job);
    void failExport(const ExportJob& job, const VideoEditorExportError& error);
    void finishExport(const ExportJob& job);
    // Removes the folder of a two-pass export's first pass.
    void removeExportFiles(const ExportJob& job);
    // The media file of the project found at `path` (a clip's source or its rendered movie), if any.
    std::optional<std::string> projectSourceAt(const std::string& path) const;
    QCoro::Task<> pollExportProgress(
        int generation, std::shared_ptr<VideoEditorExportSession> firstPass, bool twoPass, CancellationToken token);
    void applyMP3Progress(double fraction, int generation);
    // Stops the running export's session, encoder and progress poller.
    void stopExportWork();
    // Stops the running export and forgets it: its generation is advanced and the export state cleared.
    void abandonExport();
    std::shared_ptr<VideoEditorExportEngine> m_exportEngine;
    std::shared_ptr<VideoEditorExportSession> m_exportSession;
    TaskHandle m_exportProgressTask;
    std::optional<CancellationSource> m_mp3Worker;
    int m_exportGeneration = 0;
    bool m_exportCancellationRequested = false;
    bool m_exportHasStarted = false;
    // The file the import task is reading now: no longer queued, not yet a clip.
    std::optional<std::string> m_importingPath;

    WaveformLoader m_waveformLoader;
    std::map<Uuid, TaskHandle> m_waveformTasks;
    void cancelWaveformTask(const Uuid& clipID);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CancellationSource m_lifetime;
};

// One undo step for everything done while it lives.
class VideoEditorUndoGroup {
public:
    explicit VideoEditorUndoGroup(VideoEditorModel& editor)
        : m_editor(editor)
    {
        editor.beginUndoGroup();
    }
    ~VideoEditorUndoGroup() { m_editor.endUndoGroup(); }
    VideoEditorUndoGroup(const VideoEditorUndoGroup&) = delete;
    VideoEditorUndoGroup& operator=(const VideoEditorUndoGroup&) = delete;

private:
    VideoEditorModel& m_editor;
};

} // namespace quillfen
