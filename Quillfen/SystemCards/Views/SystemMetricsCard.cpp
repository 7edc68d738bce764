/*
 * Draws the system metrics card and keeps it in step with the model. SystemMetricsCard::refresh
 * reads the model under observation tracking, then updates the tiles, the rows of own use and the
 * keep-awake section from that one reading. A change in a tracked value leads to scheduleRefresh,
 * which merges a burst of changes into one later refresh, and that refresh sets up tracking again.
 * Tiles hold a text and paint it themselves, while rows are ordinary labels reused by position.
 * The section comes from a factory kept in a function-level static, which has to be registered
 * before a refresh can show it.
 */
#include "Quillfen/SystemCards/Views/SystemMetricsCard.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

// Rounds to whole pixels, since Qt takes an integer pixel size: 9 at a scale of 1.1 is 9.9 and
// becomes 10. The floor of 1 is there because Qt rejects a pixel size of zero or less.
QFont pixelFont(double size, QFont::Weight weight, double scale)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    font.setWeight(weight);
    return font;
}

// The platform's standard orange.
const QColor systemOrange(255, 149, 0);

// Used by both sizeHint and paintEvent, which have to agree on the tile's height.
constexpr int tileSpacing = 4;
constexpr int barHeight = 4;

// The static is created on first use, so it does not depend on the initialisation order of other
// globals. It stays empty until registerKeepAwakeSessionSection fills it.
KeepAwakeSessionSectionFactory& keepAwakeSectionFactory()
{
    static KeepAwakeSessionSectionFactory factory;
    return factory;
}

} // namespace

// MARK: Tile

SystemMetricTile::SystemMetricTile(
    SystemMetric metric, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_metric(metric)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    // The width may grow with the row, but the height stays at sizeHint, which is exactly what the
    // painting needs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the tile its text for "no reading yet", so it has a title to measure and draw before
    // the card's first refresh.
    setText(systemMetricTileText(metric, std::nullopt));
}

void SystemMetricTile::setText(SystemMetricTileText text)
{
    if (text == m_text) {
        return; // a reading that changes nothing on this tile draws nothing
    }
    m_text = std::move(text);
    // Screen readers get a separately translated name for this tile instead of the drawn title.
    if (m_metric == SystemMetric::memoryPressure) {
        setAccessibleName(QCoreApplication::translate("SystemMetricsCard", "Memory pressure"));
    } else {
        setAccessibleName(m_text.title);
    }
    setAccessibleDescription(m_text.value);
    update();
}

QColor SystemMetricTile::accentColor(double opacity) const
{
    return m_text.isWarning ? atOpacity(systemOrange, 0.92) : atOpacity(m_palette.ink, opacity);
}

