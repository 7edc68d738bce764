/*
 * Builds the animated wallpaper section: an on/off switch, the animation picker, shared sliders, a
 * group of parameters for each animation, and a footer. The controls share one observable
 * configuration in the model. User input copies that configuration, changes one field and sets the
 * whole again; refresh callbacks read it and bring the widgets up to date. Slider and picker
 * refreshes block signals, so showing a value does not write it back. Parameter groups are all
 * created up front, and switching animations just changes which one is visible.
 */
#include "Quillfen/Settings/Views/AnimatedWallpaperSettingsSection.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "Quillfen/Settings/Views/SystemAudioStatusRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace quillfen {

namespace {

using Configuration = DesktopAnimatedWallpaperConfiguration;

// QSlider holds integers, so fractions are spread over 0 to 1000. For a range of 0.05 to 0.65 one
// step is 0.0006.
constexpr int sliderSteps = 1000;

// Reads one field of the model's configuration (recording the read) and writes it back as one
// assignment of the whole configuration.
template <typename T> struct FieldBinding {
    // Not owned. Bindings are copied into widget callbacks, so the model must outlive the widgets.
    AppModel* model;
    // A pointer to member: it names which field to use, not an address inside a particular
    // configuration, so it stays valid when the configuration is replaced.
    T Configuration::*field;

    // For use inside refresh and visibility callbacks, where the recorded read ties the callback
    // to later changes.
    T read() const { return model->desktopAnimatedWallpaper.get().*field; }
    void write(T value) const
    {
        // Copies the configuration at the moment of writing. A copy taken earlier would undo
        // changes that other controls have made since. peek is used because a write has no need to
        // be recorded as a reader.
        Configuration copy = model->desktopAnimatedWallpaper.peek();
        copy.*field = value;
        model->desktopAnimatedWallpaper.set(std::move(copy));
    }
};

// Deduces the type from the member, so a double field gives a FieldBinding<double> without the
// caller naming it.
template <typename T> FieldBinding<T> animatedWallpaperBinding(AppModel& model, T Configuration::*field)
{
    return FieldBinding<T>{&model, field};
}

// Has no default case, which lets the compiler warn when a new animation lacks a symbol. The empty
// string answers a value outside the enum.
const char* symbolOf(DesktopWallpaperAnimation animation)
{
    switch (animation) {
    case DesktopWallpaperAnimation::fluidSilk:
        return "water.waves";
    case DesktopWallpaperAnimation::fluidTracers:
        return "aqi.medium";
    case DesktopWallpaperAnimation::glassOrbits:
        return "circle.hexagongrid";
    case DesktopWallpaperAnimation::auroraVeil:
        return "wind";
    case DesktopWallpaperAnimation::meshGradient:
        return "circle.grid.cross";
    case DesktopWallpaperAnimation::fractalTerrain:
        return "mountain.2";
    case DesktopWallpaperAnimation::fractalBloom:
        return "point.3.connected.trianglepath.dotted";
    case DesktopWallpaperAnimation::audioFocusFractal:
        return "waveform.path.ecg.rectangle";
    case DesktopWallpaperAnimation::aiGenerated:
        return "sparkles";
    }
    return "";
}

// Pass the English key, not its translation; otherwise the name would change with the user's
// language.
QString objectNameOf(const char* title)
{
    // "Trail length" -> "animatedWallpaper.Trail length": stable names for tests and accessibility.
    return QStringLiteral("animatedWallpaper.") + QString::fromUtf8(title);
}

// Rounds before formatting and takes digits and percent sign from the locale. Several slider steps
// can share one readout: at 0.0006 a step, about 17 steps make one percent.
QString percentText(double value)
{
    return QLocale().toString(std::round(value * 100), 'f', 0) + QLocale().percent();
}

// A slider over `minimum`...`maximum` (180 wide) and its value as a whole percentage (36 wide).
QWidget* percentSlider(const char* title, FieldBinding<double> binding, double minimum, double maximum, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* slider = new QSlider(Qt::Horizontal, content);
    slider->setObjectName(objectNameOf(title));
    slider->setAccessibleName(settingsText(title));
    slider->setRange(0, sliderSteps);
    slider->setFixedWidth(180);
    auto* readout = new QLabel(content);
    readout->setTextFormat(Qt::PlainText);
    readout->setObjectName(objectNameOf(title) + QStringLiteral(".value"));
    readout->setFixedWidth(36);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = readout->font();
    // Digits of equal width keep the number from shifting while the slider moves; the style hint
    // helps Qt choose a substitute if the family is not found.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    readout->setFont(digits);
    line->addWidget(slider, 0, Qt::AlignVCenter);
    line->addWidget(readout, 0, Qt::AlignVCenter);
    // Runs again when the configuration changes, so the slider also follows changes made
    // elsewhere.
    keepUpdated(slider, [binding, slider, readout, minimum, maximum] {
        const double value = binding.read();
        // Without this, setValue would emit valueChanged and store the value rounded to a step. In
        // the range 0.05 to 0.65, a stored 0.3333 falls on step 472 and would come back as 0.3332.
        const QSignalBlocker quiet(slider);
        // Position within the range, scaled to steps: 0.35 between 0.05 and 0.65 gives 0.3 / 0.6 *
        // 1000 = 500. The maximum must differ from the minimum. QSlider clamps a value outside the
        // range, while the readout still shows the stored one.
        slider->setValue(int(std::lround((value - minimum) / (maximum - minimum) * sliderSteps)));
        readout->setText(percentText(value));
    });
    // The inverse mapping: step 250 in the range 0.05 to 0.65 stores 0.05 + 0.6 * 0.25 = 0.2. The
    // end steps give the minimum and the maximum.
    QObject::connect(slider, &QSlider::valueChanged, slider, [binding, minimum, maximum](int step) {
        binding.write(minimum + (maximum - minimum) * double(step) / sliderSteps);
    });
    return content;
}

// The title serves twice: translated as the row's label, and as the English key from which the
// slider's object name is made.
QWidget* percentSliderRow(const char* title, const char* symbol, FieldBinding<double> binding, double minimum,
    double maximum, QWidget* parent)
{
    QWidget* row = labelledRow(settingsText(title), percentSlider(title, binding, minimum, maximum, parent), parent);
    setSymbol(row, symbol);
    return row;
}

// An Int stepper with its value shown beside the title.
QWidget* intStepperRow(const char* title, FieldBinding<std::int64_t> binding, int minimum, int maximum, int step,
    std::function<QString(int)> valueText, QWidget* parent)
{
    // The field is 64 bits wide but the spin box works with int, so the stored value is narrowed
    // for display. Use this for fields whose values fit an int.
    QWidget* row = stepperRow(
        title, objectNameOf(title).toUtf8().constData(), minimum, maximum, [binding] { return int(binding.read()); },
        [binding](int value) { binding.write(value); }, std::move(valueText), parent);
    // The spin box lies inside the finished row, so it is searched for by type; a row without one
    // is returned as it is.
    if (auto* stepper = row->findChild<QAbstractSpinBox*>()) {
        // Holds back the change signal until typing is finished, so a half-typed number is not
        // written to the model.
        stepper->setKeyboardTracking(false);
        // The step size belongs to QSpinBox and is missing from the abstract base class, hence the
        // cast.
        if (auto* spin = qobject_cast<QSpinBox*>(stepper)) {
            spin->setSingleStep(step);
        }
    }
    return row;
}

// Formats without the locale's grouping; serves as the default value text for the steppers below.
QString plainNumber(int value)
{
    return QString::number(value);
}

// A filled circle 18 by 18 in the middle of a frame 36 wide, in the wallpaper's colour for a hue.
class HueSwatch final : public QWidget {
public:
    explicit HueSwatch(QWidget* parent)
        : QWidget(parent)
    {
        // As wide as the percentage readouts, so the colour slider lines up with the other
        // sliders.
        setFixedSize(36, 18);
    }
    void setHue(double hue)
    {
        // QColor rejects a hue outside 0 to 1 and would return an invalid colour, so the value is
        // clamped first. Saturation and brightness are fixed; the hue alone varies.
        m_colour = QColor::fromHsvF(float(std::clamp(hue, 0.0, 1.0)), 0.46f, 0.94f, 1.0f);
        update();
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        // Centres the circle: in a width of 36 it starts at (36 - 18) / 2 = 9, and in a height of
        // 18 at 0.
        painter.drawEllipse(QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18));
    }

private:
    // Invalid until the first setHue call.
    QColor m_colour;
};

