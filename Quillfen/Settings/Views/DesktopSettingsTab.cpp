// The Desktop tab: the category picker, the editing bar of the separate display mode, and the forms of
// the three categories (the layout sections here, the module and service sections from the registry).
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/AnimatedWallpaperSettingsSection.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "Quillfen/Settings/Views/SettingsView.h"
#include "Quillfen/Settings/Views/SystemAudioStatusRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

namespace {

// Returns the display titles of the three presets, index 0 to 2. The name list is read and
// discarded only so that a caller inside keepUpdated depends on it and is refreshed after a
// rename.
QStringList presetTitles(const AppModel& model)
{
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        (void)model.desktopPresetNames.get();
        titles << model.desktopPresetDisplayName(i);
    }
    return titles;
}

// A preset picker whose segment titles follow the stored names.
SegmentedPicker* presetPicker(
    AppModel& model, std::function<int()> read, std::function<void(int)> write, QWidget* parent)
{
    auto* picker = boundSegmented(presetTitles(model), std::move(read), std::move(write), parent);
    keepUpdated(picker, [&model, picker] {
        // The selection is saved before the options are replaced and put back afterwards, so
        // renaming a preset cannot change which one appears selected.
        const int current = picker->currentIndex();
        picker->setOptions(presetTitles(model));
        picker->setCurrentIndex(current);
    });
    return picker;
}

void buildDashboardSection(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    QVBoxLayout* rows = sectionColumn(section);
    auto* shows = boundToggle(
        settingsText("Show Zentrova on the desktop"), [&model] { return model.showsDesktopTemperaturePanel.get(); },
        [&model](bool on) { model.showsDesktopTemperaturePanel.set(on); }, section);
    shows->setObjectName(QStringLiteral("showsDashboard"));
    setSymbol(shows, "eye");
    rows->addWidget(shows);
    // Index 0 is Top and 1 is Bottom. The write passes the current corner along with the choice,
    // because this row decides only the vertical half of the corner; peek is enough there, as a
    // one-time read.
    auto* position = boundSegmented(
        {settingsText("Top"), settingsText("Bottom")}, [&model] { return isTop(model.desktopCorner.get()) ? 0 : 1; },
        [&model](int i) { model.desktopCorner.set(verticalPositionCorner(model.desktopCorner.peek(), i == 0)); },
        section);
    position->setObjectName(QStringLiteral("verticalPosition"));
    QWidget* positionRow = labelledRow(settingsText("Vertical position"), position, section);
    setSymbol(positionRow, "arrow.up.and.down");
    rows->addWidget(positionRow);
    auto* snaps = boundToggle(
        settingsText("Snap columns to grid"), [&model] { return model.snapsDesktopColumnsToGrid.get(); },
        [&model](bool on) { model.snapsDesktopColumnsToGrid.set(on); }, section);
    snaps->setObjectName(QStringLiteral("snapsToGrid"));
    setSymbol(snaps, "grid");
    rows->addWidget(snaps);
    rows->addWidget(captionLabel(settingsText("Zentrova stays on the desktop behind normal app windows. Drag either "
                                              "column by its header to position it; the alignment grid appears "
                                              "while dragging."),
        section));
}

