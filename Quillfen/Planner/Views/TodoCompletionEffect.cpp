#include "Quillfen/Planner/Views/TodoCompletionEffect.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/TodoCompletionShards.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cstdlib>
#include <numbers>

namespace quillfen {

namespace {

// The overlay of one burst: a child laid over the whole window of the ticked row (the column or panel
// that holds its card), so that the shards fly inside that window, drawn with its own content and never
// as a see-through window over the desktop (which shows black where no compositing manager blends it).
// Paints every shard's frame from its own clock.
class BurstOverlay final : public QWidget {
public:
    BurstOverlay(QWidget* window, QPixmap snapshot, std::vector<TodoCompletionShard> shards, QColor color, double scale)
        : QWidget(window)
        , m_snapshot(std::move(snapshot))
        , m_shards(std::move(shards))
        , m_color(std::move(color))
        , m_scale(scale)
    {
        setObjectName(QStringLiteral("todoCompletionBurst"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        m_elapsed.start();
        auto* frames = new QTimer(this);
        connect(frames, &QTimer::timeout, this, [this] { update(); });
        frames->start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double t = static_cast<double>(m_elapsed.elapsed()) / 1000.0;
        const double tileWidth = m_snapshot.width() / static_cast<double>(todoShardColumns);
        const double tileHeight = m_snapshot.height() / static_cast<double>(todoShardRows);
        QPainterPath outline;
        for (const TodoCompletionShard& shard : m_shards) {
            const ShardFrame frame = todoShardFrame(shard, t);
            if (frame.opacity <= 0.001) {
                continue;
            }
            const double w = tileWidth / m_scale;
            const double h = tileHeight / m_scale;
            QPainterPath path;
            path.moveTo(0, 0.7 * h);
            path.lineTo(0.6 * w, 0);
            path.lineTo(w, 0.3 * h);
            path.lineTo(0.4 * w, h);
            path.closeSubpath();
            painter.save();
            // y upward in the shards' geometry, downward on the widget.
            painter.translate(frame.position.x, height() - frame.position.y);
            painter.rotate(-frame.rotation * 180.0 / std::numbers::pi);
            painter.scale(frame.scale, frame.scale);
            painter.translate(-w / 2, -h / 2);
            painter.setOpacity(frame.opacity);
            painter.setClipPath(path);
            QColor tint = m_color;
            tint.setAlphaF(static_cast<float>(shard.tintAlpha));
            painter.fillRect(QRectF(0, 0, w, h), tint);
            const QRectF source(
                shard.column * tileWidth, (todoShardRows - 1 - shard.row) * tileHeight, tileWidth, tileHeight);
            painter.drawPixmap(QRectF(0, 0, w, h), m_snapshot, source);
            if (frame.shimmer > 0) {
                painter.setOpacity(frame.opacity * frame.shimmer);
                painter.fillPath(path, Qt::white);
            }
            painter.restore();
        }
    }

private:
    QPixmap m_snapshot;
    std::vector<TodoCompletionShard> m_shards;
    QColor m_color;
    double m_scale;
    QElapsedTimer m_elapsed;
};

} // namespace

bool systemReducesMotion()
{
    return desktopReducesMotion();
}

TodoCompletionEffect& TodoCompletionEffect::shared()
{
    static TodoCompletionEffect* effect = new TodoCompletionEffect;
    return *effect;
}

int TodoCompletionEffect::liveOverlays() const
{
    return static_cast<int>(
        std::count_if(m_panels.begin(), m_panels.end(), [](const auto& panel) { return !panel.isNull(); }));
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
    std::erase_if(m_panels, [](const QPointer<QWidget>& panel) { return panel.isNull(); });
    if (m_panels.size() >= 3) {
        if (QWidget* oldest = m_panels.front()) {
            oldest->close();
        }
        m_panels.erase(m_panels.begin());
    }
    const QPoint topLeft = row->mapTo(window, QPoint(0, 0));
    // Shards use y upward from the window's bottom edge.
    const double rowBottom = window->height() - (topLeft.y() + row->height());
    auto shards
        = todoCompletionShards(topLeft.x(), rowBottom, row->width(), row->height(), window->width(), window->height());
    auto* overlay = new BurstOverlay(window, snapshot, std::move(shards), color, snapshot.devicePixelRatioF());
    m_panels.emplace_back(overlay);
    overlay->raise();
    overlay->show();
    QPointer<QWidget> panel(overlay);
    QTimer::singleShot(static_cast<int>(todoBurstLifetime * 1000), overlay, [panel] {
        if (panel) {
            panel->close();
        }
    });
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
