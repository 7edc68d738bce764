// Caption images: the caption style, its wrapping and the two-image cache of a composition.

#include "Quillfen/VideoEditor/Render/VideoEditorCaptionRenderer.h"

#include "Quillfen/VideoEditor/Model/VideoEditorCaptionText.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"

#include <algorithm>

namespace quillfen {

namespace {

constexpr std::size_t lineLength = 44;
// Counts from 0 within the line: white space before index 22 is passed over, so a line broken at
// white space keeps at least 22 characters.
constexpr std::size_t earliestBreak = 22;
constexpr std::size_t cachedImages = 2;
constexpr double captionFontSize = 38;
constexpr double shortestDuration = 0.05;

// Judges a cluster by its first code point alone; marks combined with it are ignored.
bool isWhiteSpace(std::string_view cluster)
{
    return videoeditor::isWhiteSpace(videoeditor::firstCodePoint(cluster));
}

std::string joined(const std::vector<std::string_view>& clusters, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += clusters[i];
    return text;
}

} // namespace

VideoEditorCaptionRenderer::VideoEditorCaptionRenderer(std::vector<VideoEditorCaption> captions)
    : m_captions(std::move(captions))
{
    // The stable sort keeps captions with equal starts in the order they were given.
    std::stable_sort(m_captions.begin(), m_captions.end(),
        [](const VideoEditorCaption& a, const VideoEditorCaption& b) { return a.start < b.start; });
}

std::vector<std::string> VideoEditorCaptionRenderer::wrapLine(std::string_view line)
{
    // Counting and cutting by whole clusters keeps a break from splitting a character made of
    // several code points.
    const std::vector<std::string_view> clusters = videoeditor::graphemeClusters(line);
    std::vector<std::string> lines;
    std::size_t first = 0;
    // The unsigned subtraction cannot wrap: a cut is at most 44 while more than 44 clusters
    // remain, and the skip below stops at the end.
    while (clusters.size() - first > lineLength) {
        std::size_t cut = lineLength;
        // Searches backwards, so the longest fitting line wins. With 50 clusters and spaces at 10
        // and 30, the cut is 30, the next line starts at 31 and its 19 clusters end the loop.
        for (std::size_t k = lineLength - 1; k + 1 > earliestBreak; --k) {
            if (isWhiteSpace(clusters[first + k])) {
                cut = k;
                break;
            }
        }
        lines.push_back(joined(clusters, first, first + cut));
        first += cut;
        // This also runs after a hard cut: a space right behind 44 unbroken letters does not open
        // the next line.
        while (first < clusters.size() && isWhiteSpace(clusters[first]))
            ++first;
    }
    lines.push_back(joined(clusters, first, clusters.size()));
    return lines;
}

std::string VideoEditorCaptionRenderer::wrappedText(std::string_view text)
{
    std::string wrapped;
    // A flag instead of a test for empty text, because a leading blank line adds nothing to the
    // text yet needs a feed after it.
    bool firstLine = true;
    while (true) {
        const std::size_t feed = text.find('\n');
        for (const std::string& line : wrapLine(text.substr(0, feed))) {
            if (!firstLine)
                wrapped += '\n';
            wrapped += line;
            firstLine = false;
        }
        if (feed == std::string_view::npos)
            break;
        // A feed at the very end leaves an empty rest, which goes round once more as a last blank
        // line, so "a\n" stays "a\n".
        text.remove_prefix(feed + 1);
    }
    return wrapped;
}

VideoEditorTextClip VideoEditorCaptionRenderer::textClip(const VideoEditorCaption& caption)
{
    VideoEditorTextClip clip;
    clip.id = Uuid::random();
    clip.text = wrappedText(caption.text);
    clip.timelineStart = std::max(caption.start, 0.0);
    // A caption from 2.00 to 2.02 gets 0.05 seconds, as does one whose end is not after its start.
    clip.duration = std::max(caption.end - caption.start, shortestDuration);
    clip.fadeIn = 0;
    clip.fadeOut = 0;
    clip.fontName = "System";
    clip.fontSize = captionFontSize;
    clip.characterSpacing = 0;
    clip.colorHex = "#FFFFFF";
    clip.dropShadow = true;
    clip.position = {0.5, 0.5};
    clip.linkedClipID = std::nullopt;
    return clip;
}

std::shared_ptr<const VideoEditorOverlayLevels> VideoEditorCaptionRenderer::image(
    const VideoEditorCaption& caption) const
{
    // Held while drawing too, so a second thread wanting the same caption waits and then finds it
    // stored instead of drawing it again.
    const std::scoped_lock lock(m_lock);
    if (const auto found = m_images.find(caption.id); found != m_images.end())
        return found->second;
    const std::optional<QImage> drawn = renderTextImage(textClip(caption));
    if (!drawn || drawn->isNull())
        return nullptr;
    auto image = std::make_shared<const VideoEditorOverlayLevels>(
        videoEditorOverlayLevels(videoEditorOverlayImage(toVideoImage(*drawn))));
    // Both containers change together under the lock. With A and B stored, C pushes out A even if
    // A was just used; callers still holding A's image keep it alive.
    if (m_order.size() >= cachedImages) {
        m_images.erase(m_order.front());
        m_order.erase(m_order.begin());
    }
    m_images.emplace(caption.id, image);
    m_order.push_back(caption.id);
    return image;
}

std::shared_ptr<const VideoEditorOverlayLevels> VideoEditorCaptionRenderer::captionImage(double t) const
{
    // The list is not changed after construction, so it is read without the lock.
    const VideoEditorCaption* shown = VideoEditorCaption::caption(t, m_captions);
    return shown ? image(*shown) : nullptr;
}

} // namespace quillfen
