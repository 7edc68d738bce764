// The Desktop tab's "Appearance" section: dark or light cards, following the system's appearance, the
// theme colour, the solid wallpapers, the weather wallpaper and the tint over the desktop picture.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <array>
#include <cmath>

namespace quillfen {

namespace {

// A segment's index is its position in this array, both when the mode is read and when it is
// written. The titles are built from the same array, so reordering it moves titles and values
// together.
constexpr std::array<DesktopWeatherWallpaperMode, 3> weatherModes{
    DesktopWeatherWallpaperMode::off, DesktopWeatherWallpaperMode::fullScreen, DesktopWeatherWallpaperMode::centered};
// The tint picker lists its titles by hand as Off, Dark, White, so this order must match them.
// Swapping two entries here alone would make the "Dark" segment store the white tint.
constexpr std::array<DesktopWallpaperTintStyle, 3> tintStyles{
    DesktopWallpaperTintStyle::off, DesktopWallpaperTintStyle::dark, DesktopWallpaperTintStyle::white};
// This order must match the hand-written titles of the tint area picker: index 0 is "Full screen"
// and index 1 is "Behind stacks".
constexpr std::array<DesktopWallpaperTintScope, 2> tintScopes{
    DesktopWallpaperTintScope::fullScreen, DesktopWallpaperTintScope::moduleStacks};

// The opacity slider's steps: 0.05 to 0.8 in thousandths, so that it moves as if continuous.
constexpr double minimumTintOpacity = 0.05;
constexpr double maximumTintOpacity = 0.8;
// The range is 0.75 wide, so 750 steps make one step 0.001. If either limit changes, this count
// has to change too, or the step is no longer a thousandth.
constexpr int opacitySteps = 750;

// Turns a stored opacity into a slider position from 0 to 750. For 0.2 the distance from the
// minimum is 0.15, and 0.15 / 0.75 * 750 gives 150. Values outside the range are clamped first, so
// 0.9 lands on 750 and 0 on position 0.
int opacityPosition(double opacity)
{
    // Rounding rather than truncating matters because the floating-point result can fall just
    // under a whole number: 149.9999 must become 150, not 149.
    return int(std::lround((std::clamp(opacity, minimumTintOpacity, maximumTintOpacity) - minimumTintOpacity)
        / (maximumTintOpacity - minimumTintOpacity) * opacitySteps));
}

// The inverse of opacityPosition: position 150 gives 0.05 + 0.75 * 150 / 750 = 0.2. It does not
// clamp, so it relies on the slider's range of 0 to opacitySteps to stay between 0.05 and 0.8.
double opacityAt(int position)
{
    return minimumTintOpacity + (maximumTintOpacity - minimumTintOpacity) * position / double(opacitySteps);
}

// Writes the outcome of a solid wallpaper request into the window's feedback line.
void applySolidWallpaper(const SettingsPageContext& page, HalvaneWallpaperStyle style, QWidget* section)
{
    AppModel* model = &page.model;
    SettingsWindowState* state = &page.state;
    // QPointer becomes null when the section widget is destroyed, which lets the task notice after
    // its wait that the settings form is gone.
    QPointer<QWidget> alive(section);
    TaskHandle::start([model, state, alive, style](CancellationToken) -> QCoro::Task<> {
        const auto applied = co_await model->applyDesktopWallpaper(style, true);
        // The form can disappear while the request is pending. In that case only the message is
        // dropped; the wallpaper request itself has already finished.
        if (!alive) {
            co_return;
        }
        if (applied.ok()) {
            state->wallpaperFeedback.set(
                settingsText("Zentrova applied the %@ wallpaper.", settingsText(displayName(style))).toStdString());
        } else {
            // The error text goes into the message as it came, and it reaches the user through the
            // feedback label at the bottom of the section.
            state->wallpaperFeedback.set(settingsText(
                "Zentrova could not change the desktop wallpaper: %@", QString::fromStdString(applied.error()))
                                             .toStdString());
        }
    });
}

// Lets the user pick a new theme colour, starting from the current one. The model changes only
// when the dialog returns a valid colour that HalvaneThemeColor can represent; otherwise the old
// colour stays.
void chooseThemeColor(AppModel& model, QWidget* parent)
{
    // getColor blocks until the dialog closes. The empty options leave out the alpha channel
    // choice, in keeping with the swatch, which shows red, green and blue only.
    const QColor picked = QColorDialog::getColor(model.halvaneThemeColor.peek().color(), parent,
        settingsText("Zentrova theme color"), QColorDialog::ColorDialogOptions());
    // Qt returns an invalid colour when the user cancels, so this is the normal way out and not an
    // error.
    if (!picked.isValid()) {
        return;
    }
    if (const auto color = HalvaneThemeColor::fromColor(picked)) {
        model.halvaneThemeColor.set(*color);
    }
}

QWidget* themeColorRow(AppModel& model, QWidget* section)
{
    auto* swatch = new QPushButton(section);
    swatch->setObjectName(QStringLiteral("themeColor"));
    swatch->setFixedSize(44, 22);
    swatch->setAccessibleName(settingsText("Zentrova theme color"));
    // The swatch takes its colour from the model and not from the click handler, so a colour
    // changed elsewhere shows up here as well.
    keepUpdated(swatch, [&model, swatch] {
        const QColor color = model.halvaneThemeColor.get().color();
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid palette(mid); "
                                             "border-radius: 5px; }")
                                  .arg(color.name(QColor::HexRgb)));
    });
    QObject::connect(swatch, &QPushButton::clicked, swatch, [&model, swatch] { chooseThemeColor(model, swatch); });
    auto* row = labelledRow(settingsText("Zentrova theme color"), swatch, section);
    setSymbol(row, "paintpalette");
    return row;
}

