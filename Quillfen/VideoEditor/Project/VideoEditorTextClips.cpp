// Text clips: adding a title at the playhead, moving (with its linked video clip), duplicating and
// removing titles, their style setters and the link between a title and a video clip.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// A limit sets a value at or below the lower bound to the lower bound, then one above the upper bound
// to the upper bound (NaN gives the lower bound).
double limited(double value, double low, double high)
{
    if (!(value > low))
        return low;
    return std::min(value, high);
}

// The shortest text clip.
constexpr double minimumTextDuration = 0.05;

// The fade-in keeps its value when the fade-out changes; the fade-out gives way to the fade-in.
void fitTextFades(VideoEditorTextClip& text)
{
    // NaN needs its own test, as std::max would return it here.
    const auto nonNegative = [](double value) { return std::isnan(value) ? 0.0 : std::max(value, 0.0); };
    text.fadeIn = std::min(nonNegative(text.fadeIn), text.duration);
    // The fade-out gets at most what the fade-in leaves. In a 5 s title a fade-in of 4 cuts a
    // fade-out of 3 to 1, and a fade-in of 8 becomes 5 and leaves 0.
    text.fadeOut = std::min(std::max(text.duration - text.fadeIn, 0.0), nonNegative(text.fadeOut));
}

} // namespace

// Cuts at grapheme boundaries, so a combined character is kept whole or dropped whole. Text that
// ends within the count is returned unchanged, and a count of 0 gives an empty string.
std::string videoeditor::textPrefix(const std::string& text, int count)
{
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype end = 0;
    for (int kept = 0; kept < count; ++kept) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return string.left(end).toStdString();
}

// Brings each limited field of a title into its range and returns the result; the argument is a
// copy, so the caller's title stays as it is.
VideoEditorTextClip videoeditor::textClipInRange(VideoEditorTextClip text)
{
    text.text = textPrefix(text.text, VideoEditorTextClip::maximumTextLength);
    text.timelineStart = storedSeconds(text.timelineStart);
    // The duration must be settled before the fades are fitted, since they are limited by it.
    text.duration = std::max(storedSeconds(text.duration, minimumTextDuration), minimumTextDuration);
    fitTextFades(text);
    text.fontSize = limited(text.fontSize, 18, 180);
    text.characterSpacing = limited(text.characterSpacing, -5, 30);
    text.position = {limited(text.position.x, 0, 1), limited(text.position.y, 0, 1)};
    return text;
}

void VideoEditorModel::addTextClip()
{
    const bool hasVideo = std::any_of(clips.peek().begin(), clips.peek().end(),
        [](const VideoEditorClip& clip) { return clip.kind == VideoEditorMediaKind::video; });
    const double length = duration.peek();
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!hasVideo || !(length > 0)) {
        feedback = std::string("Add a video before adding text.");
        return;
    }
    const auto before = captureUndoState();
    // The start stays at least 0.05 s before the end, so that the shortest title still fits. In a
    // 10 s project a playhead at 10 gives a start of 9.95 and a length of about 0.05, one at 7 a
    // length of 3, and one at 2 the full 5.
    const double start = std::max(0.0, std::min(currentTime.peek(), std::max(length - 0.05, 0.0)));
    VideoEditorTextClip text;
    text.id = Uuid::random();
    text.text = "Text";
    text.timelineStart = start;
    text.duration = std::min(5.0, std::max(0.05, length - start));
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) { list.push_back(text); });
    selectedClipID = std::nullopt;
    selectedTextClipID = text.id;
    selectionKind = VideoEditorSelectionKind::text;
    commitEdit(before, std::nullopt, Refresh::visual);
}