QFont SystemMetricTile::titleFont() const
{
    QFont font = pixelFont(9, QFont::DemiBold, m_fontScale);
    // Absolute spacing is in pixels and is not multiplied by the font scale, so the gaps stay the
    // same while the letters grow.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

QFont SystemMetricTile::valueFont() const
{
    return pixelFont(13, QFont::DemiBold, m_fontScale);
}

QFont SystemMetricTile::captionFont() const
{
    return pixelFont(8, QFont::Normal, m_fontScale);
}

// Tries sizes downwards in steps of 0.05 and stops at the first that fits the current width. With
// a 9-pixel title, 0.95 still rounds to 9 and 0.9 gives 8, so some steps change nothing. If none
// fits, the last size tried is kept and shownTitle cuts the text. Other metrics keep the full
// size.
QFont SystemMetricTile::fittedTitleFont() const
{
    QFont title = titleFont();
    if (m_metric == SystemMetric::memoryPressure) {
        // Taken before the loop, so that each factor applies to the original size and the
        // reductions do not multiply.
        const double full = title.pixelSize();
        for (double factor = 1.0; factor >= 0.7; factor -= 0.05) {
            title.setPixelSize(std::max(1, static_cast<int>(std::lround(full * factor))));
            if (QFontMetricsF(title).horizontalAdvance(m_text.title) <= width()) {
                break;
            }
        }
    }
    return title;
}

// Measures with the same fitted font that paintEvent draws with, so the cut matches what is
// painted. The other tiles return their title whole, even if it is wider than the tile.
QString SystemMetricTile::shownTitle() const
{
    if (m_metric != SystemMetric::memoryPressure) {
        return m_text.title;
    }
    return QFontMetricsF(fittedTitleFont()).elidedText(m_text.title, Qt::ElideRight, width());
}

// Adds up the four parts paintEvent stacks (title, value, bar, caption) and the three gaps between
// them. A part added or resized there has to be changed here too, or the caption is clipped.
// Fractions are rounded up for the same reason.
QSize SystemMetricTile::sizeHint() const
{
    const double height = QFontMetricsF(titleFont()).height() + QFontMetricsF(valueFont()).height() + barHeight
        + QFontMetricsF(captionFont()).height() + 3 * tileSpacing;
    return {static_cast<int>(std::ceil(60 * m_fontScale)), static_cast<int>(std::ceil(height))};
}

QSize SystemMetricTile::minimumSizeHint() const
{
    // The memory pressure title is never cut: its tile is at least as wide as the title shrunk to 0.8
    // of its size (the row's other tiles give up the difference).
    int width = 40;
    if (m_metric == SystemMetric::memoryPressure) {
        QFont title = titleFont();
        // At a font scale of 1 the title's 9 pixels become 7.2, rounded to 7, and the width is
        // measured at that size.
        title.setPixelSize(std::max(1, static_cast<int>(std::lround(title.pixelSize() * 0.8))));
        width = std::max(width, static_cast<int>(std::ceil(QFontMetricsF(title).horizontalAdvance(m_text.title))));
    }
    return {width, sizeHint().height()};
}

void SystemMetricTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double width = this->width();
    // The top of the next part; it moves down by each part's height and the spacing. Text is
    // placed by its baseline, hence the ascent added at each drawText.
    double y = 0;

    // Title: one line; the memory pressure title shrinks to 0.7 of its size before it is cut.
    const QFont title = fittedTitleFont();
    const QFontMetricsF titleMetrics(title);
    painter.setFont(title);
    painter.setPen(atOpacity(m_palette.ink, secondaryTextOpacity));
    painter.drawText(QPointF(0, y + titleMetrics.ascent()), shownTitle());
    y += titleMetrics.height() + tileSpacing;

    QFont value = valueFont();
    value.setStyleHint(QFont::System);
    const QFontMetricsF valueMetrics(value);
    painter.setFont(value);
    // A warning's orange, in the shade of it that reads on the card.
    painter.setPen(m_text.isWarning ? legibleCardShade(systemOrange, m_palette) : accentColor(0.84));
    painter.drawText(QPointF(0, y + valueMetrics.ascent()), m_text.value);
    y += valueMetrics.height() + tileSpacing;

    // The bar: a track in faint ink, the share in the accent colour.
    const QRectF track(0, y, width, barHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
    painter.fillPath(trackPath, atOpacity(m_palette.ink, 0.12));
    // A progress outside 0 to 1 is clamped so the fill cannot leave the track. A share of zero
    // draws the track alone.
    const double share = std::clamp(m_text.progress, 0.0, 1.0);
    if (share > 0) {
        QPainterPath filled;
        // The fill is at least as wide as it is high, so its rounded ends keep their shape: 1% of
        // a 100-pixel tile would be 1 pixel and is drawn as a 4-pixel dot.
        filled.addRoundedRect(
            QRectF(0, y, std::max(barHeight * 1.0, width * share), barHeight), barHeight / 2.0, barHeight / 2.0);
        painter.fillPath(filled, accentColor(0.68));
    }
    y += barHeight + tileSpacing;

    const QFont caption = captionFont();
    const QFontMetricsF captionMetrics(caption);
    painter.setFont(caption);
    painter.setPen(atOpacity(m_palette.ink, smallSecondaryTextOpacity));
    painter.drawText(
        QPointF(0, y + captionMetrics.ascent()), captionMetrics.elidedText(m_text.caption, Qt::ElideRight, width));
}

// MARK: Card

SystemMetricsCard::SystemMetricsCard(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("systemMetricsCard"));
    auto* layout = new QVBoxLayout(this);
    // Tight below the title row: the dashboard sizes the card for the tiles alone (72 points).
    layout->setContentsMargins(12, 0, 12, 2);
    layout->setSpacing(8);
    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(14);
    for (const SystemMetric metric : allSystemMetrics) {
        auto* tile = new SystemMetricTile(metric, m_palette, m_fontScale, this);
        m_tiles.push_back(tile);
        tileRow->addWidget(tile, 1, Qt::AlignVCenter);
    }
    layout->addLayout(tileRow);
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    layout->addWidget(m_rows);
    // The stretch has to stay the last item: it takes the spare height, and refresh inserts the
    // session section just before it.
    layout->addStretch(1);
    // Fills the card at once and starts the tracking; without this first call no change in the
    // model would reach the card.
    refresh();
}

std::vector<ResourceUsageRowText> SystemMetricsCard::rowTexts() const
{
    return m_rowTexts;
}

// Several changes in a row lead to one refresh on a later turn of the event loop, after the code
// that made them has finished. Passing the card as the timer's context cancels the call if the
// card is destroyed first.
void SystemMetricsCard::scheduleRefresh()
{
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so that a change arriving during the refresh can schedule
        // another one.
        m_refreshScheduled = false;
        refresh();
    });
}

