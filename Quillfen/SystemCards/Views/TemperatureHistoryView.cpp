/*
 * Builds the temperature history window and fills it from the model. The constructor lays out the
 * widgets once; from then on refresh writes the readings, the chart data, the empty state and the
 * state of the export button. It reads the model under observation tracking, and a later change
 * comes back to it through scheduleRefresh, while a new range or palette calls it directly. Sized
 * texts and tinted symbols are kept in two lists, so that changeEvent can restyle them. The export
 * takes a path of its own: it asks the chooser for a place, writes the samples and raises an alert
 * when the write fails.
 */
#include "Quillfen/SystemCards/Views/TemperatureHistoryView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/WindowLegibility.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/SystemCards/BatteryTemperatureCardState.h"
#include "Quillfen/SystemCards/TemperatureHistoryCSV.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quillfen {

namespace {

QString localized(const char* english)
{
    return QCoreApplication::translate("TemperatureHistoryView", english);
}

QFont sizedFont(const QFont& base, double factor, QFont::Weight weight = QFont::Normal)
{
    // The base has to be sized in points, because pointSizeF returns -1 for a font sized in
    // pixels. A base of 10 pt at factor 1.3 gives 13 pt.
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QColor secondaryColor(const QWidget& widget)
{
    // The text colour is dimmed through its alpha, so it blends with whatever lies beneath it.
    // Style sheets that take this colour have to name it as HexArgb, or the alpha is lost.
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(secondaryTextOpacity));
    return color;
}

// A tile's rounded background in the quaternary fill.
class StatTileFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Taken from the palette at each paint, so the tile follows a palette change without being
        // told. The alpha comes to 0.045, a barely visible tint of the text colour.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1F * 0.45F);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
    }
};

// A small padlock in front of the privacy note.
QPixmap lockSymbol(const QColor& color, int size, qreal ratio)
{
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below works in
    // logical units and stays sharp. Size 12 at ratio 2 gives 24 by 24 pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    painter.setPen(QPen(color, s * 0.12));
    // drawArc counts in sixteenths of a degree: from 0, at three o'clock, 180 * 16 runs
    // counter-clockwise over the top half. The arc's box spans 0.08 to 0.60 of the height, so its
    // ends lie at 0.34, where the two legs begin.
    painter.drawArc(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.52), 0, 180 * 16);
    // The legs run down to 0.46 while the body starts at 0.44, so the overlap leaves no gap
    // between them.
    painter.drawLine(QPointF(s * 0.28, s * 0.34), QPointF(s * 0.28, s * 0.46));
    painter.drawLine(QPointF(s * 0.72, s * 0.34), QPointF(s * 0.72, s * 0.46));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(s * 0.16, s * 0.44, s * 0.68, s * 0.5), s * 0.1, s * 0.1);
    return pixmap;
}

} // namespace

std::optional<std::string> FileDialogSavePathChooser::chooseSavePath(
    QWidget* parent, const QString& defaultName, const QString& filter)
{
    // Opened in the user's documents folder, the name the export gives filled in.
    const QString path = QFileDialog::getSaveFileName(
        parent, QString(), QDir(QString::fromStdString(userDocumentsFolder())).filePath(defaultName), filter);
    // The dialog returns an empty path when the user cancels, which callers see as no value.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

// MARK: Chart

TemperatureChartView::TemperatureChartView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("temperatureChart"));
    setMinimumHeight(280);
}

void TemperatureChartView::setData(TemperatureChartData data)
{
    // The view keeps the data, so a repaint after an expose or a resize needs neither the model
    // nor a refresh.
    m_data = std::move(data);
    update();
}

void TemperatureChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintTemperatureChart(painter, QRectF(rect()).adjusted(8, 8, -8, -8), m_data);
}

// MARK: Window content

