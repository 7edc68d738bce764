// The sections of the Desktop tab's Modules category that the window itself holds: documents, clock,
// mini calendar, weather, earth, sky and ocean, and the system modules.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/SystemCards/Views/ClockFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
namespace quillfen {

namespace {

// Builds settings sections for the desktop modules and registers them under the modules category.
// registerBuiltInModuleSettingsSections hands over each builder with its title and order, then has
// the productivity and media sections registered too. A builder receives the page context and a
// section widget, appends rows to that section's column and binds the controls to the model with
// getter and setter lambdas. Those lambdas hold references to the model, and in the weather
// section to the window state, so both must outlive the widgets. indexOf turns an enum value into
// a segment position and gives -1 when the array lacks it.
template <typename Enum, std::size_t N> int indexOf(const std::array<Enum, N>& all, Enum value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (all[i] == value) {
            return int(i);
        }
    }
    return -1;
}

// Besides the usual module row, this section has a button that acts on the model at once. The
// click handler captures a pointer to the model, not the page context, so the context may be gone
// by the time of the click.
void buildDocuments(const SettingsPageContext& page, QWidget* section)
{
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::documents, "Show Documents", section));
    auto* open = new QPushButton(settingsText("Open Documents"), section);
    open->setObjectName(QStringLiteral("openDocuments"));
    AppModel* model = &page.model;
    // The section is the connection's context object, so the connection ends when the section is
    // destroyed.
    QObject::connect(open, &QPushButton::clicked, section, [model] {
        // The live layout, whatever display the rows edit; the expansion counts its usage event only
        // when documents was not already the expanded module.
        model->setModule(DesktopModule::documents, true);
        model->expandModule(DesktopModule::documents);
    });
    sectionColumn(section)->addWidget(open, 0, Qt::AlignLeft);
    addSectionCaption(section,
        "A local inbox for document actions, step-by-step guidance, and optional form filling. Each AI request "
        "requires a disclosure and review before sending document or personal information.");
}

// Position in these two arrays is the segment index in buildClock, so their order must match the
// label lists there: digital is 0 and analog 1, twelve-hour is 0 and twenty-four-hour 1.
// Reordering one side alone would make a segment select the wrong value.
constexpr std::array<DesktopClockStyle, 2> clockStyles{DesktopClockStyle::digital, DesktopClockStyle::analog};
constexpr std::array<DesktopClockFormat, 2> clockFormats{
    DesktopClockFormat::twelveHour, DesktopClockFormat::twentyFourHour};

