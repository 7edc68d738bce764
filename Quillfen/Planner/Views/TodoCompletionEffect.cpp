#include "Quillfen/Planner/Views/TodoCompletionEffect.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/TodoCompletionShards.h"
#include "Quillfen/Planner/Views/TodoShardRaster.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace quillfen {

namespace {

// How often the running bursts move on (at most 30 frames a second, as the program's other animations):
// one timer for all of them.
constexpr int frameMilliseconds = 33;

// A shard's outline in its tile (y downward): every tile has the same shape.
QPainterPath shardOutline(double w, double h)
{
    QPainterPath path;
    path.moveTo(0, 0.7 * h);
    path.lineTo(0.6 * w, 0);
    path.lineTo(w, 0.3 * h);
    path.lineTo(0.4 * w, h);
    path.closeSubpath();
    return path;
}

// The picture every burst draws its shards into before they go onto its window, at least `size`: one
// for all of them (they paint one after the other), kept while bursts run.
QImage& burstScratch(QSize size = {})
{
    static QImage scratch;
    if (size.isEmpty()) {
        scratch = QImage();
    } else if (scratch.width() < size.width() || scratch.height() < size.height()) {
        scratch = QImage(size.expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    }
    return scratch;
}

// The side of the squares of a burst's repaint: where a shard lies, the squares it touches are repainted.
// Squares of a shard's size or more make a region of few rectangles, which costs the repaint less than
// the area they add.
constexpr int repaintCell = 16;

// The squares of a `size` area that `rects` touch, as a region (one band of rectangles per row of
// squares, built at once: a region grown one rectangle at a time costs the square of their number).
QRegion cellsTouched(const std::vector<QRect>& rects, QSize size, std::vector<unsigned char>& cells)
{
    const int columns = (size.width() + repaintCell - 1) / repaintCell;
    const int rows = (size.height() + repaintCell - 1) / repaintCell;
    if (columns <= 0 || rows <= 0) {
        return {};
    }
    cells.assign(static_cast<std::size_t>(columns) * rows, 0);
    for (const QRect& rect : rects) {
        const QRect inside = rect & QRect(QPoint(0, 0), size);
        if (inside.isEmpty()) {
            continue;
        }
        for (int row = inside.top() / repaintCell; row <= inside.bottom() / repaintCell; ++row) {
            for (int column = inside.left() / repaintCell; column <= inside.right() / repaintCell; ++column) {
                cells[static_cast<std::size_t>(row) * columns + column] = 1;
            }
        }
    }
    std::vector<QRect> bands;
    for (int row = 0; row < rows; ++row) {
        const unsigned char* line = cells.data() + static_cast<std::size_t>(row) * columns;
        for (int column = 0; column < columns;) {
            if (line[column] == 0) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < columns && line[column] != 0) {
                ++column;
            }
            bands.emplace_back(start * repaintCell, row * repaintCell, (column - start) * repaintCell, repaintCell);
        }
    }
    QRegion region;
    region.setRects(bands.data(), static_cast<int>(bands.size()));
    return region & QRect(QPoint(0, 0), size);
}

// Draws the `source` pixels of `image` (device pixels, `ratio` of them to a point) onto `target` in bands
// of at most 48 device rows: Qt's raster engine hands a drawing of more than 95 rows to its thread pool
// and waits for it, which costs more than the drawing of a frame's small squares here.
void drawImageInBands(QPainter& painter, const QRect& target, const QImage& image, const QRectF& source, double ratio)
{
    const int bandRows = std::max(1, static_cast<int>(48 / ratio));
    for (int top = target.top(); top <= target.bottom(); top += bandRows) {
        const int rows = std::min(bandRows, target.bottom() + 1 - top);
        painter.drawImage(QRectF(target.left(), top, target.width(), rows), image,
            QRectF(source.left(), source.top() + (top - target.top()) * ratio, source.width(), rows * ratio));
    }
}

} // namespace

