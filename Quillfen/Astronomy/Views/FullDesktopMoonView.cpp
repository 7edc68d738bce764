/*
 * Runs a desktop view with two modes: an orbit stage with a planet panel and timelapse controls,
 * or a star map with an inspector and an observing time row. Controls that change the date, speed
 * or playback write to the AstronomyWorkspaceModel; its observed properties queue one refresh(),
 * which copies the model back into the widgets. That refresh also restyles when needed, starts the
 * background Mars calculation, lays out the children and asks for a repaint. Both modes share the
 * model's date, while m_showsStarMap decides which children are visible and what paintEvent()
 * draws. The children have to be built before the first refresh, which uses them unchecked.
 */
#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"
#include "Quillfen/Astronomy/Views/FullDesktopMoonViewRegions.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Astronomy/Views/StarMapInspector.h"
#include "Quillfen/Astronomy/Views/StarMapWorkspaceView.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "core/astronomy/LunarCalculator.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QDateTimeEdit>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace quillfen {

namespace {

// Width of the right-hand column. layoutChildren() gives it to the planet panel and the inspector
// alike, and splits it into two 140-wide halves for the mode buttons.
constexpr double sideWidth = 280;

// A flat button showing one of the astronomy symbols in the view's ink.
class SymbolButton final : public QPushButton {
public:
    SymbolButton(QString symbol, std::function<QColor()> ink, QWidget* parent)
        : QPushButton(parent)
        , m_symbol(std::move(symbol))
        , m_ink(std::move(ink))
    {
        setFlat(true);
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The symbol keeps its size whatever the button's width: in the usual 18 it starts at (18
        // - 12) / 2 = 3, in the 14-wide play button at 1.
        const double side = 12;
        paintAstronomySymbol(painter, m_symbol, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
            atOpacity(m_ink(), isEnabled() ? 0.64 : 0.25));
    }

private:
    QString m_symbol;
    std::function<QColor()> m_ink;
};

} // namespace