TemperatureHistoryView::TemperatureHistoryView(
    AppModel& model, std::shared_ptr<SavePathChooser> chooser, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_chooser(chooser ? std::move(chooser) : std::make_shared<FileDialogSavePathChooser>())
{
    setObjectName(QStringLiteral("temperatureHistoryView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The content grows with the window but not below its minimum width of 680; in a narrower
    // window the area scrolls sideways instead of squeezing the tiles and the chart.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setMinimumWidth(680);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    scroll->setWidget(content);

    // Header: title and source on the left, the range picker on the right.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(localized("Temperature History"), content);
    title->setTextFormat(Qt::PlainText);
    setSizedFont(*title, 2.0, QFont::Bold);
    auto* source = new QLabel(localized("Laptop battery sensor · normally sampled every minute"), content);
    source->setTextFormat(Qt::PlainText);
    source->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryColor(*this).name(QColor::HexArgb)));
    titles->addWidget(title);
    titles->addWidget(source);
    header->addLayout(titles);
    header->addStretch(1);
    auto* picker = new QWidget(content);
    picker->setObjectName(QStringLiteral("rangePicker"));
    picker->setAccessibleName(localized("Range"));
    picker->setFixedWidth(400);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    // One button for each range, kept in m_rangeButtons so that setRange can check the right one
    // when it is called from code and not by a click. The button of the initial m_range starts out
    // checked.
    for (const TemperatureHistoryRange range : allTemperatureHistoryRanges) {
        auto* button = new QPushButton(localized(rawValue(range)), picker);
        button->setCheckable(true);
        button->setChecked(range == m_range);
        group->addButton(button);
        pickerLayout->addWidget(button, 1);
        m_rangeButtons[range] = button;
        connect(button, &QPushButton::clicked, this, [this, range] { setRange(range); });
    }
    header->addWidget(picker, 0, Qt::AlignTop);
    column->addLayout(header);

    // Summary tiles.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // Each call also stores the tile's value label in the member whose address it gets; refresh
    // writes its texts through these four pointers.
    tiles->addWidget(makeStatTile(QStringLiteral("℃"), "Current", &m_current), 1);
    tiles->addWidget(makeStatTile(QStringLiteral("↓"), "Low", &m_low), 1);
    tiles->addWidget(makeStatTile(QStringLiteral("↑"), "High", &m_high), 1);
    tiles->addWidget(makeStatTile(QStringLiteral("◔"), "Thermal State", &m_thermalState), 1);
    column->addLayout(tiles);

    // The chart, or the empty state.
    auto* box = new QGroupBox(content);
    auto* stackHolder = new QWidget(box);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(stackHolder);
    m_chartStack = new QStackedLayout(stackHolder);
    m_chart = new TemperatureChartView(stackHolder);
    m_emptyState = new QWidget(stackHolder);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    m_emptyState->setMinimumHeight(260);
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->addStretch(1);
    // Builds the symbol, the title and the description from one table. The order matters:
    // m_emptyDescription is set on every pass and so ends up at the label of the last entry.
    for (const auto& [text, factor, weight] : {std::tuple{"℃", 2.4, QFont::Normal},
             std::tuple{"No Temperature Data", 1.4, QFont::Bold}, std::tuple{"", 1.0, QFont::Normal}}) {
        auto* label = new QLabel(localized(text), m_emptyState);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        setSizedFont(*label, factor, weight);
        // The factor 1.4 marks the title, which keeps the full text colour; the other two are
        // dimmed. A change of the title's factor in the table has to be made here too.
        if (factor != 1.4) {
            label->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryColor(*this).name(QColor::HexArgb)));
        }
        emptyLayout->addWidget(label);
        m_emptyDescription = label; // the last one, set by `refresh`
    }
    emptyLayout->addStretch(1);
    m_chartStack->addWidget(m_chart);
    m_chartStack->addWidget(m_emptyState);
    column->addWidget(box, 1);

    // Footer: the privacy note and the export.
    auto* footer = new QHBoxLayout;
    auto* lock = new QLabel(content);
    lock->setTextFormat(Qt::PlainText);
    // The symbol is drawn once, in the colour and pixel ratio that hold while the window is built.
    lock->setPixmap(lockSymbol(secondaryColor(*this), 12, devicePixelRatioF()));
    auto* note = new QLabel(localized("All history stays on this computer."), content);
    note->setTextFormat(Qt::PlainText);
    setSizedFont(*note, 0.9);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryColor(*this).name(QColor::HexArgb)));
    footer->setSpacing(4);
    footer->addWidget(lock);
    footer->addWidget(note);
    footer->addStretch(1);
    m_exportButton = new QPushButton(localized("Export CSV…"), content);
    m_exportButton->setObjectName(QStringLiteral("exportCSV"));
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportCSV(); });
    footer->addWidget(m_exportButton);
    column->addLayout(footer);

    // These two come last because they work on what was built above: applyTint on the collected
    // symbols, refresh on the labels, the chart stack and the export button, whose pointers are
    // null until then.
    applyTint();
    refresh();
}

