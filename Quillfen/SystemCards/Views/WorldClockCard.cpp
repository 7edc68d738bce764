/*
 * Draws the world clocks, analog or digital, and runs the converter that shifts them all to
 * another moment. A model change reaches refresh, which rebuilds the zones and calls layoutSlots;
 * that places one slot per clock, the shrink factor, the click areas and the converter panel, and
 * paintEvent then draws zone i into slot i. Layout and painting repeat the same sizes and gaps, so
 * they have to be changed together. The slider, the button and the picker write to the model, not
 * to the card, and their effect returns through the observers. The picker lives in a popover that
 * owns itself and may outlast a click or the card.
 */
#include "Quillfen/SystemCards/Views/WorldClockCard.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/SystemCards/Views/AnalogClockView.h"
#include "Quillfen/SystemCards/Views/ClockFont.h"
#include "Quillfen/SystemCards/Views/DesktopClockTimeZonePicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("Zentrova", text);
}

QFont systemFont(double size, QFont::Weight weight, double tracking = 0)
{
    QFont font = QApplication::font();
    // Whole pixels, and at least 1, because Qt refuses a pixel size of 0 or less. Size 7 at scale
    // 1.2 is 8.4 and becomes 8.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    if (tracking != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return font;
}

// The system caption style (not app-scaled).
QFont captionFont()
{
    return systemFont(11, QFont::Medium, 0.3);
}

// The locale's short time without seconds: its own hour cycle, hours and minutes.
QString localeHourMinutePattern()
{
    QString pattern = QLocale().timeFormat(QLocale::ShortFormat);
    // A pattern such as "h:mm:ss AP" becomes "h:mm AP"; one without seconds stays as it is.
    pattern.remove(QStringLiteral(":ss"));
    return pattern;
}

// Shrinks the text to the width of the box, but not past `minimumScale`, and elides what still
// doesn't fit. With text 100 wide, 10 px type and a minimum of 0.7, a box of 80 gives 8 px type; a
// box of 60 gives 7 px type and an ellipsis. A minimum of 1 means elide only. The font has to be
// sized in pixels, since pixelSize() returns -1 otherwise.
void drawFitted(QPainter& painter, const QRectF& box, int flags, const QString& text, QFont font, double minimumScale)
{
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > box.width() && natural > 0) {
        const double factor = std::max(minimumScale, box.width() / natural);
        // Rounded down, because rounding up could make the text wider than the box again.
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * factor))));
    }
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    painter.drawText(box, flags, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

const QColor systemGreen(52, 199, 89);

// The position in the stored list of the clock shown at `position`: the card shows only the entries
// that name a zone, so an entry that names none before it would otherwise take the picked zone in
// its place. The position itself when the shown clock is the fallback (no entry names a zone).
int modelIndexOfClock(const std::vector<std::string>& identifiers, int position)
{
    // Counts only the valid entries. With an invalid entry followed by two zones, position 1
    // passes index 0, counts index 1 as clock 0 and returns index 2.
    int shown = 0;
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (isValidClockTimeZoneIdentifier(identifiers[i])) {
            if (shown == position) {
                return static_cast<int>(i);
            }
            ++shown;
        }
    }
    return position;
}

// The picker's popover: reports when it closes, however that happens.
class ClockPopover final : public QWidget {
public:
    explicit ClockPopover(std::function<void()> closed)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
        , m_closed(std::move(closed))
    {
        // The popover has no parent and deletes itself when closed, so whoever keeps a pointer to
        // it must expect it to vanish.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // The callback is taken out of the member before it is called, so a second hide, even one
        // set off by the callback itself, reports nothing.
        if (m_closed) {
            std::exchange(m_closed, nullptr)();
        }
    }

private:
    std::function<void()> m_closed;
};

} // namespace

QString clockTimeText(Date date, const QTimeZone& zone, DesktopClockFormat format)
{
    // The 24-hour format is fixed, while the other one follows the locale's own hour cycle: five
    // past three in the afternoon reads "3:05 PM" in US English and "15:05" in German.
    const QDateTime time = clockDateTime(date, zone);
    return QLocale().toString(
        time, format == DesktopClockFormat::twentyFourHour ? QStringLiteral("HH:mm") : localeHourMinutePattern());
}

