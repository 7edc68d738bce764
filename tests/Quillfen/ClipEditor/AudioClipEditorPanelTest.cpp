#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorPanelController.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/GeometryStrings.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillfen::clipeditor_test {

using namespace std::chrono_literals;

class AudioClipEditorPanelTest : public ::testing::Test {
protected:
    AudioClipEditorPanelTest()
    {
        application();
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        model->showsAudioClipEditorModule = true;
    }
    ~AudioClipEditorPanelTest() override
    {
        model.reset();
        TaskHandle::drain(5s);
    }

    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
    FakeScreenProvider screens{{FakeScreenProvider::builtInScreen()}};
};

TEST_F(AudioClipEditorPanelTest, ShowsWhileExpandedOnAVisibleDashboardAndNotInDeraDovodov)
{
    DesktopAudioClipEditorPanelController controller(screens);
    controller.showPanel(*model);
    controller.dashboardIsVisible = true;
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_EQ(controller.panel()->dashboardFrame().size.width, 860);
    EXPECT_EQ(controller.panel()->dashboardFrame().size.height, 560);

    model->expandModule(DesktopModule::audioClipEditor);
    EXPECT_TRUE(model->audioClipEditorIsExpanded.peek());
    EXPECT_TRUE(controller.panel()->isVisible());

    model->showFullDesktopModule(DesktopModule::weather);
    EXPECT_FALSE(controller.panel()->isVisible()) << "Dera Dovodov hides the panel";
    model->exitFullDesktopModule();
    EXPECT_TRUE(controller.panel()->isVisible()) << "and leaving it shows the panel again";

    controller.panel()->escapeKeyAction();
    EXPECT_FALSE(model->audioClipEditorIsExpanded.peek());
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(AudioClipEditorPanelTest, KeepsItsFrameAndRaisesASmallSavedOneToTheMinimum)
{
    {
        DesktopAudioClipEditorPanelController controller(screens);
        controller.showPanel(*model);
        controller.dashboardIsVisible = true;
        model->expandModule(DesktopModule::audioClipEditor);
        controller.panel()->setDashboardFrame(ScreenRect(120, 80, 900, 600));
        QCoreApplication::processEvents();
        const auto saved = model->defaults().stringValue(audioClipEditorPanelFrameKey);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(rectFromString(*saved), ScreenRect(120, 80, 900, 600));
    }
    model->defaults().setValue(audioClipEditorPanelFrameKey, std::string("{{100, 100}, {500, 300}}"));
    DesktopAudioClipEditorPanelController controller(screens);
    controller.showPanel(*model);
    EXPECT_EQ(controller.panel()->dashboardFrame(), ScreenRect(100, 100, 680, 440));
}

} // namespace quillfen::clipeditor_test
