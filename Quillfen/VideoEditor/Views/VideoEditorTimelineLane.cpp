/*
 * Draws one track of the timeline and turns pointer, drag, menu and accessibility input on it into
 * edits of the editor. relayout copies the clips, selection, tool and mode from the editor, and
 * layOutScale turns their seconds into points. Painting and hit testing both get their items from
 * itemsWithin, so what is drawn and what is clicked agree. The lane paints fills, filmstrip
 * children lie over them, a foreground widget adds titles and handles from cached pictures, and
 * the keyframe bar is topmost. Gestures keep their press-time state in m_press and m_trim, because
 * the lane may be laid out again before the release.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/ClipEditor/Views/TimelineAudioWaveform.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineKeyframes.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineMenus.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>

namespace quillfen {

namespace {

// The y at which every item's slot starts, whatever its kind. Points above it or below the slots
// hit no item, so a drop there is refused.
constexpr double laneInset = 3;

// Looks the string up under the context "VideoEditorTimeline", not under this class's name, so
// translations of the lane's texts must be filed there.
QString text(const char* english)
{
    return QCoreApplication::translate("VideoEditorTimeline", english);
}

// The clip's fill: the palette's surface under the selection or ink tint, as one opaque colour.
QColor clipFill(const VideoEditorTimelineColors& colors, bool selected)
{
    // Each channel is mixed as surface * (1 - a) + tint * a, with a the tint's own alpha: at a =
    // 0.2, a surface red of 1.0 and a tint red of 0.5 give 0.8 + 0.1 = 0.9. The result takes the
    // surface's alpha, so the tint adds no transparency.
    const QColor tint = selected ? videoEditorOpacity(colors.accent, 0.2) : videoEditorOpacity(colors.ink, 0.065);
    const double a = tint.alphaF();
    QColor surface = colors.surface;
    return QColor::fromRgbF(static_cast<float>(surface.redF() * (1 - a) + tint.redF() * a),
        static_cast<float>(surface.greenF() * (1 - a) + tint.greenF() * a),
        static_cast<float>(surface.blueF() * (1 - a) + tint.blueF() * a), surface.alphaF());
}

// This view draws over the filmstrips: the lane asks it to paint the clips' foreground.
class LaneForeground final : public QWidget {
public:
    explicit LaneForeground(VideoEditorTimelineLane* lane)
        : QWidget(lane)
        , m_lane(lane)
    {
        // Presses and moves pass through to the lane beneath, which does all the hit testing. No
        // system background is filled in either, as it would cover the filmstrips and clip fills
        // this widget lies over.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        m_lane->paintForeground(painter, event->rect());
    }

private:
    VideoEditorTimelineLane* m_lane;
};

} // namespace

// The pictures are kept up to 8 MiB a lane: a few thousand clips of a usual width, so that scrolling back
// and forth draws each clip once; past that, those drawn longest ago and off screen are let go, a few at a
// time (the clean-up costs what it lets go, not what is kept).
struct VideoEditorTimelineLane::ForegroundCache {
    // `entries` and `uses` hold the same clips at all times and `total` is the sum of the
    // pictures' bytes, so each change to one has to go through the methods here that change all
    // three.
    static constexpr std::size_t byteLimit = 8 * 1024 * 1024;
    struct Entry {
        QPixmap picture;
        bool overFilmstrip = false;
        QRectF place; // the clip's slot when it was drawn
        // Held as an iterator so that an entry can be moved or removed in the list without a
        // search. List iterators stay valid while other nodes come and go, and when their own node
        // is spliced.
        std::list<Uuid>::iterator use; // the entry's place in `uses`
    };
    // Counts 4 bytes a pixel. A pixmap's width and height are in device pixels, so a picture 100
    // by 50 device pixels counts as 20,000 bytes whatever its device pixel ratio.
    static std::size_t bytes(const QPixmap& picture)
    {
        return static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()) * 4;
    }
    void clear()
    {
        entries.clear();
        uses.clear();
        total = 0;
    }
    void erase(const Uuid& clipID)
    {
        if (auto found = entries.find(clipID); found != entries.end())
            erase(found);
    }
    void erase(std::map<Uuid, Entry>::iterator found)
    {
        // The map entry goes last: the picture's size and the list position are both read from it.
        total -= bytes(found->second.picture);
        uses.erase(found->second.use);
        entries.erase(found);
    }
    std::map<Uuid, Entry>::iterator insert(const Uuid& clipID, Entry entry)
    {
        // An older picture of the same clip is removed first. Otherwise emplace would keep the old
        // one, while the total and the use list would count the clip twice.
        erase(clipID);
        total += bytes(entry.picture);
        entry.use = uses.insert(uses.end(), clipID);
        return entries.emplace(clipID, std::move(entry)).first;
    }
    // Marks the entry as drawn now.
    void used(std::map<Uuid, Entry>::iterator found) { uses.splice(uses.end(), uses, found->second.use); }
    // Lets go of the pictures drawn longest ago, outside `kept`, while they hold more than the limit.
    void trim(const QRectF& kept)
    {
        // Those passed over are on screen: the walk costs what is in sight and what is let go.
        for (auto use = uses.begin(); total > byteLimit && use != uses.end();) {
            // The iterator steps on before the entry is erased, since erasing removes the list
            // node it stood on. Every id in the list has an entry, so the result of find is used
            // without a check. If all that is left lies within `kept`, the total may stay above
            // the limit.
            const auto entry = entries.find(*use++);
            if (!entry->second.place.intersects(kept))
                erase(entry);
        }
    }
    std::map<Uuid, Entry> entries;
    std::list<Uuid> uses; // the cached clips, drawn longest ago first
    std::size_t total = 0;
};

// Only the fixed parts are set up here; the lane has no clips, scale or colours until setLane
// gives it a track.
VideoEditorTimelineLane::VideoEditorTimelineLane(VideoEditorModel& editor, VideoEditorWorkbenchState& state,
    VideoEditorThumbnailCache* thumbnailCache, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_state(state)
    , m_thumbnailCache(thumbnailCache)
    , m_clock(clock)
    , m_foregroundCache(std::make_unique<ForegroundCache>())
{
    setFixedHeight(static_cast<int>(height));
    // Without tracking, moves with no button held would not arrive, and mouseMoveEvent could not
    // change the cursor over handles and clips.
    setMouseTracking(true);
    setAcceptDrops(true);
    m_foreground = new LaneForeground(this);
    // The gaps and clips are painted: each gap is an accessible button of its own, named with its length,
    // which a reader selects as a click does; each clip is one too, named with its title, with its two
    // trim handles and its level badge (which mutes or unmutes it, as a click does).
    // Only what is in sight (and a view's width either side) has parts: a clip scrolled into sight gets
    // its own as it comes.
    setAccessibleParts(this, [this] {
        std::vector<AccessiblePart> parts;
        const auto [left, right] = nearbyPart();
        for (const Item& item : itemsWithin(left, right)) {
            if (item.kind != Item::Kind::gap && item.kind != Item::Kind::clip)
                continue;
            const PositionedClip& placed = m_positioned[static_cast<std::size_t>(item.clip)];
            // The press handlers capture the clip's id and not its index: an index could name
            // another clip once the lane has been laid out again.
            const Uuid id = placed.clip.id;
            AccessiblePart part;
            if (item.kind == Item::Kind::gap) {
                part.name = text("Timeline gap");
                part.value = text("%1 s").arg(formatDecimal(placed.gap, 2));
                part.rect = item.slot.toAlignedRect();
                part.selected = id == m_selectedGapBeforeClipID;
                part.press = [this, id] { m_editor.selectGap(id); };
                parts.push_back(std::move(part));
                continue;
            }
            part.name = displayText(placed.clip.title, DisplayTextKind::title);
            part.value = clipAccessibleValue(placed.clip);
            part.rect = item.drawn.toAlignedRect();
            part.selected = id == m_selectedClipID;
            part.press = [this, id] { select(id); };
            parts.push_back(std::move(part));
            const ClipPartRects rects = clipPartRects(item);
            // Pressing a handle through accessibility only selects the clip; trimming itself needs
            // a pointer drag.
            for (const bool leading : {true, false}) {
                AccessiblePart handle;
                handle.role = QAccessible::Grip;
                handle.name = leading ? text("Adjust clip start") : text("Adjust clip end");
                handle.rect = (leading ? rects.leading : rects.trailing).toAlignedRect();
                handle.press = [this, id] { select(id); };
                parts.push_back(std::move(handle));
            }
            // On a very narrow clip the badge falls outside the body and gets no part. A clip 12
            // points wide at x = 0 has handles of 4 and a body from 4 to 8, which puts the badge
            // from -17 to 1.
            if (rects.badge.intersects(bodyRect(item))) {
                AccessiblePart badge;
                badge.name = placed.clip.volume > 0 ? text("Mute clip") : text("Unmute clip");
                badge.rect = rects.badge.toAlignedRect();
                badge.press = [this, id] {
                    select(id);
                    m_editor.toggleMute(id);
                };
                parts.push_back(std::move(badge));
            }
        }
        return parts;
    });
}

// Defined here because the unique_ptr to ForegroundCache needs the complete type to destroy it,
// and that type is complete only in this source file.
VideoEditorTimelineLane::~VideoEditorTimelineLane() = default;

// Places the clips in list order. A clip without a start follows the one before it, and a start
// inside the earlier clip is pushed to that clip's end, so gaps are never negative and clips never
// overlap. Clips of 5 s with no start, 3 s at 7 and 2 s at 6 are placed at 0, 7 and 10, with gaps
// of 0, 2 and 0.
std::vector<VideoEditorTimelineLane::PositionedClip> VideoEditorTimelineLane::positionedClips(
    const std::vector<VideoEditorClip>& clips)
{
    std::vector<PositionedClip> result;
    result.reserve(clips.size());
    double runningEnd = 0;
    for (const auto& clip : clips) {
        const double start = std::max(clip.timelineStart.value_or(runningEnd), runningEnd);
        result.push_back({clip, start, start - runningEnd});
        runningEnd = start + clip.timelineDuration();
    }
    return result;
}

// A clip is at least 1 point wide, and its two handles take a third each until they reach 14
// points, so the body never vanishes. A width of 12 splits into 4, 4 and 4; a width of 60 into 14,
// 32 and 14.
VideoEditorTimelineLane::ClipWidths VideoEditorTimelineLane::clipWidths(double duration, double pointsPerSecond)
{
    ClipWidths widths;
    widths.width = std::max(duration * pointsPerSecond, 1.0);
    widths.handle = std::min(widths.width / 3, 14.0);
    widths.body = std::max(widths.width - 2 * widths.handle, 0.0);
    return widths;
}

// Drops the fraction and has no hours: 125.9 gives 2:05 and 3725 gives 62:05. A length that is not
// finite reads 0:00, since converting it to an integer would be undefined.
QString VideoEditorTimelineLane::durationText(double seconds)
{
    const double whole = std::trunc(seconds);
    const long long s = std::isfinite(whole) ? static_cast<long long>(whole) : 0;
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

// Used when the content may have changed: it reads the clips and selection from the editor again.
// For a change of scale alone setScale is enough, as it keeps the clips already read.
void VideoEditorTimelineLane::setLane(
    const VideoEditorTrack& track, double trackWidth, double pointsPerSecond, const VideoEditorTimelineColors& colors)
{
    m_track = track;
    m_trackWidth = std::max(trackWidth, 1.0);
    m_pointsPerSecond = pointsPerSecond;
    m_colors = colors;
    // Rounded up so that the widget covers the last fraction of a point of the track. Painting and
    // the trailing area go on using the exact m_trackWidth.
    setFixedWidth(static_cast<int>(std::ceil(m_trackWidth)));
    relayout();
}

void VideoEditorTimelineLane::setScale(double trackWidth, double pointsPerSecond)
{
    m_trackWidth = std::max(trackWidth, 1.0);
    m_pointsPerSecond = pointsPerSecond;
    setFixedWidth(static_cast<int>(std::ceil(m_trackWidth)));
    layOutScale();
}

bool VideoEditorTimelineLane::isAudioMode() const
{
    return m_audioMode;
}

// Takes one snapshot of the editor that painting, hit testing and gestures share until the next
// call. An edit in the editor therefore shows in the lane only after this has run again.
void VideoEditorTimelineLane::relayout()
{
    m_positioned = positionedClips(m_editor.clipsOnTrack(m_track.id));
    m_selectedClipID = m_editor.selectedClipID.peek();
    m_selectedGapBeforeClipID = m_editor.selectedGapBeforeClipID.peek();
    m_tool = m_editor.tool.peek();
    m_audioMode = m_editor.isAudioMode.peek();

    // The ends run in ascending order because positionedClips never lets clips overlap. The binary
    // search in itemsWithin depends on that order.
    m_ends.clear();
    m_ends.reserve(m_positioned.size());
    // Starts at infinity so that a lane without clips does not count as having one too short to
    // draw to scale.
    m_shortestClip = std::numeric_limits<double>::infinity();
    m_selectedIndex = -1;
    for (std::size_t i = 0; i < m_positioned.size(); ++i) {
        const PositionedClip& placed = m_positioned[i];
        const double duration = placed.clip.timelineDuration();
        m_ends.push_back(placed.start + duration);
        m_shortestClip = std::min(m_shortestClip, duration);
        if (placed.clip.id == m_selectedClipID)
            m_selectedIndex = static_cast<int>(i);
    }
    // Waveforms are made on demand by clip id and live until their clip leaves this track. Without
    // this step those of deleted or moved clips would pile up.
    std::erase_if(m_waveforms, [this](const auto& entry) {
        return std::none_of(m_positioned.begin(), m_positioned.end(),
            [&entry](const PositionedClip& placed) { return placed.clip.id == entry.first; });
    });
    // A reader hears the track and its clips: title, kind and length of each.
    QStringList clipsRead;
    for (const PositionedClip& placed : m_positioned) {
        clipsRead << displayText(placed.clip.title, DisplayTextKind::title) + QStringLiteral(": ")
                + clipAccessibleValue(placed.clip);
    }
    setAccessibleName(displayText(m_track.name, DisplayTextKind::title));
    setAccessibleDescription(clipsRead.join(QStringLiteral("; ")));
    layOutScale();
}

void VideoEditorTimelineLane::layOutScale()
{
    // Every picture was drawn for the old scale, selection or colours. All of these reach the lane
    // through this method, which is why paintCachedClipForeground does not compare them itself.
    m_foregroundCache->clear();
    const double pps = m_pointsPerSecond;
    // While each clip is at least 1 point wide, an item's x is simply its time multiplied by the
    // scale, and no list is needed. At 2 points a second, a clip of 0.2 s would be 0.4 wide but is
    // drawn 1 wide, which shifts all later clips by 0.6, so their places have to be added up one
    // by one. A leading trim breaks the rule too, as its slot differs from the clip's length.
    m_itemsFollowTime = !(m_trim && m_trim->leading) && m_shortestClip * pps >= 1;
    m_allItems.clear();
    m_itemOfClip.clear();
    if (!m_itemsFollowTime) {
        double x = 0;
        for (std::size_t i = 0; i < m_positioned.size(); ++i) {
            const PositionedClip& placed = m_positioned[i];
            const int index = static_cast<int>(i);
            if (placed.gap > 0) {
                const double gapWidth = placed.gap * pps;
                m_allItems.push_back({Item::Kind::gap, index, QRectF(x, laneInset, gapWidth, clipHeight), {}});
                x += gapWidth;
            }
            const double width = clipWidths(placed.clip.timelineDuration(), pps).width;
            double slot = width;
            // A leading trim keeps the width the clip had when it began: the clip's end and every later
            // clip stay where they were while its start follows the pointer.
            if (m_trim && m_trim->leading && m_trim->clipID == placed.clip.id)
                slot = std::max(m_trim->initialDuration * m_trim->pointsPerSecond, 1.0);
            // Recorded before the push, so the size is the index the clip's item is about to get.
            // Gaps also take places in the list, so clip and item indices differ.
            m_itemOfClip.push_back(static_cast<int>(m_allItems.size()));
            m_allItems.push_back({Item::Kind::clip, index, QRectF(x, laneInset, slot, clipHeight),
                QRectF(x + slot - width, laneInset, width, clipHeight)});
            x += slot;
        }
        if (!m_positioned.empty()) {
            const double trailing = std::max(m_trackWidth - m_ends.back() * pps, 0.0);
            if (trailing > 0)
                m_allItems.push_back({Item::Kind::trailing, -1, QRectF(x, laneInset, trailing, clipHeight), {}});
        }
    }
    updateChildren();
    update();
    m_foreground->update();
}

// `clip` must be a valid index into m_positioned. Where items follow time the rectangle is
// computed from start and end, with the drawn part equal to the slot; otherwise it is read from
// the list built by layOutScale.
VideoEditorTimelineLane::Item VideoEditorTimelineLane::clipItem(int clip) const
{
    if (!m_itemsFollowTime)
        return m_allItems[static_cast<std::size_t>(m_itemOfClip[static_cast<std::size_t>(clip)])];
    const PositionedClip& placed = m_positioned[static_cast<std::size_t>(clip)];
    const QRectF slot(placed.start * m_pointsPerSecond, laneInset,
        (m_ends[static_cast<std::size_t>(clip)] - placed.start) * m_pointsPerSecond, clipHeight);
    return {Item::Kind::clip, clip, slot, slot};
}

// Both edges count, so asking for a single x, as hitTest does, can return two items that touch
// there. A lane without clips returns its one empty item whatever the range, so callers check the
// slot or the kind themselves.
std::vector<VideoEditorTimelineLane::Item> VideoEditorTimelineLane::itemsWithin(double left, double right) const
{
    std::vector<Item> items;
    if (m_positioned.empty()) {
        items.push_back({Item::Kind::empty, -1, QRectF(0, laneInset, m_trackWidth, clipHeight), {}});
        return items;
    }
    const auto reaches = [left, right](const QRectF& slot) { return slot.right() >= left && slot.left() <= right; };
    if (!m_itemsFollowTime) {
        // The items run left to right: those before `left` are passed over at once.
        auto item = std::lower_bound(m_allItems.begin(), m_allItems.end(), left,
            [](const Item& candidate, double edge) { return candidate.slot.right() < edge; });
        for (; item != m_allItems.end() && item->slot.left() <= right; ++item)
            items.push_back(*item);
        return items;
    }
    const double pps = m_pointsPerSecond;
    // The first clip ending at or after `left`; the gap before it may reach there too.
    const auto first = std::lower_bound(
        m_ends.begin(), m_ends.end(), left, [pps](double end, double edge) { return end * pps < edge; });
    // With clip ends at 5, 10 and 12 s and 10 points a second, a `left` of 60 skips the first end
    // at 50 and starts at the second clip.
    for (auto i = static_cast<std::size_t>(first - m_ends.begin()); i < m_positioned.size(); ++i) {
        const PositionedClip& placed = m_positioned[i];
        // The gap belongs to the clip after it, so the walk stops only when that gap, not the clip
        // itself, begins beyond `right`. Testing the clip's start would lose a gap that reaches
        // into the range.
        if ((placed.start - placed.gap) * pps > right)
            break;
        const int index = static_cast<int>(i);
        if (placed.gap > 0) {
            const QRectF gap((placed.start - placed.gap) * pps, laneInset, placed.gap * pps, clipHeight);
            if (reaches(gap))
                items.push_back({Item::Kind::gap, index, gap, {}});
        }
        Item clip = clipItem(index);
        if (reaches(clip.slot))
            items.push_back(clip);
    }
    const double end = m_ends.back() * pps;
    const QRectF trailing(end, laneInset, std::max(m_trackWidth - end, 0.0), clipHeight);
    if (trailing.width() > 0 && reaches(trailing))
        items.push_back({Item::Kind::trailing, -1, trailing, {}});
    return items;
}

// Gives the stretch that gets accessible parts. A hidden lane reports its whole width; a lane that
// is shown but scrolled fully out of view reports the range 0 to -1, which no gap or clip reaches.
std::pair<double, double> VideoEditorTimelineLane::nearbyPart() const
{
    if (!isVisible())
        return {0, m_trackWidth};
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty())
        return {0, -1};
    // QRect::right() is one less than left plus width, hence the + 1. A visible part from 300 to
    // 699, 400 wide, gives -100 to 1100.
    return {visible.left() - visible.width(), visible.right() + 1 + visible.width()};
}

int VideoEditorTimelineLane::placedClipCount() const
{
    const auto [left, right] = nearbyPart();
    const auto items = itemsWithin(left, right);
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const Item& item) { return item.kind == Item::Kind::clip; }));
}

QString VideoEditorTimelineLane::clipAccessibleValue(const VideoEditorClip& clip)
{
    // The kind replaces the first placeholder alone, and the length then fills what remains. A
    // plain replace for the kind would have filled both.
    QString format = text("%@, %@");
    return format
        .replace(format.indexOf(QStringLiteral("%@")), 2,
            clip.kind == VideoEditorMediaKind::audio ? text("AUDIO") : text("VIDEO"))
        .replace(QStringLiteral("%@"), durationText(clip.timelineDuration()));
}

// The handles are only as high as the grip, centred on the clip. Above and below them the clip's
// ends count as its body, so a click there selects and a drag there moves the clip.
VideoEditorTimelineLane::ClipPartRects VideoEditorTimelineLane::clipPartRects(const Item& item) const
{
    const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(item.clip)].clip;
    const double handle = clipWidths(clip.timelineDuration(), m_pointsPerSecond).handle;
    const double gripTop = item.drawn.center().y() - handleGripHeight / 2;
    return {QRectF(item.drawn.left(), gripTop, handle, handleGripHeight),
        QRectF(item.drawn.right() - handle, gripTop, handle, handleGripHeight), badgeRect(item)};
}

// A handle is at most a third of the clip's width, so the body keeps at least a third and cannot
// turn inside out.
QRectF VideoEditorTimelineLane::bodyRect(const Item& item) const
{
    const double handle
        = clipWidths(m_positioned[static_cast<std::size_t>(item.clip)].clip.timelineDuration(), m_pointsPerSecond)
              .handle;
    return item.drawn.adjusted(handle, 0, -handle, 0);
}

QRectF VideoEditorTimelineLane::badgeRect(const Item& item) const
{
    const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(item.clip)].clip;
    const QRectF body = bodyRect(item);
    // Measured in the same font that paintClipForeground uses for the percentage. If the two
    // differed, the badge would be moved aside for a text of another width.
    const double percentWidth = QFontMetricsF(videoEditorTimelineFont(7.5, QFont::Bold, true))
                                    .horizontalAdvance(videoEditorPercentText(clip.volume));
    // The percentage shows beside the speaker only where the body has room for both.
    const double trailing = body.width() >= 7 + 18 + 1 + percentWidth ? percentWidth + 1 : 0;
    // The badge is 18 points square, 7 in from the body's right and 8 up from its bottom. With a
    // percentage 20 wide, a body of 60 puts the badge's left edge 46 from the right; a body of 40
    // is under the 46 needed, so the badge sits 25 from the right and no percentage shows.
    return {body.right() - 7 - trailing - 18, body.bottom() - 8 - 18, 18, 18};
}

namespace {

// The narrowest clip body (between its trim handles) a filmstrip is made for: below it a frame would be a
// sliver no one can make out.
constexpr double minimumFilmstripWidth = 8;

} // namespace

void VideoEditorTimelineLane::updateFilmstrips()
{
    // Filmstrips of the video clips outside the audio workspace, reused by clip, only for the clips
    // on screen or within a screen's width of it and wide enough to show a frame: a long timeline
    // keeps a handful, not one per clip.
    // A strip whose clip has gone from there is handed to a clip that has come (a jump across the
    // timeline moves strips rather than making and destroying them).
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    const QRectF nearby = QRectF(visible).adjusted(-visible.width(), 0, visible.width(), 0);
    std::map<Uuid, VideoEditorTimelineThumbnails*> kept;
    std::vector<Item> nearbyItems;
    // These point into nearbyItems, which must not grow or be reassigned until the strips have
    // been handed out.
    std::vector<const Item*> arrived;
    if (m_thumbnailCache && !m_audioMode && !visible.isEmpty()) {
        nearbyItems = itemsWithin(nearby.left(), nearby.right());
        for (auto item = nearbyItems.begin(); item != nearbyItems.end(); ++item) {
            if (item->kind != Item::Kind::clip || !item->slot.intersects(nearby))
                continue;
            const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(item->clip)].clip;
            if (clip.kind != VideoEditorMediaKind::video)
                continue;
            // A clip too narrow to show a frame keeps its plain fill: no strip, no frame decoded.
            if (bodyRect(*item).intersected(item->slot).width() < minimumFilmstripWidth)
                continue;
            // A strip that stays with its clip is moved from m_thumbnails to `kept`. After the
            // loop, m_thumbnails therefore holds only strips without a clip in reach. With no
            // cache, in audio mode or out of sight nothing is kept, and all strips are deleted
            // below.
            if (auto found = m_thumbnails.find(clip.id); found != m_thumbnails.end()) {
                found->second->setClip(clip.mediaPath(), clip.timeMap);
                placeFilmstrip(*found->second, *item);
                kept.emplace(clip.id, found->second);
                m_thumbnails.erase(found);
            } else {
                arrived.push_back(&*item);
            }
        }
    }
    std::vector<VideoEditorTimelineThumbnails*> spare;
    for (auto& [id, strip] : m_thumbnails)
        spare.push_back(strip);
    for (const Item* item : arrived) {
        const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(item->clip)].clip;
        std::string shown = clip.mediaPath();
        VideoEditorTimelineThumbnails* strip = nullptr;
        if (!spare.empty()) {
            strip = spare.back();
            spare.pop_back();
            // showClip gives the strip a different clip, whereas setClip above updates the clip it
            // already shows.
            strip->showClip(std::move(shown), clip.timeMap);
        } else {
            strip = new VideoEditorTimelineThumbnails(std::move(shown), clip.timeMap, *m_thumbnailCache, m_clock, this);
        }
        placeFilmstrip(*strip, *item);
        kept.emplace(clip.id, strip);
    }
    for (auto* strip : spare)
        delete strip;
    m_thumbnails = std::move(kept);
    // A strip created just now is stacked above its siblings and would hide titles and handles.
    // The foreground is raised over the strips first, then the diamonds over the foreground, so
    // that they stay visible and clickable.
    m_foreground->raise();
    if (m_keyframes)
        m_keyframes->raise();
}

void VideoEditorTimelineLane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A trim running when the lane goes out of sight ends where it was: no release will come.
    if (m_trim) {
        trimEnded();
        m_press.reset();
    }
    // No file is read for a lane out of sight; shown again, each clip is drawn (and read) anew.
    for (auto& [id, wave] : m_waveforms)
        wave->cancel();
    m_foregroundCache->clear();
}

std::vector<float> VideoEditorTimelineLane::detailedPeaks(const Uuid& clipID) const
{
    const auto found = m_waveforms.find(clipID);
    return found == m_waveforms.end() ? std::vector<float>{} : found->second->detailedPeaks();
}

// Finds the clip's waveform or makes it on first use, which happens while painting; hence the
// const method. The returned reference is good until relayout finds the clip gone from the track.
TimelineAudioWaveform& VideoEditorTimelineLane::waveform(const Uuid& clipID) const
{
    auto found = m_waveforms.find(clipID);
    if (found == m_waveforms.end()) {
        // The kept picture of the clip is drawn again with the detailed peaks (a repaint changes no state).
        QPointer<VideoEditorTimelineLane> self(const_cast<VideoEditorTimelineLane*>(this));
        // Runs when the waveform reports a change. The guarded pointer covers a report that comes
        // after the lane is gone. The cached picture has the old peaks in it, so it is erased
        // before the repaint; an update alone would draw it again as it was.
        auto changed = [self, clipID] {
            if (self) {
                self->m_foregroundCache->erase(clipID);
                self->m_foreground->update();
            }
        };
        found = m_waveforms.emplace(clipID, std::make_unique<TimelineAudioWaveform>(m_clock, std::move(changed))).first;
    }
    return *found->second;
}

void VideoEditorTimelineLane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A zoom lays the clips out before the lane takes its new width: the strips follow the width.
    updateFilmstrips();
}

void VideoEditorTimelineLane::placeFilmstrip(VideoEditorTimelineThumbnails& strip, const Item& item) const
{
    // Cut to the slot because the body of a clip in a leading trim can reach to the left of it.
    // Rounding outwards leaves no uncovered sliver at the body's edges.
    strip.setGeometry(bodyRect(item).intersected(item.slot).toAlignedRect());
    strip.show();
}

void VideoEditorTimelineLane::updateChildren()
{
    m_foreground->setGeometry(rect());
    updateFilmstrips();

    // The selected clip's keyframe diamonds.
    std::optional<Item> selectedItem;
    if (m_selectedIndex >= 0)
        selectedItem = clipItem(m_selectedIndex);
    const Item* selected = selectedItem ? &*selectedItem : nullptr;
    const VideoEditorClip* selectedClip
        = selected ? &m_positioned[static_cast<std::size_t>(selected->clip)].clip : nullptr;
    // One bar of diamonds, given the selected clip again as it changes (a trim changes it at every move):
    // never made anew under the pointer.
    if (!selectedClip) {
        if (m_keyframes)
            m_keyframes->hide();
        m_keyframeClip.reset();
        return;
    }
    // The width is compared after the same rounding that the bar applies to itself in setClip. A
    // drawn width going from 120.3 to 120.4 stays at 120 and leaves the diamonds alone, while a
    // real zoom places them again.
    const bool same = m_keyframes && m_keyframeClip && *m_keyframeClip == *selectedClip
        && m_keyframeAccent == m_colors.accent && m_keyframeAudioMode == m_audioMode
        && m_keyframes->width() == static_cast<int>(std::lround(selected->drawn.width()));
    if (!m_keyframes) {
        m_keyframes = new VideoEditorTimelineKeyframes(
            *selectedClip, selected->drawn.width(), m_colors.accent,
            [this](const Uuid& keyframe, VideoEditorKeyframeProperty property) {
                // Reads the clip at the time of the click and does not capture it: the one bar is
                // reused for each clip selected later, and a captured id would stay that of the
                // first.
                if (m_keyframeClip)
                    m_editor.selectKeyframe(keyframe, property, m_keyframeClip->id);
            },
            m_audioMode, this);
    } else if (!same) {
        m_keyframes->setClip(*selectedClip, selected->drawn.width(), m_colors.accent, m_audioMode);
    }
    // Updated even when nothing changed, so that the next comparison and the click handler always
    // refer to the clip on show.
    m_keyframeClip = *selectedClip;
    m_keyframeAccent = m_colors.accent;
    m_keyframeAudioMode = m_audioMode;
    m_keyframes->move(selected->drawn.topLeft().toPoint());
    m_keyframes->show();
    m_keyframes->raise();
}

// Tests for an explicit hide rather than for visibility, so the bar of a selected clip is also
// returned while the lane itself is not on screen.
VideoEditorTimelineKeyframes* VideoEditorTimelineLane::keyframes() const
{
    return m_keyframes && !m_keyframes->isHidden() ? m_keyframes : nullptr;
}

// Gives the clip as drawn, which in a leading trim differs from its slot. An id that is not on
// this track yields an empty rectangle, and mouseReleaseEvent relies on its zero width to skip the
// split.
QRectF VideoEditorTimelineLane::clipRect(const Uuid& clipID) const
{
    for (std::size_t i = 0; i < m_positioned.size(); ++i) {
        if (m_positioned[i].clip.id == clipID)
            return clipItem(static_cast<int>(i)).drawn;
    }
    return {};
}

// Handles win over the badge and the badge over the body, since on narrow clips these areas
// overlap. The rectangle returned for a handle or badge is that part's own, while the body returns
// the whole slot.
VideoEditorTimelineLane::Hit VideoEditorTimelineLane::hitTest(QPointF point) const
{
    for (const Item& item : itemsWithin(point.x(), point.x())) {
        if (!item.slot.contains(point))
            continue;
        switch (item.kind) {
        case Item::Kind::empty:
            return {Area::emptyLane, -1, item.slot};
        case Item::Kind::trailing:
            return {Area::trailing, -1, item.slot};
        case Item::Kind::gap:
            return {Area::gap, item.clip, item.slot};
        case Item::Kind::clip: {
            const ClipPartRects rects = clipPartRects(item);
            if (rects.leading.contains(point))
                return {Area::leadingHandle, item.clip, rects.leading};
            if (rects.trailing.contains(point))
                return {Area::trailingHandle, item.clip, rects.trailing};
            // The badge must also lie under the point within the body: on a narrow clip it spreads
            // over the leading handle and past the clip's edge.
            if (rects.badge.contains(point) && bodyRect(item).contains(point))
                return {Area::levelBadge, item.clip, rects.badge};
            return {Area::clipBody, item.clip, item.slot};
        }
        }
    }
    return {};
}

// Turns a drop position into seconds on the track. At 20 points a second, 40 points into the space
// after a last clip ending at 10 s gives 12 s; 20 points into a 3 s gap before a clip at 8 s gives
// 6 s. The scale is held to at least 1, which also keeps the divisions from dividing by zero.
std::optional<double> VideoEditorTimelineLane::dropTime(QPointF point) const
{
    const Hit hit = hitTest(point);
    const double pps = std::max(m_pointsPerSecond, 1.0);
    const double within = point.x() - hit.rect.left();
    switch (hit.area) {
    case Area::none:
        return std::nullopt;
    case Area::emptyLane:
        return within / pps;
    case Area::trailing: {
        const PositionedClip& last = m_positioned.back();
        return last.start + last.clip.timelineDuration() + within / pps;
    }
    case Area::gap: {
        const PositionedClip& after = m_positioned[static_cast<std::size_t>(hit.clip)];
        return after.start - after.gap + within / pps;
    }
    default:
        // Measured from the clip's slot and not from hit.rect, which for a handle or badge begins
        // elsewhere in the clip.
        return m_positioned[static_cast<std::size_t>(hit.clip)].start
            + (point.x() - clipItem(hit.clip).slot.left()) / pps;
    }
}

// Files go before text, because one drag may carry both. They are imported to this track and
// `time` is not used for them; links that are not local files are passed over. Only a clip
// payload, as made by clipDragData, is placed at `time`.
bool VideoEditorTimelineLane::acceptDrop(const QMimeData& dropped, double time)
{
    std::vector<std::string> paths;
    for (const QUrl& url : dropped.urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    }
    if (!paths.empty()) {
        m_editor.importMedia(paths, m_track.id);
        return true;
    }
    if (!dropped.hasText())
        return false;
    if (const auto clipID = videoEditorClipFromPayload(dropped.text()))
        m_editor.placeClip(*clipID, m_track.id, time, m_pointsPerSecond);
    return true;
}

std::unique_ptr<QMimeData> VideoEditorTimelineLane::clipDragData(const Uuid& clipID)
{
    auto payload = std::make_unique<QMimeData>();
    payload->setText(videoEditorClipPayload(clipID));
    return payload;
}

void VideoEditorTimelineLane::clearFocusStates()
{
    // Returns early so that observers of the workbench are told only when a focus flag really
    // changes; select calls this on every move of a trim.
    if (!m_state.projectNameIsFocused && !m_state.textEditorIsFocused)
        return;
    m_state.projectNameIsFocused = false;
    m_state.textEditorIsFocused = false;
    m_state.notify();
}

void VideoEditorTimelineLane::select(const Uuid& clipID)
{
    clearFocusStates();
    m_editor.selectClip(clipID, videoEditorShiftHeld());
}

// Needs a running trim in m_trim. Each move is computed from the state at the press and not from
// the move before, so rounding does not add up and moving back restores the first value.
void VideoEditorTimelineLane::trimChanged(double x)
{
    TrimGesture& gesture = *m_trim;
    select(gesture.clipID);
    // The edge in source seconds: trimStart counts from the source's start, trimEnd from its end.
    // The pointer's distance is added in timeline time and mapped back, so changes of speed are
    // respected. With a 20 s source at normal speed, trimEnd 4 and 10 points a second, the edge is
    // at 16; a move of -30 points takes it to 13, which is sent as a trimEnd of 7.
    const double edge = gesture.leading ? gesture.initialValue : gesture.sourceDuration - gesture.initialValue;
    const double dx = x - gesture.startX;
    const double source = gesture.fullTimeMap.sourceTime(
        gesture.fullTimeMap.timelineTime(edge) + dx / std::max(gesture.pointsPerSecond, 1.0));
    // The press itself calls this with a distance of 0, so a plain click on a handle selects the
    // clip without counting as a trim. Once set, the flag stays set even if the pointer returns to
    // its start.
    if (std::abs(dx) > 0.1)
        gesture.changed = true;
    const Uuid id = gesture.clipID;
    if (gesture.leading)
        m_editor.dragTrim(id, true, source, m_pointsPerSecond);
    else
        m_editor.dragTrim(id, false, gesture.sourceDuration - source, m_pointsPerSecond);
}

void VideoEditorTimelineLane::trimEnded()
{
    // The flag is read before the gesture is dropped, and the gesture is dropped before relayout,
    // which would otherwise still hold the clip in its press-time slot after a leading trim.
    const bool changed = m_trim && m_trim->changed;
    m_trim.reset();
    if (changed)
        m_editor.endTrim();
    relayout();
}

void VideoEditorTimelineLane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Hit hit = hitTest(event->position());
    // Handles, badge and gap act right here. A press on the body only records the hit, since it
    // may become a click or a drag; mouseMoveEvent or mouseReleaseEvent decides.
    m_press = Press{hit, event->position(), false};
    if (hit.area == Area::leadingHandle || hit.area == Area::trailingHandle) {
        const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(hit.clip)].clip;
        // The gesture copies all it needs from the clip, as the lane may be laid out again at any
        // move and the clip's own trims change under it.
        TrimGesture gesture;
        gesture.clipID = clip.id;
        gesture.leading = hit.area == Area::leadingHandle;
        gesture.initialValue = gesture.leading ? clip.trimStart : clip.trimEnd;
        gesture.initialDuration = clip.timelineDuration();
        gesture.pointsPerSecond = m_pointsPerSecond;
        // Built with 0 and the full source duration in place of the clip's trims, so that an edge
        // can also be dragged outwards into material that is trimmed off now.
        gesture.fullTimeMap = VideoEditorTimeMap(clip.animation, 0, clip.sourceDuration);
        gesture.sourceDuration = clip.sourceDuration;
        gesture.startX = event->position().x();
        m_trim = gesture;
        trimChanged(event->position().x());
    } else if (hit.area == Area::levelBadge) {
        // Copied by value: a reference into m_positioned would not outlive a new layout set off by
        // the selection.
        const Uuid id = m_positioned[static_cast<std::size_t>(hit.clip)].clip.id;
        select(id);
        m_editor.toggleMute(id);
    } else if (hit.area == Area::gap) {
        clearFocusStates();
        m_editor.selectGap(m_positioned[static_cast<std::size_t>(hit.clip)].clip.id);
    }
    event->accept();
}

void VideoEditorTimelineLane::mouseMoveEvent(QMouseEvent* event)
{
    if (m_trim && (event->buttons() & Qt::LeftButton)) {
        trimChanged(event->position().x());
        return;
    }
    // A move without the button after a press that began a trim: its release went elsewhere (a grab of
    // the window manager's, say), and the trim ends where it was.
    if (m_trim) {
        trimEnded();
        m_press.reset();
    }
    // The lane may have been laid out again since the press: its clip must still be there.
    if (m_press && m_press->hit.clip >= static_cast<int>(m_positioned.size()))
        m_press.reset();
    if (m_press && m_press->hit.area == Area::clipBody && !m_press->dragged
        && (event->position() - m_press->at).manhattanLength() >= QApplication::startDragDistance()) {
        // Past the platform's drag distance the press is no longer a click. The clip is copied and
        // m_press cleared before the drag starts, because the drag runs its own event loop, in
        // which the lane may be laid out again.
        m_press->dragged = true;
        const VideoEditorClip clip = m_positioned[static_cast<std::size_t>(m_press->hit.clip)].clip;
        m_press.reset();
        startClipDrag(clip);
        return;
    }
    // While a button is held, the cursor stays the one the press began with, even if the pointer
    // crosses other parts.
    if (event->buttons() != Qt::NoButton)
        return;
    const Hit hit = hitTest(event->position());
    if (hit.area == Area::leadingHandle || hit.area == Area::trailingHandle)
        setCursor(Qt::SizeHorCursor);
    else if (m_tool == VideoEditorTool::split && (hit.area == Area::clipBody || hit.area == Area::levelBadge))
        setCursor(Qt::CrossCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void VideoEditorTimelineLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_trim) {
        trimEnded();
        m_press.reset();
        return;
    }
    if (!m_press)
        return;
    const Press press = *m_press;
    m_press.reset();
    if (press.hit.area != Area::clipBody || press.dragged || press.hit.clip >= static_cast<int>(m_positioned.size()))
        return;
    const Uuid id = m_positioned[static_cast<std::size_t>(press.hit.clip)].clip.id;
    // Taken before the selection, so that the split is measured against the clip as it was when
    // the user let go.
    const QRectF drawn = clipRect(id);
    select(id);
    // The split point is a fraction of the drawn width: for a clip drawn from 100 to 300, a
    // release at 150 splits it at 0.25. The width check also covers a clip that was not found.
    if (m_tool == VideoEditorTool::split && drawn.width() > 0)
        m_editor.splitClip(id, (event->position().x() - drawn.left()) / drawn.width());
}

bool VideoEditorTimelineLane::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const Hit hit = hitTest(help->pos());
    QString tip;
    if (hit.area == Area::gap)
        tip = text("Click to select gap, then press Delete");
    else if (hit.area == Area::leadingHandle)
        tip = text("Adjust clip start");
    else if (hit.area == Area::trailingHandle)
        tip = text("Adjust clip end");
    else if (hit.area == Area::levelBadge)
        tip = m_positioned[static_cast<std::size_t>(hit.clip)].clip.volume > 0 ? text("Mute clip")
                                                                               : text("Unmute clip");
    // An empty tip means there is nothing to say, as over a clip's body, and takes away a tip
    // still showing. Otherwise Qt gets the hit rectangle and hides the tip when the pointer leaves
    // it.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this, hit.rect.toAlignedRect());
    return true;
}

void VideoEditorTimelineLane::leaveEvent(QEvent*)
{
    // Otherwise a resize or cross cursor set by the last move inside the lane would stay on it.
    setCursor(Qt::ArrowCursor);
}

void VideoEditorTimelineLane::startClipDrag(const VideoEditorClip& clip)
{
    auto* drag = new QDrag(this);
    // release() because the drag takes over ownership of its data.
    drag->setMimeData(clipDragData(clip.id).release());
    // The drag image: the clip's symbol and title in a capsule.
    const QString label = systemSymbolGlyph(clip.kind == VideoEditorMediaKind::audio ? QStringLiteral("waveform")
                                                                                     : QStringLiteral("film"))
        + QStringLiteral("  ") + displayText(clip.title, DisplayTextKind::title);
    const QFont font = videoEditorTimelineFont(11, QFont::Medium);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(label) + 16, metrics.height() + 16);
    // Allocated in device pixels and then given the ratio, so that the painting below works in
    // logical points and stays sharp on scaled displays.
    QPixmap image(size * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(videoEditorOpacity(m_colors.surface, 0.9));
    painter.drawRoundedRect(QRectF(QPointF(), QSizeF(size)), size.height() / 2.0, size.height() / 2.0);
    painter.setPen(m_colors.ink);
    painter.setFont(font);
    painter.drawText(QRectF(QPointF(), QSizeF(size)), Qt::AlignCenter, label);
    painter.end();
    drag->setPixmap(image);
    // Returns only when the drag is over. Move is the action proposed by default, with copy also
    // offered to the target.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

std::unique_ptr<QMenu> VideoEditorTimelineLane::contextMenuAt(QPointF point)
{
    const Hit hit = hitTest(point);
    // The empty lane and the space after the last clip belong to no clip and have no menu. A gap
    // carries the index of the clip after it, whose id names the gap in the editor.
    if (hit.clip < 0)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(hit.clip)].clip;
    if (hit.area == Area::gap)
        fillVideoEditorGapMenu(*menu, clip.id, m_editor);
    else
        fillVideoEditorClipMenu(*menu, clip, m_audioMode, m_editor);
    return menu;
}

void VideoEditorTimelineLane::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu opens in the middle of a trim, as its actions could change the very clip being
    // trimmed.
    if (m_trim)
        return;
    // The menu acts on the editor after it closes: the lane may be laid out again meanwhile.
    if (auto menu = contextMenuAt(event->pos()))
        menu->exec(event->globalPos());
}

void VideoEditorTimelineLane::setTargeted(bool targeted)
{
    // Drag moves arrive in quick succession; the lane repaints only when the highlight really
    // changes.
    if (m_laneIsTargeted == targeted)
        return;
    m_laneIsTargeted = targeted;
    update();
}

void VideoEditorTimelineLane::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag not accepted on entry gets no move or drop events here, so both kinds that acceptDrop
    // can take are let in: URLs for files and text for clips.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) {
        event->acceptProposedAction();
        const Area area = hitTest(event->position()).area;
        setTargeted(area == Area::emptyLane || area == Area::trailing);
    }
}

void VideoEditorTimelineLane::dragMoveEvent(QDragMoveEvent* event)
{
    const Area area = hitTest(event->position()).area;
    setTargeted(area == Area::emptyLane || area == Area::trailing);
    // Refuses the same places for which dropTime finds no time, so the cursor shown during the
    // drag agrees with what a drop would do.
    if (area == Area::none)
        event->ignore();
    else
        event->acceptProposedAction();
}

void VideoEditorTimelineLane::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void VideoEditorTimelineLane::dropEvent(QDropEvent* event)
{
    setTargeted(false);
    const auto time = dropTime(event->position());
    if (time && acceptDrop(*event->mimeData(), *time))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VideoEditorTimelineLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF lane(0, 0, m_trackWidth, height);
    paintVideoEditorLaneBackground(painter, lane, 10, m_colors.ink, QRectF(event->rect()));
    // Widened by 2 points each side so that items whose borders just touch the exposed strip are
    // painted along with it.
    const QRectF exposed = QRectF(event->rect()).adjusted(-2, 0, 2, 0);
    for (const Item& item : itemsWithin(exposed.left(), exposed.right())) {
        // itemsWithin also returns items that merely touch the range, and an empty lane's item
        // regardless of it, so the real overlap is tested here.
        if (!item.slot.intersects(exposed))
            continue;
        switch (item.kind) {
        case Item::Kind::empty: {
            QPainterPath shape;
            shape.addRoundedRect(item.slot, 8, 8);
            painter.fillPath(shape, videoEditorOpacity(m_colors.ink, 0.025));
            painter.setPen(videoEditorOpacity(m_colors.ink, smallSecondaryTextOpacity));
            painter.setFont(videoEditorTimelineFont(8, QFont::Bold));
            painter.drawText(item.slot, Qt::AlignCenter, text("DROP FILES"));
            break;
        }
        case Item::Kind::trailing: {
            QPainterPath shape;
            shape.addRoundedRect(item.slot, 8, 8);
            painter.fillPath(shape, videoEditorOpacity(m_colors.ink, m_laneIsTargeted ? 0.1 : 0.025));
            break;
        }
        case Item::Kind::gap: {
            const bool selected
                = m_positioned[static_cast<std::size_t>(item.clip)].clip.id == m_selectedGapBeforeClipID;
            painter.fillRect(item.slot,
                selected ? videoEditorOpacity(m_colors.accent, 0.22) : videoEditorOpacity(m_colors.ink, 0.025));
            QPen dashed(selected ? m_colors.accent : videoEditorOpacity(m_colors.ink, 0.15), 1);
            dashed.setDashPattern({4, 3});
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            // Half a point inwards, so that the 1-point line lies wholly inside the slot and its
            // edges fall on whole points.
            painter.drawRect(item.slot.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        }
        case Item::Kind::clip: {
            const bool selected = m_positioned[static_cast<std::size_t>(item.clip)].clip.id == m_selectedClipID;
            // Only a clip whose leading edge is being trimmed lies partly outside its slot.
            const bool clipped = !item.slot.contains(item.drawn);
            // The opacity and clip set for one clip must not carry over to the items painted after
            // it.
            painter.save();
            if (clipped)
                painter.setClipRect(item.slot, Qt::IntersectClip);
            painter.setOpacity(0.95);
            paintVideoEditorRoundedRect(painter, item.drawn, 8, clipFill(m_colors, selected));
            painter.restore();
            break;
        }
        }
    }
}

void VideoEditorTimelineLane::paintForeground(QPainter& painter, const QRect& area) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double radius = 10;
    // The lane's rounded ends clip what lies on them; between them nothing needs clipping.
    if (area.left() < radius || area.right() > m_trackWidth - radius) {
        QPainterPath laneShape;
        laneShape.addRoundedRect(QRectF(0, 0, m_trackWidth, height), radius, radius);
        painter.setClipPath(laneShape);
    }
    const QRectF exposed = QRectF(area).adjusted(-2, 0, 2, 0);
    for (const Item& item : itemsWithin(exposed.left(), exposed.right())) {
        if (item.kind == Item::Kind::clip && item.slot.intersects(exposed))
            paintCachedClipForeground(painter, item);
    }
    // Trimmed after painting: the pictures just drawn lie in the exposed area and are kept, while
    // older ones outside it make room.
    m_foregroundCache->trim(exposed);
}

void VideoEditorTimelineLane::paintCachedClipForeground(QPainter& painter, const Item& item) const
{
    const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(item.clip)].clip;
    // A clip in a leading trim changes with every move: it is drawn directly.
    if (!item.slot.contains(item.drawn)) {
        paintClipForeground(painter, item);
        return;
    }
    // A picture drawn over a filmstrip includes a partly transparent fill that one without a strip
    // does not have. It is therefore drawn again when the clip gains or loses its strip.
    const bool overFilmstrip = m_thumbnails.contains(clip.id);
    const QRect area = item.slot.toAlignedRect();
    auto found = m_foregroundCache->entries.find(clip.id);
    if (found == m_foregroundCache->entries.end() || found->second.overFilmstrip != overFilmstrip) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        QPixmap picture(area.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter pictured(&picture);
        pictured.setRenderHint(QPainter::Antialiasing);
        // Moves the lane's coordinates so that the clip's corner falls at the picture's origin;
        // paintClipForeground can then use the same item as when it draws directly.
        pictured.translate(-area.topLeft());
        paintClipForeground(pictured, item);
        pictured.end();
        // insert replaces any older picture of the clip and returns the new entry, which the
        // drawing below uses.
        found = m_foregroundCache->insert(clip.id, ForegroundCache::Entry{picture, overFilmstrip, item.slot, {}});
    } else {
        m_foregroundCache->used(found);
    }
    painter.drawPixmap(area.topLeft(), found->second.picture);
}

void VideoEditorTimelineLane::paintClipForeground(QPainter& painter, const Item& item) const
{
    const VideoEditorClip& clip = m_positioned[static_cast<std::size_t>(item.clip)].clip;
    const bool selected = clip.id == m_selectedClipID;
    const ClipWidths widths = clipWidths(clip.timelineDuration(), m_pointsPerSecond);
    const QRectF drawn = item.drawn;
    const QRectF body = bodyRect(item);
    // Two nested clips: the outer one holds everything to the slot, the inner one holds texts and
    // waveform to the body. The inner one is lifted before the border and grips are drawn, since
    // those lie outside the body.
    painter.save();
    painter.setClipRect(item.slot, Qt::IntersectClip);

    painter.save();
    painter.setClipRect(body, Qt::IntersectClip);
    // The filmstrip shows at 35 %: the clip's own fill lies over it at the rest.
    if (m_thumbnails.contains(clip.id)) {
        painter.setOpacity(0.65);
        painter.fillRect(body, clipFill(m_colors, selected));
        painter.setOpacity(1);
    }
    const QColor ink44 = videoEditorOpacity(m_colors.ink, smallSecondaryTextOpacity);
    // The waveform, along the bottom of the body: the clip's sound through its own time map.
    if (clip.kind == VideoEditorMediaKind::audio || (m_audioMode && clip.hasAudio)) {
        TimelineAudioWaveform::Input wave;
        wave.path = clip.mediaPath();
        wave.peaks = clip.waveformPeaks;
        wave.trimStart = clip.trimStart;
        wave.trimEnd = clip.trimEnd;
        wave.sourceDuration = clip.sourceDuration;
        wave.timeMap = clip.timeMap;
        wave.color = selected ? m_colors.accent : m_colors.ink;
        waveform(clip.id).paint(
            painter, QRectF(body.left() + 12, body.bottom() - 25 + 2, body.width() - 24, 25), wave, isVisible());
    }
    // Titles: the kind's symbol, the title and the fade mark; below, the length and the trim mark.
    const QRectF titles = body.adjusted(7, 0, -7, 0);
    const QFont titleFont = videoEditorTimelineFont(8, QFont::DemiBold);
    const QFont rowFont = videoEditorTimelineFont(7.5, QFont::Bold, true);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF rowMetrics(rowFont);
    // Centres the two rows and the 5 points between them as one block on the body's height.
    const double top = body.center().y() - (titleMetrics.height() + 5 + rowMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(m_colors.ink);
    const QString symbol = systemSymbolGlyph(
        clip.kind == VideoEditorMediaKind::video ? QStringLiteral("play.rectangle.fill") : QStringLiteral("waveform"));
    QRectF row(titles.left(), top, titles.width(), titleMetrics.height());
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, symbol);
    const double symbolWidth = titleMetrics.horizontalAdvance(symbol) + 5;
    // What the title may take after the symbol and, if there is one, the fade mark. On a narrow
    // clip this can be zero or less, and the title is then left out.
    double titleRoom = row.width() - symbolWidth;
    if (clip.fadeIn > 0 || clip.fadeOut > 0) {
        const QString fade = systemSymbolGlyph(QStringLiteral("waveform.path"));
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, fade);
        titleRoom -= titleMetrics.horizontalAdvance(fade) + 5;
    }
    if (titleRoom > 0)
        painter.drawText(QRectF(row.left() + symbolWidth, row.top(), titleRoom, row.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(displayText(clip.title, DisplayTextKind::title), Qt::ElideRight, titleRoom));
    painter.setFont(rowFont);
    painter.setPen(ink44);
    QString length = durationText(clip.timelineDuration());
    if (clip.trimStart > 0 || clip.trimEnd > 0)
        length += QStringLiteral(" ") + systemSymbolGlyph(QStringLiteral("arrow.left.and.right"));
    painter.drawText(
        QRectF(titles.left(), top + titleMetrics.height() + 5, std::max(titles.width() - 46, 0.0), rowMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, length);
    // The level badge in the bottom-trailing corner; the percentage only where it fits.
    const QString percent = videoEditorPercentText(clip.volume);
    const double percentWidth = rowMetrics.horizontalAdvance(percent);
    const QRectF badge = badgeRect(item);
    // Derived from where badgeRect put the badge: it moves left only if the percentage fits, and
    // then the text ends exactly 7 points from the body's edge. Without that move the text would
    // run past this limit. The half point allows for rounding.
    const bool showsPercent = badge.right() + 1 + percentWidth <= body.right() - 7 + 0.5;
    painter.drawText(badge, Qt::AlignCenter, systemSymbolGlyph(videoEditorSpeakerSymbol(clip.volume)));
    if (showsPercent)
        painter.drawText(QRectF(badge.right() + 1, badge.top(), percentWidth + 1, badge.height()),
            Qt::AlignLeft | Qt::AlignVCenter, percent);
    painter.restore();

    // Border and trim handles.
    paintVideoEditorRoundedRect(painter, drawn.adjusted(0.5, 0.5, -0.5, -0.5), 8, Qt::transparent,
        selected ? QPen(videoEditorOpacity(m_colors.accent, 0.72), 1.5)
                 : QPen(videoEditorOpacity(m_colors.ink, 0.09), 1));
    const QColor gripColour
        = selected ? videoEditorOpacity(m_colors.accent, 0.82) : videoEditorOpacity(m_colors.ink, 0.28);
    // The visible grip is narrower than the area that takes the press, but never wider than it: a
    // 9-point clip has handles and grips of 3.
    const double grip = std::min(widths.handle, 5.0);
    const double gripTop = drawn.center().y() - handleGripHeight / 2;
    // Each grip is centred in its handle's area. On a clip from 0 to 60 the areas are 14 wide, and
    // the grips run from 4.5 to 9.5 and from 50.5 to 55.5.
    for (const double areaLeft : {drawn.left(), drawn.right() - widths.handle}) {
        const double centre = areaLeft + widths.handle / 2;
        paintVideoEditorRoundedRect(painter, QRectF(centre - grip / 2, gripTop, grip, handleGripHeight), 2, gripColour);
    }
    painter.restore();
}

} // namespace quillfen