QString clockDateText(Date date, const QTimeZone& zone)
{
    // Weekday, month and day in the locale's own order and punctuation ("Tue, Mar 3", "Di., 3. März").
    return formatDateFromSkeleton(date, "EEEMMMd", QLocale(), zone);
}

QString analogClockCaption(Date date, const QTimeZone& zone)
{
    // The hour is the zone's own, so clocks side by side can differ in their half of the day.
    // Midnight is hour 0 and gives AM, noon is hour 12 and gives PM.
    const QTime time = clockDateTime(date, zone).time();
    return QString::fromStdString(clockCityName(zone.id().toStdString())) + QStringLiteral(" | ")
        + (time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

namespace {

std::int64_t clockMinute(Date date)
{
    // Rounded down and not towards zero, so that minutes before the reference date are told apart
    // too: 30 seconds gives minute 0 and -30 seconds gives -1, where a plain cast would give 0 for
    // both.
    return static_cast<std::int64_t>(std::floor(date.sinceReference / 60));
}

} // namespace

// The moment that all clocks show. With the converter on it is the anchor plus the slider's offset
// and stands still while real time goes on: an anchor at 10:00 and an offset of 90 minutes give
// 11:30. Without an anchor it stays the current time.
Date displayedClockDate(const AppModel& model)
{
    const auto& anchor = model.timeZoneConverterAnchorDate.get();
    if (model.isTimeZoneConverterActive.get() && anchor) {
        return *anchor + model.timeZoneConverterOffsetMinutes.get() * 60;
    }
    return model.now.get();
}

QString timeZoneConverterTimeText(const AppModel& model, const QTimeZone& reference)
{
    if (!model.isTimeZoneConverterActive.get()) {
        return localized("Current time");
    }
    // Weekday and time as the locale arranges them, in the hour cycle the clock format asks for
    // ("Tue 10:30", "Di., 10:30"; "Tue 10:30 AM").
    const char* skeleton = model.clockFormat.get() == DesktopClockFormat::twentyFourHour ? "EEEHHmm" : "EEEhmma";
    return formatDateFromSkeleton(displayedClockDate(model), skeleton, QLocale(), reference);
}

// The time's pixel size when the card shows one digital clock; the rows for several clocks use
// half of it, 25 at the standard size.
double singleDigitalClockSize(AppFontSize size)
{
    switch (size) {
    case AppFontSize::small:
        return 44;
    case AppFontSize::standard:
        return 50;
    case AppFontSize::large:
        return 59;
    case AppFontSize::extraLarge:
        return 68;
    }
    // Reached only by a value outside the enumeration. The switch has no default case, so the
    // compiler can warn when an enumerator is added without a size.
    return 50;
}

WorldClockCard::WorldClockCard(AppModel& model, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_fontScale(fontScale)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(localized("World clock"));

    m_converterPanel = new QWidget(this);
    m_converterPanel->setObjectName(QStringLiteral("timeZoneConverterPanel"));
    auto* panelColumn = new QVBoxLayout(m_converterPanel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_converterIcon = new QLabel(QStringLiteral("\u21BB"), m_converterPanel);
    m_converterIcon->setTextFormat(Qt::PlainText);
    m_converterText = new QLabel(m_converterPanel);
    m_converterText->setTextFormat(Qt::PlainText);
    m_converterText->setObjectName(QStringLiteral("timeZoneConverterTimeText"));
    m_converterButton = new QPushButton(m_converterPanel);
    m_converterButton->setObjectName(QStringLiteral("timeZoneConverterButton"));
    m_converterButton->setFlat(true);
    m_converterButton->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_converterIcon);
    header->addWidget(m_converterText);
    header->addStretch(1);
    header->addWidget(m_converterButton);
    panelColumn->addLayout(header);
    m_slider = new QSlider(Qt::Horizontal, m_converterPanel);
    m_slider->setObjectName(QStringLiteral("timeZoneConverterSlider"));
    m_slider->setRange(-48, 48); // half hours: −1440 … 1440 minutes in steps of 30
    m_slider->setAccessibleName(localized("Time zone converter"));
    m_slider->setFixedHeight(16);
    panelColumn->addWidget(m_slider);

    // Both handlers only change the model. The observers below then call refresh, which brings the
    // panel, the slider and the clocks into line.
    connect(m_converterButton, &QPushButton::clicked, this, [this] { m_model.toggleTimeZoneConverter(); });
    connect(m_slider, &QSlider::valueChanged, this,
        [this](int value) { m_model.timeZoneConverterOffsetMinutes.set(value * 30.0); });

    // Any of these can change the number or size of the clocks or the converter panel, so each one
    // leads to a full refresh and not just a repaint.
    for (const ObservableBase* property :
        std::initializer_list<const ObservableBase*>{&model.clockStyle, &model.clockFormat, &model.clockFontDesign,
            &model.clockFontWeight, &model.analogClockFace, &model.clockTimeZoneIdentifiers, &model.appFontSize,
            &model.showsTimeZoneConverter, &model.isTimeZoneConverterActive, &model.timeZoneConverterAnchorDate,
            &model.timeZoneConverterOffsetMinutes}) {
        property->observe(this, [this] { refresh(); });
    }
    // The appearance changes only the ink: the clocks and their places stay.
    model.usesDarkDesktopAppearance.observe(this, [this] {
        restyle();
        update();
    });
    // The model's clock moves on every second; digital clocks show minutes, so they are drawn again only
    // when the minute changes (analog faces have a seconds hand).
    model.now.observe(this, [this] {
        // With the converter on, the clocks show the anchor and the offset, and a tick of the real
        // clock changes nothing on the card.
        if (m_model.isTimeZoneConverterActive.peek()) {
            return;
        }
        const Layout layout = layoutKind();
        if (layout == Layout::singleAnalog || layout == Layout::analogGrid
            || m_paintedMinute != clockMinute(m_model.now.peek())) {
            update();
        }
    });
    // The fonts and style sheets have to be set first, because refresh lays out the card with the
    // panel's size hint, which depends on them.
    restyle();
    refresh();
}

WorldClockCard::~WorldClockCard()
{
    // The popover is a window without a parent, so Qt wouldn't delete it along with the card. It
    // may have deleted itself already, hence the check.
    if (m_popover) {
        delete m_popover.data();
    }
}

const DesktopDashboardPalette& WorldClockCard::palette() const
{
    // This name hides QWidget::palette, so palette() inside the card means the dashboard's colours
    // and not Qt's.
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
}

QColor WorldClockCard::ink(double opacity) const
{
    return withOpacity(palette().ink, opacity);
}

WorldClockCard::Layout WorldClockCard::layoutKind() const
{
    // No zone at all counts as single, so the layout still makes one slot; the painting loop and
    // the click areas stop at the shorter list and leave that slot empty.
    const bool single = m_zones.size() <= 1;
    if (m_model.clockStyle.peek() == DesktopClockStyle::analog) {
        return single ? Layout::singleAnalog : Layout::analogGrid;
    }
    return single ? Layout::singleDigital : Layout::digitalRows;
}

void WorldClockCard::refresh()
{
    // Rebuilt from the stored list every time. Identifiers that QTimeZone can't resolve are left
    // out, so a position in m_zones need not be a position in the stored list; modelIndexOfClock
    // translates back.
    m_zones.clear();
    for (const std::string& identifier :
        normalizedClockTimeZoneIdentifiers(m_model.clockTimeZoneIdentifiers.peek(), currentTimeZoneIdentifier())) {
        const QTimeZone zone(QByteArray::fromStdString(identifier));
        if (zone.isValid()) {
            m_zones.push_back(zone);
        }
    }

    // Converting needs something to compare with, so the panel stays hidden with fewer than two
    // clocks.
    const bool showsPanel = m_model.showsTimeZoneConverter.peek() && m_zones.size() >= 2;
    const bool active = m_model.isTimeZoneConverterActive.peek();
    m_converterPanel->setVisible(showsPanel);
    // The panel's text gives the time of the first clock, or of the system's zone when there is no
    // clock.
    const QTimeZone reference = m_zones.empty() ? QTimeZone::systemTimeZone() : m_zones.front();
    m_converterText->setText(timeZoneConverterTimeText(m_model, reference));
    m_converterButton->setText(active ? localized("NOW") : localized("CONVERT"));
    m_converterButton->setToolTip(
        active ? localized("Return clocks to the current time") : localized("Show the time zone conversion slider"));
    m_slider->setVisible(active);
    {
        // Without the blocker, setValue would send the rounded position back to the model. An
        // offset of 45 minutes is 1.5 steps, rounds to 2 and would overwrite the 45 with 60.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(static_cast<int>(std::lround(m_model.timeZoneConverterOffsetMinutes.peek() / 30.0)));
    }
    m_slider->setAccessibleDescription(m_converterText->text());
    static_cast<QVBoxLayout*>(m_converterPanel->layout())->setSpacing(active ? 2 : 0);

    // Has to follow the lines above: the layout reads the zones, asks whether the panel is hidden
    // and takes its height, which depends on whether the slider is visible.
    layoutSlots();
    // The size hint comes from the slots and the panel, so the parent layout has to be told that
    // it may have changed.
    updateGeometry();
    update();
}

// Sets fonts and colours only. Style sheets hold fixed colour values, so they have to be written
// again when the appearance changes. The font sizes depend on m_fontScale alone, so the panel
// keeps its height and no new layout is needed.
void WorldClockCard::restyle()
{
    const QColor rowInk = ink(0.54);
    const QFont rowFont = systemFont(8 * m_fontScale, QFont::DemiBold);
    for (QLabel* label : {m_converterIcon, m_converterText}) {
        label->setFont(rowFont);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(rowInk)));
    }
    m_converterButton->setFont(systemFont(7 * m_fontScale, QFont::Bold, 0.35));
    m_converterButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 7px; "
                       "padding: 2px 6px 2px 6px; }")
            .arg(styleSheetColor(withOpacity(rowInk, 0.72)), styleSheetColor(ink(0.08 * 0.72))));
    // The negative margin lets the handle stand 4 px above and below the 3 px groove, which makes
    // it 11 px high and 10 px wide, nearly a circle with its radius of 5.
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1; border-radius: 1px; }"
                       "QSlider::handle:horizontal { width: 10px; margin: -4px 0; "
                       "border-radius: 5px; background: %2; }")
            .arg(styleSheetColor(ink(0.2)), styleSheetColor(ink(0.48))));
}

