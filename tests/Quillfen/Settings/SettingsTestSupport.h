#pragma once

// The Settings suites' model and window: an application model over in-memory settings, a fake keyring
// and fake login items, and a Settings window over it on the offscreen platform (or the display a
// screenshot child was given).

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsView.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>

namespace quillfen::testing {

void ensureSettingsTestApplication();

struct SettingsWindowFixture {
    SettingsWindowFixture();
    ~SettingsWindowFixture();
    // A model over `defaults` and `keychain`.
    std::unique_ptr<AppModel> makeModel();
    // The window over `model`, made (again) now.
    SettingsView& openWindow();

    std::shared_ptr<SettingsStore> defaults;
    std::shared_ptr<KeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeLoginItemService> loginItems = std::make_shared<FakeLoginItemService>();
    std::shared_ptr<CalendarStore> calendarStore; // the model's system calendar, when set before the model is made
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SettingsView> window;
    SettingsWindowServices services;
};

// The one child of `root` with this object name (test failure when there is none).
template <typename T> T* child(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}
// The control `name` inside the module row of `module` within `root`.
template <typename T> T* moduleRowControl(QWidget* root, DesktopModule module, const char* name)
{
    auto* row = root->findChild<QWidget*>(QStringLiteral("moduleRow.") + QString::fromLatin1(rawValue(module).data()));
    return row ? row->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}
// What the user's choice or typing does.
void choose(QComboBox* picker, int index);
void choose(SegmentedPicker* picker, int index);
void type(QLineEdit* field, const QString& text);

} // namespace quillfen::testing