// The outline argument is an opacity, not a width: the line is one unit wide, and 0 makes it
// invisible. The painter's pen and brush are left changed, so a caller has to set its own before
// drawing on.
void paintMoonViewCard(
    QPainter& painter, const QRectF& rect, double radius, double outline, const DesktopDashboardPalette& palette)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, atOpacity(palette.surface, 0.1));
    painter.fillPath(shape, atOpacity(palette.ink, 0.035)); // the ultra-thin material
    painter.setPen(QPen(atOpacity(palette.ink, outline), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// Builds the key that decides whether the Mars geometry must be worked out again. The date counts
// as whole days of 86400 seconds, so moving the time within a day keeps the key: unix times 180000
// and 250000 both give day 2, and a key ending in "-2-false" while paused.
std::string marsGeometryTaskKey(SolarSystemBody body, Date displayedDate, bool isPlaying)
{
    const auto days = static_cast<long long>(std::trunc(displayedDate.unixTime() / 86400.0));
    return std::string(rawValue(body)) + "-" + std::to_string(days) + "-" + (isPlaying ? "true" : "false");
}

// Writes a signed offset in days as short text. The units come from the magnitude alone and the
// sign is put in front at the end, so -45.3 and 45.3 differ only in their first character.
QString timelapseOffsetText(double offsetDays)
{
    const double magnitude = std::abs(offsetDays);
    // The limit matches the rounding below: 0.5 already rounds to one day, so a text such as "+0d"
    // can't appear.
    if (magnitude < 0.5) {
        return astronomyText("NOW");
    }
    // Abbreviated units, at most two: years and months beyond 730 days, else months and days. The
    // abbreviations are English ("y", "mo", "d") in every locale: Qt has no duration formatter that
    // would write them in the user's language.
    QString text;
    const long long days = std::llround(magnitude);
    // Months are rounded first and then split, so the rest is at most 11 and never reads as 12
    // months. For 800 days, 800 / 30.436875 is 26.28, which gives 26 months and "2y 2mo".
    if (magnitude > 730) {
        const long long months = std::llround(magnitude / 30.436875);
        const long long years = months / 12;
        text = QStringLiteral("%1y").arg(years);
        if (months % 12 != 0) {
            text += QStringLiteral(" %1mo").arg(months % 12);
        }
    } else {
        // Here months are cut off, not rounded, so that the days left over can't be negative. For
        // 45.3 days that is 1 month, and 45 - 30 leaves 15: "1mo 15d". With no whole month the
        // days stand alone, and with no days left only the months are written.
        const long long months = static_cast<long long>(magnitude / 30.436875);
        const long long rest = days - std::llround(months * 30.436875);
        if (months > 0) {
            text = QStringLiteral("%1mo").arg(months);
        }
        if (rest > 0 || months == 0) {
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("%1d").arg(std::max(rest, 0LL));
        }
    }
    if (text.isEmpty()) {
        text = fixedFormat("%.0f d", magnitude);
    }
    return (offsetDays < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + text;
}

// MARK: Timelapse scale row

class FullDesktopMoonView::ScaleRow final : public QWidget {
public:
    explicit ScaleRow(FullDesktopMoonView& view)
        : QWidget(&view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("timelapseScale"));
        setFixedHeight(12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = astronomyFont(6, QFont::Bold, textScale(m_view.m_model.appFontSize.peek()), true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
        painter.setFont(font);
        painter.setPen(atOpacity(m_view.palette().ink, smallSecondaryTextOpacity));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, astronomyText("\u221210 YEARS"));
        painter.drawText(rect(), Qt::AlignCenter, timelapseOffsetText(m_view.m_astronomy.offsetDays.peek()));
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, astronomyText("+10 YEARS"));
    }

private:
    FullDesktopMoonView& m_view;
};

// MARK: View

FullDesktopMoonView::FullDesktopMoonView(AppModel& model, AstronomyWorkspaceModel& astronomy, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_astronomy(astronomy)
{
    // exitView() calls this for both the exit button and Escape. It holds the model by reference,
    // as the view does, so the model has to outlive the view.
    onExit = [&model] { model.exitFullDesktopModule(); };
    setMinimumSize(760, 480);
    // Comes before the observers and setReduceMotion(), because both can lead to refresh(), which
    // uses the children without checking them for null.
    build();
    const auto onChange = [this] { scheduleRefresh(); };
    for (const ObservableBase* property :
        std::initializer_list<const ObservableBase*>{&m_astronomy.referenceDate, &m_astronomy.followsCurrentDate,
            &m_astronomy.offsetDays, &m_astronomy.isPlaying, &m_astronomy.speed, &m_astronomy.selectedBody,
            &m_astronomy.orbitalZoom, &m_astronomy.orbitalYawDegrees, &m_astronomy.orbitalTiltDegrees}) {
        // The handles for the workspace model's observers are kept in m_connections, while the app
        // model's observers below are given this widget instead.
        m_connections.push_back(property->observe(onChange));
    }
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    m_model.halvaneThemeColor.observe(this, onChange);
    m_model.appFontSize.observe(this, onChange);
    // Of the place's values this is the one observed; the name, coordinates and time zone are
    // simply read whenever refresh() or dateText() runs.
    m_model.weatherPlace.observe(this, onChange);
    // The desktop's wish for less motion, as it is and as it changes.
    setReduceMotion(desktopReducesMotion());
    connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this,
        [this](bool reduces) { setReduceMotion(reduces); });
    refresh();
}

FullDesktopMoonView::~FullDesktopMoonView()
{
    // A Mars calculation still running finds its generation gone and drops its result.
    ++*m_marsGeneration;
}

// Hides QWidget::palette(), so within this class palette() means the dashboard colours and not
// Qt's. It is looked up afresh on each call and follows the appearance setting without being
// stored.
const DesktopDashboardPalette& FullDesktopMoonView::palette() const
{
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
}

QColor FullDesktopMoonView::themeColor() const
{
    const auto& theme = m_model.halvaneThemeColor.peek();
    return QColor::fromRgbF(
        static_cast<float>(theme.red), static_cast<float>(theme.green), static_cast<float>(theme.blue));
}

// Empty while the star map shows, so callers have to cope with no positions; the ephemeris isn't
// computed in that mode.
std::vector<PlanetaryPosition> FullDesktopMoonView::planetPositions() const
{
    if (m_showsStarMap) {
        return {};
    }
    const auto positions = PlanetaryEphemeris::positions(m_astronomy.displayedDate());
    return {positions.begin(), positions.end()};
}

double FullDesktopMoonView::lunarPhaseFraction() const
{
    return LunarCalculator::phaseFraction(m_astronomy.displayedDate());
}

QString FullDesktopMoonView::dateText(Date date, const char* dateTemplate) const
{
    return formatAstronomyDate(date, dateTemplate, astronomyTimeZone(m_model.weatherTimeZoneIdentifier.peek()));
}

QWidget* FullDesktopMoonView::orbitStage() const
{
    return m_stage;
}

QWidget* FullDesktopMoonView::planetPanel() const
{
    return m_planetPanel;
}

void FullDesktopMoonView::dragOrbit(QPointF from, QPointF to)
{
    m_stage->dragForTest(from, to);
}

bool FullDesktopMoonView::orbitShowsResetView() const
{
    return m_stage->showsReset();
}

std::vector<std::pair<QString, QString>> FullDesktopMoonView::planetDetailRows() const
{
    return m_planetPanel->detailRows();
}

std::vector<std::pair<QString, QRectF>> FullDesktopMoonView::planetPanelNotes() const
{
    return m_planetPanel->drawnNotes();
}

// Sends the panel a left press at the middle of the row, and no release, so it depends on the
// panel acting on the press itself. sendEvent() delivers at once and doesn't take the event over,
// which is why it can live on the stack.
void FullDesktopMoonView::clickPlanetRow(std::size_t index)
{
    const QPointF at = m_planetPanel->rowRect(index).center();
    QMouseEvent press(
        QEvent::MouseButtonPress, at, m_planetPanel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_planetPanel, &press);
}

QPushButton* FullDesktopMoonView::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void FullDesktopMoonView::build()
{
    const auto ink = [this] { return palette().ink; };
    m_stage = new OrbitStage(*this);
    // The map and the inspector are given the same m_starMap object, and that is how the two share
    // their state.
    m_starMapView = new StarMapWorkspaceView(*m_starMap, palette(), this);
    m_planetPanel = new PlanetPanel(*this);
    m_inspector = new StarMapInspector(*m_starMap, palette(), this);

    m_solarMode = new QPushButton(astronomyText("Solar System"), this);
    m_starMode = new QPushButton(astronomyText("Star Map"), this);
    m_solarMode->setObjectName(QStringLiteral("modeSolarSystem"));
    m_starMode->setObjectName(QStringLiteral("modeStarMap"));
    for (QPushButton* mode : {m_solarMode, m_starMode}) {
        mode->setCheckable(true);
        mode->setAccessibleDescription(astronomyText("Astronomy view"));
    }
    connect(m_solarMode, &QPushButton::clicked, this, [this] { setShowsStarMap(false); });
    connect(m_starMode, &QPushButton::clicked, this, [this] { setShowsStarMap(true); });

    m_exit = new QPushButton(astronomyText("Exit Dera Dovodov"), this);
    m_exit->setObjectName(QStringLiteral("exitDeraDovodov"));
    m_exit->setFlat(true);
    connect(m_exit, &QPushButton::clicked, this, [this] { exitView(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is on this view or one of its children, and not from elsewhere
    // in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { exitView(); });

    // Timelapse card.
    m_timelapse = new QWidget(this);
    auto* back = new SymbolButton(QStringLiteral("backward.end.fill"), ink, m_timelapse);
    back->setObjectName(QStringLiteral("stepBack"));
    m_play = new SymbolButton(QStringLiteral("play.fill"), ink, m_timelapse);
    m_play->setObjectName(QStringLiteral("playPause"));
    m_play->setFixedWidth(14);
    auto* forward = new SymbolButton(QStringLiteral("forward.end.fill"), ink, m_timelapse);
    forward->setObjectName(QStringLiteral("stepForward"));
    connect(back, &QPushButton::clicked, this, [this] {
        // One step equals one second of playback at the chosen speed, so the step buttons move
        // further as the speed goes up.
        m_astronomy.setOffsetDays(m_astronomy.offsetDays.peek() - daysPerSecond(m_astronomy.speed.peek()), true);
    });
    connect(forward, &QPushButton::clicked, this, [this] {
        m_astronomy.setOffsetDays(m_astronomy.offsetDays.peek() + daysPerSecond(m_astronomy.speed.peek()), true);
    });
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_astronomy.isPlaying.peek()) {
            m_astronomy.pause();
        } else {
            m_astronomy.play();
        }
    });
    m_slider = new QSlider(Qt::Horizontal, m_timelapse);
    m_slider->setObjectName(QStringLiteral("solarSystemDateSlider"));
    m_slider->setAccessibleName(astronomyText("Solar system date"));
    // The slider counts hundredths of a day, as it can hold only whole numbers: a value of 250
    // means 2.5 days. refresh() uses the same factor the other way, and the two have to stay
    // equal.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_slider->signalsBlocked()) {
            return;
        }
        m_astronomy.setOffsetDays(value / 100.0, true);
    });
    auto* now = new QPushButton(astronomyText("Now"), m_timelapse);
    now->setObjectName(QStringLiteral("timelapseNow"));
    now->setFlat(true);
    connect(now, &QPushButton::clicked, this, [this] { m_astronomy.jumpToNow(m_model.now.peek()); });
    for (const auto speed : allAstronomyPlaybackSpeeds) {
        auto* segment = new QPushButton(astronomyText(titleKey(speed)), m_timelapse);
        segment->setObjectName(QStringLiteral("speed-") + QString::fromLatin1(rawValue(speed).data()));
        segment->setCheckable(true);
        connect(segment, &QPushButton::clicked, this, [this, speed] { m_astronomy.speed = speed; });
        // The buttons are stored in the order of allAstronomyPlaybackSpeeds; refresh() pairs the
        // two by index to check the right one.
        m_speeds.push_back(segment);
    }
    m_scale = new ScaleRow(*this);

    // Observing time row.
    m_observing = new QWidget(this);
    auto* observingLabel = new QLabel(astronomyText("Observing time"), m_observing);
    observingLabel->setTextFormat(Qt::PlainText);
    observingLabel->setObjectName(QStringLiteral("observingTimeLabel"));
    m_observingTime = new QDateTimeEdit(m_observing);
    m_observingTime->setAccessibleName(astronomyText("Observing time"));
    m_observingTime->setObjectName(QStringLiteral("observingTime"));
    m_observingTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The field is set to UTC merely to hold wall time digits without converting them. At a place
    // two hours ahead of UTC, 14:30 is stored as 14:30 UTC, and the handler below reads those
    // digits in the place's zone, giving the true moment of 12:30 UTC.
    m_observingTime->setTimeSpec(Qt::UTC);
    connect(m_observingTime, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& picked) {
        if (m_observingTime->signalsBlocked()) {
            return;
        }
        // The field shows the weather place's wall time; read it back in that zone.
        const QDateTime local(
            picked.date(), picked.time(), astronomyTimeZone(m_model.weatherTimeZoneIdentifier.peek()));
        m_astronomy.setDate(Date::fromUnix(static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0));
    });
    m_zoneAbbreviation = new QLabel(m_observing);
    m_zoneAbbreviation->setTextFormat(Qt::PlainText);
    // Steps are in days, the unit of the offset, so an hour is 1/24. Zero is a marker and not a
    // step: that button jumps to the current time instead of adding to the offset. The comparisons
    // with 0 are exact because the value is written as a literal.
    const std::array<std::pair<const char*, double>, 3> steps{
        {{"\u22121 hour", -1.0 / 24}, {"Now", 0}, {"+1 hour", 1.0 / 24}}};
    for (const auto& [title, step] : steps) {
        auto* button = new QPushButton(astronomyText(title), m_observing);
        button->setFlat(true);
        button->setObjectName(step == 0 ? QStringLiteral("observingNow")
                : step < 0              ? QStringLiteral("observingEarlier")
                                        : QStringLiteral("observingLater"));
        // A plain copy for the lambda below, as structured bindings can't be captured before
        // C++20.
        const double days = step;
        connect(button, &QPushButton::clicked, this, [this, days] {
            if (days == 0) {
                m_astronomy.jumpToNow(m_model.now.peek());
            } else {
                m_astronomy.setOffsetDays(m_astronomy.offsetDays.peek() + days, true);
            }
        });
    }
}