// The world-clock rows, made again whenever the number of zones changes.
void buildClockRows(AppModel& model, QWidget* rows)
{
    // The caller must already have given the widget a QVBoxLayout; the cast does not check it.
    auto* layout = static_cast<QVBoxLayout*>(rows->layout());
    // takeAt passes ownership of the layout item to this loop, which is why the item is deleted
    // here. Deleting the item does not delete its widget, so the old row is dealt with separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater keeps the row alive until control returns to the event loop, which
            // matters if the rebuild was started by a click on that row's own remove button.
            // Hiding it first keeps old and new rows from showing together in the meantime.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // The picker lambdas keep a reference to this list beyond the end of the function, so it must
    // live in lasting storage and keep its order: a picker index is an index into it.
    const auto& zones = allClockTimeZoneIdentifiers();
    QStringList zoneLabels;
    for (const auto& zone : zones) {
        zoneLabels << QString::fromStdString(timeZoneOffsetLabel(zone));
    }
    // Each row remembers its position, not its zone. Removing the middle one of three clocks
    // therefore needs a rebuild, after which two rows hold positions 0 and 1 again.
    const int count = int(model.clockTimeZoneIdentifiers.peek().size());
    for (int i = 0; i < count; ++i) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("clockRow%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* clockNameLabel = new QLabel(settingsText("Clock %d", i + 1), row);
        clockNameLabel->setTextFormat(Qt::PlainText);
        line->addWidget(clockNameLabel);
        auto* picker = boundPicker(
            zoneLabels,
            [&model, &zones, i] {
                // The list can shrink while an old row still exists. Position 2 in a list of two
                // zones is past the end, so the row falls back to the current time zone instead of
                // reading outside the list. A zone that is not among the known ones gives -1.
                const auto& list = model.clockTimeZoneIdentifiers.get();
                const std::string selected = i < int(list.size()) ? list[std::size_t(i)] : currentTimeZoneIdentifier();
                const auto found = std::find(zones.begin(), zones.end(), selected);
                return found == zones.end() ? -1 : int(found - zones.begin());
            },
            [&model, &zones, i](int index) {
                // An index of -1, or one past the end of the list, is ignored and leaves the model
                // as it was.
                if (index >= 0 && index < int(zones.size())) {
                    model.setClockTimeZone(zones[std::size_t(index)], i);
                }
            },
            row);
        picker->setObjectName(QStringLiteral("zone"));
        line->addWidget(picker, 1);
        // The remove button exists only with two or more clocks, so the last one cannot be removed
        // from here. A change from one clock to two changes the count, and the rebuild then gives
        // both rows their button.
        if (count >= 2) {
            auto* remove = new QPushButton(QStringLiteral("\u2296"), row);
            remove->setObjectName(QStringLiteral("remove"));
            remove->setFlat(true);
            remove->setToolTip(settingsText("Remove time zone"));
            // The button carries a symbol and no words, so the accessible name is what a screen
            // reader can announce.
            remove->setAccessibleName(settingsText("Remove time zone"));
            setSymbol(remove, "minus.circle");
            QObject::connect(remove, &QPushButton::clicked, row, [&model, i] { model.removeClockTimeZone(i); });
            line->addWidget(remove);
        }
        layout->addWidget(row);
    }
}

