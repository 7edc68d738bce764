#include "Quillfen/Planner/Views/TodoCompletionEffect.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/TodoCompletionShards.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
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

// The side of the squares of a burst's repaint: where a shard lies, the squares it touches are repainted.
constexpr int repaintCell = 8;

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

} // namespace

// The overlay of one burst: a child laid over the whole window of the ticked row (the column or panel
// that holds its card), so that the shards fly inside that window, drawn with its own content and never
// as a see-through window over the desktop (which shows black where no compositing manager blends it).
// Each shard is drawn once, at the start, into a picture of its own (its tint, its piece of the row and
// its outline); a frame only places those pictures, and asks for the repaint of where the shards were
// and are (the small squares they touch), so that the window beneath repaints nothing else.
class TodoCompletionBurst final : public QWidget {
public:
    TodoCompletionBurst(
        QWidget* window, const QPixmap& snapshot, std::vector<TodoCompletionShard> shards, const QColor& color)
        : QWidget(window)
        , m_shards(std::move(shards))
    {
        setObjectName(QStringLiteral("todoCompletionBurst"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        const double ratio = snapshot.devicePixelRatioF();
        const double tileWidth = snapshot.width() / static_cast<double>(todoShardColumns);
        const double tileHeight = snapshot.height() / static_cast<double>(todoShardRows);
        m_tileSize = QSizeF(tileWidth / ratio, tileHeight / ratio);
        const QSize pixels(
            std::max(1, static_cast<int>(std::ceil(tileWidth))), std::max(1, static_cast<int>(std::ceil(tileHeight))));
        const QPainterPath outline = shardOutline(m_tileSize.width(), m_tileSize.height());
        m_shimmer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_shimmer.setDevicePixelRatio(ratio);
        m_shimmer.fill(Qt::transparent);
        {
            QPainter painter(&m_shimmer);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(outline, Qt::white);
        }
        m_pictures.reserve(m_shards.size());
        for (const TodoCompletionShard& shard : m_shards) {
            QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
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

    // Moves every shard to where it is now and asks for the repaint of where it was and is.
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
        const QRegion shown = cellsTouched(m_bounds, size(), m_cells);
        const QRegion dirty = m_shown.united(shown);
        m_shown = shown;
        if (!dirty.isEmpty()) {
            update(dirty);
        }
    }

protected:
    bool event(QEvent* event) override
    {
        // Shown, a widget asks for the repaint of all of itself, which for an overlay is the whole window
        // beneath: only where the shards lie is.
        if (event->type() == QEvent::UpdateLater) {
            update(m_shown);
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF tile(QPointF(-m_tileSize.width() / 2, -m_tileSize.height() / 2), m_tileSize);
        const QRect area = event->rect();
        for (std::size_t n = 0; n < m_shards.size(); ++n) {
            const ShardFrame& frame = m_frames[n];
            if (m_bounds[n].isNull() || !area.intersects(m_bounds[n])) {
                continue;
            }
            painter.setTransform(placement(n));
            painter.setOpacity(frame.opacity);
            painter.drawImage(tile, m_pictures[n]);
            if (frame.shimmer > 0) {
                painter.setOpacity(frame.opacity * frame.shimmer);
                painter.drawImage(tile, m_shimmer);
            }
        }
    }

private:
    // Where shard `n` lies now: its centre, turn and size on the widget (y upward in the shards' geometry,
    // downward here).
    QTransform placement(std::size_t n) const
    {
        const ShardFrame& frame = m_frames[n];
        QTransform transform;
        transform.translate(frame.position.x, height() - frame.position.y);
        transform.rotate(-frame.rotation * 180.0 / std::numbers::pi);
        transform.scale(frame.scale, frame.scale);
        return transform;
    }

    std::vector<TodoCompletionShard> m_shards;
    std::vector<QImage> m_pictures;
    QImage m_shimmer;
    QSizeF m_tileSize;
    std::vector<ShardFrame> m_frames;
    std::vector<QRect> m_bounds;
    std::vector<unsigned char> m_cells;
    QRegion m_shown;
    QElapsedTimer m_elapsed;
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

int TodoCompletionEffect::liveOverlays() const
{
    return static_cast<int>(
        std::count_if(m_panels.begin(), m_panels.end(), [](const auto& panel) { return !panel.isNull(); }));
}

bool TodoCompletionEffect::isRunning() const
{
    return m_frames.isActive();
}

void TodoCompletionEffect::end(TodoCompletionBurst* burst)
{
    burst->hide();
    burst->close();
}

void TodoCompletionEffect::endAll()
{
    for (const QPointer<TodoCompletionBurst>& panel : m_panels) {
        if (panel) {
            end(panel);
        }
    }
    m_panels.clear();
    m_frames.stop();
}

// One frame of every running burst; a burst whose time is over, or whose window is no longer shown,
// ends, and the timer with the last of them.
void TodoCompletionEffect::advance()
{
    std::erase_if(m_panels, [this](const QPointer<TodoCompletionBurst>& panel) {
        if (panel.isNull()) {
            return true;
        }
        if (panel->age() >= todoBurstLifetime || !panel->isVisible()) {
            end(panel);
            return true;
        }
        return false;
    });
    for (const QPointer<TodoCompletionBurst>& panel : m_panels) {
        panel->advance();
    }
    if (m_panels.empty()) {
        m_frames.stop();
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
    std::erase_if(m_panels, [](const QPointer<TodoCompletionBurst>& panel) { return panel.isNull(); });
    if (m_panels.size() >= 3) {
        if (TodoCompletionBurst* oldest = m_panels.front()) {
            end(oldest);
        }
        m_panels.erase(m_panels.begin());
    }
    const QPoint topLeft = row->mapTo(window, QPoint(0, 0));
    // Shards use y upward from the window's bottom edge.
    const double rowBottom = window->height() - (topLeft.y() + row->height());
    auto shards
        = todoCompletionShards(topLeft.x(), rowBottom, row->width(), row->height(), window->width(), window->height());
    auto* overlay = new TodoCompletionBurst(window, snapshot, std::move(shards), color);
    m_panels.emplace_back(overlay);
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