void FullDesktopMoonView::setShowsStarMap(bool shows)
{
    // A click on a checkable button has already flipped it by now. Clicking the mode that is
    // showing would leave its button unchecked, so both are set again even though nothing else
    // changes.
    if (m_showsStarMap == shows) {
        m_solarMode->setChecked(!shows);
        m_starMode->setChecked(shows);
        return;
    }
    m_showsStarMap = shows;
    // The play button is hidden along with the timelapse card in star map mode, so playback is
    // stopped rather than left running with no control in sight.
    m_astronomy.pause();
    refresh();
}

// Does nothing when the value is unchanged. Turning it on stops any playback, and refresh() then
// disables the play button; turning it off enables the button but doesn't start playback again.
void FullDesktopMoonView::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion) {
        return;
    }
    m_reduceMotion = reduceMotion;
    if (reduceMotion) {
        m_astronomy.pause();
    }
    refresh();
}

void FullDesktopMoonView::exitView()
{
    if (onExit) {
        onExit();
    }
}

void FullDesktopMoonView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The controls are polished as they show, which can widen their titles: lay them out for that.
    layoutChildren();
    // The view doesn't observe the app's clock, so its present value is handed to the workspace
    // model each time the view is shown.
    m_astronomy.refreshCurrentDate(m_model.now.peek());
}

