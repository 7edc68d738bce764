#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/SystemCards/CalculatorState.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace quillfen {

class AppModel;

// What a calculator key looks like: its label's size, weight and colour and its fill.
enum class CalculatorKeyRole { digit, function, operation, equals };

// One key of the calculator's keypad: a rounded fill with its label, clickable over its whole
// rectangle, never taking the keyboard focus. A press applies the key's one operation.
class CalculatorKey final : public QAbstractButton {
    Q_OBJECT

public:
    CalculatorKey(const QString& label, CalculatorKeyRole role, const QString& accessibilityLabel,
        const DesktopDashboardPalette& palette, double fontScale, std::function<QColor()> themeColor, QWidget* parent);

    CalculatorKeyRole role() const { return m_role; }
    QColor labelColor() const;
    QColor fillColor() const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CalculatorKeyRole m_role;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    std::function<QColor()> m_themeColor;
};

// The two lines above the keypad: the expression line (a blank line of the same height when it is
// empty) and the display line, which shrinks to 0.48 of its size before it is cut short.
class CalculatorDisplayLines final : public QWidget {
    Q_OBJECT

public:
    CalculatorDisplayLines(const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);

    void setLines(const QString& expression, const QString& display);
    const QString& expressionText() const { return m_expression; }
    const QString& displayText() const { return m_display; }
    QFont expressionFont() const;
    QFont displayFont() const;
    // The display line's font after shrinking it to the width; `elided` says it still had to be cut.
    QFont fittedDisplayFont(bool* elided = nullptr) const;
    // The width `text` takes on the display line in `font`: every digit as wide as the widest one.
    static double displayAdvance(const QFont& font, const QString& text);
    // Where each line is drawn.
    QRectF expressionRect() const;
    QRectF displayRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QString m_expression;
    QString m_display;
};

// The calculator card's content below its title: the display lines and the nineteen keys. It holds no
// state of its own: it shows `AppModel::calculator` and applies one operation per key press, so a
// change the assistant makes shows at once.
class DesktopCalculatorModule final : public QWidget {
    Q_OBJECT

public:
    DesktopCalculatorModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);

    // The card's height, display font size and key height for the app font scale.
    static double cardHeight(double fontScale) { return 252 * fontScale; }
    static double displayFontSize(double fontScale) { return 30 * fontScale; }
    static double keyHeight(double fontScale) { return 30 * fontScale; }

    CalculatorDisplayLines* displayLines() const { return m_lines; }
    const std::vector<CalculatorKey*>& keys() const { return m_keys; }
    // The key with this accessibility label ("7", "Add", "Decimal point"), or none.
    CalculatorKey* key(const QString& accessibilityLabel) const;

private:
    void showState();

    AppModel& m_model;
    CalculatorDisplayLines* m_lines = nullptr;
    std::vector<CalculatorKey*> m_keys;
};

} // namespace quillfen
