#include "ShellTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::testing {

void expectWholeWords(const QWidget& root)
{
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->wordWrap() || label->text().isEmpty()) {
            continue;
        }
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << "cut: " << label->text().toStdString();
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&root) && !button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << "cut: " << button->text().toStdString();
        }
    }
}

void ensureShellTestApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // The screenshot children draw on the virtual display their parent started.
    if (std::getenv("QUILLFEN_SHELL_SCREENSHOT_CHILD") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    quillfen::testing::ensureWidgetApplication("shell_tests");
}

TopEdgeMovableDesktopPanel* waitForVisiblePanel(const QString& objectName)
{
    const auto shown = [&objectName]() -> TopEdgeMovableDesktopPanel* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == objectName && widget->isVisible()) {
                return qobject_cast<TopEdgeMovableDesktopPanel*>(widget);
            }
        }
        return nullptr;
    };
    runEventsWhile([&shown] { return shown() == nullptr; });
    return shown();
}

ShellModelFixture::~ShellModelFixture()
{
    TaskHandle::drain(std::chrono::seconds(5));
}

ShellModelFixture::ShellModelFixture()
    : defaults(SettingsStore::inMemory())
{
    ensureShellTestApplication();
}

std::unique_ptr<AppModel> ShellModelFixture::makeModel()
{
    AppModelServices services = quillfen::testing::isolatedModelServices(clock, "/nonexistent/quillfen-shell-tests");
    services.defaults = defaults;
    services.powerController = std::make_shared<SharedPowerController>(powerController);
    services.processLauncher = launcher;
    services.loginItemService = loginItems;
    return std::make_unique<AppModel>(std::move(services));
}

} // namespace quillfen::testing