// Gathers many changes into one refresh: the first starts a zero timer, and those that follow
// before it fires find the flag set and return. With this view as the timer's context, nothing
// runs if the view is destroyed first.
void FullDesktopMoonView::scheduleRefresh()
{
    if (m_refreshQueued) {
        return;
    }
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void FullDesktopMoonView::refresh()
{
    // Cleared at the start, not the end, so a property that changes during the refresh can queue
    // another one and isn't lost.
    m_refreshQueued = false;
    const DesktopDashboardPalette& colours = palette();
    const double scale = textScale(m_model.appFontSize.peek());

    m_stage->setVisible(!m_showsStarMap);
    m_planetPanel->setVisible(!m_showsStarMap);
    m_timelapse->setVisible(!m_showsStarMap);
    m_scale->setVisible(!m_showsStarMap);
    m_starMapView->setVisible(m_showsStarMap);
    m_inspector->setVisible(m_showsStarMap);
    m_observing->setVisible(m_showsStarMap);
    m_solarMode->setChecked(!m_showsStarMap);
    m_starMode->setChecked(m_showsStarMap);

    for (std::size_t i = 0; i < m_speeds.size(); ++i) {
        m_speeds[i]->setChecked(allAstronomyPlaybackSpeeds[i] == m_astronomy.speed.peek());
    }
    // Style sheets are applied again only when the appearance or the text size changes, not on
    // every playback step.
    const std::pair<bool, double> styleKey{colours.isForDarkWallpaper, scale};
    if (styleKey != m_styleKey) {
        m_styleKey = styleKey;
        applyStyles();
    }

    // The cast relies on build() creating m_play as a SymbolButton, since the member is declared
    // with a wider type.
    static_cast<SymbolButton*>(m_play)->setSymbol(
        m_astronomy.isPlaying.peek() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setEnabled(!m_reduceMotion);
    m_play->setToolTip(astronomyText(
        m_reduceMotion ? "Timelapse is paused while Reduce Motion is enabled" : "Play planetary timelapse"));

    const auto [lower, upper] = m_astronomy.offsetDayRange();
    {
        // Without the blocker, setting the range or value would send valueChanged and write a
        // rounded offset back to the model: 1.256 days becomes 126 on the slider, which reads back
        // as 1.26.
        const QSignalBlocker blocker(m_slider);
        // The range goes in before the value because QSlider clamps a value to its current range.
        // The ends are rounded inwards, so no slider position lies outside what the model allows.
        m_slider->setRange(static_cast<int>(std::ceil(lower * 100)), static_cast<int>(std::floor(upper * 100)));
        m_slider->setValue(static_cast<int>(std::lround(m_astronomy.offsetDays.peek() * 100)));
    }
    m_slider->setAccessibleDescription(dateText(m_astronomy.displayedDate(), "yyyyMMMMdHHmm"));
    m_scale->update();

    // Observing time, in the weather place's wall time.
    const QTimeZone zone = astronomyTimeZone(m_model.weatherTimeZoneIdentifier.peek());
    const QDateTime displayed = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(m_astronomy.displayedDate().unixTime() * 1000)), zone);
    {
        // Blocked for the same reason as the slider: filling in the field must not count as the
        // user picking a date.
        const QSignalBlocker blocker(m_observingTime);
        m_observingTime->setMinimumDateTime(QDateTime(QDate(1800, 1, 1), QTime(0, 0), Qt::UTC));
        m_observingTime->setMaximumDateTime(QDateTime(QDate(2050, 12, 31), QTime(23, 59), Qt::UTC));
        m_observingTime->setDateTime(QDateTime(displayed.date(), displayed.time(), Qt::UTC));
    }
    // The identifier is checked by itself as well as the zone made from it, and the label stays
    // blank if either is invalid. The abbreviation is asked for at the displayed moment, so it can
    // change with daylight saving time.
    const bool named
        = zone.isValid() && QTimeZone(QByteArray::fromStdString(m_model.weatherTimeZoneIdentifier.peek())).isValid();
    m_zoneAbbreviation->setText(named ? zone.abbreviation(displayed) : QString());

    if (m_showsStarMap) {
        m_starMapView->setPalette(colours);
        m_starMapView->setRequest(
            {m_astronomy.displayedDate(), m_model.weatherLatitude.peek(), m_model.weatherLongitude.peek()});
        m_inspector->setPalette(colours);
        m_inspector->setLocation(QString::fromStdString(m_model.weatherLocationName.peek()),
            m_model.weatherLatitude.peek(), m_model.weatherLongitude.peek());
    }
    // Runs on every refresh but returns early while its key is unchanged. It precedes the panel's
    // refresh so that a geometry dropped here is gone before the panel updates.
    refreshMarsGeometry();
    m_stage->refresh();
    m_planetPanel->refresh();
    // Comes after applyStyles(), because new fonts and padding change the size hints that the
    // layout measures.
    layoutChildren();
    update();
}

