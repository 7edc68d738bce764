#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"

#include <QFont>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QButtonGroup;

namespace quillfen {

// The studio views' words, looked up with the English text as the key.
QString studioText(const char* english);

// The look the studio views share: the dashboard palette's ink and the app font scale.
struct SynthStudioStyle {
    // The share of its colour that the text of a disabled control keeps.
    static constexpr double disabledOpacity = 0.35;

    DesktopDashboardPalette palette = DesktopDashboardPalette::defaultPalette();
    double fontScale = 1.0;

    // The caption font (10 points times the scale) in a weight.
    QFont caption(QFont::Weight weight = QFont::Normal) const;
    QFont font(double points, QFont::Weight weight = QFont::Normal) const;
    QColor ink(double opacity = 1.0) const;
    QColor secondary() const { return ink(0.62); }
    static QColor accent();
    static QColor red();
    // Gives a widget and its children the ink as text colour (dimmed where disabled) and the caption font.
    void apply(QWidget* widget) const;
    // A label in the secondary colour.
    void makeSecondary(QLabel* label) const;
};

// A column or a row laid out on `widget`, without margins.
QVBoxLayout* studioColumn(QWidget* widget, int spacing);
QHBoxLayout* studioRow(QWidget* widget, int spacing = -1);
// A label named `objectName` (how tests and accessibility find it).
QLabel* studioLabel(QWidget* parent, const char* objectName, const QString& text = {});

// Marks a checkable button's on state in the accent colour (segments and toggles in button style).
void showCheckedInAccent(QToolButton* button);

// Re-runs a view's refresh once (on the next turn of the event loop) after anything it read from
// an observable model has changed. The reads are those made inside `refresh`.
class ViewRefresher {
public:
    ViewRefresher(QObject* owner, std::function<void()> refresh);
    void refreshNow();
    void schedule();

private:
    QObject* m_owner;
    std::function<void()> m_refresh;
    ObservationTracking m_tracking;
    bool m_scheduled = false;
};

// A horizontal slider over a range of doubles. `onEdit` hears every value the user moves it to,
// while dragging too; `setValueQuietly` moves it without telling.
class StudioSlider final : public QSlider {
public:
    StudioSlider(double minimum, double maximum, QWidget* parent = nullptr);
    void setValueQuietly(double value);
    double doubleValue() const;
    // Moves the slider as the user would (tests and keyboard), telling `onEdit`.
    void edit(double value);
    std::function<void(double)> onEdit;

protected:
    // The wheel scrolls what holds the slider (the workspace), never the slider itself.
    void wheelEvent(QWheelEvent* event) override;

private:
    double m_minimum;
    double m_maximum;
    bool m_quiet = false;
};

// A label with minus and plus buttons that step an integer within a range. `onStep` hears the new
// value; the shown value changes only through `setValue` (the model's answer).
class StudioStepper final : public QWidget {
public:
    StudioStepper(int minimum, int maximum, int stepSize, QWidget* parent = nullptr);
    void setValue(int value);
    int value() const { return m_value; }
    void setText(const QString& text);
    QString text() const;
    QToolButton* decrementButton() const { return m_minus; }
    QToolButton* incrementButton() const { return m_plus; }
    std::function<void(int)> onStep;

private:
    void step(int direction);
    void updateButtons();

    int m_minimum;
    int m_maximum;
    int m_step;
    int m_value;
    QLabel* m_label;
    QToolButton* m_minus;
    QToolButton* m_plus;
};

// A row of exclusive segments. `onChoose` hears the index the user picked; `setSelected` shows the
// model's value without telling.
class StudioSegmentedPicker final : public QWidget {
public:
    StudioSegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);
    void setSelected(int index);
    int selected() const;
    QToolButton* segment(int index) const;
    std::function<void(int)> onChoose;

private:
    QButtonGroup* m_group;
    std::vector<QToolButton*> m_segments;
};

} // namespace quillfen
