#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Model/VideoEditorAudioMix.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewColorState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"
#include "Quillfen/VideoEditor/Project/VideoEditorPreviewEngine.h"
#include "Quillfen/VideoEditor/Project/VideoEditorRestartState.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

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

    struct Dependencies {
        std::shared_ptr<Clock> clock;
        // Probes imported files and writes the movies of still images.
        std::shared_ptr<VideoMedia> media;
        // Builds, refreshes and plays the preview composition.
        std::shared_ptr<VideoEditorPreviewEngine> previewEngine;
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
    // Gives up the player's item 15 s later unless the preview is used again.
    void schedulePreviewRelease();

    // --- projects ---
    // Copies the open project into its entry of `savedProjects` (memory only).
    void updateCurrentSavedProject();
    VideoEditorSavedClip savedClip(const VideoEditorClip& clip) const;
    // Writes the archive 0.18 s later unless another save supersedes it.
    void scheduleProjectSave();
    // Updates the open project's entry and writes the archive now; refused while the archive could
    // not be loaded.
    Result<void, std::string> saveProjectsNow();
    // The same, with a failure shown in `feedback`.
    void saveProjects();
    // Loads a saved project into the editor.
    void restoreProject(const VideoEditorSavedProject& project);
    // Clears the editor before another project is loaded or at quit.
    void resetEditorState();
    std::optional<Uuid> restoredTrackID(const VideoEditorSavedClip& clip) const;
    std::string uniqueUntitledProjectName() const;

    // --- import ---
    // Queues the files at `paths` that are not yet in the project or the queue (each once), on
    // `track` or the selected track, and starts the import when none runs.
    void importMedia(const std::vector<std::string>& paths, std::optional<Uuid> track);
    // Movies rendered from still images live here.
    std::string stillsDirectory() const;
    static bool isStillImage(const std::string& path);
    // What the media file at `path` holds; a file the media layer cannot open, one without video or
    // audio, or one without a usable length fails with the reason.
    Result<VideoEditorMediaInfo, std::string> loadMediaInfo(const std::string& path);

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

    std::vector<VideoEditorUndoState> m_undoStack;
    std::optional<std::string> m_lastUndoKey;
    double m_lastUndoTime = 0;
    std::optional<VideoEditorUndoState> m_cropGestureUndoState;

    TaskHandle m_importTask;
    std::vector<std::string> m_pendingImportURLs;
    std::map<std::string, Uuid> m_pendingImportTracks;
    int m_importGeneration = 0;
    int m_rebuildGeneration = 0;
    int m_pauseCount = 0;

    std::shared_ptr<VideoEditorPreviewEngine> m_previewEngine;
    std::shared_ptr<VideoEditorBuiltComposition> m_composition;
    std::shared_ptr<VideoEditorBuiltVideoComposition> m_videoComposition;
    TaskHandle m_rebuildTask;
    TaskHandle m_visualTask;
    TaskHandle m_audioMixRefreshTask;
    int m_visualGeneration = 0;
    // The clip and trim start of a running trim drag.
    std::optional<std::pair<Uuid, double>> m_trimSnapAnchor;

    // (editing section A: private)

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

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
