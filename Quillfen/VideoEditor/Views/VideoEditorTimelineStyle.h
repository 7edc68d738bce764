#pragma once

// What the timeline's views share: their colours, fonts and symbols, the modifier keys they read, and
// the text a dragged clip carries.

#include "core/Uuid.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QPainter;
class QPen;
class QRectF;

namespace quillfen {

class AppModel;

struct VideoEditorTimelineColors {
    QColor ink; // the dashboard palette's ink for the desktop's appearance
    QColor accent; // the theme colour, opaque
    QColor surface; // the palette's surface, behind clips and text clips
};

VideoEditorTimelineColors videoEditorTimelineColors(const AppModel& model);
// Gives `apply` the application's colours now and again whenever the desktop's appearance or the theme
// colour changes, for as long as `context` lives.
void followVideoEditorTimelineColors(
    const AppModel& model, QObject* context, const std::function<void(const VideoEditorTimelineColors&)>& apply);

QColor videoEditorOpacity(QColor colour, double opacity);
// The theme colour as a selected lane's caption shows it: shaded toward the ink just far enough to read
// on the lane's ground.
QColor videoEditorLegibleAccent(const VideoEditorTimelineColors& colors);

// The style sheet of a thin vertical scroll bar, a rounded handle of `ink` at 30 % on a clear ground, for
// the scroll bars that `selector` picks ("QScrollBar" for a scroll bar's own sheet).
QString videoEditorThinScrollBarStyle(const QColor& ink, const QString& selector = QStringLiteral("QScrollBar"));

// The system font at `size` points of the timeline's drawings.
QFont videoEditorTimelineFont(double size, QFont::Weight weight, bool monospacedDigits = false);

// A lane's backing, a rounded rectangle of ink at 3.5 %, which then clips what the lane draws. With
// `exposed`, only that part is painted, and away from the lane's rounded ends without a path.
void paintVideoEditorLaneBackground(
    QPainter& painter, const QRectF& lane, double radius, const QColor& ink, const QRectF& exposed = QRectF());

// A rounded rectangle filled with `fill` and, with a pen other than none, outlined, antialiased as a path would be.
// Drawn from a picture kept for its size, its place within a pixel, its radius and its colours: a lane repeats a few
// such shapes hundreds of times as it scrolls, and a path filled afresh each time costs far more than the picture. Main
// thread only.
void paintVideoEditorRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill);
void paintVideoEditorRoundedRect(
    QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QPen& outline);

// The modifier keys held now, as the event system last saw them.
bool videoEditorShiftHeld();
bool videoEditorAltHeld();

// A clip dragged on the timeline travels as "videoEditorClip:" and its id.
inline constexpr const char* videoEditorClipPayloadPrefix = "videoEditorClip:";
QString videoEditorClipPayload(const Uuid& clipID);
// The clip a dropped text names; none for any other text.
std::optional<Uuid> videoEditorClipFromPayload(const QString& text);

} // namespace quillfen