void FullDesktopMoonView::applyStyles()
{
    const DesktopDashboardPalette& colours = palette();
    const QColor ink = colours.ink;
    const double scale = textScale(m_model.appFontSize.peek());
    const QString segment
        = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 3px 8px; }"
                         "QPushButton:checked { background: %4; color: %5; }");
    for (QPushButton* mode : {m_solarMode, m_starMode}) {
        // The scale is fixed at 1 here: these two buttons have a set size of 140 by 24, so their
        // titles don't grow with the text size.
        mode->setFont(astronomyFont(11, QFont::Normal, 1));
        mode->setStyleSheet(segment.arg(styleSheetColor(atOpacity(ink, 0.7)), styleSheetColor(atOpacity(ink, 0.04)),
            styleSheetColor(atOpacity(ink, 0.15)), styleSheetColor(atOpacity(ink, 0.18)),
            styleSheetColor(atOpacity(ink, 0.95))));
    }
    for (std::size_t i = 0; i < m_speeds.size(); ++i) {
        m_speeds[i]->setFont(astronomyFont(8, QFont::DemiBold, scale));
        m_speeds[i]->setStyleSheet(segment.arg(styleSheetColor(atOpacity(ink, 0.64)),
            styleSheetColor(atOpacity(ink, 0.04)), styleSheetColor(atOpacity(ink, 0.15)),
            styleSheetColor(atOpacity(ink, 0.2)), styleSheetColor(atOpacity(ink, 0.95))));
    }
    const QString plain = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }");
    // The search goes through all levels, so it also reaches the flat buttons inside the timelapse
    // card and the observing row. Mode and speed buttons aren't flat and keep their segment style,
    // symbol buttons paint themselves, and the inspector's buttons are left alone.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isFlat() && button->objectName() != QLatin1String("orbitResetView")
            && dynamic_cast<SymbolButton*>(button) == nullptr && !m_inspector->isAncestorOf(button)) {
            button->setStyleSheet(plain.arg(styleSheetColor(atOpacity(ink, 0.64))));
            button->setFont(
                button == m_exit ? astronomyFont(9, QFont::Medium, scale) : astronomyFont(8, QFont::Bold, scale));
        }
    }
    // Has to follow the loop, which also gives the exit button the fainter 0.64 ink.
    m_exit->setStyleSheet(plain.arg(styleSheetColor(atOpacity(ink, 0.82))));

    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 2px; background: %1; border-radius: 1px; }"
                       "QSlider::handle:horizontal { width: 12px; margin: -5px 0; border-radius: 6px; "
                       "background: %2; }")
            .arg(styleSheetColor(atOpacity(ink, 0.16)), styleSheetColor(atOpacity(ink, 0.8))));
    m_zoneAbbreviation->setStyleSheet(
        QStringLiteral("color: %1;").arg(styleSheetColor(atOpacity(ink, secondaryTextOpacity))));
    m_observing->findChild<QLabel*>(QStringLiteral("observingTimeLabel"))
        ->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(atOpacity(ink, 0.82))));
    m_observingTime->setStyleSheet(
        QStringLiteral("color: %1; background: %2;")
            .arg(styleSheetColor(atOpacity(ink, 0.9)), styleSheetColor(atOpacity(colours.surface, 0.3))));
}

