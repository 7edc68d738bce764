/*
 * Shared parts of the studio views: text lookup, fonts and colours, margin-free layouts, and input
 * widgets that keep the user's edits apart from the model's values. A user's action leaves a
 * widget through its callback, while the setters that show a model value do not call it, so a
 * refresh cannot echo back as an edit. ViewRefresher closes the circle: it runs a view's refresh
 * under observation tracking and gathers later changes into one queued rerun.
 */
#include "Quillfen/SynthStudio/Views/SynthStudioViewKit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillfen {

// All studio views share the one translation context named here, so a text used in two views has a
// single translation. Where none is found, translate() returns the English text.
QString studioText(const char* english)
{
    return QCoreApplication::translate("SynthTrackWorkspace", english);
}

QFont SynthStudioStyle::font(double points, QFont::Weight weight) const
{
    QFont result = QApplication::font();
    result.setPointSizeF(points * fontScale);
    result.setWeight(weight);
    return result;
}

QFont SynthStudioStyle::caption(QFont::Weight weight) const
{
    return font(10, weight);
}

// The opacity multiplies the alpha the palette's ink already has: an ink of alpha 0.8 at opacity
// 0.5 comes out at 0.4. The clamp keeps the result in the range setAlphaF() accepts.
QColor SynthStudioStyle::ink(double opacity) const
{
    QColor color = palette.ink;
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor SynthStudioStyle::accent()
{
    return QColor(10, 132, 255);
}

QColor SynthStudioStyle::red()
{
    return QColor(255, 69, 58);
}

// Starts from the widget's own palette, so roles not named below keep their colours.
void SynthStudioStyle::apply(QWidget* widget) const
{
    QPalette colors = widget->palette();
    // Text of a disabled control is dimmed, so that it does not read as one that can be used.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // Without a group, setColor() writes the role for all groups, the disabled one included,
        // so the dimmed colour has to be set after it.
        colors.setColor(role, palette.ink);
        colors.setColor(QPalette::Disabled, role, ink(disabledOpacity));
    }
    colors.setColor(QPalette::PlaceholderText, secondary());
    // Controls drawn by the toolkit sit on the card's surface, in the card's shade.
    const bool dark = palette.isForDarkWallpaper;
    colors.setColor(QPalette::Window, dark ? QColor(28, 34, 44) : QColor(242, 242, 244));
    colors.setColor(QPalette::Button, dark ? QColor(58, 64, 76) : QColor(228, 228, 232));
    colors.setColor(QPalette::Base, dark ? QColor(36, 42, 54) : QColor(255, 255, 255));
    colors.setColor(QPalette::AlternateBase, dark ? QColor(44, 50, 62) : QColor(246, 246, 248));
    colors.setColor(QPalette::Light, dark ? QColor(90, 96, 108) : QColor(255, 255, 255));
    colors.setColor(QPalette::Midlight, dark ? QColor(74, 80, 92) : QColor(236, 236, 240));
    colors.setColor(QPalette::Mid, dark ? QColor(48, 54, 66) : QColor(200, 200, 206));
    colors.setColor(QPalette::Dark, dark ? QColor(20, 24, 32) : QColor(160, 160, 168));
    colors.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    colors.setColor(QPalette::Highlight, accent());
    widget->setPalette(colors);
    widget->setFont(caption());
}

void SynthStudioStyle::makeSecondary(QLabel* label) const
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, secondary());
    label->setPalette(colors);
}

QVBoxLayout* studioColumn(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A negative spacing, the default, leaves the distance to the widget style.
QHBoxLayout* studioRow(QWidget* widget, int spacing)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// Plain text keeps characters such as "<" in a text from being read as markup.
QLabel* studioLabel(QWidget* parent, const char* objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// A style sheet cannot call accent(), so its 10, 132, 255 is written out and must be changed along
// with it. The disabled rule comes last: it is as specific as the checked one, so on a button that
// is both, its text colour wins.
void showCheckedInAccent(QToolButton* button)
{
    button->setStyleSheet(QStringLiteral(
        "QToolButton { background-color: rgba(128, 128, 128, 40); border: 1px solid rgba(128, 128, 128, 90); "
        "border-radius: 4px; padding: 3px 8px; color: palette(button-text); } "
        "QToolButton:checked { background-color: rgba(10, 132, 255, 120); border-color: rgba(10, 132, 255, 170); "
        "color: white; } "
        "QToolButton:disabled { color: rgba(128, 128, 128, 160); }"));
}

// The owner is also the context of the queued call, which Qt drops if the owner is destroyed
// first.
ViewRefresher::ViewRefresher(QObject* owner, std::function<void()> refresh)
    : m_owner(owner)
    , m_refresh(std::move(refresh))
{
}

// The flag is cleared before the refresh runs, so a change made during it can schedule another.
// The new tracking replaces the old one, because each run may read different values.
void ViewRefresher::refreshNow()
{
    m_scheduled = false;
    m_tracking = withObservationTracking(m_refresh, [this] { schedule(); });
}

// Several changes in one turn lead to one refresh, since only the first finds the flag down. The
// queued call also keeps the refresh from running inside the code that is changing the model.
void ViewRefresher::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        m_owner,
        [this] {
            // A direct refreshNow() may have run since this call was queued; it lowered the flag,
            // and there is nothing left to do.
            if (m_scheduled)
                refreshNow();
        },
        Qt::QueuedConnection);
}