void TemperatureHistoryView::setSizedFont(QWidget& widget, double factor, QFont::Weight weight)
{
    widget.setFont(sizedFont(font(), factor, weight));
    // The widget is held by a QPointer, so an entry whose widget has been deleted turns null and
    // is skipped later. Call this once per widget, since every call adds an entry.
    m_sizedFonts.push_back({&widget, factor, weight});
}

void TemperatureHistoryView::applyTint()
{
    // The highlight is written into the style sheet as a fixed value, so this has to run again
    // whenever the palette changes.
    const QString color = QStringLiteral("color: %1;").arg(palette().color(QPalette::Highlight).name(QColor::HexRgb));
    for (const QPointer<QLabel>& symbol : m_tintedSymbols) {
        if (symbol) {
            symbol->setStyleSheet(color);
        }
    }
}

void TemperatureHistoryView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Each size is worked out from the window's font and not from the widget's present one, so
        // repeated changes don't add up: factor 2 stays twice the window's size however often the
        // font changes.
        for (const SizedFont& sized : m_sizedFonts) {
            if (sized.widget) {
                sized.widget->setFont(sizedFont(font(), sized.factor, sized.weight));
            }
        }
    } else if (event->type() == QEvent::PaletteChange && m_chart) {
        // Palette changes can arrive early in construction, while m_chart is still null and
        // refresh would have nothing to write to; the condition above lets those pass.
        applyTint();
        refresh(); // the chart's line takes the tint
    }
}

QWidget* TemperatureHistoryView::makeStatTile(const QString& symbol, const char* title, QLabel** value)
{
    // The view is only the first parent: once the tiles' row joins the column, Qt moves the tile
    // under the scrolled content.
    auto* tile = new StatTileFrame(this);
    // The untranslated title serves as the object name, so the tile can be found in any language,
    // while the caption below shows the translation.
    tile->setObjectName(QString::fromLatin1(title));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(symbol, tile);
    icon->setTextFormat(Qt::PlainText);
    // A fixed width lines the texts up in all tiles, however wide the symbols are.
    icon->setFixedWidth(22);
    icon->setAlignment(Qt::AlignCenter);
    setSizedFont(*icon, 1.3);
    m_tintedSymbols.emplace_back(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* caption = new QLabel(localized(title), tile);
    caption->setTextFormat(Qt::PlainText);
    setSizedFont(*caption, 0.85);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryColor(*this).name(QColor::HexArgb)));
    *value = new QLabel(QStringLiteral("—"), tile);
    (*value)->setTextFormat(Qt::PlainText);
    // Registered like the other sized texts. Until the first refresh the label shows the dash set
    // above.
    setSizedFont(**value, 1.1, QFont::DemiBold);
    texts->addWidget(caption);
    texts->addWidget(*value);
    row->addWidget(icon);
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(6);
    return tile;
}

void TemperatureHistoryView::setRange(TemperatureHistoryRange range)
{
    // Done before the early return, so that the picker shows the range even when nothing else
    // changes. setChecked doesn't emit clicked, so this can't call back into setRange. A range
    // without a button would make at() throw.
    m_rangeButtons.at(range)->setChecked(true);
    if (range == m_range) {
        return;
    }
    m_range = range;
    refresh();
}

bool TemperatureHistoryView::showsEmptyState() const
{
    return m_chartStack->currentWidget() == m_emptyState;
}

QString TemperatureHistoryView::emptyStateDescription() const
{
    return m_emptyDescription->text();
}

bool TemperatureHistoryView::exportEnabled() const
{
    return m_exportButton->isEnabled();
}

void TemperatureHistoryView::scheduleRefresh()
{
    // Several model changes before the next pass of the event loop share one refresh: the first
    // sets the flag and starts the timer, the others return here.
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh, so that a change reported while refresh runs can schedule
        // another one. The timer has this view as its context and is dropped if the view is
        // destroyed first.
        m_refreshScheduled = false;
        refresh();
    });
}