void buildDisplaysAndPresetsSection(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    QVBoxLayout* rows = sectionColumn(section);
    QStringList modes;
    for (const DesktopDisplayMode mode : allDesktopDisplayModes) {
        modes << title(mode);
    }
    // The picker's index is the mode's position in allDesktopDisplayModes, the list that also
    // supplies the titles, so the enum's numeric values play no part.
    auto* displays = boundPicker(
        modes,
        [&model] {
            for (std::size_t i = 0; i < allDesktopDisplayModes.size(); ++i) {
                if (allDesktopDisplayModes[i] == model.desktopDisplayMode.get()) {
                    return int(i);
                }
            }
            // Reached only when the stored mode is not in the list; -1 then stands for no matching
            // entry.
            return -1;
        },
        [&model](int i) { model.desktopDisplayMode.set(allDesktopDisplayModes[std::size_t(i)]); }, section);
    displays->setObjectName(QStringLiteral("displayMode"));
    QWidget* displaysRow = labelledRow(settingsText("Dashboard displays"), displays, section);
    setSymbol(displaysRow, "display.2");
    rows->addWidget(displaysRow);
    // Presets are switched through the model's select method instead of by setting the index
    // directly, so anything tied to a switch stays in the model. The external picker below does
    // the same.
    auto* active = presetPicker(
        model, [&model] { return model.activeDesktopPresetIndex.get(); },
        [&model](int i) { model.selectDesktopPreset(i); }, section);
    active->setObjectName(QStringLiteral("activePreset"));
    QWidget* activeRow = labelledRow(settingsText("Active preset"), active, section);
    setSymbol(activeRow, "circle.grid.2x2");
    rows->addWidget(activeRow);
    auto* external = presetPicker(
        model, [&model] { return model.externalDesktopPresetIndex.get(); },
        [&model](int i) { model.selectExternalDesktopPreset(i); }, section);
    external->setObjectName(QStringLiteral("externalPreset"));
    auto* externalRow = labelledRow(settingsText("External display preset"), external, section);
    setSymbol(externalRow, "display");
    // A second preset matters only when the external display has its own layout, so the row is
    // hidden in the other modes. The stored external preset is not changed by hiding it.
    showWhile(externalRow, [&model] { return model.desktopDisplayMode.get() == DesktopDisplayMode::separate; });
    rows->addWidget(externalRow);
    // Presets count from 0 in the model and in object names but from 1 on screen: presetName0 is
    // the field labelled "Preset 1".
    for (int i = 0; i < 3; ++i) {
        auto* name = boundTextField(
            [&model, i] {
                (void)model.desktopPresetNames.get();
                // The name list is read just before this for the dependency alone, so the field
                // also follows renames made elsewhere.
                return model.desktopPresetName(i);
            },
            [&model, i](const QString& text) { model.renameDesktopPreset(i, text); }, section);
        name->setObjectName(QStringLiteral("presetName%1").arg(i));
        // The model keeps the first 24 characters: the field shows what is kept, not what was typed past it.
        QObject::connect(name, &QLineEdit::textEdited, name, [&model, name, i] {
            const QString kept = model.desktopPresetName(i);
            if (name->text() != kept) {
                // Keeps the correction from being announced as another text change to whoever
                // listens to the field.
                const QSignalBlocker quiet(name);
                // The cursor is read before setText, which moves it to the end of the new text.
                const int cursor = name->cursorPosition();
                name->setText(kept);
                // Typing a 25th character at the end leaves the cursor at 25 while 24 characters
                // are kept, so it is limited to 24. An edit near the start keeps its place, and
                // typing can go on there.
                name->setCursorPosition(std::min(cursor, int(kept.size())));
            }
        });
        name->setPlaceholderText(settingsText("Optional name"));
        name->setFixedWidth(220);
        rows->addWidget(labelledRow(settingsText("Preset %d", i + 1), name, section));
    }
    auto* connection = captionLabel(QString(), section);
    connection->setObjectName(QStringLiteral("externalDisplayCount"));
    // The symbol changes together with the text: any count above zero shows the connected display,
    // and zero shows the warning one.
    keepUpdated(connection, [&model, connection] {
        const int count = model.connectedExternalDisplayCount.get();
        connection->setText(externalDisplayCountText(count));
        setSymbol(connection, count > 0 ? "display.and.arrow.down" : "display.trianglebadge.exclamationmark");
    });
    rows->addWidget(connection);
    rows->addWidget(captionLabel(settingsText("Preset names appear at the top of the right desktop column. An "
                                              "unnamed preset keeps the ZENTROVA title."),
        section));
    rows->addWidget(captionLabel(
        settingsText("Each preset remembers which modules are visible, their side, and their order. Mirror uses "
                     "the active preset everywhere. Different layout lets the external display use another preset; "
                     "External only safely falls back to the built-in display when no external display is "
                     "connected."),
        section));
}

// Builds the scrollable form of one category by running the builders registered for it. The
// registry is read once, during this call, so a section registered later does not appear in a form
// that already exists.
QWidget* registeredSectionsForm(const SettingsPageContext& page, DesktopSettingsCategory category, QWidget* parent)
{
    QWidget* form = nullptr;
    // Two widgets come back: the returned scroll widget goes into the tab, while the sections must
    // be added to the inner form delivered through the pointer.
    QWidget* scroll = makeSettingsForm(parent, &form);
    scroll->setObjectName(QStringLiteral("desktopForm.") + QString::fromLatin1(rawValue(category).data()));
    for (const auto& registration : registeredSettingsSections(category)) {
        auto* section = addFormSection(form, settingsText(registration.title));
        // The object name uses the registered title as it stands and not the text from
        // settingsText, so it stays the same whatever the displayed title is.
        section->setObjectName(QStringLiteral("section.") + QString::fromUtf8(registration.title));
        // The symbol is optional. When there is one, its glyph and two spaces are put before the
        // title, and its name is kept as a property.
        if (registration.symbol != nullptr) {
            section->setProperty("symbolName", QString::fromLatin1(registration.symbol));
            section->setTitle(settingsSymbolGlyph(QString::fromLatin1(registration.symbol)) + QStringLiteral("  ")
                + section->title());
        }
        // The builder fills the group box created above and uses it as the parent of its rows, so
        // the widgets are destroyed along with the form.
        registration.build(page, section);
    }
    return scroll;
}

} // namespace