// Computes the Mars geometry on a worker thread, at most once for each new key. It is needed only
// when Mars is selected and playback is stopped; otherwise the stored geometry is cleared.
void FullDesktopMoonView::refreshMarsGeometry()
{
    const std::string key = marsGeometryTaskKey(
        m_astronomy.selectedBody.peek(), m_astronomy.displayedDate(), m_astronomy.isPlaying.peek());
    if (key == m_marsKey) {
        return;
    }
    m_marsKey = key;
    // Raised on every change of key, even when no calculation follows, so that selecting another
    // body or starting playback also makes a running result stale.
    const int generation = ++*m_marsGeneration;
    if (m_astronomy.selectedBody.peek() != SolarSystemBody::mars || m_astronomy.isPlaying.peek()) {
        m_marsGeometry.reset();
        return;
    }
    // The geometry shown stays until the new day's arrives.
    const Date after = m_astronomy.displayedDate();
    auto* watcher = new QFutureWatcher<MarsMissionGeometry>(this);
    const std::weak_ptr<int> current = m_marsGeneration;
    connect(watcher, &QFutureWatcher<MarsMissionGeometry>::finished, this, [this, watcher, current, generation] {
        // Done before the checks so the watcher is freed when the result is dropped too. Deletion
        // waits for the event loop, so result() below can still be read.
        watcher->deleteLater();
        const auto held = current.lock();
        // A result for a key that has changed since is dropped.
        if (!held || *held != generation) {
            return;
        }
        m_marsGeometry = watcher->result();
        m_planetPanel->refresh();
    });
    // Set after connecting, so that a calculation that ends quickly can't finish unnoticed. The
    // worker captures a copy of the date and nothing of the view, which may be gone before it
    // ends.
    watcher->setFuture(QtConcurrent::run([after] { return MarsMissionCalculator::geometry(after); }));
}

