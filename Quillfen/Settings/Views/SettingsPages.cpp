/*
 * Builds the row that shows, hides and places one desktop module, and keeps the registry of
 * settings sections. The row's callbacks ask for the editing context each time they run, so one
 * row serves both the live layout and the external display's preset, and a change goes to the
 * layout being read. Sections go into one list for the whole process; a lookup returns a sorted
 * copy for one category, so a section registered later does not appear in a copy already taken.
 */
#include "Quillfen/Settings/Views/SettingsPages.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>

#include <algorithm>

namespace quillfen {

DesktopDisplayContext SettingsPageContext::moduleEditingContext() const
{
    return state.moduleEditingContext(model.desktopDisplayMode.get());
}

void SettingsPageContext::openURL(const char* url) const
{
    const QUrl address(QString::fromLatin1(url));
    if (services.openURL) {
        services.openURL(address);
    } else {
        QDesktopServices::openUrl(address);
    }
}

namespace {

// The external display's preset as the module rows read it, recording the reads that decide it.
DesktopLayoutPreset editedExternalLayout(const AppModel& model)
{
    (void)model.desktopLayoutPresets.get();
    (void)model.externalDesktopPresetIndex.get();
    return model.desktopLayout(DesktopDisplayContext::external);
}

} // namespace

QWidget* moduleRow(const SettingsPageContext& context, DesktopModule module, const char* title, QWidget* parent)
{
    // The callbacks below outlive this call, so they capture a copy. The copy still refers to the
    // same model, state and services, which must outlive the row.
    const SettingsPageContext page = context;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("moduleRow.") + QString::fromLatin1(rawValue(module).data()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const auto isShown = [page, module] {
        if (page.moduleEditingContext() == DesktopDisplayContext::external) {
            return editedExternalLayout(page.model).visibleModules.contains(module);
        }
        return page.model.visibilityProperty(module).get();
    };
    const auto side = [page, module] {
        if (page.moduleEditingContext() == DesktopDisplayContext::external) {
            const auto sides = editedExternalLayout(page.model).moduleSides;
            // A preset may hold no side for a module; the picker then shows Right, which is index
            // 1.
            const auto found = sides.find(module);
            return found == sides.end() ? DesktopSide::right : found->second;
        }
        return page.model.sideProperty(module).get();
    };
    auto* toggle = boundToggle(
        settingsText(title), isShown,
        [page, module](bool on) { page.model.setModule(module, on, page.moduleEditingContext()); }, row);
    toggle->setObjectName(QStringLiteral("visible"));
    setSymbol(toggle, moduleSymbolName(title));
    layout->addWidget(toggle, 1);
    auto* sidePicker = boundSegmented(
        {settingsText("Left"), settingsText("Right")}, [side] { return side() == DesktopSide::left ? 0 : 1; },
        [page, module](int index) {
            page.model.moveModule(
                module, std::nullopt, index == 0 ? DesktopSide::left : DesktopSide::right, page.moduleEditingContext());
        },
        row);
    sidePicker->setObjectName(QStringLiteral("side"));
    sidePicker->setAccessibleName(settingsText("Side"));
    sidePicker->setFixedWidth(126);
    enableWhile(sidePicker, isShown);
    layout->addWidget(sidePicker);
    return row;
}

namespace {

std::vector<SettingsSectionRegistration>& sectionRegistry()
{
    // Created at the first call, so a section can be registered even while other static objects
    // are being set up.
    static std::vector<SettingsSectionRegistration> sections;
    return sections;
}

} // namespace

void registerSettingsSection(SettingsSectionRegistration registration)
{
    auto& sections = sectionRegistry();
    // Titles are compared by their characters, not their addresses, since equal literals in two
    // source files may be different pointers. A null title is not allowed.
    const auto same = std::find_if(sections.begin(), sections.end(), [&](const SettingsSectionRegistration& each) {
        return each.category == registration.category && std::string_view(each.title) == registration.title;
    });
    if (same != sections.end()) {
        *same = std::move(registration);
    } else {
        sections.push_back(std::move(registration));
    }
}

std::vector<SettingsSectionRegistration> registeredSettingsSections(DesktopSettingsCategory category)
{
    std::vector<SettingsSectionRegistration> found;
    for (const auto& each : sectionRegistry()) {
        if (each.category == category) {
            found.push_back(each);
        }
    }
    // Sections of equal order keep the sequence they were registered in: orders 30, 10, 10 give
    // the first 10, the second 10, then 30.
    std::stable_sort(found.begin(), found.end(),
        [](const SettingsSectionRegistration& a, const SettingsSectionRegistration& b) { return a.order < b.order; });
    return found;
}

} // namespace quillfen
