#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Settings/SettingsWindowState.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QUrl;
class QWidget;

namespace quillfen {

class AppModel;

// What the Settings window needs of the application shell and of subsystems that live above it or
// are not built yet; the shell fills it when it opens the window. An empty member leaves its control
// disabled (or its section out), never pretending to work.
struct SettingsWindowServices {
    // The software update controls of the General tab.
    struct Updates {
        std::function<bool()> isConfigured;
        std::function<bool()> canCheckForUpdates;
        std::function<bool()> automaticallyChecksForUpdates;
        std::function<std::optional<std::string>()> availableVersion;
        std::function<QString()> statusText;
        std::function<void(bool)> setAutomaticallyChecksForUpdates;
        std::function<void()> checkForUpdates;
        // The "UPDATE" button shown in place of "Check for Updates…" while a version is available.
        std::function<QWidget*(QWidget* parent)> makeUpdateButton;
    };
    std::optional<Updates> updates;
    // The usage-sharing section that closes the General tab.
    std::function<QWidget*(QWidget* parent)> makeUsagePrivacySection;
    // Starts the guided tour of the desktop.
    std::function<void()> startTour;
    // The brand icon of the About tab.
    std::function<QWidget*(QWidget* parent)> makeBrandIcon;
    // Opens a module's documentation in its own window.
    std::function<void(DesktopModule)> openDocumentation;
    // Opens an address in the user's browser (the desktop's handler when empty).
    std::function<void(const QUrl&)> openURL;
    // The program's short version; none shows an em dash.
    std::optional<std::string> version;
};

// What a page of the Desktop tab is built with.
struct SettingsPageContext {
    AppModel& model;
    SettingsWindowState& state;
    const SettingsWindowServices& services;

    // The display whose layout module rows change now.
    DesktopDisplayContext moduleEditingContext() const;
    void openURL(const char* url) const;
};

// The module row every module page opens with: a toggle that shows or hides `module` and a Left/Right
// picker of its column, disabled while it is hidden. Both follow the editing context: in the separate
// display mode with the external display chosen they read and change that display's preset, otherwise
// the live layout.
QWidget* moduleRow(const SettingsPageContext& context, DesktopModule module, const char* title, QWidget* parent);

// The position of `value` among `cases` (a picker's options in their order), -1 when it is none of them.
template <typename Cases, typename Value> int optionIndex(const Cases& cases, const Value& value)
{
    int index = 0;
    for (const auto& option : cases) {
        if (option == value) {
            return index;
        }
        ++index;
    }
    return -1;
}

// A single-line field, 230 wide, that shows `property` and writes every edit to it.
QLineEdit* modelTextField(Observable<std::string>& property, const char* placeholder, QWidget* parent);

// A stepper row: the title on the left, then the value's text and the stepper over `minimum` to
// `maximum`, following `read` and handing the user's steps to `write`. The stepper is named `name`.
QWidget* stepperRow(const char* title, const char* name, int minimum, int maximum, std::function<int()> read,
    std::function<void(int)> write, std::function<QString(int)> valueText, QWidget* parent);

// The rows of a key kept only in the keychain: a secure field for the draft with its save button
// (enabled while the trimmed draft holds text), the status line (the saved label in green with the
// remove button, or the none label) ending in a link, and the feedback line while there is feedback.
// A pasted text longer than maximumAPIKeyLength stays whole in the field, so saving refuses it rather
// than storing a cut key. Texts are English, looked up; names are the controls' object names.
struct KeychainKeyRows {
    Observable<std::string>& draft;
    Observable<std::optional<std::string>>& feedback;
    const Observable<bool>& hasKey;
    std::function<void()> save;
    std::function<void()> remove;
    struct Texts {
        const char* placeholder;
        const char* save;
        const char* saved;
        const char* remove;
        const char* none;
        const char* link; // none: no link
    } texts;
    struct Names {
        const char* field;
        const char* save;
        const char* saved;
        const char* remove;
        const char* none;
        const char* link;
        const char* feedback;
    } names;
    const char* linkURL;
    // When set, gives the link's address at the click instead of `linkURL`.
    std::function<const char*()> linkTarget = {};
};
void addKeychainKeyRows(const SettingsPageContext& page, QWidget* section, const KeychainKeyRows& rows);

// A section of one of the Desktop tab's categories. Features register theirs (the
// podcasts, X feed and vocabulary pages, for example) before the window is first opened; the tab
// shows the registered sections of a category in the order of `order` (see settingsSectionOrder).
struct SettingsSectionRegistration {
    DesktopSettingsCategory category = DesktopSettingsCategory::modules;
    int order = 0;
    const char* title = "";
    std::function<void(const SettingsPageContext& context, QWidget* section)> build;
    // The symbol shown before the header's title, when the section has one.
    const char* symbol = nullptr;
};

// The places of the sections in their categories.
namespace settingsSectionOrder {
// Layout (the wallpaper sections, "Appearance" and "Animated Wallpaper", follow at 30 and 40)
inline constexpr int dashboard = 10;
inline constexpr int displaysAndPresets = 20;
inline constexpr int appearance = 30;
inline constexpr int animatedWallpaper = 40;
// Modules
inline constexpr int documents = 10;
inline constexpr int clock = 20;
inline constexpr int miniCalendar = 30;
inline constexpr int weather = 40;
inline constexpr int earthSkyAndOcean = 50;
inline constexpr int systemModules = 60;
inline constexpr int todoList = 70;
inline constexpr int notepadText = 80;
inline constexpr int djDeck = 90;
inline constexpr int audioClipEditor = 100;
inline constexpr int imageEditor = 105;
inline constexpr int mediaEditor = 110;
// Services
inline constexpr int aiChat = 10;
inline constexpr int vocabularyStudy = 20;
inline constexpr int calendar = 30;
inline constexpr int podcasts = 40;
inline constexpr int flightTracker = 50;
inline constexpr int xFeed = 60;
} // namespace settingsSectionOrder

// Adds a section; one with the category and title of a registered section replaces it.
void registerSettingsSection(SettingsSectionRegistration registration);
// The sections of a category in their order.
std::vector<SettingsSectionRegistration> registeredSettingsSections(DesktopSettingsCategory category);
// The window's own sections (done once; the window calls it).
void registerBuiltInSettingsSections();
// The window's own sections by page, each added by the file that builds them.
void registerBuiltInLayoutSettingsSections();
void registerAppearanceSettingsSection();
void registerBuiltInModuleSettingsSections();
void registerProductivityAndMediaSettingsSections();
void registerBuiltInServiceSettingsSections();

} // namespace quillfen
