#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>

#include <functional>

class QPainter;

namespace quillfen {

struct HalvaneThemeColor;

// The system font at `size` points times the app font scale; `rounded` takes the rounded design.
QFont plannerFont(double size, QFont::Weight weight, double fontScale, bool rounded = false);
QColor themeColorAt(const HalvaneThemeColor& color, double opacity);
// A time in the locale's short style, without seconds; a moment as its abbreviated date and short time.
QString shortTimeText(const QTime& time);
QString abbreviatedDateTimeText(const QDateTime& moment);

// The words of the planner cards, looked up with the English text as the key.
QString plannerText(const char* english);

// The symbols the planner cards draw, as line art filling `box`: "chevron.left", "chevron.right", "bell",
// "bell.fill", "pencil", "checkmark", "circle", "checkmark.circle.fill", "xmark", "plus.circle.fill",
// "line.3.horizontal", "calendar", "note.text", "checklist". Any other name draws nothing.
void paintPlannerSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// A small button showing one symbol in a tint; its help text is its tool tip and accessible name. It
// takes the first click without taking the keyboard focus.
class PlannerIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    PlannerIconButton(QString symbol, const QString& helpText, QColor tint, double side, QWidget* parent);
    void setSymbol(const QString& symbol, const QString& helpText, const QColor& tint);
    // The side of a restyled card's button (its text size changed).
    void setSide(double side);
    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
    double m_side;
};

// A flat text button drawn in the card's ink (its opacity halves while it is disabled).
class PlannerTextButton final : public QAbstractButton {
    Q_OBJECT

public:
    PlannerTextButton(const QString& title, QFont font, QColor color, QWidget* parent);
    void setBackground(QColor color, double horizontalInset, double verticalInset);
    void setTracking(double tracking);
    void setDrawOpacity(double opacity);
    // The font and colour of a restyled card (its tracking kept).
    void setStyle(QFont font, QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    QColor m_color;
    QColor m_background = Qt::transparent;
    double m_horizontalInset = 0;
    double m_verticalInset = 0;
    double m_opacity = 1;
};

} // namespace quillfen