void FullDesktopMoonView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Places every child by hand, working from the header down and the bottom up, with the stage
// taking what is left. At 760 by 480, text scale 1, in solar system mode, the header ends at 38,
// the bottom card starts at 480 - 24 - 76 = 380, and the stage is 394 wide and 318 high.
// Differences that could go below zero are held at 0.
void FullDesktopMoonView::layoutChildren()
{
    const double scale = textScale(m_model.appFontSize.peek());
    const int w = width();
    const int h = height();
    const int headerBottom = 24 + static_cast<int>(std::ceil(14 * scale));
    m_exit->adjustSize();
    m_exit->move(w - 34 - m_exit->width(), 24 + (static_cast<int>(14 * scale) - m_exit->height()) / 2);

    // The solar sum is padding, controls, gap, scale row and padding, 76 in all. The same numbers
    // recur where the card's contents are placed and where paintEvent() draws the card, so they
    // have to change together.
    const int bottomHeight = m_showsStarMap ? 14 + 28 : 16 + 24 + 8 + 12 + 16;
    const int bottomTop = h - 24 - bottomHeight;
    const int atlasTop = headerBottom + 12;
    const int sideLeft = w - 32 - static_cast<int>(sideWidth);
    const int stageWidth = std::max(0, sideLeft - 22 - 32);
    const QRect stage(32, atlasTop, stageWidth, std::max(0, bottomTop - atlasTop - 12));
    m_stage->setGeometry(stage);
    m_starMapView->setGeometry(stage);

    const int pickerTop = atlasTop + 16;
    const int half = static_cast<int>(sideWidth) / 2;
    m_solarMode->setGeometry(sideLeft, pickerTop, half, 24);
    m_starMode->setGeometry(sideLeft + half, pickerTop, half, 24);
    const int panelTop = pickerTop + 24 + 12 + (m_showsStarMap ? 0 : 16);
    const int panelBottom = bottomTop - 16 - 12;
    m_planetPanel->setGeometry(sideLeft, panelTop, static_cast<int>(sideWidth), std::max(0, panelBottom - panelTop));
    m_inspector->setGeometry(sideLeft, panelTop, static_cast<int>(sideWidth), std::max(0, bottomTop - 16 - panelTop));

    // Timelapse card: the controls, then the scale row.
    const QRect card(34, bottomTop, w - 68, bottomHeight);
    m_timelapse->setGeometry(card.left() + 16, card.top() + 16, card.width() - 32, 24);
    int x = 0;
    // Centres a widget in the 24-high row by its size hint and moves x past it with a gap of 10,
    // so the order of the calls is the order on screen.
    const auto place = [&](QWidget* widget, int width) {
        widget->setGeometry(
            x, (24 - widget->sizeHint().height()) / 2, width, std::min(24, widget->sizeHint().height()));
        x += width + 10;
    };
    auto* back = m_timelapse->findChild<QPushButton*>(QStringLiteral("stepBack"));
    auto* forward = m_timelapse->findChild<QPushButton*>(QStringLiteral("stepForward"));
    auto* now = m_timelapse->findChild<QPushButton*>(QStringLiteral("timelapseNow"));
    back->setGeometry(x, 3, 18, 18);
    x += 28;
    m_play->setGeometry(x, 3, 14, 18);
    x += 24;
    forward->setGeometry(x, 3, 18, 18);
    x += 28;
    // The speed segments are 50 points wide, or as wide as the widest title needs at the text size.
    int segmentWidth = 50;
    for (QPushButton* speed : m_speeds) {
        segmentWidth = std::max(segmentWidth, speed->sizeHint().width());
    }
    // Room needed to the right of the slider. If it is 200 in a row 660 wide, the slider gets 660
    // - 80 - 200 - 10 = 370, and the last speed segment ends exactly at the right edge. The slider
    // keeps at least 40 even when that leaves too little room.
    const int trailing = now->sizeHint().width() + 10 + segmentWidth * static_cast<int>(m_speeds.size());
    place(m_slider, std::max(40, m_timelapse->width() - x - trailing - 10));
    place(now, now->sizeHint().width());
    for (std::size_t i = 0; i < m_speeds.size(); ++i) {
        m_speeds[i]->setGeometry(x + static_cast<int>(i) * segmentWidth, 1, segmentWidth, 22);
    }
    // The scale row is a child of the view and not of the timelapse widget, so its position
    // includes the card's own offset.
    m_scale->setGeometry(card.left() + 16, card.top() + 16 + 24 + 8, card.width() - 32, 12);

    // Observing time row.
    m_observing->setGeometry(34, h - 24 - 28, w - 68, 28);
    // Leaves space for the clock that paintEvent() draws at the row's left edge: 14 for the symbol
    // and 8 for the gap.
    int ox = 22;
    auto* observingLabel = m_observing->findChild<QLabel*>(QStringLiteral("observingTimeLabel"));
    observingLabel->adjustSize();
    observingLabel->setGeometry(ox, 2, observingLabel->width(), 24);
    ox += observingLabel->width() + 8;
    m_observingTime->setGeometry(ox, 2, 170, 24);
    ox += 170 + 16;
    m_zoneAbbreviation->setGeometry(ox, 2, 80, 24);
    int right = m_observing->width();
    // Placed from the right edge inwards, so the names run in reverse of their order on screen.
    for (const char* name : {"observingLater", "observingNow", "observingEarlier"}) {
        auto* button = m_observing->findChild<QPushButton*>(QString::fromLatin1(name));
        const int bw = button->sizeHint().width();
        right -= bw;
        button->setGeometry(right, 2, bw, 24);
        right -= 16;
    }
}

void FullDesktopMoonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesktopDashboardPalette& colours = palette();
    painter.fillRect(rect(), atOpacity(colours.surface, 0.9));
    // The radius is 760, so the stops are distances from the centre divided by it: the glow is
    // even out to 60, fades to a third of its strength at 410 and is gone at 760.
    QRadialGradient glow(QRectF(rect()).center(), 760);
    glow.setColorAt(60.0 / 760, atOpacity(colours.surface, 0.18));
    glow.setColorAt((60.0 + 350) / 760, atOpacity(colours.surface, 0.06));
    glow.setColorAt(1, atOpacity(colours.surface, 0));
    painter.fillRect(rect(), glow);

    const double scale = textScale(m_model.appFontSize.peek());
    const QColor ink = colours.ink;
    const double rowHeight = std::ceil(14 * scale);
    double x = 34;
    const double top = 24;
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor());
    painter.drawEllipse(QRectF(x, top + rowHeight / 2 - 3.5, 7, 7));
    x += 7 + 14;
    QFont titleFont = astronomyFont(9, QFont::Bold, scale);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    const QString title = astronomyText(m_showsStarMap ? "MOON · STAR ATLAS" : "MOON · ORBITAL ATLAS");
    painter.setFont(titleFont);
    painter.setPen(atOpacity(ink, 0.82));
    painter.drawText(QRectF(x, top, 400, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    // Measured with the same font, letter spacing included, so the subtitle starts 14 after the
    // title's real end at any text size or language.
    x += QFontMetricsF(titleFont).horizontalAdvance(title) + 14;
    QFont subtitleFont = astronomyFont(7, QFont::Bold, scale);
    subtitleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter.setFont(subtitleFont);
    painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
    painter.drawText(QRectF(x, top, 400, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
        astronomyText(m_showsStarMap ? "THE SKY ABOVE YOU" : "J2000 HELIOCENTRIC · 3D"));
    painter.setFont(astronomyFont(9, QFont::Medium, scale, true));
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    // The date ends 14 before the exit button, so it depends on layoutChildren() having placed
    // that button for the present size and font.
    painter.drawText(QRectF(0, top, m_exit->x() - 14, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
        dateText(m_astronomy.displayedDate(), "yyyyMMMMdHHmm").toUpper());

    if (!m_showsStarMap) {
        paintMoonViewCard(painter, QRectF(m_planetPanel->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 20, 0, colours);
        // Rebuilds the card around the controls, which are its inner row: 16 on three sides, and
        // below them the gap of 8, the scale row of 12 and the padding of 16. That gives 16 + 24 +
        // 36 = 76, the height used in layoutChildren().
        const QRect timelapse = m_timelapse->geometry().adjusted(-16, -16, 16, 16 + 8 + 12);
        // The half-unit inset puts the one-wide outline on pixel centres, so it stays crisp under
        // antialiasing.
        paintMoonViewCard(painter, QRectF(timelapse).adjusted(0.5, 0.5, -0.5, -0.5), 18, 0.065, colours);
    } else {
        paintAstronomySymbol(painter, QStringLiteral("clock"), QRectF(m_observing->x(), m_observing->y() + 7, 14, 14),
            atOpacity(ink, 0.45));
    }
}

} // namespace quillfen
