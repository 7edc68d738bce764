#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/SystemCards/DesktopClockStyle.h"
#include "core/Date.h"

#include <QPointer>
#include <QTimeZone>
#include <QTransform>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace quillfen {

class AppModel;
class DesktopClockTimeZonePicker;

// The texts of one clock (the card shows no seconds, offsets or abbreviations).
QString clockTimeText(Date date, const QTimeZone& zone, DesktopClockFormat format);
QString clockDateText(Date date, const QTimeZone& zone);
// "Tokyo | AM": the city and the half of the day of the zone's clock.
QString analogClockCaption(Date date, const QTimeZone& zone);
// The instant every clock shows: the converter's anchor plus its offset while it runs, else `now`.
Date displayedClockDate(const AppModel& model);
// "Current time" while the converter is off; else the weekday and time of the shown instant at the
// first clock.
QString timeZoneConverterTimeText(const AppModel& model, const QTimeZone& reference);
// The single digital clock's time size for the app's text size (44, 50, 59, 68 points).
double singleDigitalClockSize(AppFontSize size);

// The world clock card: one to four clocks (digital or analog), each opening a zone picker when
// clicked, and the time-zone converter below them. All its state but the open picker is the model's.
class WorldClockCard : public QWidget {
public:
    WorldClockCard(AppModel& model, double fontScale, QWidget* parent = nullptr);
    ~WorldClockCard() override;

    QSize sizeHint() const override;

    // The zones shown, in order (the normalised list of the model).
    const std::vector<QTimeZone>& clockTimeZones() const { return m_zones; }
    std::optional<int> presentedClockTimeZoneIndex() const { return m_presented; }
    // Opens the picker of clock `index` (what clicking the clock does).
    void presentTimeZonePicker(int index);
    DesktopClockTimeZonePicker* presentedPicker() const;
    // The picker of `index` reports that it closed.
    void pickerClosed(int index);
    QPushButton* converterButton() const { return m_converterButton; }
    QSlider* converterSlider() const { return m_slider; }
    QWidget* converterPanel() const { return m_converterPanel; }
    // The accessibility labels of the clocks' click areas, in order.
    std::vector<QString> clickAreaLabels() const;
    // The clocks' click areas, in order.
    const std::vector<QWidget*>& clickAreas() const { return m_clickAreas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        QRectF frame; // the whole clock with its texts: the click area
        QRectF face; // analog faces only
    };
    enum class Layout { singleAnalog, analogGrid, singleDigital, digitalRows };

    void refresh();
    // The ink of the converter's row, slider and button.
    void restyle();
    void layoutSlots();
    double clocksHeight() const;
    Layout layoutKind() const;
    const DesktopDashboardPalette& palette() const;
    QColor ink(double opacity) const;
    void paintCallMark(class QPainter& painter, QPointF origin, const QTimeZone& zone, double size) const;
    double callMarkWidth(double size) const;

    AppModel& m_model;
    double m_fontScale;
    std::vector<QTimeZone> m_zones;
    std::vector<Slot> m_slots;
    std::vector<QWidget*> m_clickAreas;
    // The clocks shrink (about the top centre) when the card is lower than they need.
    double m_fit = 1;
    QTransform fitTransform() const;
    std::optional<int> m_presented;
    // The minute of the model's clock the card last drew (time zones differ by whole minutes).
    std::optional<std::int64_t> m_paintedMinute;
    QPointer<QWidget> m_popover;
    DesktopClockTimeZonePicker* m_picker = nullptr;
    QWidget* m_converterPanel = nullptr;
    QLabel* m_converterIcon = nullptr;
    QLabel* m_converterText = nullptr;
    QPushButton* m_converterButton = nullptr;
    QSlider* m_slider = nullptr;
};

} // namespace quillfen
