// The assistant's chat panel commands: detach the chat or dock it in the dashboard.
#include "AIChatModuleTestSupport.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/AIChatWindow/Views/AIChatPanelAIControl.h"

#include <gtest/gtest.h>

namespace quillfen::aichatpanelaicontroltest {

TEST(AIChatPanelAIControlTest, ConfigureMovesTheChatAndStatusReportsWhere)
{
    testing::ensureWidgetApplication("aichatwindow_tests");
    testing::TemporaryDirectory support;
    auto appModel = std::make_unique<AppModel>(aichatmoduletesting::modelServices(support.path()));
    AppModel& model = *appModel;
    // The chat session's history load, started by the model, ends first.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    int layouts = 0;
    model.desktopMonitorConfigurationHandler = [&layouts] { ++layouts; };

    EXPECT_EQ(runAIChatCommand(model, "status", {}).value(), "AI Chat: Zentrova AI, in dashboard.");
    EXPECT_EQ(runAIChatCommand(model, "configure", {{"detached", AIJSONValue::boolean(true)}}).value(),
        "AI Chat: Zentrova AI, detached.");
    EXPECT_TRUE(model.defaults().readBool("aiChatIsDetached").valueOr(false));
    // Docking while already docked still stores the value and lays the desktop out again.
    model.aiChatIsDetached = false;
    layouts = 0;
    EXPECT_EQ(runAIChatCommand(model, "configure", {{"detached", AIJSONValue::boolean(false)}}).value(),
        "AI Chat: Zentrova AI, in dashboard.");
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(runAIChatCommand(model, "configure", {}).value(), "AI Chat: Zentrova AI, in dashboard.");

    EXPECT_EQ(runAIChatCommand(model, "configure", {{"detached", AIJSONValue::string("yes")}}).error().kind,
        AIAppControlError::Case::invalid);
    EXPECT_EQ(
        runAIChatCommand(model, "open", {}).error(), AIAppControlError::invalid("unsupported AI Chat command 'open'"));
}

} // namespace quillfen::aichatpanelaicontroltest