namespace {
// The resolution of every StudioSlider: over 0 to 24 one step is 0.024, over -24 to 24 it is
// 0.048.
constexpr int sliderSteps = 1000;
}

StudioSlider::StudioSlider(double minimum, double maximum, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    setRange(0, sliderSteps);
    // valueChanged is emitted inside setValue(), which is why a flag raised around that call is
    // enough to silence it.
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!m_quiet && onEdit)
            onEdit(doubleValue());
    });
}

// Maps the value to the nearest step: 6 in a range of 0 to 24 is a quarter, position 250. Values
// outside the range stop at its ends, and an empty range gives position 0 instead of a division by
// zero.
void StudioSlider::setValueQuietly(double value)
{
    const double fraction = m_maximum > m_minimum ? (value - m_minimum) / (m_maximum - m_minimum) : 0;
    const int position = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * sliderSteps));
    m_quiet = true;
    setValue(position);
    m_quiet = false;
}

// An ignored wheel event goes on to the parent widget, so the scroll area around it can take it.
void StudioSlider::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

// The reverse of the mapping in setValueQuietly(): position 250 over 0 to 24 gives 6. The result
// lies on a step, so it can differ slightly from the value that was set.
double StudioSlider::doubleValue() const
{
    return m_minimum + (m_maximum - m_minimum) * value() / static_cast<double>(sliderSteps);
}

// Leaves the quiet flag down, so onEdit is called; a value that rounds to the present position
// changes nothing and is not reported.
void StudioSlider::edit(double value)
{
    const double fraction = m_maximum > m_minimum ? (value - m_minimum) / (m_maximum - m_minimum) : 0;
    setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * sliderSteps)));
}

// Starts at the minimum with the minus button disabled, until setValue() brings the model's
// number.
StudioStepper::StudioStepper(int minimum, int maximum, int stepSize, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(stepSize)
    , m_value(minimum)
    , m_label(new QLabel(this))
    , m_minus(new QToolButton(this))
    , m_plus(new QToolButton(this))
{
    auto* layout = studioRow(this, 4);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    m_minus->setText(QStringLiteral("−"));
    m_plus->setText(QStringLiteral("+"));
    m_minus->setObjectName(QStringLiteral("decrement"));
    m_plus->setObjectName(QStringLiteral("increment"));
    layout->addWidget(m_minus);
    layout->addWidget(m_plus);
    connect(m_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateButtons();
}

// Stores the number without clamping. With a maximum of 180, a model value of 190 is kept, the
// plus button is disabled, and one step down gives 180.
void StudioStepper::setValue(int value)
{
    m_value = value;
    updateButtons();
}

void StudioStepper::setText(const QString& text)
{
    m_label->setText(text);
}

QString StudioStepper::text() const
{
    return m_label->text();
}

// Only proposes a value: m_value stays until the model answers through setValue(). The last step
// may be shorter, so with steps of 5 and a maximum of 180, 178 goes to 180.
void StudioStepper::step(int direction)
{
    const int next = std::clamp(m_value + direction * m_step, m_minimum, m_maximum);
    if (next != m_value && onStep)
        onStep(next);
}

void StudioStepper::updateButtons()
{
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
}

// Each button's id in the group is its index in the labels, so idClicked and checkedId() give the
// index directly.
StudioSegmentedPicker::StudioSegmentedPicker(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = studioRow(this, 0);
    m_group->setExclusive(true);
    for (int index = 0; index < labels.size(); ++index) {
        auto* segment = new QToolButton(this);
        segment->setText(labels[index]);
        segment->setCheckable(true);
        showCheckedInAccent(segment);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(segment, index);
        layout->addWidget(segment);
        m_segments.push_back(segment);
    }
    // idClicked comes from clicks and not from setChecked(), so setSelected() stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        if (onChoose)
            onChoose(index);
    });
}

// An index outside the labels leaves the selection as it is.
void StudioSegmentedPicker::setSelected(int index)
{
    if (index >= 0 && index < static_cast<int>(m_segments.size()))
        m_segments[static_cast<std::size_t>(index)]->setChecked(true);
}

// Returns -1 while no segment is checked.
int StudioSegmentedPicker::selected() const
{
    return m_group->checkedId();
}

// Unlike setSelected(), an index outside the labels throws std::out_of_range here.
QToolButton* StudioSegmentedPicker::segment(int index) const
{
    return m_segments.at(static_cast<std::size_t>(index));
}

} // namespace quillfen
