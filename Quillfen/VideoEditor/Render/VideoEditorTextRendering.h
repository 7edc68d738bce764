#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace quillfen {

// The colour of a text clip's "#RRGGBB": the characters that are not letters or digits are trimmed
// from both ends; exactly six hexadecimal digits give that colour (opaque), anything else white.
QColor videoEditorColor(std::string_view hex);

// The fonts a text clip may use, in this order: "System" always, then each of "Helvetica Neue",
// "Avenir Next", "Futura", "Georgia", "Hiragino Sans", "Hiragino Mincho ProN", "YuGothic" and
// "YuMincho" that is among `installedFamilies`.
std::vector<std::string> videoEditorFontNames(const QStringList& installedFamilies);
// The same for the font families installed here, found once per run (needs the GUI application).
const std::vector<std::string>& videoEditorAvailableFontNames();

// One text clip rendered for a composition: the image and when and where it shows.
struct VideoEditorRenderedTextSegment {
    double start = 0; // timeline seconds, the first moment it shows
    double end = 0; // timeline seconds, the first moment it no longer shows
    double fadeIn = 0;
    double fadeOut = 0;
    VideoEditorTextPosition position; // its centre, in fractions of the picture from the top left
    QImage image; // drawn for a picture 1080 pixels high
};

// The text clip as a transparent image for a picture 1080 pixels high (a point of `fontSize` and
// `characterSpacing` is a pixel): its text (a space when empty) in its font (the semibold system font
// for "System" or a family that is not installed), colour and spacing, over a soft black shadow 4
// right and 4 down when it has one, with 12 transparent pixels around everything. Nothing when the
// image cannot be made. No side effects, no cache.
std::optional<QImage> renderTextImage(const VideoEditorTextClip& clip);

// The segments of the text clips in their order; a clip whose image cannot be made is left out.
std::vector<VideoEditorRenderedTextSegment> renderTextSegments(const std::vector<VideoEditorTextClip>& clips);

// The opacity of a segment at timeline second `t`: nothing outside start ≤ t < end, else the lesser
// of the fade-in and fade-out ramps (1 without fades).
std::optional<double> textSegmentOpacity(const VideoEditorRenderedTextSegment& segment, double t);
// Where a segment's image lands in `picture`: scaled by the picture's height / 1080, centred on its
// position.
QRectF textSegmentFrame(const VideoEditorRenderedTextSegment& segment, const QRectF& picture);
// Draws the segments that show at `t` over a frame, in order, each later one over the earlier ones.
void drawTextSegments(
    QPainter& painter, const std::vector<VideoEditorRenderedTextSegment>& segments, const QRectF& picture, double t);

} // namespace quillfen