// One burst: a picture of the ticked row cut into shards that fly across the row's window. Each shard
// is drawn once, at the start, into a picture of its own (its tint, its piece of the row and its
// outline); a frame only places those pictures.
class TodoCompletionBurst {
public:
    TodoCompletionBurst(QSize window, const QPixmap& snapshot, std::vector<TodoCompletionShard> shards,
        const QColor& color, std::uint64_t sequence)
        : m_shards(std::move(shards))
        , m_height(window.height())
        , m_sequence(sequence)
    {
        const double ratio = snapshot.devicePixelRatioF();
        const double tileWidth = snapshot.width() / static_cast<double>(todoShardColumns);
        const double tileHeight = snapshot.height() / static_cast<double>(todoShardRows);
        m_tileSize = QSizeF(tileWidth / ratio, tileHeight / ratio);
        const QSize pixels(
            std::max(1, static_cast<int>(std::ceil(tileWidth))), std::max(1, static_cast<int>(std::ceil(tileHeight))));
        m_picturePixels = pixels;
        const QPainterPath outline = shardOutline(m_tileSize.width(), m_tileSize.height());
        // Each picture with a transparent border of one pixel all round, which the drawing asks for.
        const QSize bordered = pixels + QSize(2, 2);
        const QPointF border(1 / ratio, 1 / ratio);
        {
            QImage shimmer(bordered, QImage::Format_ARGB32_Premultiplied);
            shimmer.setDevicePixelRatio(ratio);
            shimmer.fill(Qt::transparent);
            QPainter painter(&shimmer);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(border);
            painter.fillPath(outline, Qt::white);
            painter.end();
            m_shimmer = shimmer.convertToFormat(QImage::Format_Alpha8);
        }
        m_pictures.reserve(m_shards.size());
        for (const TodoCompletionShard& shard : m_shards) {
            QImage picture(bordered, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(border);
            painter.setClipPath(outline);
            QColor tint = color;
            tint.setAlphaF(static_cast<float>(shard.tintAlpha));
            const QRectF tile(QPointF(0, 0), m_tileSize);
            painter.fillRect(tile, tint);
            const QRectF source(
                shard.column * tileWidth, (todoShardRows - 1 - shard.row) * tileHeight, tileWidth, tileHeight);
            painter.drawPixmap(tile, snapshot, source);
            painter.end();
            m_pictures.push_back(std::move(picture));
        }
        m_frames.resize(m_shards.size());
        m_bounds.resize(m_shards.size());
        m_elapsed.start();
        advance();
    }

    double age() const { return static_cast<double>(m_elapsed.elapsed()) / 1000.0; }
    std::uint64_t sequence() const { return m_sequence; }
    const std::vector<QRect>& bounds() const { return m_bounds; }

    // Moves every shard to where it is now.
    void advance()
    {
        const double t = age();
        const QRectF tile(QPointF(-m_tileSize.width() / 2, -m_tileSize.height() / 2), m_tileSize);
        for (std::size_t n = 0; n < m_shards.size(); ++n) {
            m_frames[n] = todoShardFrame(m_shards[n], t);
            m_bounds[n] = m_frames[n].opacity <= 0.001
                ? QRect()
                : placement(n).mapRect(tile).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
    }

    // Draws the shards that meet `area` (in the overlay's coordinates) into `picture`, whose top-left
    // pixel lies at `device` (device pixels, `ratio` of them to a point).
    void draw(QImage& picture, const QRect& area, const QRect& device, double ratio) const
    {
        if (m_pictures.empty()) {
            return;
        }
        const QTransform fromPicture = QTransform::fromScale(m_tileSize.width() / m_picturePixels.width(),
                                           m_tileSize.height() / m_picturePixels.height())
            * QTransform::fromTranslate(-m_tileSize.width() / 2, -m_tileSize.height() / 2);
        const QTransform toDevice = QTransform::fromScale(ratio, ratio);
        for (std::size_t n = 0; n < m_shards.size(); ++n) {
            if (m_bounds[n].isNull() || !area.intersects(m_bounds[n])) {
                continue;
            }
            const ShardFrame& frame = m_frames[n];
            drawShardTile(picture, device.topLeft(), device, m_pictures[n], &m_shimmer,
                fromPicture * placement(n) * toDevice, frame.opacity, frame.shimmer);
        }
    }

private:
    // Where shard `n` lies now: its centre, turn and size on the overlay (y upward in the shards'
    // geometry, downward here).
    QTransform placement(std::size_t n) const
    {
        const ShardFrame& frame = m_frames[n];
        QTransform transform;
        transform.translate(frame.position.x, m_height - frame.position.y);
        transform.rotate(-frame.rotation * 180.0 / std::numbers::pi);
        transform.scale(frame.scale, frame.scale);
        return transform;
    }

    std::vector<TodoCompletionShard> m_shards;
    std::vector<QImage> m_pictures;
    QImage m_shimmer;
    QSizeF m_tileSize;
    QSize m_picturePixels; // of a shard's picture, without its border
    int m_height = 0; // of the window the shards were laid out in
    std::uint64_t m_sequence = 0;
    std::vector<ShardFrame> m_frames;
    std::vector<QRect> m_bounds;
    QElapsedTimer m_elapsed;
};

// The bursts of one window: a child laid over the whole window of the ticked rows (the column or panel
// that holds their card), so that the shards fly inside that window, drawn with its own content and
// never as a see-through window over the desktop (which shows black where no compositing manager blends
// it). A frame paints where the shards were and are (the small squares they touch): it lays there a
// picture of the window beneath, painted once when the bursts begin, and every burst's shards over it,
// so that the widgets beneath paint nothing at the frames. The overlay takes the frame's squares as its
// own (opaque) only while it paints them; at any other time it is see-through, so whatever changes
// beneath (a row that leaves, a list that scrolls, a clock's digits) is painted by Qt as it is, the
// shards over it, and that part of the picture is painted again before the next frame lays it.
class TodoCompletionOverlay final : public QWidget {
public:
    explicit TodoCompletionOverlay(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("todoCompletionBurst"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
    }

    std::vector<std::unique_ptr<TodoCompletionBurst>>& bursts() { return m_bursts; }

    // Moves every shard to where it is now and paints where it was and is.
    void advance()
    {
        if (geometry() != parentWidget()->rect()) {
            setGeometry(parentWidget()->rect());
        }
        m_allBounds.clear();
        for (const auto& burst : m_bursts) {
            burst->advance();
            m_allBounds.insert(m_allBounds.end(), burst->bounds().begin(), burst->bounds().end());
        }
        const QRegion shown = cellsTouched(m_allBounds, size(), m_cells);
        const QRegion dirty = m_shown.united(shown);
        m_shown = shown;
        if (!dirty.isEmpty()) {
            paintFrame(dirty);
        }
    }

protected:
    bool event(QEvent* event) override
    {
        // Shown, a widget asks for the repaint of all of itself, which for an overlay is the whole window
        // beneath: only where the shards lie is painted.
        if (event->type() == QEvent::UpdateLater) {
            if (!m_shown.isEmpty()) {
                paintFrame(m_shown);
            }
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (m_paintingBeneath) {
            return; // the picture of the window beneath is being painted: no shards in it
        }
        const QRegion& region = event->region();
        if (!m_composing) {
            // Qt painted the window beneath here: it may have changed since the picture was painted.
            m_stale += region;
        }
        const double ratio = devicePixelRatioF();
        const auto toDevice = [ratio](const QRect& rect) {
            return QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio);
        };
        QPainter painter(this);
        if (m_composing) {
            // The window beneath as it is, from its picture, in place of Qt's repaint of its widgets.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : region) {
                drawImageInBands(painter, rect, m_beneath, toDevice(rect), ratio);
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        const QRect bounds = region.boundingRect();
        const QRect device = toDevice(bounds).toAlignedRect();
        if (device.isEmpty() || m_bursts.empty()) {
            return;
        }
        QImage& picture = burstScratch(device.size());
        for (const QRect& rect : region) {
            const QRect cleared = toDevice(rect).toAlignedRect() & device;
            for (int y = cleared.top(); y <= cleared.bottom(); ++y) {
                auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y - device.top()));
                std::fill(line + (cleared.left() - device.left()), line + (cleared.right() + 1 - device.left()), 0u);
            }
        }
        // The oldest first, the newest on top.
        for (const auto& burst : m_bursts) {
            burst->draw(picture, bounds, device, ratio);
        }
        for (const QRect& rect : region) {
            drawImageInBands(painter, rect, picture, toDevice(rect).translated(-QPointF(device.topLeft())), ratio);
        }
    }

private:
    // Paints `dirty` at once: what changed beneath since the last frame first, as Qt paints it; then the
    // frame from the picture of the window beneath and the shards, with the overlay opaque there so that
    // Qt paints nothing beneath it. A window that is not on the screen gets the ordinary repaint later.
    void paintFrame(const QRegion& dirty)
    {
        QWidget* window = parentWidget();
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        const QWindow* handle = window->windowHandle();
        if (handle == nullptr || !handle->isExposed() || !isVisible()) {
            update(dirty);
            return;
        }
        paintBeneath();
        m_composing = true;
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        repaint(dirty);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_composing = false;
    }

    // Brings the picture of the window beneath up to date: all of it when the window's size or pixels
    // changed (and at the start), else where Qt painted the window since.
    void paintBeneath()
    {
        QWidget* window = parentWidget();
        const double ratio = window->devicePixelRatioF();
        const QSize pixels = (QSizeF(window->size()) * ratio).toSize();
        // The backing store's own format, so that the widgets paint the picture as they paint the window.
        QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        if (QBackingStore* store = window->backingStore(); store != nullptr) {
            if (QPaintDevice* device = store->paintDevice();
                device != nullptr && device->devType() == QInternal::Image) {
                format = static_cast<QImage*>(device)->format();
            }
        }
        if (m_beneath.size() != pixels || m_beneath.devicePixelRatio() != ratio || m_beneath.format() != format) {
            m_beneath = QImage(pixels, format);
            m_beneath.setDevicePixelRatio(ratio);
            m_stale = QRegion(window->rect());
        }
        const QRegion stale = m_stale & window->rect();
        m_stale = QRegion();
        if (stale.isEmpty()) {
            return;
        }
        {
            QPainter clear(&m_beneath);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : stale) {
                clear.fillRect(rect, Qt::transparent);
            }
        }
        m_paintingBeneath = true;
        window->render(
            &m_beneath, stale.boundingRect().topLeft(), stale, QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_paintingBeneath = false;
    }

    std::vector<std::unique_ptr<TodoCompletionBurst>> m_bursts;
    std::vector<QRect> m_allBounds;
    std::vector<unsigned char> m_cells;
    QRegion m_shown;
    QImage m_beneath; // the window beneath the overlay, as Qt paints it, in device pixels
    QRegion m_stale; // where the window beneath was painted after its picture
    bool m_composing = false; // painting a frame from the picture, opaque
    bool m_paintingBeneath = false;
};

bool systemReducesMotion()
{
    return desktopReducesMotion();
}

TodoCompletionEffect& TodoCompletionEffect::shared()
{
    static TodoCompletionEffect* effect = new TodoCompletionEffect;
    return *effect;
}

TodoCompletionEffect::TodoCompletionEffect()
{
    m_frames.setInterval(frameMilliseconds);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &TodoCompletionEffect::advance);
    // Less motion asked for while shards fly: they go at once.
    connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this, [this](bool reduces) {
        if (reduces) {
            endAll();
        }
    });
}