// Lays out the style controls first and the world-clock rows after them. Some rows depend on other
// settings: the face row is visible only for the analog style, the time format is enabled only for
// other styles, and the converter needs two clocks.
void buildClock(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::clock, "Show clock", section));
    auto* style = boundSegmented(
        {settingsText("Digital"), settingsText("Analog")},
        [&model] { return indexOf(clockStyles, model.clockStyle.get()); },
        [&model](int i) { model.clockStyle.set(clockStyles[std::size_t(i)]); }, section);
    style->setObjectName(QStringLiteral("clockStyle"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Style"), style, section));
    QStringList faceTitles;
    // The loop counter is cast straight to the enum, and the picker below uses the enum value as
    // its index. This holds only while the enumerators run from 0 without gaps, in the order of
    // the names array. The font design and weight pickers rest on the same rule.
    for (int i = 0; i < int(detail::desktopAnalogClockFaceNames.size()); ++i) {
        faceTitles << settingsText(std::string(displayName(static_cast<DesktopAnalogClockFace>(i))).c_str());
    }
    auto* face = boundPicker(
        faceTitles, [&model] { return int(model.analogClockFace.get()); },
        [&model](int i) { model.analogClockFace.set(static_cast<DesktopAnalogClockFace>(i)); }, section);
    face->setObjectName(QStringLiteral("clockFace"));
    auto* faceRow = labelledRow(settingsText("Clock face"), face, section);
    // Hiding the whole labelled row takes the label away with the picker; the stored face is not
    // changed, so it is there again when the analog style returns.
    showWhile(faceRow, [&model] { return model.clockStyle.get() == DesktopClockStyle::analog; });
    sectionColumn(section)->addWidget(faceRow);
    QStringList designs;
    for (int i = 0; i < int(detail::desktopClockFontDesignNames.size()); ++i) {
        // Design names go into the picker as they are, without passing through settingsText as the
        // face and weight names do.
        designs << QString::fromUtf8(displayName(static_cast<DesktopClockFontDesign>(i)).data());
    }
    auto* font = boundPicker(
        designs, [&model] { return int(model.clockFontDesign.get()); },
        [&model](int i) { model.clockFontDesign.set(static_cast<DesktopClockFontDesign>(i)); }, section);
    font->setObjectName(QStringLiteral("clockFont"));
    // Each design's name is drawn in that design, at 13 points of the app's text size.
    keepUpdated(font, [&model, font] {
        // The size is worked out inside the update, from the text size read there, and every item
        // then gets a new font. Computing it once outside would leave the samples at the size that
        // applied when the section was built.
        const double size = appScaledPointSize(13, scale(model.appFontSize.get()));
        for (int i = 0; i < font->count(); ++i) {
            QFont design = clockFont(static_cast<DesktopClockFontDesign>(i), size, QFont::Normal);
            design.setPointSizeF(size); // points, as the rest of the window's text
            font->setItemData(i, design, Qt::FontRole);
        }
    });
    sectionColumn(section)->addWidget(labelledRow(settingsText("Font"), font, section));
    QStringList weights;
    for (int i = 0; i < int(detail::desktopClockFontWeightNames.size()); ++i) {
        weights << settingsText(std::string(displayName(static_cast<DesktopClockFontWeight>(i))).c_str());
    }
    auto* weight = boundPicker(
        weights, [&model] { return int(model.clockFontWeight.get()); },
        [&model](int i) { model.clockFontWeight.set(static_cast<DesktopClockFontWeight>(i)); }, section);
    weight->setObjectName(QStringLiteral("clockFontWeight"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Font weight"), weight, section));
    auto* format = boundSegmented(
        {settingsText("12-hour"), settingsText("24-hour")},
        [&model] { return indexOf(clockFormats, model.clockFormat.get()); },
        [&model](int i) { model.clockFormat.set(clockFormats[std::size_t(i)]); }, section);
    format->setObjectName(QStringLiteral("clockFormat"));
    // The format stays visible but disabled for the analog style, unlike the face row, which
    // disappears when it does not apply.
    enableWhile(format, [&model] { return model.clockStyle.get() != DesktopClockStyle::analog; });
    sectionColumn(section)->addWidget(labelledRow(settingsText("Time format"), format, section));

    auto* count = new QLabel(section);
    count->setTextFormat(Qt::PlainText);
    count->setObjectName(QStringLiteral("clockCount"));
    keepUpdated(count,
        [&model, count] { count->setText(clockTimeZoneCountText(int(model.clockTimeZoneIdentifiers.get().size()))); });
    sectionColumn(section)->addWidget(labelledRow(settingsText("Time zones"), count, section));
    auto* rows = new QWidget(section);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    // The guarded pointer turns null once the rows widget is destroyed, so an update that arrives
    // late finds nothing to rebuild.
    QPointer<QWidget> rowsGuard(rows);
    // No list has -1 entries, so the first run builds the rows whatever the count is. The number
    // sits behind a shared pointer so that copies of the lambda work with one value.
    auto shownCount = std::make_shared<int>(-1);
    keepUpdated(rows, [&model, rowsGuard, shownCount] {
        const int zones = int(model.clockTimeZoneIdentifiers.get().size());
        // Only a change in the count rebuilds the rows. With two clocks, choosing another zone for
        // the second leaves the count at 2 and the pickers in place; adding a clock makes it 3 and
        // builds three new rows. Rebuilding on every zone change would replace a picker while the
        // user is working with it.
        if (rowsGuard && zones != *shownCount) {
            *shownCount = zones;
            buildClockRows(model, rowsGuard);
        }
    });
    sectionColumn(section)->addWidget(rows);
    auto* add = new QPushButton(settingsText("Add Time Zone"), section);
    add->setObjectName(QStringLiteral("addTimeZone"));
    setSymbol(add, "plus.circle");
    QObject::connect(add, &QPushButton::clicked, section, [&model] { model.addClockTimeZone(); });
    // With three zones the button is still enabled and adds the fourth; with four it is disabled,
    // which keeps to the limit named in the caption below.
    enableWhile(add, [&model] { return model.clockTimeZoneIdentifiers.get().size() <= 3; });
    sectionColumn(section)->addWidget(add, 0, Qt::AlignLeft);
    auto* converter = boundToggle(
        settingsText("Show time zone converter"), [&model] { return model.showsTimeZoneConverter.get(); },
        [&model](bool on) { model.showsTimeZoneConverter.set(on); }, section);
    converter->setObjectName(QStringLiteral("timeZoneConverter"));
    // With a single clock the toggle is disabled, but this line does not alter its stored value.
    enableWhile(converter, [&model] { return model.clockTimeZoneIdentifiers.get().size() >= 2; });
    sectionColumn(section)->addWidget(converter);
    addSectionCaption(section,
        "Display one large clock or up to four compact world clocks. Each clock uses the same style, font, "
        "weight, and time format.");
    addSectionCaption(section,
        "With two or more clocks, the converter shifts every clock and date together. Each named time zone "
        "applies its own daylight-saving rules for the selected instant.");
}

void buildMiniCalendar(const SettingsPageContext& page, QWidget* section)
{
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::calendar, "Show mini calendar", section));
}

// Starts the search as a task and returns without a result. The weather section learns how it goes
// from the model's updating flag and feedback text. The query is captured by value because the
// caller passes a reference to the window state's text, which the user can edit while the search
// runs.
void startWeatherSearch(AppModel& model, const std::string& query)
{
    TaskHandle::start([&model, query](CancellationToken) -> QCoro::Task<> {
        // The captured query is const inside this lambda, so a local copy is made that can be
        // moved into the call.
        std::string text = query;
        co_await model.searchWeatherLocation(std::move(text));
    });
}

// The text typed for a place lives in the window state, not just in the field, so the return key
// and the Set button work from the same value. While an update runs, the Set and current-location
// buttons are disabled and the progress row takes the place of the feedback line.
void buildWeather(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    SettingsWindowState& state = page.state;
    sectionColumn(section)->addWidget(
        moduleRow(page, DesktopModule::weather, "Show local weather and precipitation", section));
    // A segment's index is the number of days minus 2, so a stored 4 selects index 2 and choosing
    // index 3 stores 5. The label list and both offsets have to change together.
    auto* days = boundSegmented(
        {forecastDaysText(2), forecastDaysText(3), forecastDaysText(4), forecastDaysText(5)},
        [&model] { return model.weatherForecastDays.get() - 2; },
        [&model](int i) { model.weatherForecastDays.set(i + 2); }, section);
    days->setObjectName(QStringLiteral("forecastLength"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Forecast length"), days, section));
    auto* place = new QLabel(section);
    // Location names are data, so plain text format keeps Qt from treating anything in them as
    // markup.
    place->setTextFormat(Qt::PlainText);
    place->setObjectName(QStringLiteral("currentLocation"));
    keepUpdated(place,
        [&model, place] { place->setText(displayText(model.weatherLocationName.get(), DisplayTextKind::title)); });
    sectionColumn(section)->addWidget(labelledRow(settingsText("Current location"), place, section));

    auto* search = new QWidget(section);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(0, 0, 0, 0);
    auto* field = boundTextField([&state] { return QString::fromStdString(state.weatherLocationQuery.get()); },
        [&state](const QString& text) { state.weatherLocationQuery.set(text.toStdString()); }, search);
    field->setObjectName(QStringLiteral("placeQuery"));
    field->setPlaceholderText(settingsText("City or place"));
    field->setAccessibleName(settingsText("City or place"));
    QObject::connect(field, &QLineEdit::returnPressed, field,
        [&model, &state] { startWeatherSearch(model, state.weatherLocationQuery.peek()); });
    searchRow->addWidget(field, 1);
    auto* set = new QPushButton(settingsText("Set"), search);
    set->setObjectName(QStringLiteral("setPlace"));
    // The query is read at the moment of the click, so the search uses the text as it stands then.
    QObject::connect(set, &QPushButton::clicked, set,
        [&model, &state] { startWeatherSearch(model, state.weatherLocationQuery.peek()); });
    // Length is counted after trimming and in QString units, not in UTF-8 bytes. A single letter
    // between spaces counts as 1 and keeps the button disabled, while a two-character name in
    // Japanese counts as 2 and is accepted although it takes six bytes.
    enableWhile(set, [&model, &state] {
        return QString::fromStdString(state.weatherLocationQuery.get()).trimmed().size() >= 2
            && !model.isUpdatingWeatherLocation.get();
    });
    searchRow->addWidget(set);
    sectionColumn(section)->addWidget(search);
    auto* current = new QPushButton(settingsText("Use Current Location"), section);
    current->setObjectName(QStringLiteral("useCurrentLocation"));
    setSymbol(current, "location.fill");
    QObject::connect(current, &QPushButton::clicked, current, [&model] {
        TaskHandle::start([&model](CancellationToken) -> QCoro::Task<> { co_await model.useCurrentWeatherLocation(); });
    });
    enableWhile(current, [&model] { return !model.isUpdatingWeatherLocation.get(); });
    sectionColumn(section)->addWidget(current, 0, Qt::AlignLeft);

    auto* progress = new QWidget(section);
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(7);
    auto* spinner = new QProgressBar(progress);
    // An empty range from 0 to 0 makes QProgressBar show a busy indicator, which suits a wait
    // whose length is not known.
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 8);
    spinner->setTextVisible(false);
    progressRow->addWidget(spinner);
    progressRow->addWidget(captionLabel(settingsText("Updating weather location…"), progress));
    progressRow->addStretch(1);
    showWhile(progress, [&model] { return model.isUpdatingWeatherLocation.get(); });
    sectionColumn(section)->addWidget(progress);
    auto* feedback = captionLabel(QString(), section);
    feedback->setObjectName(QStringLiteral("weatherFeedback"));
    keepUpdated(feedback, [&model, feedback] {
        // The feedback is optional. With none, the label is emptied and hidden; with one left from
        // an earlier attempt, it still stays hidden while a new update runs, so it never stands
        // beside the progress row as if it were the current result.
        const auto& text = model.weatherLocationFeedback.get();
        feedback->setText(text ? displayText(*text) : QString());
        feedback->setVisible(!model.isUpdatingWeatherLocation.get() && text.has_value());
    });
    sectionColumn(section)->addWidget(feedback);
    addSectionCaption(section,
        "Open-Meteo supplies worldwide forecasts. In Japan, Zentrova uses JMA-issued forecasts and JMA radar "
        "instead. The optional Wind view uses a regional NOAA GFS forecast worldwide. Current Location makes a "
        "one-time request to the system’s location service; Zentrova does not continuously track you.");
}

void buildEarthSkyAndOcean(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::earthquakes, "Recent earthquakes", section));
    auto* earthquakes = stepperRow(
        "Earthquakes shown", "earthquakeCount", 2, 8, [&model] { return model.earthquakeDisplayCount.get(); },
        [&model](int count) { model.earthquakeDisplayCount.set(count); }, earthquakeCountText, section);
    // The binding applies to the spin box inside the row, not to the whole row. It is found by the
    // object name passed to stepperRow above, so the two strings must stay equal; otherwise
    // findChild returns null.
    enableWhile(earthquakes->findChild<QSpinBox*>(QStringLiteral("earthquakeCount")),
        [&model] { return model.showsEarthquakesModule.get(); });
    sectionColumn(section)->addWidget(earthquakes);
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::flightTracker, "Flight tracker", section));
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::moon, "Moon & Solar System", section));
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::tides, "Tides", section));
    addSectionCaption(section,
        "Earthquakes, Moon, and Tides use the weather location above. Flight Tracker uses the flight number "
        "configured under Services and aviationstack data. Tide predictions must not be used for navigation.");
}

