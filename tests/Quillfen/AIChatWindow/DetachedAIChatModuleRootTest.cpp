// The detached chat panel's content on the offscreen platform: the chat module exists only while the
// panel is active, but a running turn or a field being typed into keeps the very same widgets until they
// end, and a new appearance restyles them in place.
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatPanelController.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/QtEventLoopWaits.h"

#include "AIChatModuleTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace quillfen;

namespace detached_chat_root_test {

class DetachedChatRoot : public quillfen::aichatmoduletesting::ChatModuleFixture {
protected:
    void SetUp() override
    {
        ChatModuleFixture::SetUp();
        model->showsDesktopTemperaturePanel = true;
        model->setModule(DesktopModule::aiChat, true, DesktopDisplayContext::primary);
        model->aiChatIsDetached = true;
        root = std::make_unique<DetachedAIChatModuleRoot>(*model, chat());
        root->resize(430, 520);
        root->show();
        settle();
    }
    void TearDown() override
    {
        root.reset();
        ChatModuleFixture::TearDown();
    }

    std::unique_ptr<DetachedAIChatModuleRoot> root;
};

TEST_F(DetachedChatRoot, TheModuleGoesWithThePanelsActivityUnlessATurnRuns)
{
    const QPointer<DesktopAIChatModuleView> first = root->moduleView();
    ASSERT_FALSE(first.isNull()) << "an active panel shows the chat";

    // Each way the panel stops being active takes the idle module away; a return builds it afresh.
    struct Case {
        const char* name;
        std::function<void()> leave;
        std::function<void()> back;
    };
    const std::vector<Case> cases{
        {"the dashboard hidden", [this] { model->showsDesktopTemperaturePanel = false; },
            [this] { model->showsDesktopTemperaturePanel = true; }},
        {"the chat docked", [this] { model->aiChatIsDetached = false; }, [this] { model->aiChatIsDetached = true; }},
        {"the chat off the primary layout",
            [this] { model->setModule(DesktopModule::aiChat, false, DesktopDisplayContext::primary); },
            [this] {
                // Taking the chat off the layout docks it too.
                model->setModule(DesktopModule::aiChat, true, DesktopDisplayContext::primary);
                model->aiChatIsDetached = true;
            }},
    };
    for (const Case& c : cases) {
        const QPointer<DesktopAIChatModuleView> before = root->moduleView();
        ASSERT_FALSE(before.isNull()) << c.name;
        c.leave();
        settle();
        EXPECT_TRUE(before.isNull()) << c.name << ": the idle module goes";
        EXPECT_EQ(root->moduleView(), nullptr) << c.name;
        c.back();
        settle();
        EXPECT_NE(root->moduleView(), nullptr) << c.name << ": it is made again";
    }

    // The detached chat's panel stays in sight over a module in the full desktop, and so does the chat.
    const QPointer<DesktopAIChatModuleView> overFullDesktop = root->moduleView();
    model->fullDesktopModule = DesktopModule::calculator;
    settle();
    EXPECT_EQ(root->moduleView(), overFullDesktop.data()) << "the chat stays over the full desktop";
    model->fullDesktopModule = std::nullopt;
    settle();
    EXPECT_EQ(root->moduleView(), overFullDesktop.data());

    // A running turn keeps the module, as it is, across the panel going inactive and coming back.
    const QPointer<DesktopAIChatModuleView> running = root->moduleView();
    chat().isSending = true;
    model->showsDesktopTemperaturePanel = false;
    settle();
    EXPECT_EQ(root->moduleView(), running.data()) << "kept while the turn runs";
    model->showsDesktopTemperaturePanel = true;
    settle();
    EXPECT_EQ(root->moduleView(), running.data()) << "back to active: nothing is made anew";

    // Once the turn ends while the panel is inactive, the module goes.
    model->showsDesktopTemperaturePanel = false;
    settle();
    ASSERT_FALSE(running.isNull());
    chat().isSending = false;
    settle();
    EXPECT_TRUE(running.isNull()) << "the turn ended on an inactive panel";
    model->showsDesktopTemperaturePanel = true;
    settle();
    EXPECT_NE(root->moduleView(), nullptr);
}

// The detached panel, like every module's panel, lays the chat's usage marker behind its content, so
// that the minutes it is seen and the clicks in it count for the chat.
TEST_F(DetachedChatRoot, ThePanelLaysTheChatsUsageMarkerBehindItsContent)
{
    std::vector<DesktopModule> marked;
    setUsageRegionFactory([&marked](DesktopModule module, QWidget* parent) -> QWidget* {
        marked.push_back(module);
        auto* marker = new QWidget(parent);
        marker->setObjectName(QStringLiteral("usageMarker"));
        return marker;
    });
    const FakeScreenProvider screens({FakeScreenProvider::builtInScreen()});
    DesktopAIChatPanelController controller(screens);
    controller.install(*model);
    setUsageRegionFactory(nullptr);
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_EQ(marked, std::vector<DesktopModule>{DesktopModule::aiChat});

    auto* marker = controller.panel()->findChild<QWidget*>(QStringLiteral("usageMarker"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(marker, nullptr);
    const auto widgets = controller.panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(widgets.isEmpty());
    EXPECT_EQ(widgets.front(), marker) << "the marker lies under the chat";
    EXPECT_NE(controller.root(), nullptr);
    EXPECT_TRUE(controller.panel()->isAncestorOf(controller.root()));
}

TEST_F(DetachedChatRoot, TypingKeepsTheModuleAndANewAppearanceRestylesIt)
{
    const QPointer<DesktopAIChatModuleView> view = root->moduleView();
    ASSERT_FALSE(view.isNull());

    model->usesDarkDesktopAppearance = !model->usesDarkDesktopAppearance.peek();
    settle();
    EXPECT_EQ(root->moduleView(), view.data()) << "restyled, not made anew";

    root->activateWindow();
    QApplication::setActiveWindow(root.get());
    PersistentAIChatComposer* field = view->composerBar()->messageField();
    field->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "Pack the");
    settle();
    ASSERT_EQ(chat().draft.peek(), "Pack the");
    model->showsDesktopTemperaturePanel = false;
    settle();
    EXPECT_EQ(root->moduleView(), view.data()) << "kept while the user types in it";
    QTest::keyClicks(field, " blue notebook");
    settle();
    EXPECT_EQ(chat().draft.peek(), "Pack the blue notebook");
    EXPECT_EQ(QApplication::focusWidget(), field);

    field->clearFocus();
    settle();
    EXPECT_TRUE(view.isNull()) << "the focus left the inactive panel's module";
    EXPECT_EQ(chat().draft.peek(), "Pack the blue notebook") << "the draft stays in the session";
    model->showsDesktopTemperaturePanel = true;
    settle();
    ASSERT_NE(root->moduleView(), nullptr);
    EXPECT_EQ(root->moduleView()->composerBar()->messageField()->draftText(), "Pack the blue notebook");
}

} // namespace detached_chat_root_test