TodoCompletionEffect::~TodoCompletionEffect() = default;

int TodoCompletionEffect::liveBursts() const
{
    int bursts = 0;
    for (const QPointer<TodoCompletionOverlay>& overlay : m_overlays) {
        bursts += overlay ? static_cast<int>(overlay->bursts().size()) : 0;
    }
    return bursts;
}

bool TodoCompletionEffect::isRunning() const
{
    return m_frames.isActive();
}

void TodoCompletionEffect::end(TodoCompletionOverlay* overlay)
{
    overlay->hide();
    overlay->close();
}

void TodoCompletionEffect::endAll()
{
    for (const QPointer<TodoCompletionOverlay>& overlay : m_overlays) {
        if (overlay) {
            end(overlay);
        }
    }
    m_overlays.clear();
    m_frames.stop();
    burstScratch();
}

// One frame of every running burst; a burst whose time is over ends, and every burst of a window no
// longer shown; the timer ends with the last of them.
void TodoCompletionEffect::advance()
{
    std::erase_if(m_overlays, [this](const QPointer<TodoCompletionOverlay>& overlay) {
        if (overlay.isNull()) {
            return true;
        }
        std::erase_if(overlay->bursts(), [](const auto& burst) { return burst->age() >= todoBurstLifetime; });
        if (overlay->bursts().empty() || !overlay->isVisible()) {
            end(overlay);
            return true;
        }
        return false;
    });
    for (const QPointer<TodoCompletionOverlay>& overlay : m_overlays) {
        overlay->advance();
    }
    if (m_overlays.empty()) {
        m_frames.stop();
        burstScratch();
    }
}