// Moves a title and carries its linked clip along. The start is limited so that the title ends
// within the timeline: in a 10 s project a 4 s title asked to start at 8 lands at 6. A title
// longer than the timeline starts at 0.
void VideoEditorModel::moveTextClip(const Uuid& textClipID, double requested)
{
    const VideoEditorTextClip* text = videoeditor::findByID(textClips.peek(), textClipID);
    if (!text)
        return;
    const double start = std::min(std::max(duration.peek() - text->duration, 0.0), std::max(requested, 0.0));
    if (start == text->timelineStart)
        return;
    const auto before = captureUndoState();
    // The old start and the link are read before the list is changed, because `text` points into
    // it.
    const double oldStart = text->timelineStart;
    const std::optional<Uuid> linked = text->linkedClipID;
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) {
        for (auto& item : list)
            if (item.id == textClipID) {
                item.timelineStart = start;
                break;
            }
    });
    // The clip is shifted by the distance the title really moved, not the one requested: from 5
    // towards 8, but limited to 6, the clip moves by 1.
    if (linked)
        shiftLinkedClip(*linked, start - oldStart);
    selectedTextClipID = textClipID;
    selectionKind = VideoEditorSelectionKind::text;
    pushUndo(before, "moveText:" + textClipID.toString());
    // Measured after both the title and its clip have moved, so that the extent covers their new
    // places.
    timelineExtent = timelineContentEnd();
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
    // A link to a clip that no longer exists still asks for the full rebuild.
    if (linked)
        scheduleRebuild();
    else
        scheduleVisualRefresh();
}

void VideoEditorModel::shiftLinkedClip(const Uuid& clipID, double delta)
{
    if (delta == 0)
        return;
    const VideoEditorClip* clip = videoeditor::findByID(clips.peek(), clipID);
    if (!clip)
        return;
    // The clip's computed place on the timeline comes first, then its stored start, then 0. The
    // edit below always writes an explicit start, also for a clip that had none.
    const double current = timelineStart(clipID).value_or(clip->timelineStart.value_or(0));
    // The start stops at 0: a clip at 1 shifted by -3 lands at 0, and its distance to the title
    // changes.
    editClip(clipID, [&](VideoEditorClip& edited) { edited.timelineStart = std::max(0.0, current + delta); });
}

// Puts a copy of the title a quarter second after the original and selects it. `source` points
// into the list, so everything is read from it before the copy is appended, which may move the
// elements.
void VideoEditorModel::duplicateTextClip(const Uuid& textClipID)
{
    const VideoEditorTextClip* source = videoeditor::findByID(textClips.peek(), textClipID);
    if (!source)
        return;
    const auto before = captureUndoState();
    VideoEditorTextClip copy = *source;
    copy.id = Uuid::random();
    copy.text = videoeditor::textPrefix(source->text, VideoEditorTextClip::maximumTextLength);
    // The copy must end within the timeline too: in a 10 s project a 3 s title at 6.9 would go to
    // 7.15 and is held at 7.
    copy.timelineStart
        = std::max(0.0, std::min(std::max(duration.peek() - source->duration, 0.0), source->timelineStart + 0.25));
    copy.duration = std::max(source->duration, 0.05);
    fitTextFades(copy);
    copy.fontSize = limited(source->fontSize, 18, 180);
    copy.characterSpacing = limited(source->characterSpacing, -5, 30);
    copy.position = {limited(source->position.x, 0, 1), limited(source->position.y, 0, 1)};
    // The link is not copied, so moving the duplicate leaves the video clip where it is.
    copy.linkedClipID = std::nullopt;
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) { list.push_back(copy); });
    selectedClipID = std::nullopt;
    selectedTextClipID = copy.id;
    selectionKind = VideoEditorSelectionKind::text;
    commitEdit(before, std::nullopt, Refresh::visual);
}

void VideoEditorModel::removeTextClip(const Uuid& textClipID)
{
    if (!videoeditor::findByID(textClips.peek(), textClipID))
        return;
    const auto before = captureUndoState();
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                       [&](const VideoEditorTextClip& text) { return text.id == textClipID; }),
            list.end());
    });
    // Only when the removed title was the selected one does the selection pass on, to the first
    // title left or to none.
    if (selectedTextClipID.peek() == textClipID) {
        const auto& remaining = textClips.peek();
        selectedTextClipID = remaining.empty() ? std::nullopt : std::optional<Uuid>(remaining.front().id);
    }
    commitEdit(before, std::nullopt, Refresh::visual);
}

