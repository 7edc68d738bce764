/*
 * Draws a contact sheet of the edited timeline, with its waveform and beats, for the assistant to
 * look at. The inspection goes through fixed stages: take the preview's composition, get the
 * user's consent, choose frame times, analyse the beats, prune old sheets, then render to a new
 * JPEG. What the renderer needs is copied or shared before rendering starts, because the worker
 * can outlast the editor. The reply ends with a marker line that gives the picture's path within
 * the workspace.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAIMedia.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"
#include "Quillfen/VideoEditor/Inspection/InspectionContactSheet.h"
#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextOverlays.h"
#include "core/PrivateFolder.h"
#include "platform/Video/VideoMedia.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quillfen {

namespace {

// Names new sheets and also decides which files pruning may delete, so sheets saved under another
// prefix would no longer be cleaned up.
constexpr const char* inspectionSheetPrefix = "video-timeline-";
// Pruning runs just before a new sheet is written, so the folder ends up with at most 20 when the
// older files could be removed.
constexpr std::size_t keptEarlierSheets = 19;
constexpr std::int64_t maximumSheetFrames = 6;

// The preview's composition drawing with copies, taken now, of the editor's live crop and colour
// states, which it keeps: the sheet is drawn on a worker that may still run once the editor and its
// states are gone. The preview leaves the text clips to the viewer, which lays them over its frames;
// the sheet has no viewer, so its frames carry the titles drawn in, as an export's do.
std::shared_ptr<const VideoEditorRenderVideoComposition> forTheSheet(
    const std::shared_ptr<const VideoEditorRenderVideoComposition>& composition,
    const std::vector<VideoEditorClip>& clips, const std::vector<VideoEditorTextClip>& texts)
{
    // The caller passes null when the preview's item is not a render composition, and null is
    // handed back.
    if (!composition)
        return composition;
    VideoEditorFrameCompositor::Settings settings = composition->compositor().current();
    settings.texts = videoEditorTextOverlays(texts);
    // The settings point at the crop and colour states, so all three share one allocation. The
    // composition is declared last and is therefore destroyed before the states it uses, and it is
    // optional because it can only be built once they are filled.
    struct Copied {
        VideoEditorPreviewCropState crop;
        VideoEditorPreviewColorState color;
        std::optional<VideoEditorRenderVideoComposition> composition;
    };
    auto copied = std::make_shared<Copied>();
    for (const VideoEditorClip& clip : clips) {
        if (settings.cropState)
            if (const auto crop = settings.cropState->crop(clip.id))
                copied->crop.set(clip.id, *crop);
        if (settings.colorState) {
            if (const auto color = settings.colorState->settings(clip.id)) {
                // A blank clip serves as a carrier: only the id and the four live colour values
                // are set, so the copy holds what the preview shows now and not what the clip has
                // stored.
                VideoEditorClip colored;
                colored.id = clip.id;
                colored.color = color->color;
                colored.brightness = color->brightness;
                colored.exposure = color->exposure;
                colored.saturation = color->saturation;
                copied->color.update(colored);
            }
        }
    }
    // Redirected only where the preview had a live state. A null pointer stays null, so the sheet
    // does not gain a state the preview lacked.
    if (settings.cropState)
        settings.cropState = &copied->crop;
    if (settings.colorState)
        settings.colorState = &copied->color;
    copied->composition.emplace(std::move(settings), composition->frameDuration());
    // Points at the composition but owns the whole of `copied`, so whoever holds the result keeps
    // the crop and colour copies alive as well.
    return std::shared_ptr<const VideoEditorRenderVideoComposition>(copied, &*copied->composition);
}

// The extension is compared without regard to case, the prefix exactly: "video-timeline-a.JPG"
// matches, "Video-timeline-a.jpg" does not. Files that don't match are never pruned.
bool isInspectionSheet(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return path.filename().string().starts_with(inspectionSheetPrefix) && extension == ".jpg";
}

// The requested times: each element a finite number, refused as the key "time" otherwise.
VideoEditorAIResult<std::optional<std::vector<double>>> inspectionTimesArgument(const AIJSONValue::Object& arguments)
{
    const auto array = optionalArrayArgument("times", arguments);
    if (!array)
        return Failure(array.error());
    // Leaving out `times` gives an empty optional, while an empty list gives an optional holding
    // no times, so the frame chooser can tell them apart.
    if (!array.value())
        return std::optional<std::vector<double>>();
    std::vector<double> times;
    for (const auto& element : *array.value()) {
        // Each element is wrapped in a small object so that the usual number check can be reused.
        // One bad element, as in [1, "x"], refuses the whole list.
        const auto time = requiredNumberArgument("time", AIJSONValue::Object{{"time", element}});
        if (!time)
            return Failure(AIAppControlError::invalid("'time' must be a finite number"));
        times.push_back(time.value());
    }
    return std::optional(std::move(times));
}

} // namespace

// Gathers the names first and deletes afterwards, so the folder does not change while it is being
// read. A folder that can't be opened gives an empty list, and nothing is removed.
void pruneInspectionImages(const std::filesystem::path& folder)
{
    std::error_code error;
    std::vector<std::string> sheets;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (isInspectionSheet(entry->path()))
            sheets.push_back(entry->path().string());
    }
    // Newest first, so the loop below starts at the first sheet to drop: of 25 sheets, indexes 19
    // to 24 go, which are the six oldest. With 19 or fewer it does nothing.
    std::stable_sort(sheets.begin(), sheets.end(),
        [](const std::string& first, const std::string& second) { return isModifiedLater(first, second); });
    for (std::size_t i = keptEarlierSheets; i < sheets.size(); ++i)
        removeFileUnlessKept(sheets[i], false);
}

QCoro::Task<VideoEditorAIResult<std::string>> inspectVideoTimeline(VideoEditorModel& editor, VideoEditorAIAccess access,
    AIJSONValue::Object arguments, VideoEditorAIProgress progress, VideoEditorAIBeatAnalysis analyse)
{
    // A preview given up while nobody looked is taken back: the sheet is drawn from its composition.
    if (editor.previewIsSuspended())
        editor.resumeSuspendedPreview();
    // Holding the item here keeps its composition alive through the waits below, even if the
    // preview switches to another one. The cast gives null for other kinds of item, which is why
    // the next test asks the player itself.
    const auto item = std::dynamic_pointer_cast<VideoEditorRenderComposition>(editor.previewPlayer().currentItem());
    if (!editor.hasClips() || editor.isRebuilding.peek() || !editor.previewPlayer().currentItem())
        co_return Failure(AIAppControlError::unavailable("The video timeline is empty or still preparing."));

    const auto reason = optionalStringArgument("reason", arguments);
    if (!reason)
        co_return Failure(reason.error());
    if (access.inspection == nullptr)
        co_return Failure(AIAppControlError::unavailable(description(AIFileAccessError::denied)));
    // The answer is needed before the beat analysis or the drawing starts, so a refusal leaves no
    // file behind.
    const auto consent = access.inspection->requestPermission(
        reason.value().value_or("AI Chat requested visual context for the current edited timeline."));
    if (!consent)
        co_return Failure(AIAppControlError::unavailable(description(consent.error())));

    const auto times = inspectionTimesArgument(arguments);
    if (!times)
        co_return Failure(times.error());
    const auto count = optionalIntegerArgument("count", arguments);
    if (!count)
        co_return Failure(count.error());
    // A missing count gives 6, 0 gives 1 and 50 gives 6; the clamp comes before the cast, so large
    // values can't wrap.
    const int frameCount = static_cast<int>(std::clamp<std::int64_t>(count.value().value_or(6), 1, maximumSheetFrames));
    const std::vector<double> frameTimes = inspectionFrameTimes(editor, times.value(), frameCount);
    if (frameTimes.empty())
        co_return Failure(AIAppControlError::unavailable("No inspectable video frames are available."));

    // Created ahead of the first wait so that it notices the editor closing during either the
    // analysis or the rendering.
    const VideoEditorAIPresence presence(editor);
    std::optional<std::pair<VideoEditorBeatAnalysis, VideoEditorClip>> analysis;
    if (analyse) {
        auto analysing = analyse();
        auto analysed = co_await std::move(analysing);
        if (!presence.isOpen())
            co_return Failure(VideoEditorAIPresence::closedError());
        // A failed analysis does not end the inspection: the sheet is then drawn without beats or
        // waveform data, and the reply leaves out the beat summary.
        if (analysed)
            analysis = std::move(analysed).value();
    }

    const std::filesystem::path folder = access.workspaceRoot / "Inspections";
    std::error_code error;
    // The call returns an errno value, and 0 becomes an error_code that tests false, meaning
    // success.
    error = std::error_code(makeOwnerOnlyFolder(folder.string()), std::generic_category());
    if (error)
        co_return Failure(AIAppControlError::unavailable(error.message()));
    pruneInspectionImages(folder);
    // A random id gives each sheet its own name, so a new one does not overwrite a picture an
    // earlier reply points to.
    std::string id = Uuid::random().toString();
    std::transform(
        id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string fileName = inspectionSheetPrefix + id + ".jpg";
    const std::string path = (folder / fileName).string();

    if (progress)
        progress("Rendering " + std::to_string(frameTimes.size()) + " edited timeline frames and waveform\u2026");
    InspectionContactSheetRequest request;
    // Copied, not moved, because the reply lists the same times after the request has been given
    // away.
    request.frameTimes = frameTimes;
    request.timelineDuration = editor.timelineExtent.peek();
    if (analysis) {
        const auto& [beats, clip] = *analysis;
        request.beatTimes = beats.beatTimes;
        request.waveform = beats.waveformPeaks;
        request.audioStart = editor.timelineStart(clip.id).value_or(0);
        request.audioSpan = clip.timelineDuration();
    }
    // Shared ownership lets the frame source go on using the media after the editor has gone; the
    // system's media is used when the editor has none.
    std::shared_ptr<VideoMedia> media = editor.media() ? editor.media() : makeSystemVideoMedia();
    // The crop, colour and title copies are taken here, while the editor is known to be open and
    // before the rendering wait begins.
    InspectionFrameSource frames = videoCompositionFrameSource(std::move(media),
        forTheSheet(item ? item->videoComposition() : nullptr, editor.clips.peek(), editor.textClips.peek()));
    // The render stops when the command goes away or the editor does; nothing of the editor is touched
    // after it.
    const VideoEditorAIWorkCancellation cancel(presence);
    auto rendering = makeInspectionContactSheet(std::move(request), std::move(frames), path, cancel.token());
    const auto rendered = co_await std::move(rendering);
    if (!rendered) {
        // Removes whatever a failed or cancelled render left at the path. If the editor closed,
        // that is the error reported, whatever the renderer said.
        removeFileUnlessKept(path, false);
        co_return Failure(
            presence.isOpen() ? rendered.error().appControlError() : VideoEditorAIPresence::closedError());
    }

    std::string list;
    // Frames are numbered from 1 to give entries such as "frame 1=0.50s, frame 2=2.00s", so the
    // assistant can match each picture to its time.
    for (std::size_t i = 0; i < frameTimes.size(); ++i)
        list += (i > 0 ? ", " : "") + std::string("frame ") + std::to_string(i + 1) + "=" + twoDecimals(frameTimes[i])
            + "s";
    std::string reply = "Visual inspection sheet created (" + list
        + "). The bottom panel is the audio waveform; green lines are detected beats.";
    if (analysis)
        reply += " " + beatAnalysisSummary(analysis->first, analysis->second);
    // The path is relative to the workspace root, so "Inspections/" must stay the same as the
    // folder name used above.
    reply += "\n" + std::string(visualAttachmentMarker) + "Inspections/" + fileName;
    co_return reply;
}

} // namespace quillfen