void TodoCompletionEffect::burst(QWidget* row, const QColor& color)
{
    if (systemReducesMotion() || row == nullptr || !row->isVisible() || row->window() == nullptr
        || !row->window()->isVisible()) {
        return;
    }
    QWidget* window = row->window();
    if (row->width() <= 0 || row->height() <= 0 || row->visibleRegion().isEmpty() || window->width() <= 0
        || window->height() <= 0) {
        return;
    }
    const QPixmap snapshot = row->grab();
    if (snapshot.isNull()) {
        return;
    }
    std::erase_if(m_overlays, [](const QPointer<TodoCompletionOverlay>& overlay) { return overlay.isNull(); });
    // At most three bursts at once: the oldest goes first.
    if (liveBursts() >= 3) {
        // An overlay's bursts are in the order they began.
        TodoCompletionOverlay* holder = nullptr;
        for (const QPointer<TodoCompletionOverlay>& overlay : m_overlays) {
            if (!overlay->bursts().empty()
                && (holder == nullptr
                    || overlay->bursts().front()->sequence() < holder->bursts().front()->sequence())) {
                holder = overlay;
            }
        }
        if (holder != nullptr) {
            holder->bursts().erase(holder->bursts().begin());
            if (holder->bursts().empty()) {
                end(holder);
                std::erase(m_overlays, QPointer<TodoCompletionOverlay>(holder));
            } else {
                holder->advance();
            }
        }
    }
    const QPoint topLeft = row->mapTo(window, QPoint(0, 0));
    // Shards use y upward from the window's bottom edge.
    const double rowBottom = window->height() - (topLeft.y() + row->height());
    auto shards
        = todoCompletionShards(topLeft.x(), rowBottom, row->width(), row->height(), window->width(), window->height());
    TodoCompletionOverlay* overlay = nullptr;
    for (const QPointer<TodoCompletionOverlay>& live : m_overlays) {
        if (live->parentWidget() == window) {
            overlay = live;
        }
    }
    if (overlay == nullptr) {
        overlay = new TodoCompletionOverlay(window);
        m_overlays.emplace_back(overlay);
    }
    overlay->setGeometry(window->rect());
    overlay->bursts().push_back(
        std::make_unique<TodoCompletionBurst>(window->size(), snapshot, std::move(shards), color, ++m_sequence));
    overlay->advance();
    overlay->raise();
    overlay->show();
    if (!m_frames.isActive()) {
        m_frames.start();
    }
}

