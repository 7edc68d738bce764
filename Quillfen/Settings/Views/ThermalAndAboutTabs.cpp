// The Thermal tab (thermal safety and the temperature history) and the About tab.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

// Builds the Thermal page from three sections: the cutoff, the history and a note. The callbacks
// capture the model and the window state by reference, so both must outlive the page's widgets.
QWidget* makeThermalSettingsTab(const SettingsPageContext& page, QWidget* parent)
{
    AppModel& model = page.model;
    SettingsWindowState& state = page.state;
    QWidget* form = nullptr;
    // Two widgets come back: the sections go into form, the column inside, while scroll is the
    // outer widget that this function names and returns.
    QWidget* scroll = makeSettingsForm(parent, &form);
    scroll->setObjectName(QStringLiteral("thermalTab"));

    QGroupBox* safety = addFormSection(form, settingsText("Thermal Safety"));
    QVBoxLayout* rows = sectionColumn(safety);
    auto* stop = boundToggle(
        settingsText("End active sessions at the cutoff"), [&model] { return model.stopAtHighTemperature.get(); },
        [&model](bool on) { model.stopAtHighTemperature.set(on); }, safety);
    stop->setObjectName(QStringLiteral("stopAtHighTemperature"));
    rows->addWidget(stop);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* cutoffLabel = new QLabel(settingsText("Battery temperature cutoff"), safety);
    cutoffLabel->setTextFormat(Qt::PlainText);
    setSymbol(cutoffLabel, "thermometer.high");
    header->addWidget(cutoffLabel);
    header->addStretch(1);
    auto* badge = new QLabel(safety);
    badge->setTextFormat(Qt::PlainText);
    badge->setObjectName(QStringLiteral("cutoffBadge"));
    badge->setContentsMargins(10, 5, 10, 5);
    header->addWidget(badge);
    rows->addLayout(header);
    auto* slider = new QSlider(Qt::Horizontal, safety);
    slider->setObjectName(QStringLiteral("cutoffSlider"));
    slider->setRange(minimumTemperatureCutoff, maximumTemperatureCutoff);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setAccessibleName(settingsText("Battery temperature cutoff"));
    // Carries the model's threshold to the slider, the badge and the accessible description, so a
    // change made elsewhere shows here too. The captured badge and section are plain pointers,
    // valid because they belong to the same section as the slider.
    keepUpdated(slider, [&model, slider, badge, safety] {
        const double threshold = model.highTemperatureThreshold.get();
        const ThermalCutoffBadge shown = thermalCutoffBadge(threshold);
        {
            // Without the blocker, setValue would emit valueChanged and the handler below would
            // write the displayed value back. Merely opening the page could then change a stored
            // threshold that is fractional or out of range.
            const QSignalBlocker quiet(slider);
            // Clamped before the cast to int, so a very large value ends at a limit instead of
            // being narrowed. If the maximum is 50 and the badge gives 60 degrees, the handle
            // stands at 50 and the model keeps its own value.
            slider->setValue(
                int(std::clamp<long long>(shown.degrees, minimumTemperatureCutoff, maximumTemperatureCutoff)));
        }
        slider->setAccessibleDescription(shown.accessibilityValue);
        badge->setText(shown.text);
        const QColor colour = shown.isWarm ? QColor(255, 149, 0) : safety->palette().color(QPalette::Highlight);
        QColor fill = colour;
        // The fill is the text colour at 12 % opacity, so both change together between the warm
        // and the normal case.
        fill.setAlphaF(0.12f);
        // HexArgb keeps the alpha in the colour's name. The default format drops it, and the badge
        // would get a solid fill in the same colour as its text.
        badge->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px; font-weight: 600; }")
                .arg(colour.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
        badge->setProperty("isWarm", shown.isWarm);
    });
    // Connected after setRange on purpose: moving the initial value 0 up to a higher minimum emits
    // valueChanged, and that minimum would overwrite the stored threshold. A user's move is stored
    // as whole degrees, and the update above then sets the slider silently.
    QObject::connect(slider, &QSlider::valueChanged, slider,
        [&model](int degrees) { model.highTemperatureThreshold.set(double(degrees)); });
    rows->addWidget(slider);
    auto* scale = new QHBoxLayout;
    for (const char* mark : {"35 °C", "", "Recommended: 45 °C", "", "50 °C"}) {
        // A mark without characters becomes a stretch, which spreads the labels along the width
        // under the slider.
        if (*mark == '\0') {
            scale->addStretch(1);
            continue;
        }
        auto* label = captionLabel(settingsText(mark), safety);
        label->setWordWrap(false);
        scale->addWidget(label);
    }
    rows->addLayout(scale);
    rows->addWidget(captionLabel(settingsText("The session toggle applies to keep-awake sessions."), safety));
    rows->addWidget(captionLabel(
        settingsText("A Serious or Critical Linux thermal state stops either one regardless of this setting."),
        safety));

    QGroupBox* history = addFormSection(form, settingsText("Temperature History"));
    QStringList choices;
    // The texts are added in the order of temperatureRetentionChoices, so a picker index is also
    // an index into that array. Both callbacks below depend on this.
    for (const int days : temperatureRetentionChoices) {
        choices << (days == 1 ? settingsText("%d day", days) : settingsText("%d days", days));
    }
    auto* retention = boundPicker(
        choices,
        [&model] {
            const int days = model.retentionDays.get();
            for (std::size_t i = 0; i < temperatureRetentionChoices.size(); ++i) {
                if (temperatureRetentionChoices[i] == days) {
                    return int(i);
                }
            }
            // A stored number of days that is not among the choices gives -1, meaning that no
            // entry matches, and the stored value is left alone.
            return -1;
        },
        [&model](int i) { model.retentionDays.set(temperatureRetentionChoices[std::size_t(i)]); }, history);
    retention->setObjectName(QStringLiteral("retentionDays"));
    sectionColumn(history)->addWidget(labelledRow(settingsText("Keep history for"), retention, history));
    auto* clear = new QPushButton(settingsText("Clear Temperature History…"), history);
    clear->setObjectName(QStringLiteral("clearTemperatureHistory"));
    clear->setProperty("destructive", true);
    // The click deletes nothing. It only raises the flag in the shared window state, and the
    // window asks for confirmation before the history is cleared.
    QObject::connect(clear, &QPushButton::clicked, clear, [&state] { state.confirmingClearHistory.set(true); });
    sectionColumn(history)->addWidget(clear, 0, Qt::AlignLeft);

    QGroupBox* note = addFormSection(form, QString());
    sectionColumn(note)->addWidget(captionLabel(settingsText("Zentrova records the built-in battery sensor once per "
                                                             "minute and stores it only in your data folder."),
        note));
    return scroll;
}

