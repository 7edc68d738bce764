/*
 * Builds a card of battery and thermal readings from three observed model values, and keeps its
 * text and colours in step with both the model and the palette. The constructor creates the
 * widgets once. After that, any change to the sample, the threshold or the safety message runs the
 * same full refresh, and so does a palette change. The card keeps a reference to the model, so the
 * model must outlive it.
 */
#include "Quillfen/Shell/Views/BatteryThermalCard.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/WindowIdentifiers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfen {

namespace {

void setLabelColor(QLabel& label, const QColor& color)
{
    // Only the text role changes; the label's other palette roles stay as they were. A colour set
    // this way stays on the label when its parent's palette changes, which is why the readings are
    // coloured again in changeEvent.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

BatteryThermalCard::BatteryThermalCard(AppModel& model, std::function<void(const QString&)> openWindow, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_openWindow(std::move(openWindow))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* temperatureLine = new QHBoxLayout;
    auto* title = new QLabel(shellText("Battery temperature").toUpper(), this);
    title->setTextFormat(Qt::PlainText);
    setScaledFont(*title, 10, QFont::DemiBold, 0.45);
    setInkOpacity(*title, 0.55);
    m_temperature = new QLabel(this);
    m_temperature->setTextFormat(Qt::PlainText);
    m_temperature->setObjectName(QStringLiteral("batteryTemperature"));
    setScaledFont(*m_temperature, 17, QFont::DemiBold);
    temperatureLine->addWidget(title, 0, Qt::AlignBaseline);
    temperatureLine->addStretch();
    temperatureLine->addWidget(m_temperature, 0, Qt::AlignBaseline);
    stack->addLayout(temperatureLine);

    auto* thermalLine = new QHBoxLayout;
    auto* thermalTitle = new QLabel(shellText("System thermal state"), this);
    thermalTitle->setTextFormat(Qt::PlainText);
    setScaledFont(*thermalTitle, 10);
    setInkOpacity(*thermalTitle, 0.55);
    m_thermal = new QLabel(this);
    m_thermal->setTextFormat(Qt::PlainText);
    m_thermal->setObjectName(QStringLiteral("thermalState"));
    setScaledFont(*m_thermal, 10);
    thermalLine->addWidget(thermalTitle);
    thermalLine->addStretch();
    thermalLine->addWidget(m_thermal);
    stack->addLayout(thermalLine);

    m_safety = new QLabel(this);
    // Plain text keeps QLabel from detecting markup in the message and rendering it as rich text.
    m_safety->setTextFormat(Qt::PlainText);
    m_safety->setObjectName(QStringLiteral("safetyMessage"));
    m_safety->setWordWrap(true);
    setScaledFont(*m_safety, 10);
    setLabelColor(*m_safety, SystemColor::orange);
    stack->addWidget(m_safety);

    m_historyButton = new QPushButton(shellText("Temperature History") + QStringLiteral("  ›"), this);
    m_historyButton->setObjectName(QStringLiteral("temperatureHistory"));
    m_historyButton->setFlat(true);
    m_historyButton->setMinimumHeight(34);
    styleHistoryButton();
    connect(m_historyButton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the click does nothing.
        if (m_openWindow) {
            m_openWindow(QString::fromLatin1(WindowIdentifiers::temperatureHistory));
        }
    });
    stack->addWidget(m_historyButton);

    // Observing starts only after the widgets exist, because refresh uses the labels without null
    // checks.
    m_model.latestSample.observe(this, [this] { refresh(); });
    m_model.highTemperatureThreshold.observe(this, [this] { refresh(); });
    m_model.safetyMessage.observe(this, [this] { refresh(); });
    refresh();
}

QString BatteryThermalCard::temperatureText() const
{
    return m_temperature->text();
}

QString BatteryThermalCard::thermalText() const
{
    return m_thermal->text();
}

QString BatteryThermalCard::safetyText() const
{
    return m_safetyText;
}

void BatteryThermalCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The readings' and the button's colours come from the palette: a dark one colours them again.
    if (event->type() == QEvent::PaletteChange && m_historyButton != nullptr) {
        // The button is created after the labels, so a non-null button means refresh can use them
        // all. Both calls restyle child widgets only, so they don't send this card another palette
        // change.
        styleHistoryButton();
        refresh();
    }
}

void BatteryThermalCard::styleHistoryButton()
{
    // Its text in the card's ink, given here: a style sheet keeps the colours it was first polished with.
    m_historyButton->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0 10px; border-radius: 9px; "
                       "background: rgba(127,127,127,0.12); color: %1; }")
            .arg(palette().color(QPalette::WindowText).name(QColor::HexRgb)));
}

void BatteryThermalCard::refresh()
{
    const auto& sample = m_model.latestSample.peek();
    // The colour is kept as a CardColor and turned into a real colour through the current palette
    // below, so the accessors don't depend on the theme.
    m_temperatureColor = batteryTemperatureColor(sample, m_model.highTemperatureThreshold.peek());
    m_thermalColor = thermalStateColor(sample);
    m_temperature->setText(batteryTemperatureText(sample));
    setLabelColor(*m_temperature, cardColor(m_temperatureColor, palette()));
    m_thermal->setText(thermalStateText(sample));
    setLabelColor(*m_thermal, cardColor(m_thermalColor, palette()));
    const auto& message = m_model.safetyMessage.peek();
    // The stored text leaves out the warning sign: for "Hot" safetyText() gives "Hot" while the
    // label reads "⚠ Hot".
    m_safetyText = message ? QString::fromStdString(*message) : QString();
    m_safety->setText(message ? QStringLiteral("⚠ ") + QString::fromStdString(*message) : QString());
    // Visibility follows whether a message is present, not its length: an empty but present
    // message still shows the sign. A hidden label takes no room in the layout.
    m_safety->setVisible(message.has_value());
}

} // namespace quillfen