double WorldClockCard::clocksHeight() const
{
    if (m_slots.empty()) {
        return 0;
    }
    // Measured before shrinking: slot frames are kept in natural size, and m_fit is applied only
    // through fitTransform.
    double bottom = 0;
    for (const Slot& slot : m_slots) {
        bottom = std::max(bottom, slot.frame.bottom());
    }
    return bottom;
}

void WorldClockCard::layoutSlots()
{
    m_slots.clear();
    // The lower bound keeps the columns positive while the card has no real width yet: four
    // columns in 40 px are still (40 - 12) / 4 = 7 px wide.
    const double width = std::max(40, this->width());
    const auto n = m_zones.size();
    const double captionHeight = QFontMetricsF(captionFont()).height();
    switch (layoutKind()) {
    case Layout::singleAnalog: {
        // The face is centred, at 96 px from the left in a card 330 wide. The gap of 5 below it
        // and the caption's height return in paintEvent.
        const QRectF face((width - 138) / 2, 0, 138, 138);
        m_slots.push_back({QRectF(0, 0, width, 138 + 5 + captionHeight), face});
        break;
    }
    case Layout::analogGrid: {
        // Two clocks get two columns with faces of 94 px, more get four columns with faces of 64
        // px. At a width of 330 the columns are 163 and 79.5 px wide.
        const bool compact = n > 2;
        const int columns = compact ? 4 : 2;
        const double side = compact ? 64 : 94;
        const double columnWidth = (width - 4.0 * (columns - 1)) / columns;
        const double labelHeight = QFontMetricsF(systemFont((compact ? 7 : 9) * m_fontScale, QFont::DemiBold)).height();
        const double dateHeight = QFontMetricsF(systemFont((compact ? 6 : 7) * m_fontScale, QFont::Medium)).height();
        // From top to bottom: the face, a gap of 2, the city, a gap of 2, the date. paintEvent
        // steps down the tile in the same order and with the same gaps.
        const double tileHeight = side + 2 + labelHeight + 2 + dateHeight;
        for (std::size_t i = 0; i < n; ++i) {
            // Filled row by row: with four columns the fifth clock, i = 4, lands in column 0 of
            // row 1.
            const double x = static_cast<double>(i % columns) * (columnWidth + 4);
            const double y = static_cast<double>(i / columns) * (tileHeight + (compact ? 4 : 8));
            m_slots.push_back(
                {QRectF(x, y, columnWidth, tileHeight), QRectF(x + (columnWidth - side) / 2, y, side, side)});
        }
        break;
    }
    case Layout::singleDigital: {
        // The same font as in paintEvent, which puts the caption directly below the height
        // measured here.
        const QFont font = clockFont(m_model.clockFontDesign.peek(), singleDigitalClockSize(m_model.appFontSize.peek()),
            clockFontWeight(m_model.clockFontWeight.peek()));
        m_slots.push_back({QRectF(0, 0, width, QFontMetricsF(font).height() + captionHeight), {}});
        break;
    }
    case Layout::digitalRows: {
        // At the standard size this is 25 * 1.36 = 34 px, so with the gap of 6 the second row
        // starts at 40.
        const double rowHeight = singleDigitalClockSize(m_model.appFontSize.peek()) / 2 * 1.36;
        for (std::size_t i = 0; i < n; ++i) {
            m_slots.push_back({QRectF(0, static_cast<double>(i) * (rowHeight + 6), width, rowHeight), {}});
        }
        break;
    }
    }

    // isHidden and not isVisible: before the card itself is on screen isVisible is false for every
    // child, and the panel's height would be missed.
    const int panelHeight = m_converterPanel->isHidden() ? 0 : m_converterPanel->sizeHint().height();
    const double natural = clocksHeight();
    const double room = height() - (panelHeight > 0 ? panelHeight + 6 : 0);
    // Shrinks the clocks only when they are higher than the room above the panel: 200 px in a room
    // of 150 gives 0.75. Below 0.6 they would be too small, so from there on they run past the
    // room. While the card has no height yet, the factor stays 1.
    m_fit = height() > 0 && natural > room && natural > 0 ? std::max(0.6, room / natural) : 1.0;

    // A click area over each clock: the ones there are are moved and named anew, only those of clocks
    // added or taken away are made or removed.
    const std::size_t clocks = std::min(m_slots.size(), m_zones.size());
    while (m_clickAreas.size() > clocks) {
        // Taken from the end, so the remaining areas keep their positions.
        delete m_clickAreas.back();
        m_clickAreas.pop_back();
    }
    for (std::size_t i = 0; i < clocks; ++i) {
        const QString city = QString::fromStdString(clockCityName(m_zones[i].id().toStdString()));
        const QString label = localized("Change the %1 time zone").arg(city);
        if (i == m_clickAreas.size()) {
            // The area remembers its position and not its zone, so it can be used again when the
            // zone at that position changes.
            const int index = static_cast<int>(i);
            auto* area = new DesktopClickArea(
                label, [this, index] { presentTimeZonePicker(index); }, this);
            area->setCursor(Qt::PointingHandCursor);
            // A child added to a parent that is already visible stays hidden until it is shown.
            area->show();
            m_clickAreas.push_back(area);
        }
        m_clickAreas[i]->setAccessibleName(label);
        // Areas are real widgets and don't follow the painter's transform, so the frame is mapped
        // to where the clock really appears, and rounded outwards to whole pixels.
        m_clickAreas[i]->setGeometry(fitTransform().mapRect(m_slots[i].frame).toAlignedRect());
    }

    // Placed below the clocks as drawn, not at their natural height: 200 px at a factor of 0.75
    // puts the panel at 150 + 6 = 156.
    const int panelTop = static_cast<int>(std::ceil(clocksHeight() * m_fit)) + 6;
    m_converterPanel->setGeometry(0, panelTop, this->width(), panelHeight);
}