void TemperatureHistoryView::refresh()
{
    TemperatureHistory history;
    std::optional<TemperatureSample> latest;
    double cutoff = 45;
    bool hasSensor = true;
    // The first function reads the values to be watched, and the second answers a change by
    // scheduling a refresh. A value shown by the view has to be read in the first one, or its
    // changes go unnoticed. Each refresh replaces the tracking with a new one.
    m_tracking = withObservationTracking(
        [&] {
            history = m_model.samples.get();
            latest = m_model.latestSample.get();
            cutoff = m_model.highTemperatureThreshold.get();
            hasSensor = m_model.hasBatteryTemperatureSensor.get();
        },
        [guard = QPointer<TemperatureHistoryView>(this)] {
            if (guard) {
                guard->scheduleRefresh();
            }
        });
    // The indices point into the local history, so the points, the summary and the series below
    // all have to be made from that same copy. The range is measured back from the clock's present
    // time.
    const std::vector<std::size_t> visible = visibleSampleIndices(history, m_range, m_model.clock().now());
    m_points = temperatureChartPoints(history, visible);
    m_summary = temperatureHistorySummary(history, visible, latest);
    m_current->setText(m_summary.current);
    m_low->setText(m_summary.low);
    m_high->setText(m_summary.high);
    m_thermalState->setText(m_summary.thermalState);

    TemperatureChartData chartData;
    chartData.series = temperatureChartSeries(history, m_points);
    chartData.cutoffCelsius = cutoff;
    // The alpha works out to 178 of 255, since 178.5 is cut to a whole number.
    chartData.monitoringColor = QColor(142, 142, 147, static_cast<int>(255 * 0.7));
    chartData.lidOpenColor = palette().color(QPalette::Highlight);
    chartData.lidClosedColor = QColor(175, 82, 222);
    chartData.axisColor = secondaryColor(*this);
    chartData.cutoffTextColor = legibleWindowShade(QColor(255, 59, 48), *this);
    m_chart->setData(std::move(chartData));
    // Waiting builds a history only where there is a sensor to read.
    m_emptyDescription->setText(hasSensor ? localized("Leave Zentrova running to build a local history.")
                                          : localized(noBatteryTemperatureSensorText) + QLatin1Char('.'));
    // It is the chosen range that counts: old samples outside it still leave the empty state
    // showing and the export disabled.
    m_chartStack->setCurrentWidget(visible.empty() ? m_emptyState : static_cast<QWidget*>(m_chart));
    m_exportButton->setEnabled(!visible.empty());
}

void TemperatureHistoryView::exportCSV()
{
    const auto path = m_chooser->chooseSavePath(
        this, QString::fromLatin1(temperatureHistoryCSVFileName), localized("Comma-separated values (*.csv)"));
    // A chooser may report a cancelled dialog as no value or as an empty path; both end the export
    // without an alert.
    if (!path || path->empty()) {
        return;
    }
    // The samples as they are once the user has confirmed.
    const std::string text = temperatureHistoryCSV(m_model.samples.peek());
    // The call returns a message on failure and nothing on success, so a finished export goes by
    // silently.
    if (auto failure = saveTextFileAtomically(*path, text)) {
        m_exportError = QString::fromStdString(*failure);
        // The alert is made on the first failure and used again for later ones, so its finished
        // signal is connected just once.
        if (!m_alert) {
            m_alert
                = new QMessageBox(QMessageBox::Warning, localized("Export Failed"), QString(), QMessageBox::Ok, this);
            m_alert->setObjectName(QStringLiteral("exportFailedAlert"));
            m_alert->setTextFormat(Qt::PlainText);
            m_alert->button(QMessageBox::Ok)->setText(localized("OK"));
            // However the alert goes away, the error goes with it.
            connect(m_alert, &QMessageBox::finished, this, [this] { m_exportError.reset(); });
        }
        m_alert->setText(m_exportError.value_or(localized("Unknown error")));
        // open() returns at once and leaves the alert modal to its window, so exportCSV doesn't
        // wait for the answer.
        m_alert->open();
    }
}

void TemperatureHistoryView::dismissExportError()
{
    // done() hides the alert and emits finished, whose handler clears the error. The reset below
    // covers the case where no alert is showing.
    if (m_alert && m_alert->isVisible()) {
        m_alert->done(QMessageBox::Ok);
    }
    m_exportError.reset();
}

} // namespace quillfen
