/*
 * Builds a Settings window over an application model with replaceable services, and drives its
 * controls as a user would. The fixture's constructor makes sure a Qt application exists;
 * openWindow makes the model on first use and keeps it, so settings changed through one window are
 * there for the next. Teardown goes from the window to the model it refers to, and then to the
 * tasks still running.
 */
#include "SettingsTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>

#include <cstdlib>

namespace quillfen::testing {

void ensureSettingsTestApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ensureWidgetApplication("settings_tests", "offscreen");
}

SettingsWindowFixture::SettingsWindowFixture()
    : defaults(SettingsStore::inMemory())
{
    ensureSettingsTestApplication();
}

SettingsWindowFixture::~SettingsWindowFixture()
{
    window.reset();
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

std::unique_ptr<AppModel> SettingsWindowFixture::makeModel()
{
    AppModelServices made = isolatedModelServices(clock, processScratchFolder("quillfen-settings-tests"));
    made.defaults = defaults;
    made.keychain = keychain;
    made.loginItemService = loginItems;
    if (calendarStore) {
        made.calendarStore = calendarStore;
    }
    return std::make_unique<AppModel>(std::move(made));
}

SettingsView& SettingsWindowFixture::openWindow()
{
    if (!model) {
        model = makeModel();
    }
    // Destroys the old window first; assigning alone would build the new one while the old still
    // lives on the same model.
    window.reset();
    window = std::make_unique<SettingsView>(*model, services);
    return *window;
}

void choose(QComboBox* picker, int index)
{
    picker->setCurrentIndex(index);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so handlers connected to
    // it need this.
    emit picker->activated(index);
}

void choose(SegmentedPicker* picker, int index)
{
    picker->button(index)->click();
}

void type(QLineEdit* field, const QString& text)
{
    // Inserting replaces the selection as typing does; setText would not emit textEdited.
    field->selectAll();
    field->insert(text);
}

} // namespace quillfen::testing