// Lists the animations the picker may show, in the order of allDesktopWallpaperAnimations. The
// generated one appears only while the configuration holds a scene. Filling the picker and
// decoding its index must both use this list, or an index would mean a different animation.
std::vector<DesktopWallpaperAnimation> offeredAnimations(const Configuration& configuration)
{
    std::vector<DesktopWallpaperAnimation> offered;
    for (const DesktopWallpaperAnimation animation : allDesktopWallpaperAnimations) {
        if (animation != DesktopWallpaperAnimation::aiGenerated || configuration.generatedScene) {
            offered.push_back(animation);
        }
    }
    return offered;
}

// Creates the controls of one animation whether or not it is selected; the caller decides when the
// group shows. A new animation needs a case here, otherwise its group stays empty.
QWidget* parameterGroup(AppModel& model, DesktopWallpaperAnimation animation, QWidget* parent)
{
    auto* group = new QWidget(parent);
    // The raw value is a string view, which need not end in a null character, so its length is
    // passed along.
    group->setObjectName(QStringLiteral("animatedWallpaper.parameters.")
        + QString::fromLatin1(rawValue(animation).data(), qsizetype(rawValue(animation).size())));
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    // These two helpers capture locals by reference and are used only during this call. What
    // outlives the call is the binding, which the widgets' callbacks hold by value.
    const auto slider
        = [&](const char* title, const char* symbol, double Configuration::*field, double minimum, double maximum) {
              rows->addWidget(
                  percentSliderRow(title, symbol, animatedWallpaperBinding(model, field), minimum, maximum, group));
          };
    // Step and value text have defaults, so most calls give just the title, the field and its
    // range.
    const auto stepper = [&](const char* title, std::int64_t Configuration::*field, int minimum, int maximum,
                             int step = 1, std::function<QString(int)> text = plainNumber) {
        rows->addWidget(intStepperRow(
            title, animatedWallpaperBinding(model, field), minimum, maximum, step, std::move(text), group));
    };
    switch (animation) {
    case DesktopWallpaperAnimation::fluidSilk:
        stepper("Streamlines", &Configuration::fluidStreamCount, 6, 24);
        slider("Curl", "hurricane", &Configuration::fluidCurl, 0.1, 1);
        break;
    case DesktopWallpaperAnimation::fluidTracers:
        // Steps of 8 from 32 reach 176; the next one would be 184 and is clamped to 180. Stepping
        // down from there gives 172.
        stepper("Tracer density", &Configuration::tracerCount, 32, 180, 8);
        slider("Trail length", "line.diagonal", &Configuration::tracerTrailLength, 0.1, 1);
        slider("Vorticity", "hurricane", &Configuration::tracerVorticity, 0.1, 1);
        slider("Color mixing", "paintpalette.fill", &Configuration::tracerColorMix, 0, 1);
        break;
    case DesktopWallpaperAnimation::glassOrbits:
        stepper("Glass orbs", &Configuration::glassOrbCount, 3, 10);
        slider("Orb scale", "arrow.up.left.and.arrow.down.right", &Configuration::glassScale, 0.2, 1);
        break;
    case DesktopWallpaperAnimation::auroraVeil:
        stepper("Aurora bands", &Configuration::auroraBandCount, 2, 8);
        slider("Spread", "arrow.up.and.down", &Configuration::auroraSpread, 0.15, 1);
        break;
    case DesktopWallpaperAnimation::meshGradient:
        stepper("Color spots", &Configuration::meshSpotCount, 3, 10);
        slider("Distortion", "waveform.path", &Configuration::meshDistortion, 0, 1);
        slider("Swirl", "tornado", &Configuration::meshSwirl, 0, 1);
        slider("Color range", "paintpalette", &Configuration::meshColorSpread, 0.08, 1);
        break;
    case DesktopWallpaperAnimation::fractalTerrain: {
        // arg replaces both occurrences of %1, so a detail of 16 reads "16 × 16".
        stepper("Mesh detail", &Configuration::terrainDetail, 10, 24, 1,
            [](int value) { return QStringLiteral("%1 \u00D7 %1").arg(value); });
        slider("Smoothness", "water.waves", &Configuration::terrainSmoothness, 0, 1);
        slider("Elevation", "mountain.2", &Configuration::terrainElevation, 0.15, 1);
        slider("Viewing angle", "rotate.3d", &Configuration::terrainTilt, 0.25, 0.82);
        auto* regenerate = new QPushButton(settingsText("Generate new terrain"), group);
        regenerate->setObjectName(QStringLiteral("animatedWallpaper.regenerateTerrain"));
        regenerate->setFlat(true);
        // Refers to the model itself, not a copy, so the click changes the live configuration.
        QObject::connect(regenerate, &QPushButton::clicked, regenerate, [&model] { regenerateTerrain(model); });
        QWidget* row = labelledRow(settingsText("Terrain"), regenerate, group);
        setSymbol(row, "dice");
        rows->addWidget(row);
        break;
    }
    case DesktopWallpaperAnimation::fractalBloom:
        stepper("Recursion depth", &Configuration::fractalDepth, 3, 8);
        stepper("Rotational symmetry", &Configuration::fractalSymmetry, 1, 6);
        slider("Branch angle", "arrow.triangle.branch", &Configuration::fractalBranchAngle, 0.16, 0.82);
        break;
    case DesktopWallpaperAnimation::audioFocusFractal: {
        // The range divides evenly: nine steps of 60 lead from 180 to 720.
        stepper("Point density", &Configuration::focusPointCount, 180, 720, 60);
        QStringList patterns;
        // Labels are added in the order of allWallpaperFocusPatterns, because the callbacks below
        // translate between a segment's index and a position in that same array.
        for (const WallpaperFocusPattern pattern : allWallpaperFocusPatterns) {
            patterns << displayName(pattern);
        }
        const auto pattern = animatedWallpaperBinding(model, &Configuration::focusPattern);
        auto* picker = boundSegmented(
            patterns, [pattern] { return optionIndex(allWallpaperFocusPatterns, pattern.read()); },
            [pattern](int i) { pattern.write(allWallpaperFocusPatterns[std::size_t(i)]); }, group);
        picker->setObjectName(QStringLiteral("animatedWallpaper.focusPattern"));
        picker->setAccessibleName(settingsText("Focus pattern"));
        rows->addWidget(labelledRow(settingsText("Focus pattern"), picker, group));
        slider("Blur wave width", "waveform.path", &Configuration::focusWaveWidth, 0.12, 1);
        slider("Blur spread", "aqi.medium", &Configuration::focusBlurSpread, 0, 1);
        slider("Audio response", "waveform", &Configuration::focusAudioResponse, 0, 1);
        QWidget* audio = labelledRow(settingsText("System audio"), makeSystemAudioStatusRow(model, group), group);
        setSymbol(audio, "speaker.wave.2");
        rows->addWidget(audio);
        break;
    }
    case DesktopWallpaperAnimation::aiGenerated: {
        auto* name = new QLabel(group);
        // The name belongs to a generated scene, so any markup in it is shown as ordinary
        // characters.
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("animatedWallpaper.sceneName"));
        // This group exists even when there is no scene, so the callback must cope with an empty
        // one and then clears the label.
        keepUpdated(name, [&model, name] {
            const auto& scene = model.desktopAnimatedWallpaper.get().generatedScene;
            name->setText(scene ? displayText(scene->name, DisplayTextKind::title) : QString());
        });
        rows->addWidget(labelledRow(settingsText("Created in AI Chat"), name, group));
        rows->addWidget(captionLabel(settingsText("Ask AI Chat to create a new animated wallpaper or change this "
                                                  "scene’s colors, shapes, and movement."),
            group));
        break;
    }
    }
    return group;
}

} // namespace