// Builds the About page as one column, held in the middle of the tab by equal stretches above and
// below. Its buttons open the website or raise a flag for the window, and nothing on the page
// writes to the model.
QWidget* makeAboutSettingsTab(const SettingsPageContext& page, QWidget* parent)
{
    SettingsWindowState& state = page.state;
    auto* tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("aboutTab"));
    auto* stack = new QVBoxLayout(tab);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(16);
    stack->addStretch(1);
    // The icon is optional twice over: the service may be unset, and it may return null. In both
    // cases the column starts with the name.
    if (page.services.makeBrandIcon) {
        if (QWidget* icon = page.services.makeBrandIcon(tab)) {
            icon->setFixedSize(52, 52);
            stack->addWidget(icon, 0, Qt::AlignHCenter);
        }
    }
    auto* name = new QLabel(QStringLiteral("ZENTROVA"), tab);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    // Scaled from the label's own font, so the title keeps its proportion to the desktop's text
    // size: 10 points become 16.
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    bold.setBold(true);
    name->setFont(bold);
    stack->addWidget(name, 0, Qt::AlignHCenter);
    auto* tagline = new QLabel(settingsText("Free desktop system and thermal monitor"), tab);
    tagline->setTextFormat(Qt::PlainText);
    stack->addWidget(tagline, 0, Qt::AlignHCenter);
    auto* warning = new QLabel(settingsText("Closed-lid mode uses a low-level Linux power control and requires "
                                            "adequate ventilation. Never place a running laptop where its vents are "
                                            "obstructed or inside a closed bag."),
        tab);
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignHCenter);
    warning->setFixedWidth(380);
    // Centred by stretches, not by alignment, so that the layout gives the wrapped text its height.
    auto* warningLine = new QHBoxLayout;
    warningLine->addStretch(1);
    warningLine->addWidget(warning);
    warningLine->addStretch(1);
    stack->addLayout(warningLine);
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    links->addStretch(1);
    auto* website = new QPushButton(QStringLiteral("quillfen.com"), tab);
    website->setObjectName(QStringLiteral("website"));
    website->setFlat(true);
    setSymbol(website, "globe");
    // The context is captured by value because the click comes long after this function, and its
    // reference parameter, are gone.
    QObject::connect(website, &QPushButton::clicked, website, [page] { page.openURL("https://quillfen.com"); });
    links->addWidget(website);
    auto* usage = new QPushButton(plainText(settingsText("Data Sources & API Usage…")), tab);
    usage->setObjectName(QStringLiteral("dataSources"));
    usage->setFlat(true);
    setSymbol(usage, "network");
    // Only sets the flag in the window state; the sheet itself belongs to the window, not to this
    // tab.
    QObject::connect(usage, &QPushButton::clicked, usage, [&state] { state.showingAPIUsage.set(true); });
    links->addWidget(usage);
    links->addStretch(1);
    stack->addLayout(links);
    auto* version = captionLabel(currentVersionText(page.services.version), tab);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    stack->addWidget(version);
    stack->addStretch(1);
    return tab;
}

} // namespace quillfen