// Needs a video clip and a title selected together, which the keeping flags of selectClip and
// selectTextClip allow. The link is stored on the title alone and replaces an earlier one;
// moveTextClip follows it.
void VideoEditorModel::interlinkSelectedClips()
{
    const VideoEditorClip* clip = videoeditor::findVideoClip(clips.peek(), selectedClipID.peek());
    const std::optional<Uuid> textID = selectedTextClipID.peek();
    if (!clip || !textID || !videoeditor::findByID(textClips.peek(), *textID))
        return;
    const Uuid clipID = clip->id;
    const auto before = captureUndoState();
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) {
        for (auto& text : list)
            if (text.id == *textID) {
                text.linkedClipID = clipID;
                break;
            }
    });
    // A link changes nothing in the picture, so no refresh is asked for.
    commitEdit(before, std::nullopt, Refresh::none);
    feedback = std::string("Video and text clips interlinked.");
}

// The style setters below go through here. The edit runs on a copy, and if the copy equals the
// original the call ends without an undo step, a refresh or a change of selection. Otherwise the
// copy replaces the title, which becomes the selected one.
void VideoEditorModel::updateTextClip(
    const Uuid& textClipID, std::optional<std::string> undoKey, const std::function<void(VideoEditorTextClip&)>& edit)
{
    const VideoEditorTextClip* text = videoeditor::findByID(textClips.peek(), textClipID);
    if (!text)
        return;
    VideoEditorTextClip changed = *text;
    edit(changed);
    if (changed == *text)
        return;
    // The list still holds the old title here, because the edit touched only the copy.
    const auto before = captureUndoState();
    textClips.mutate([&](std::vector<VideoEditorTextClip>& list) {
        for (auto& item : list)
            if (item.id == textClipID) {
                item = changed;
                break;
            }
    });
    selectedTextClipID = textClipID;
    selectionKind = VideoEditorSelectionKind::text;
    // Titles are drawn by the video composition, so a visual refresh is enough and no full rebuild
    // is needed.
    commitEdit(before, std::move(undoKey), Refresh::visual);
}

void VideoEditorModel::setText(const std::string& value, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) {
        // Longer input is shortened, not refused. Typing past the limit gives the same text again
        // and so adds no undo step.
        text.text = videoeditor::textPrefix(value, VideoEditorTextClip::maximumTextLength);
    });
}

void VideoEditorModel::setTextFont(
    const std::string& fontName, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) { text.fontName = fontName; });
}

void VideoEditorModel::setTextFontSize(double size, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    // A size of 300 is stored as 180, and NaN as 18.
    updateTextClip(
        textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) { text.fontSize = limited(size, 18, 180); });
}

void VideoEditorModel::setTextCharacterSpacing(
    double spacing, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    // Negative spacing is allowed down to -5, so -8 is stored as -5.
    updateTextClip(textClipID, std::move(undoKey),
        [&](VideoEditorTextClip& text) { text.characterSpacing = limited(spacing, -5, 30); });
}

void VideoEditorModel::setTextColor(const std::string& hex, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) { text.colorHex = hex; });
}

void VideoEditorModel::setTextDropShadow(bool on, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) { text.dropShadow = on; });
}

void VideoEditorModel::setTextPosition(double x, double y, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) {
        // Each coordinate is limited on its own: 1.2 and -0.1 become 1 and 0.
        text.position = {limited(x, 0, 1), limited(y, 0, 1)};
    });
}

void VideoEditorModel::setTextFadeIn(double seconds, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) {
        text.fadeIn = seconds;
        // A longer fade-in can shorten the fade-out: in a 5 s title with fades of 1 and 2, a
        // fade-in of 4 leaves a fade-out of 1. Shortening the fade-in later does not bring the old
        // fade-out back.
        fitTextFades(text);
    });
}

void VideoEditorModel::setTextFadeOut(double seconds, const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) {
        text.fadeOut = seconds;
        // The fade-out never takes time from the fade-in. With 5 s and a fade-in of 4, asking for
        // 3 stores 1; if it was 1 already, nothing changes.
        fitTextFades(text);
    });
}

// A title without a link compares equal after the edit, so unlinking it again adds no undo step.
void VideoEditorModel::unlinkTextClip(const Uuid& textClipID, std::optional<std::string> undoKey)
{
    updateTextClip(
        textClipID, std::move(undoKey), [&](VideoEditorTextClip& text) { text.linkedClipID = std::nullopt; });
}

} // namespace quillfen