void regenerateTerrain(AppModel& model)
{
    // bounded gives 0 to 1999999999; adding 1 makes the seed 1 to 2000000000, so it is never 0.
    const auto seed = std::int64_t(QRandomGenerator::system()->bounded(quint64(2000000000))) + 1;
    // Goes through the usual binding, so observers of the configuration learn of the new seed and
    // the other fields stay as they are.
    animatedWallpaperBinding(model, &Configuration::terrainSeed).write(seed);
}

// Fills the given section from top to bottom; the order of the addWidget calls is the order on
// screen. Call it once for a section, since it adds rows without removing earlier ones.
void buildAnimatedWallpaperSection(const SettingsPageContext& page, QWidget* section)
{
    // Callbacks below keep this reference after the function returns, so the model must live
    // longer than the section.
    AppModel& model = page.model;
    QVBoxLayout* rows = sectionColumn(section);

    const auto enabled = animatedWallpaperBinding(model, &Configuration::isEnabled);
    auto* toggle = boundToggle(
        settingsText("Animated wallpaper"), [enabled] { return enabled.read(); },
        [enabled](bool on) { enabled.write(on); }, section);
    toggle->setObjectName(QStringLiteral("animatedWallpaper.enabled"));
    // The guided tour's "animation" step points at this row.
    toggle->setProperty("tourAnchor", QStringLiteral("animation"));
    setSymbol(toggle, "sparkles.rectangle.stack");
    rows->addWidget(toggle);

    auto* picker = new QComboBox(section);
    picker->setObjectName(QStringLiteral("animatedWallpaper.animation"));
    picker->setAccessibleName(settingsText("Animation"));
    // Reads the whole configuration, because both the choice of entries and the selected one
    // depend on it.
    keepUpdated(picker, [&model, picker] {
        const Configuration& configuration = model.desktopAnimatedWallpaper.get();
        const QSignalBlocker quiet(picker);
        const std::vector<DesktopWallpaperAnimation> offered = offeredAnimations(configuration);
        // Comparing counts is enough: the offered list can differ only by the generated animation
        // being present or absent. Otherwise the entries are kept, so moving a slider does not
        // rebuild the picker.
        if (picker->count() != int(offered.size())) {
            picker->clear();
            for (const DesktopWallpaperAnimation animation : offered) {
                addSymbolItem(picker, displayName(animation), symbolOf(animation));
            }
        }
        // Set after a possible rebuild, since clearing the picker loses its selection.
        picker->setCurrentIndex(optionIndex(offered, configuration.animation));
    });
    // activated reports choices by the user and not setCurrentIndex, so it suits writing to the
    // model.
    QObject::connect(picker, &QComboBox::activated, picker, [&model](int index) {
        // Computes the list again at the time of the choice instead of keeping a copy that a new
        // or removed scene would make outdated.
        const std::vector<DesktopWallpaperAnimation> offered = offeredAnimations(model.desktopAnimatedWallpaper.peek());
        // Ignores an index that no longer fits the list, such as -1 or the place of a scene that
        // has gone.
        if (index >= 0 && std::size_t(index) < offered.size()) {
            animatedWallpaperBinding(model, &Configuration::animation).write(offered[std::size_t(index)]);
        }
    });
    QWidget* animationRow = labelledRow(settingsText("Animation"), picker, section);
    setSymbol(animationRow, "switch.2");
    rows->addWidget(animationRow);

    rows->addWidget(percentSliderRow("Translucency", "circle.dotted.circle",
        animatedWallpaperBinding(model, &Configuration::opacity), 0.05, 0.65, section));
    rows->addWidget(percentSliderRow("Motion", "gauge.with.dots.needle.33percent",
        animatedWallpaperBinding(model, &Configuration::speed), 0.05, 1, section));

    auto* colour = new QWidget(section);
    auto* colourLine = new QHBoxLayout(colour);
    colourLine->setContentsMargins(0, 0, 0, 0);
    colourLine->setSpacing(10);
    // Hue already runs from 0 to 1, so it needs no minimum or maximum. The row is built by hand
    // because it shows a swatch where percentSlider shows a number.
    const auto hue = animatedWallpaperBinding(model, &Configuration::hue);
    auto* hueSlider = new QSlider(Qt::Horizontal, colour);
    hueSlider->setObjectName(objectNameOf("Color"));
    hueSlider->setAccessibleName(settingsText("Color"));
    hueSlider->setRange(0, sliderSteps);
    hueSlider->setFixedWidth(180);
    auto* swatch = new HueSwatch(colour);
    swatch->setObjectName(QStringLiteral("animatedWallpaper.Color.swatch"));
    colourLine->addWidget(hueSlider, 0, Qt::AlignVCenter);
    colourLine->addWidget(swatch, 0, Qt::AlignVCenter);
    // One read feeds both slider and swatch, so they cannot show different hues.
    keepUpdated(hueSlider, [hue, hueSlider, swatch] {
        const double value = hue.read();
        const QSignalBlocker quiet(hueSlider);
        hueSlider->setValue(int(std::lround(value * sliderSteps)));
        swatch->setHue(value);
        // Publishes the colour as a property, because the swatch's class is local to this file and
        // cannot be named elsewhere.
        swatch->setProperty("swatchColor", swatch->colour());
    });
    // Step 250 stores a hue of 0.25. Both ends of the slider give the same colour, as hue is a
    // circle.
    QObject::connect(
        hueSlider, &QSlider::valueChanged, hueSlider, [hue](int step) { hue.write(double(step) / sliderSteps); });
    QWidget* colourRow = labelledRow(settingsText("Color"), colour, section);
    colourRow->setObjectName(QStringLiteral("animatedWallpaper.colorRow"));
    setSymbol(colourRow, "paintpalette.fill");
    // Hidden for the generated animation and shown for all others.
    showWhile(colourRow,
        [&model] { return model.desktopAnimatedWallpaper.get().animation != DesktopWallpaperAnimation::aiGenerated; });
    rows->addWidget(colourRow);

    for (const DesktopWallpaperAnimation animation : allDesktopWallpaperAnimations) {
        QWidget* group = parameterGroup(model, animation, section);
        // Captures the animation by value, since the loop variable changes. Each group compares
        // its own animation with the selected one, so no more than one is visible.
        showWhile(group, [&model, animation] { return model.desktopAnimatedWallpaper.get().animation == animation; });
        rows->addWidget(group);
    }

    // The footer.
    auto* footer = new QWidget(section);
    footer->setObjectName(QStringLiteral("animatedWallpaper.footer"));
    auto* paragraphs = new QVBoxLayout(footer);
    paragraphs->setContentsMargins(0, 0, 0, 0);
    paragraphs->setSpacing(6);
    // The English sentences are also the translation keys; rewording one here without its table
    // entry makes it appear untranslated.
    paragraphs->addWidget(captionLabel(
        settingsText("Ask AI Chat to create an animated wallpaper—for example, a slowly orbiting blue star field. You "
                     "can refine the scene in Chat and return to built-in animations here."),
        footer));
    // Tells users about the frame limit and when rendering pauses, so a change to that behaviour
    // needs this text changed too.
    paragraphs->addWidget(captionLabel(
        settingsText("Zentrova draws on a display-synchronized timeline capped at 30 frames per second with "
                     "fixed-size procedural scenes. Rendering pauses automatically while the wallpaper window is "
                     "fully covered, the display sleeps, the session is locked, or Reduce Motion is enabled."),
        footer));
    auto* audioNote = captionLabel(settingsText("Audio Focus Fractal reuses Zentrova’s bounded system-audio analyzer. "
                                                "It draws an ambient focus wave when no audio is available and never "
                                                "records or saves audio."),
        footer);
    audioNote->setObjectName(QStringLiteral("animatedWallpaper.audioNote"));
    // The note about audio concerns one animation, so it follows the selection while the other
    // paragraphs stay.
    showWhile(audioNote, [&model] {
        return model.desktopAnimatedWallpaper.get().animation == DesktopWallpaperAnimation::audioFocusFractal;
    });
    paragraphs->addWidget(audioNote);
    rows->addWidget(footer);
}

} // namespace quillfen