QWidget* solidWallpaperRow(const SettingsPageContext& page, QWidget* section)
{
    auto* buttons = new QWidget(section);
    buttons->setObjectName(QStringLiteral("solidWallpaper"));
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (const HalvaneWallpaperStyle style : allHalvaneWallpaperStyles) {
        auto* button = new QPushButton(settingsText(displayName(style)), buttons);
        // fromLatin1 gets a bare pointer and reads up to a zero byte, so rawValue has to return
        // null-terminated text.
        button->setObjectName(QStringLiteral("solidWallpaper.") + QString::fromLatin1(rawValue(style).data()));
        // The page is captured by value because the reference parameter is only good for the build
        // call, while clicks come later. The copy still refers to the same model and window state.
        QObject::connect(button, &QPushButton::clicked, button,
            [page, style, section] { applySolidWallpaper(page, style, section); });
        line->addWidget(button);
    }
    // The guided tour points at this row for its wallpaper step.
    buttons->setProperty("tourAnchor", QStringLiteral("wallpaper"));
    auto* row = labelledRow(settingsText("Solid wallpaper"), buttons, section);
    setSymbol(row, "photo");
    return row;
}

QWidget* opacityRow(AppModel& model, QWidget* section)
{
    auto* content = new QWidget(section);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* slider = new QSlider(Qt::Horizontal, content);
    slider->setObjectName(QStringLiteral("tintOpacity"));
    slider->setRange(0, opacitySteps);
    slider->setFixedWidth(180);
    slider->setAccessibleName(settingsText("Tint opacity"));
    auto* value = new QLabel(content);
    value->setTextFormat(Qt::PlainText);
    value->setObjectName(QStringLiteral("tintOpacityValue"));
    // The fixed width, right alignment and monospace digits keep the percentage and the slider
    // from shifting as the number changes during a drag.
    value->setFixedWidth(36);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = value->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    value->setFont(digits);
    keepUpdated(slider, [&model, slider, value] {
        const double opacity = model.desktopWallpaperTintOpacity.get();
        {
            // Without the blocker, setValue would emit valueChanged and write the rounded position
            // back. A stored 0.3004 sits at position 250, so merely showing it would change the
            // model to 0.3.
            const QSignalBlocker quiet(slider);
            slider->setValue(opacityPosition(opacity));
        }
        // The label shows the stored opacity and not the slider position, so a stored value
        // outside the slider's range is still reported as it is.
        value->setText(percentText(opacity));
    });
    // Each step of a drag is written to the model at once, and the percentage label then follows
    // from the model.
    QObject::connect(slider, &QSlider::valueChanged, slider,
        [&model](int position) { model.desktopWallpaperTintOpacity.set(opacityAt(position)); });
    line->addWidget(slider);
    line->addWidget(value);
    auto* row = labelledRow(settingsText("Tint opacity"), content, section);
    setSymbol(row, "slider.horizontal.3");
    // The opacity has no effect to show while the tint is off, so the row is disabled. The stored
    // value is left alone and is there again when a tint is chosen.
    enableWhile(row, [&model] { return model.desktopWallpaperTintStyle.get() != DesktopWallpaperTintStyle::off; });
    return row;
}

