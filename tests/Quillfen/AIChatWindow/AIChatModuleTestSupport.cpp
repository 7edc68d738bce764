/*
 * Builds what the chat card tests stand on: a dark window with the card in it, and an application
 * model over isolated services. The fixture takes the session its base class made and passes it to
 * the model through the session factory, keeping a plain pointer for chat(). Tear-down runs the
 * other way, the model first and the base last.
 */
#include "AIChatModuleTestSupport.h"

#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QColor>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace quillfen::aichatmoduletesting {

QVBoxLayout* makeDarkBackdrop(QWidget& backdrop, const QString& title)
{
    backdrop.setWindowTitle(title);
    QPalette dark = backdrop.palette();
    dark.setColor(QPalette::Window, QColor(28, 36, 48));
    backdrop.setPalette(dark);
    backdrop.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    return layout;
}

DesktopAIChatModuleView* showCardOnDarkBackdrop(QWidget& backdrop, AppModel& model, AIChatSessionModel& session)
{
    auto* layout = makeDarkBackdrop(backdrop, QStringLiteral("AI Chat"));
    DesktopAIChatModuleView::Options options;
    options.palette = DesktopDashboardPalette::darkWallpaper();
    // The backdrop owns the card as its parent. A caller whose model goes before the backdrop has
    // to delete the card first.
    auto* card = new DesktopAIChatModuleView(model, session, options, &backdrop);
    layout->addWidget(card);
    backdrop.resize(454, 504);
    backdrop.show();
    quillfen::testing::runEventsFor(std::chrono::milliseconds(200));
    return card;
}

AppModelServices modelServices(const std::string& applicationSupport)
{
    AppModelServices services
        = quillfen::testing::isolatedModelServices(std::make_shared<ManualClock>(), applicationSupport);
    return services;
}

void ChatModuleFixture::SetUp()
{
    RelaySessionFixture::SetUp();
    AppModelServices services = modelServices(support.path());
    services.speechRecognizer = recognizer;
    // The fixture's session becomes the model's.
    auto handedOver = std::make_shared<std::unique_ptr<AIChatSessionModel>>(std::move(session));
    // Taken before the factory gives the session away; the object itself stays where it is, so the
    // pointer holds for as long as the model keeps it.
    m_session = handedOver->get();
    // std::function needs a callable that can be copied, so the unique_ptr travels inside a
    // shared_ptr. The factory works once: a second call would return null.
    services.makeAIChatSession
        = [handedOver](const std::string&) -> std::unique_ptr<AIChatSessionModeling> { return std::move(*handedOver); };
    // Runs last, so a subclass can replace anything set above.
    if (adjustServices) {
        adjustServices(services);
    }
    model = std::make_unique<AppModel>(std::move(services));
    settle();
}

void ChatModuleFixture::settle()
{
    // Each round handles events for at most 20 ms and returns early when none are left, so this
    // never waits for work that is still on its way.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

namespace {

QCoro::Task<bool> turnEnded(AIChatSessionModel& session)
{
    co_await session.requestTask().finished();
    co_return true;
}

} // namespace

void ChatModuleFixture::waitForChatTurn()
{
    quillfen::testing::waitForTask(turnEnded(chat()));
    settle();
}

void ChatModuleFixture::TearDown()
{
    model.reset();
    // The session went to the model, so the pointer is cleared once the model is gone.
    m_session = nullptr;
    RelaySessionFixture::TearDown();
}

} // namespace quillfen::aichatmoduletesting