// Two local helpers add the rows: one for modules, one for plain on/off readouts stored directly
// in the model. They capture locals by reference, which is fine because they are called only while
// this function runs.
void buildSystemModules(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    const auto row = [&](DesktopModule module, const char* title) {
        sectionColumn(section)->addWidget(moduleRow(page, module, title, section));
    };
    // The inner lambdas outlive this call, yet capturing the property by reference works: it
    // refers to the model's own observable, not to the parameter, and stays valid as long as the
    // model does.
    const auto readout = [&](const char* title, Observable<bool>& property, const char* name) {
        auto* toggle = boundToggle(
            settingsText(title), [&property] { return property.get(); }, [&property](bool on) { property.set(on); },
            section);
        toggle->setObjectName(QString::fromLatin1(name));
        sectionColumn(section)->addWidget(toggle);
    };
    row(DesktopModule::temperature, "Battery temperature and trend");
    row(DesktopModule::systemMetrics, "CPU, memory, and disk");
    readout("Zentrova CPU usage", model.showsHalvaneCPU, "showsHalvaneCPU");
    readout("Zentrova memory usage", model.showsHalvaneMemory, "showsHalvaneMemory");
    readout("Zentrova storage usage", model.showsHalvaneStorage, "showsHalvaneStorage");
    addSectionCaption(section,
        "Zentrova usage appears below system metrics. CPU is a share of all processors; memory is physical "
        "footprint. Storage includes the app, the data folder, and caches, refreshed every five minutes; "
        "external files are excluded.");
    // These four rows come first and their captions follow as a group, for the synthesizer, the
    // visualizer and the recorder in that order. Each caption therefore has to make clear which
    // module it describes.
    row(DesktopModule::calculator, "Calculator");
    row(DesktopModule::audioVisualizer, "System audio visualizer");
    row(DesktopModule::audioRecorder, "Audio Recorder");
    row(DesktopModule::synthesizer, "MIDI synthesizer");
    addSectionCaption(section,
        "A polyphonic omni-channel instrument for every MIDI source connected to this computer. Twenty-two "
        "procedural instruments—including a velocity-sensitive, physically inspired concert grand—octave "
        "selection, master tuning, tone, texture, movement, space, sustain, velocity, modulation, pressure, and "
        "pitch bend run locally without sample assets. Expand it to play from the two bottom keyboard rows, then "
        "enter Dera Dovodov for each instrument’s distinct audio-reactive fluid field.");
    addSectionCaption(section,
        "Visualizes system-output audio without using the microphone. Zentrova reads the default output’s "
        "monitor source—not the screen. Choose among twenty-one audio-reactive presets and grayscale, "
        "frequency-color, or theme-color rendering, or open a freely positioned and resizable visualizer while "
        "its controls remain in the dashboard. Zentrova does not record, save, or transmit the audio.");
    addSectionCaption(section,
        "The Audio Recorder can save system output and a selected audio input at the same time as separate "
        "local WAV tracks. The input choice persists by its device name and falls back safely when hardware is "
        "disconnected. Files are streamed with one-second durable header checkpoints and repaired automatically "
        "after an interrupted shutdown; memory use stays bounded regardless of recording length.");
}

} // namespace

// With this using directive, names such as documents, clock and weather stand for order values
// here, not for desktop modules.
void registerBuiltInModuleSettingsSections()
{
    using namespace settingsSectionOrder;
    // The builders are passed on as functions and not called here, so registering creates no
    // widgets. The order value travels with each section, separate from the sequence of the calls
    // below.
    const auto add = [](int order, const char* title, auto build) {
        registerSettingsSection({DesktopSettingsCategory::modules, order, title, build});
    };
    add(documents, "Documents", buildDocuments);
    add(clock, "Clock", buildClock);
    add(miniCalendar, "Mini Calendar", buildMiniCalendar);
    add(weather, "Weather", buildWeather);
    add(earthSkyAndOcean, "Earth, Sky & Ocean", buildEarthSkyAndOcean);
    add(systemModules, "System Modules", buildSystemModules);
    // One call to this function thus registers the sections of both groups.
    registerProductivityAndMediaSettingsSections();
}

} // namespace quillfen