void SystemMetricsCard::refresh()
{
    std::optional<SystemMetrics> metrics;
    HalvaneResourceUsage usage;
    ResourceUsageRowSettings settings;
    bool sessionActive = false;
    // The values read with get() in the first closure are the ones the card follows; a new value
    // shown on the card has to be read there as well. They are copied into locals, so the widget
    // work below runs outside the tracking. The second closure holds a QPointer, which turns null
    // when the card is destroyed, so a late notification does nothing.
    m_tracking = withObservationTracking(
        [&] {
            metrics = m_model.systemMetrics.get();
            usage = m_model.halvaneResourceUsage.get();
            settings
                = {m_model.showsHalvaneCPU.get(), m_model.showsHalvaneMemory.get(), m_model.showsHalvaneStorage.get()};
            sessionActive = m_model.session.get().has_value();
        },
        [guard = QPointer<SystemMetricsCard>(this)] {
            if (guard) {
                guard->scheduleRefresh();
            }
        });

    for (SystemMetricTile* tile : m_tiles) {
        tile->setText(systemMetricTileText(tile->metric(), metrics));
        // Has to follow setText, which writes the plain value as the description whenever the text
        // changes; this replaces it with the fuller spoken form.
        if (tile->metric() == SystemMetric::memoryPressure) {
            tile->setAccessibleDescription(memoryPressureAccessibilityValue(metrics));
        }
    }

    // The rows the card has keep their widgets and take the new texts (the shares change every
    // refresh); only a row switched on or off comes or goes.
    auto rows = resourceUsageRows(settings, usage, metrics);
    // Rows are matched by position, so the surplus is taken from the end: with the first of three
    // switched off, the third line goes and the other two take new texts. Deleting the line widget
    // also deletes its two labels and removes it from the layout, so the stored pair is dropped
    // right after.
    while (m_rowLabels.size() > rows.size()) {
        delete m_rowLabels.back().first->parentWidget();
        m_rowLabels.pop_back();
    }
    // Font and style are prepared only when a line has to be added. Existing lines need no
    // restyling, because the card's palette never changes after construction.
    if (m_rowLabels.size() < rows.size()) {
        // Fixed 11-pixel medium monospaced text, not scaled by the app font size.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        const QString style = QStringLiteral("color: rgba(%1, %2, %3, %4);")
                                  .arg(m_palette.ink.red())
                                  .arg(m_palette.ink.green())
                                  .arg(m_palette.ink.blue())
                                  .arg(m_palette.ink.alphaF());
        const auto label = [&font, &style](QWidget* line) {
            auto* text = new QLabel(line);
            // Keeps Qt from interpreting a text that looks like markup.
            text->setTextFormat(Qt::PlainText);
            text->setFont(font);
            text->setStyleSheet(style);
            return text;
        };
        while (m_rowLabels.size() < rows.size()) {
            auto* line = new QWidget(m_rows);
            line->setObjectName(QStringLiteral("resourceUsageRow"));
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            QLabel* title = label(line);
            QLabel* value = label(line);
            lineLayout->addWidget(title);
            lineLayout->addStretch(1);
            lineLayout->addWidget(value);
            m_rowsLayout->addWidget(line);
            m_rowLabels.emplace_back(title, value);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& [title, value] = m_rowLabels[i];
        if (title->text() != rows[i].title) {
            title->setText(rows[i].title);
        }
        if (value->text() != rows[i].value) {
            value->setText(rows[i].value);
        }
    }
    // A hidden container takes no room in the layout, so an empty set of rows leaves no extra
    // 8-pixel gap. This has to come before the rows are moved away below.
    m_rows->setVisible(!rows.empty());
    m_rowTexts = std::move(rows);

    const auto& factory = keepAwakeSectionFactory();
    // The section is made once per session and kept over later refreshes. If there is no factory
    // yet, or it returns null, the next refresh during the session tries again.
    if (sessionActive && factory && !m_sessionSection) {
        m_sessionSection = factory(m_model, m_palette, m_fontScale, this);
        if (m_sessionSection) {
            auto* layout = static_cast<QVBoxLayout*>(this->layout());
            // The index before the last item puts the section above the closing stretch. The cast
            // holds because the constructor installs a QVBoxLayout.
            layout->insertWidget(layout->count() - 1, m_sessionSection);
        }
    } else if (!sessionActive && m_sessionSection) {
        // Deleting the widget also takes it out of the layout. The pointer is reset so that
        // showsKeepAwakeSection turns false and the next session gets a new section.
        delete m_sessionSection;
        m_sessionSection = nullptr;
    }
}

// Replaces any earlier factory. A section already on a card stays as it is; the new factory serves
// the next one made.
void registerKeepAwakeSessionSection(KeepAwakeSessionSectionFactory factory)
{
    keepAwakeSectionFactory() = std::move(factory);
}

void registerSystemMetricsCard()
{
    registerDesktopModuleContent(
        DesktopModule::systemMetrics,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new SystemMetricsCard(context.model, context.palette, context.fontScale, parent);
        },
        // The tiles head themselves; the card has no title row.
        DesktopModuleCardHeading{std::nullopt, true});
}

} // namespace quillfen