// Has to run before makeDesktopSettingsTab, because the forms take their sections from the
// registry while they are being built. The position of each section is given by its
// settingsSectionOrder value.
void registerBuiltInLayoutSettingsSections()
{
    registerSettingsSection({DesktopSettingsCategory::layout, settingsSectionOrder::dashboard, "Dashboard",
        buildDashboardSection, "rectangle.3.group"});
    registerSettingsSection({DesktopSettingsCategory::layout, settingsSectionOrder::displaysAndPresets,
        "Displays & Presets", buildDisplaysAndPresetsSection, "rectangle.on.rectangle.angled"});
    registerAppearanceSettingsSection();
    // Registered without a symbol, unlike the two sections above.
    registerSettingsSection({DesktopSettingsCategory::layout, settingsSectionOrder::animatedWallpaper,
        "Animated Wallpaper", buildAnimatedWallpaperSection});
}

// Assembles the tab from top to bottom: category picker, editing bar and the stack of forms. The
// picker does not touch the forms directly; it writes the category into the window state, and the
// stack follows that state.
QWidget* makeDesktopSettingsTab(const SettingsPageContext& page, QWidget* parent)
{
    AppModel& model = page.model;
    SettingsWindowState& state = page.state;
    auto* tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("desktopTab"));
    auto* stack = new QVBoxLayout(tab);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    QStringList categories;
    for (const DesktopSettingsCategory category : allDesktopSettingsCategories) {
        categories << title(category);
    }
    // Reading casts the category to int while writing looks it up in allDesktopSettingsCategories,
    // so the list must be in the order of the enum's values, starting at 0. Otherwise a click
    // would select a different segment.
    auto* picker = boundSegmented(
        categories, [&state] { return int(state.desktopSettingsCategory.get()); },
        [&state](int i) { state.desktopSettingsCategory.set(allDesktopSettingsCategories[std::size_t(i)]); }, tab);
    picker->setObjectName(QStringLiteral("desktopCategory"));
    picker->setAccessibleName(settingsText("Desktop settings category"));
    // The buttons were created from the same list, so button i belongs to category i.
    for (int i = 0; i < picker->count(); ++i) {
        setSymbol(picker->button(i), symbolName(allDesktopSettingsCategories[std::size_t(i)]));
    }
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(18, 12, 18, 10);
    pickerRow->addWidget(picker);
    stack->addLayout(pickerRow);
    auto* divider = new QFrame(tab);
    divider->setFrameShape(QFrame::HLine);
    stack->addWidget(divider);

    auto* bar = new QWidget(tab);
    bar->setObjectName(QStringLiteral("editingBar"));
    bar->setToolTip(settingsText("Module visibility and side changes are saved to the selected display preset."));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 9, 20, 9);
    barRow->setSpacing(14);
    QLabel* editingTitle = headerLabel(settingsText("Editing dashboard"), bar);
    editingTitle->setObjectName(QStringLiteral("editingBarTitle"));
    setSymbol(editingTitle, "display.2");
    barRow->addWidget(editingTitle);
    barRow->addStretch(1);
    // Index 0 is the primary display and 1 the external one, in the titles, the read and the write
    // alike. Any context other than primary is shown as external.
    auto* editing = boundSegmented(
        {title(DesktopDisplayContext::primary), title(DesktopDisplayContext::external)},
        [&state] { return state.desktopModuleEditingContext.get() == DesktopDisplayContext::primary ? 0 : 1; },
        [&state](int i) {
            state.desktopModuleEditingContext.set(
                i == 0 ? DesktopDisplayContext::primary : DesktopDisplayContext::external);
        },
        bar);
    editing->setObjectName(QStringLiteral("editingContext"));
    editing->setFixedWidth(250);
    barRow->addWidget(editing);
    stack->addWidget(bar);
    auto* barDivider = new QFrame(tab);
    barDivider->setFrameShape(QFrame::HLine);
    stack->addWidget(barDivider);
    // The bar and the line below it are shown and hidden together; otherwise a second divider
    // would remain under the picker. The window state decides, given the current display mode.
    keepUpdated(bar, [&model, &state, bar, barDivider] {
        const bool shown = state.showsEditingBar(model.desktopDisplayMode.get());
        bar->setVisible(shown);
        barDivider->setVisible(shown);
    });

    // All three forms are built up front, and changing category only switches the visible page, so
    // scroll positions and unfinished input survive the switch.
    auto* forms = new QStackedWidget(tab);
    forms->addWidget(registeredSectionsForm(page, DesktopSettingsCategory::layout, forms));
    forms->addWidget(registeredSectionsForm(page, DesktopSettingsCategory::modules, forms));
    forms->addWidget(registeredSectionsForm(page, DesktopSettingsCategory::services, forms));
    // The category's numeric value is used as the page index, so the pages must be added in enum
    // order: layout 0, modules 1, services 2. A new category needs its page at the matching place.
    keepUpdated(forms, [&state, forms] { forms->setCurrentIndex(int(state.desktopSettingsCategory.get())); });
    // The stretch factor gives the forms all the spare height, while the picker and the editing
    // bar keep their natural size.
    stack->addWidget(forms, 1);
    return tab;
}

} // namespace quillfen