void buildAppearanceSection(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    QVBoxLayout* rows = sectionColumn(section);

    auto* dark = boundToggle(
        settingsText("Dark wallpaper mode"), [&model] { return model.usesDarkDesktopAppearance.get(); },
        [&model](bool on) {
            // A manual choice always ends automatic matching.
            model.automaticallyMatchesSystemWallpaperAppearance.set(false);
            // Matching is switched off before this value is stored, so the manual choice is never
            // set while automatic matching is still on.
            model.usesDarkDesktopAppearance.set(on);
        },
        section);
    dark->setObjectName(QStringLiteral("darkWallpaperMode"));
    setSymbol(dark, "moon.fill");
    rows->addWidget(dark);

    // The toggle and its AUTO badge share a row of their own, and the stretch at the end keeps the
    // badge next to the toggle instead of at the far edge.
    auto* followRow = new QWidget(section);
    auto* followLine = new QHBoxLayout(followRow);
    followLine->setContentsMargins(0, 0, 0, 0);
    followLine->setSpacing(8);
    // Switching this on or off writes only the matching flag. The dark mode value is not touched
    // here, so switching it off keeps whichever appearance is current.
    auto* follow = boundToggle(
        settingsText("Follow Linux appearance"),
        [&model] { return model.automaticallyMatchesSystemWallpaperAppearance.get(); },
        [&model](bool on) { model.automaticallyMatchesSystemWallpaperAppearance.set(on); }, followRow);
    follow->setObjectName(QStringLiteral("followSystemAppearance"));
    setSymbol(follow, "circle.lefthalf.filled");
    followLine->addWidget(follow);
    auto* badge = new QLabel(settingsText("AUTO"), followRow);
    badge->setTextFormat(Qt::PlainText);
    badge->setObjectName(QStringLiteral("autoBadge"));
    badge->setContentsMargins(6, 2, 6, 2);
    QFont badgeFont = badge->font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.8);
    badgeFont.setWeight(QFont::DemiBold);
    badge->setFont(badgeFont);
    // The alpha of 31 out of 255 is about 12 percent, a faint grey that works over both light and
    // dark backgrounds.
    badge->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); background: rgba(128, 128, 128, 31); "
                                        "border-radius: 8px; }"));
    followLine->addWidget(badge);
    followLine->addStretch(1);
    rows->addWidget(followRow);

    rows->addWidget(themeColorRow(model, section));
    rows->addWidget(solidWallpaperRow(page, section));

    QStringList weatherTitles;
    for (const auto mode : weatherModes) {
        weatherTitles << settingsText(title(mode));
    }
    // optionIndex turns the stored mode into a segment index and the write callback turns an index
    // back into a mode; index 1 stores fullScreen. The callback uses the index unchecked, so it
    // must stay within weatherModes.
    auto* weather = boundSegmented(
        weatherTitles, [&model] { return optionIndex(weatherModes, model.desktopWeatherWallpaper.get()); },
        [&model](int i) { model.desktopWeatherWallpaper.set(weatherModes[std::size_t(i)]); }, section);
    weather->setObjectName(QStringLiteral("weatherWallpaper"));
    auto* weatherRow = labelledRow(settingsText("Weather wallpaper"), weather, section);
    setSymbol(weatherRow, "cloud.sun");
    rows->addWidget(weatherRow);

    auto* tint = boundSegmented(
        {settingsText("Off"), settingsText("Dark"), settingsText("White")},
        [&model] { return optionIndex(tintStyles, model.desktopWallpaperTintStyle.get()); },
        [&model](int i) { model.desktopWallpaperTintStyle.set(tintStyles[std::size_t(i)]); }, section);
    tint->setObjectName(QStringLiteral("wallpaperTint"));
    auto* tintRow = labelledRow(settingsText("Wallpaper tint"), tint, section);
    setSymbol(tintRow, "circle.righthalf.filled");
    rows->addWidget(tintRow);

    auto* area = boundSegmented(
        {settingsText("Full screen"), settingsText("Behind stacks")},
        [&model] { return optionIndex(tintScopes, model.desktopWallpaperTintScope.get()); },
        [&model](int i) { model.desktopWallpaperTintScope.set(tintScopes[std::size_t(i)]); }, section);
    area->setObjectName(QStringLiteral("tintArea"));
    auto* areaRow = labelledRow(settingsText("Tint area"), area, section);
    setSymbol(areaRow, "rectangle.inset.filled");
    // Uses the same condition as the opacity row, so both tint details become available together
    // once a style other than off is selected.
    enableWhile(areaRow, [&model] { return model.desktopWallpaperTintStyle.get() != DesktopWallpaperTintStyle::off; });
    rows->addWidget(areaRow);

    rows->addWidget(opacityRow(model, section));

    auto* feedback = captionLabel(QString(), section);
    feedback->setObjectName(QStringLiteral("wallpaperFeedback"));
    setSymbol(feedback, "checkmark.circle");
    SettingsWindowState& state = page.state;
    // With no message the label is emptied and hidden, so it takes no room in the column. The
    // first finished wallpaper request sets a message and makes it appear.
    keepUpdated(feedback, [&state, feedback] {
        const auto text = state.wallpaperFeedback.get();
        feedback->setText(displayText(text.value_or(std::string())));
        feedback->setVisible(text.has_value());
    });
    rows->addWidget(feedback);

    rows->addWidget(captionLabel(
        settingsText("AUTO follows the computer’s scheduled Light and Dark appearance. The theme color controls "
                     "Zentrova accents and the visualizer’s monochrome mode. Solid wallpapers apply to every display. "
                     "Full-screen tint covers the desktop; Behind Stacks creates a soft tint that gradually fades "
                     "into the wallpaper around each module column."),
        section));
}

} // namespace

// Only records the section; buildAppearanceSection runs later, when the Desktop tab assembles its
// layout form.
void registerAppearanceSettingsSection()
{
    registerSettingsSection({DesktopSettingsCategory::layout, settingsSectionOrder::appearance, "Appearance",
        buildAppearanceSection, "paintbrush"});
}

} // namespace quillfen