QTransform WorldClockCard::fitTransform() const
{
    // Scales about the top of the card's middle line; Qt applies the product from left to right.
    // At width 330 and factor 0.6, x = 0 moves to 66 and 330 to 264, while 165 and the top edge
    // stay where they are.
    const double middle = width() / 2.0;
    return QTransform::fromTranslate(-middle, 0) * QTransform::fromScale(m_fit, m_fit)
        * QTransform::fromTranslate(middle, 0);
}

QSize WorldClockCard::sizeHint() const
{
    // Uses the natural height and not the shrunk one, so a card that was squeezed goes on asking
    // for the room it needs.
    const int panel = m_converterPanel->isHidden() ? 0 : m_converterPanel->sizeHint().height() + 6;
    return QSize(330, static_cast<int>(std::ceil(clocksHeight())) + panel);
}

void WorldClockCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The columns depend on the width and the shrink factor on the height, so every resize needs
    // new slots.
    layoutSlots();
}

std::vector<QString> WorldClockCard::clickAreaLabels() const
{
    std::vector<QString> labels;
    for (const QWidget* area : m_clickAreas) {
        labels.push_back(area->accessibleName());
    }
    return labels;
}

// The room that the call mark takes beside a label. It is 0 while the converter is off, and then
// paintCallMark draws nothing either. One measurement serves both marks, because a fixed-pitch
// font makes them equally wide.
double WorldClockCard::callMarkWidth(double size) const
{
    if (!m_model.isTimeZoneConverterActive.peek()) {
        return 0;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return QFontMetricsF(font).horizontalAdvance(QStringLiteral(":)"));
}

void WorldClockCard::paintCallMark(QPainter& painter, QPointF origin, const QTimeZone& zone, double size) const
{
    if (!m_model.isTimeZoneConverterActive.peek()) {
        return;
    }
    // Judged at the moment the clocks show, so the mark changes as the slider moves. `origin` is
    // the left end of the text's baseline, not a top corner.
    const bool good = isGoodTimeForCall(displayedClockDate(m_model), zone);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(good ? withOpacity(systemGreen, 0.86) : ink(0.7));
    painter.drawText(origin, good ? localized(":)") : localized(":("));
}

void WorldClockCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on everything is drawn in the natural coordinates of the slots.
    painter.setTransform(fitTransform());
    const Date date = displayedClockDate(m_model);
    // Notes the minute of the real time, not of the converter's, because the observer of the
    // model's clock compares it with the real time to decide on a repaint.
    m_paintedMinute = clockMinute(m_model.now.peek());
    const DesktopClockFormat format = m_model.clockFormat.peek();
    const DesktopClockFontDesign design = m_model.clockFontDesign.peek();
    const QFont::Weight weight = clockFontWeight(m_model.clockFontWeight.peek());
    AnalogClockAppearance look;
    look.face = m_model.analogClockFace.peek();
    look.fontDesign = design;
    look.fontWeight = weight;
    look.appFontScale = m_fontScale;
    look.ink = palette().ink;
    look.accent = palette().precipitationAccent;

    // Date on the left, the label on the right.
    const auto captionRow = [&](const QRectF& box, const QString& dateText, const QString& label) {
        painter.setPen(ink(smallSecondaryTextOpacity));
        const QFont font = captionFont();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const double dateWidth = std::min(metrics.horizontalAdvance(dateText), box.width() / 2);
        painter.drawText(QRectF(box.left(), box.top(), dateWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(dateText, Qt::ElideRight, dateWidth));
        const double labelLeft = box.left() + dateWidth + 4;
        drawFitted(painter, QRectF(labelLeft, box.top(), box.right() - labelLeft, box.height()),
            Qt::AlignRight | Qt::AlignVCenter, label, font, 0.7);
    };

    const Layout layout = layoutKind();
    // Both limits are needed: without any zone there is still one slot.
    for (std::size_t i = 0; i < m_slots.size() && i < m_zones.size(); ++i) {
        const Slot& slot = m_slots[i];
        const QTimeZone& zone = m_zones[i];
        const QString city = QString::fromStdString(clockCityName(zone.id().toStdString()));
        switch (layout) {
        case Layout::singleAnalog: {
            drawAnalogClock(painter, slot.face, date, zone, look);
            const double top = slot.face.bottom() + 5;
            captionRow(QRectF(slot.frame.left() + 8, top, slot.frame.width() - 16, slot.frame.bottom() - top),
                clockDateText(date, zone), analogClockCaption(date, zone));
            break;
        }
        case Layout::analogGrid: {
            // Has to be decided as in layoutSlots, or the type won't match the height that was set
            // aside for it.
            const bool compact = m_zones.size() > 2;
            drawAnalogClock(painter, slot.face, date, zone, look);
            const double labelSize = (compact ? 7 : 9) * m_fontScale;
            const QFont labelFont = systemFont(labelSize, QFont::DemiBold, compact ? 0.2 : 0.45);
            const QFontMetricsF labelMetrics(labelFont);
            const QString caption = analogClockCaption(date, zone);
            const double markWidth = callMarkWidth(labelSize);
            // The mark's width and the gap are taken off first, so a long city name gives way and
            // the mark stays inside the tile.
            const double captionWidth
                = std::min(labelMetrics.horizontalAdvance(caption), slot.frame.width() - markWidth - 2);
            const double rowWidth = captionWidth + (markWidth > 0 ? markWidth + 2 : 0);
            // Caption and mark are centred as one group: 40 px of caption and a 10 px mark make a
            // row of 52, which starts 26 left of the middle.
            const double left = slot.frame.center().x() - rowWidth / 2;
            const double labelTop = slot.face.bottom() + 2;
            painter.setPen(ink(0.9));
            drawFitted(painter, QRectF(left, labelTop, captionWidth, labelMetrics.height()), Qt::AlignCenter, caption,
                labelFont, 0.7);
            // Set on the caption's baseline. The call leaves its own pen and font in the painter,
            // so the pen has to be set again for the date.
            paintCallMark(painter, QPointF(left + captionWidth + 2, labelTop + labelMetrics.ascent()), zone, labelSize);
            // Type this small reaches the contrast of text only in the whole ink and, at its smallest,
            // with strokes of some weight.
            const QFont dateFont
                = systemFont((compact ? 6 : 7) * m_fontScale, compact ? QFont::DemiBold : QFont::Medium);
            painter.setPen(ink(1));
            drawFitted(painter,
                QRectF(slot.frame.left(), labelTop + labelMetrics.height() + 2, slot.frame.width(),
                    QFontMetricsF(dateFont).height()),
                Qt::AlignCenter, clockDateText(date, zone), dateFont, 0.7);
            break;
        }
        case Layout::singleDigital: {
            const QFont font = clockFont(design, singleDigitalClockSize(m_model.appFontSize.peek()), weight);
            const QFontMetricsF metrics(font);
            painter.setPen(ink(0.9));
            drawFitted(painter,
                QRectF(slot.frame.left() + 8, slot.frame.top(), slot.frame.width() - 16, metrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, clockTimeText(date, zone, format), font, 0.6);
            // The caption starts below the unshrunk height of the time, so it stays in place even
            // when a long time is drawn smaller.
            const double top = slot.frame.top() + metrics.height();
            captionRow(QRectF(slot.frame.left() + 8, top, slot.frame.width() - 16, slot.frame.bottom() - top),
                clockDateText(date, zone), city.toUpper());
            break;
        }
        case Layout::digitalRows: {
            const QRectF row = slot.frame.adjusted(8, 0, -8, 0);
            const double timeSize = singleDigitalClockSize(m_model.appFontSize.peek()) / 2;
            const QFont timeFont = clockFont(design, timeSize, weight);
            const QFontMetricsF timeMetrics(timeFont);
            const QString time = clockTimeText(date, zone, format);
            // The time takes no more than 60 % of the row, 188.4 of 314 px, so something is left
            // for the city and the date.
            const double timeWidth = std::min(timeMetrics.horizontalAdvance(time), row.width() * 0.6);
            // The time is aligned to the bottom of the row, so its baseline lies one descent above
            // it. The date and the city are placed from this line upwards.
            const double baseline = row.bottom() - timeMetrics.descent();
            painter.setPen(ink(0.88));
            drawFitted(painter, QRectF(row.right() - timeWidth, row.top(), timeWidth, row.height() - 0),
                Qt::AlignRight | Qt::AlignBottom, time, timeFont, 0.7);

            const double nameSize = 9 * m_fontScale;
            const QFont nameFont = systemFont(nameSize, QFont::DemiBold, 0.5);
            const QFont dateFont = systemFont(7 * m_fontScale, QFont::Medium);
            const QFontMetricsF nameMetrics(nameFont);
            const QFontMetricsF dateMetrics(dateFont);
            const double nameWidth = row.width() - timeWidth - 5;
            // Name line over the date, the date's baseline on the time's.
            const double dateTop = baseline - dateMetrics.ascent();
            const double nameTop = dateTop - 1 - nameMetrics.height();
            const double markWidth = callMarkWidth(nameSize);
            // The city's name gives way to the call mark and its gap of 3, and is then elided and
            // not shrunk, since its minimum scale is 1.
            const double cityWidth = std::min(nameMetrics.horizontalAdvance(city), nameWidth - markWidth - 3);
            painter.setPen(ink(0.9));
            drawFitted(painter, QRectF(row.left(), nameTop, cityWidth, nameMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, city, nameFont, 1);
            paintCallMark(painter, QPointF(row.left() + cityWidth + 3, nameTop + nameMetrics.ascent()), zone, nameSize);
            painter.setPen(ink(smallSecondaryTextOpacity));
            drawFitted(painter, QRectF(row.left(), dateTop, nameWidth, dateMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, clockDateText(date, zone), dateFont, 1);
            break;
        }
        }
    }
}

void WorldClockCard::presentTimeZonePicker(int index)
{
    // The position comes from a click area, and one that no longer has a clock is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= m_zones.size()) {
        return;
    }
    // The old popover has to close before m_presented is set. Closing runs its callback at once,
    // and if it belonged to the same clock, that callback would clear the new value.
    if (m_popover) {
        m_popover->close();
    }
    m_presented = index;
    // The popover isn't a child of the card and can close after the card is gone, so the callback
    // checks the guard before it touches any member.
    auto* popover = new ClockPopover([this, index, guard = QPointer<WorldClockCard>(this)] {
        if (guard) {
            pickerClosed(index);
        }
    });
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker = new DesktopClockTimeZonePicker(
        palette(), m_fontScale, m_zones[static_cast<std::size_t>(index)].id().toStdString(),
        [this, index, guard = QPointer<WorldClockCard>(this)](const std::string& identifier) {
            if (!guard) {
                return;
            }
            // `index` counts the clocks shown, while the model wants a position in the stored
            // list, so it is translated against the list as it is at the moment of the choice.
            m_model.setClockTimeZone(identifier, modelIndexOfClock(m_model.clockTimeZoneIdentifiers.peek(), index));
            m_presented.reset();
            if (m_popover) {
                // Closing only schedules the popover's deletion, so the picker whose callback is
                // running here lives on until control is back in the event loop.
                m_popover->close();
            }
        },
        popover);
    layout->addWidget(m_picker);
    m_popover = popover;
    // This signal comes late, perhaps when the next popover is already open. m_picker is cleared
    // only if it belonged to this popover or none is left, so that a newer picker isn't lost.
    connect(popover, &QObject::destroyed, this, [this, popover] {
        if (m_popover == popover || !m_popover) {
            m_picker = nullptr;
        }
    });
    // On the clock's trailing edge, kept on its screen.
    const QRectF frame = index < static_cast<int>(m_slots.size())
        ? fitTransform().mapRect(m_slots[static_cast<std::size_t>(index)].frame)
        : QRectF(rect());
    // The popover starts 6 px right of the clock, with its middle level with the clock's.
    QPoint origin = mapToGlobal(QPoint(
        static_cast<int>(frame.right()) + 6, static_cast<int>(frame.center().y()) - popover->sizeHint().height() / 2));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        const QSize size = popover->sizeHint();
        // On a screen from 0 to 1919 a popover 300 wide starts at 1619 at the latest. The inner
        // max covers a popover larger than the screen: std::clamp needs an upper bound no lower
        // than the first, and the popover is then held at the left edge.
        origin.setX(
            std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - size.width())));
        origin.setY(
            std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    }
    popover->move(origin);
    popover->show();
}

DesktopClockTimeZonePicker* WorldClockCard::presentedPicker() const
{
    // The picker is a child of the popover, so its pointer is handed out only while the popover
    // exists.
    return m_popover ? m_picker : nullptr;
}

void WorldClockCard::pickerClosed(int index)
{
    // Only the popover of the clock now presented may clear the value; one that belonged to
    // another clock leaves it alone.
    if (m_presented == index) {
        m_presented.reset();
    }
}

} // namespace quillfen