struct TodoCompletionAnchor::Wait {
    TaskHandle task;
};

TodoCompletionAnchor::TodoCompletionAnchor(QWidget* row, Clock& clock, QObject* parent)
    : QObject(parent != nullptr ? parent : row)
    , m_row(row)
    , m_clock(clock)
{
}

TodoCompletionAnchor::~TodoCompletionAnchor()
{
    if (m_pending) {
        m_pending->task.cancel();
    }
}

bool TodoCompletionAnchor::isWaiting() const
{
    return m_pending && m_pending->task.isValid() && !m_pending->task.isFinished();
}

void TodoCompletionAnchor::setCompleted(bool completed)
{
    if (completed == m_completed) {
        return;
    }
    m_completed = completed;
    if (m_pending) {
        m_pending->task.cancel();
        m_pending.reset();
    }
    if (!completed) {
        return;
    }
    auto wait = std::make_shared<Wait>();
    m_pending = wait;
    QPointer<TodoCompletionAnchor> self(this);
    Clock* clock = &m_clock;
    wait->task = TaskHandle::start([self, clock](CancellationToken token) -> QCoro::Task<> {
        const auto delay = std::chrono::milliseconds(static_cast<int>(todoCompletionDelay * 1000));
        if (!co_await clock->sleep(delay, token) || token.isCancelled() || !self || !self->m_completed) {
            co_return;
        }
        if (!self->reduceMotion) {
            TodoCompletionEffect::shared().burst(self->m_row, self->color);
        }
        if (self && self->dismiss) {
            auto dismissal = self->dismiss;
            dismissal();
        }
    });
}

} // namespace quillfen
