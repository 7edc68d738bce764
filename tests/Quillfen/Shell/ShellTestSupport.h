#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"

#include <memory>

class QString;
class QWidget;

namespace quillfen {
class TopEdgeMovableDesktopPanel;
}

namespace quillfen::testing {

// The shown top-level desktop panel of this object name, waiting on the event loop until it shows
// (10 s at most); none when it does not.
TopEdgeMovableDesktopPanel* waitForVisiblePanel(const QString& objectName);

// Every one-line label and every button under `root` shown at full length: a label as wide as its text,
// a button as wide as it asks to be.
void expectWholeWords(const QWidget& root);

// The widget application of the shell's tests (offscreen platform). Tests that build views call it.
void ensureShellTestApplication();

// An application model over fakes: in-memory settings, a fake power machine, a manual clock, a fake
// process launcher and a fixed temperature reading.
struct ShellModelFixture {
    ShellModelFixture();
    // Lets the tasks of the models made here end, so none outlives the test.
    ~ShellModelFixture();
    std::unique_ptr<AppModel> makeModel();

    std::shared_ptr<SettingsStore> defaults;
    std::shared_ptr<FakePowerBackend> powerBackend = std::make_shared<FakePowerBackend>();
    std::shared_ptr<PowerController> powerController = std::make_shared<PowerController>(powerBackend);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeProcessLauncher> launcher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<FakeLoginItemService> loginItems = std::make_shared<FakeLoginItemService>();
};

} // namespace quillfen::testing
