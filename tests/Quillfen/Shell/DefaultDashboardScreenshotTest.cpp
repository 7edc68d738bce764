// The dashboard a new user first sees (its default cards, a conversation and an error line in the chat) on
// virtual displays. At 1920x1080 the right column is not scrolled and the chat card shows whole, its
// composer on the screen; at every text size each card of the column, scrolled to, shows whole with its
// controls inside its frame and its title at the height of the others. At 1280x800 the column
// is as tall as the screen allows and the chat card, scrolled to, shows whole. The pictures are kept under the build
// folder's test-artifacts.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "ShellTestSupport.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace quillfen {
namespace defaultdashboardtest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
constexpr const char* screenVariable = "QUILLFEN_DEFAULT_DASHBOARD_SCREEN";

QWidget* visibleColumn(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// `widget`'s frame in global coordinates.
QRect globalFrame(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// The module's own content inside its card, below the card's title row when it has one.
QWidget* cardContent(const DesktopModuleCard& card)
{
    for (int i = 0; i < card.layout()->count(); ++i) {
        if (QWidget* content = card.layout()->itemAt(i)->widget()) {
            return content;
        }
    }
    return nullptr;
}

// The column's cards and the area that scrolls them.
struct ShownColumn {
    QWidget* window = nullptr;
    QScrollArea* stack = nullptr;
    std::vector<DesktopModuleCard*> cards;
};

ShownColumn shownRightColumn()
{
    ShownColumn shown;
    shown.window = visibleColumn("dashboardColumnRight");
    if (shown.window == nullptr) {
        return shown;
    }
    shown.stack = shown.window->findChild<QScrollArea*>();
    for (auto* card : shown.window->findChildren<DesktopModuleCard*>()) {
        if (card->isVisibleTo(shown.window)) {
            shown.cards.push_back(card);
        }
    }
    std::sort(
        shown.cards.begin(), shown.cards.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return shown;
}

// Lets the columns rebuild after a change and the cards settle; what they replaced is deleted.
void settle()
{
    testing::runEventsFor(600ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing::runEventsFor(300ms);
}

// The chat without a key says what is missing and how to add it, the whole sentence inside the card's
// transcript and on the screen.
void expectTheMissingKeyIsSaid(const DesktopModuleCard& chat, const QRect& display)
{
    const auto* transcript = chat.findChild<AIChatTranscriptView*>();
    ASSERT_NE(transcript, nullptr);
    const QWidget* notice = transcript->rowWithScrollID(aiChatUnavailableRowID);
    ASSERT_NE(notice, nullptr) << "the chat card does not say that the connection is missing";
    const auto* sentence = notice->findChild<QLabel*>(QStringLiteral("ai-unavailable-text"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_TRUE(sentence->isVisible());
    EXPECT_TRUE(sentence->text().endsWith(QStringLiteral("AI Chat."))) << sentence->text().toStdString();
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width())) << "lines of the sentence are cut";
    const QRect frame = globalFrame(*sentence);
    const QRect shown = globalFrame(*transcript->viewport());
    EXPECT_TRUE(shown.contains(frame)) << "the sentence at " << frame.y() << ".." << frame.bottom()
                                       << ", the transcript shows " << shown.y() << ".." << shown.bottom();
    EXPECT_TRUE(display.contains(frame));
}

TEST(DefaultDashboardScreenshot, ChildShowsTheDashboard)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of the tests below";
    }
    const std::string screen = std::getenv(screenVariable) ? std::getenv(screenVariable) : "";
    testing::ShellModelFixture fixture;
    // The weather card's forecasts and warnings come from a loopback peer: Tokyo's of the agency's
    // fixtures, every other place's of the worldwide service.
    const Date now = fixture.clock->now();
    testing::LoopbackHttpPeer services;
    services.setHandler([now](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (const auto agency = weathertest::tokyoAgencyFixture(request.target)) {
            return {200, {}, *agency};
        }
        if (request.target.rfind("/v1/forecast?", 0) == 0) {
            return {200, {}, weathertest::openMeteoReply(now - 1800.0, 72, 7)};
        }
        return {404, {}, "{}"};
    });
    const testing::TemporaryDirectory data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    for (const char* variable : {"HALVANE_JMA_URL", "HALVANE_OPEN_METEO_URL", "HALVANE_GFS_URL"}) {
        ::setenv(variable, services.baseUrl().c_str(), 1);
    }
    registerSystemCards();
    registerWeatherCards();
    registerPlannerCards();
    registerAIChatWindowCards();
    auto model = fixture.makeModel();
    model->usesDarkDesktopAppearance = true;
    auto* session = dynamic_cast<AIChatSessionModel*>(&model->aiChatSession());
    ASSERT_NE(session, nullptr);
    DashboardDesktopPanels panels;
    panels.install(*model);
    panels.applyVisibility(true, true, true);
    testing::runEventsWhile([] { return shownRightColumn().cards.size() < 6; });
    testing::runEventsWhile([session] { return session->isLoadingHistory.peek(); });
    AIChatMessage asked;
    asked.role = AIChatMessage::Role::user;
    asked.text = "Please add milk, eggs and the blue notebook to my to-do list for tomorrow morning.";
    AIChatMessage answered;
    answered.role = AIChatMessage::Role::assistant;
    answered.text = "Added three items to your to-do list.";
    session->messages = std::vector<AIChatMessage>{asked, answered, asked};
    session->errorMessage = std::string("The provider did not answer in time. Try again in a moment.");
    settle();

    // Each picture the parent takes, in turn.
    int pictures = 0;
    const auto showPicture = [&](const QWidget& window) {
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++pictures));
    };
    ShownColumn column = shownRightColumn();
    ASSERT_EQ(column.cards.size(), 6U) << "the default cards";
    ASSERT_NE(column.stack, nullptr);
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    DesktopModuleCard* chat = column.cards.back();
    ASSERT_EQ(chat->module(), DesktopModule::aiChat);
    auto* composer = chat->findChild<AIChatComposerBar*>();
    ASSERT_NE(composer, nullptr);

    // With the weather card full (Tokyo's forecast, its warnings and maps) the column is taller than
    // either screen: it takes the screen's height less the margins, says at its bottom edge that more
    // lies below, and scrolls to the chat card, which shows whole, its composer on the screen.
    EXPECT_EQ(column.window->height(), display.height() - 48);
    const auto* view = column.window->findChild<DesktopDashboardView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(column.stack->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view->moreBelowMark()->isVisible()) << "nothing shows that the column scrolls";
    if (screen == "1920x1080") {
        showPicture(*column.window);
    }
    column.stack->ensureWidgetVisible(chat, 0, 0);
    testing::runEventsFor(300ms);
    for (const std::string& problem : testing::cardFrameProblems(chat, cardContent(*chat))) {
        ADD_FAILURE() << problem;
    }
    const QRect composerFrame = globalFrame(*composer);
    EXPECT_TRUE(globalFrame(*column.window).contains(composerFrame));
    EXPECT_TRUE(display.contains(composerFrame))
        << "the composer at " << composerFrame.y() << ".." << composerFrame.bottom() << " of " << display.height();
    expectTheMissingKeyIsSaid(*chat, display);
    showPicture(*column.window);
    if (screen == "1920x1080") {
        // At every text size each card, scrolled to, shows whole: none is wider than the column's stack.
        for (const AppFontSize size :
            {AppFontSize::small, AppFontSize::standard, AppFontSize::large, AppFontSize::extraLarge}) {
            model->appFontSize = size;
            settle();
            column = shownRightColumn();
            ASSERT_EQ(column.cards.size(), 6U);
            std::optional<int> titleTop;
            for (DesktopModuleCard* card : column.cards) {
                SCOPED_TRACE(
                    card->objectName().toStdString() + " at text size " + std::to_string(static_cast<int>(size)));
                column.stack->ensureWidgetVisible(card, 0, 0);
                testing::runEventsFor(card->module() == DesktopModule::aiChat ? 400ms : 100ms);
                if (card->module() == DesktopModule::aiChat) {
                    expectTheMissingKeyIsSaid(*card, display);
                }
                EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect())
                    << card->width() << " wide in a stack of " << column.stack->viewport()->width();
                for (const std::string& problem : testing::cardFrameProblems(card, cardContent(*card))) {
                    ADD_FAILURE() << problem;
                }
                // Every card's title sits at the same height in its card and shows whole; the calendar's
                // and the system metrics' cards have none and the weather card's content brings its own:
                // their content begins at the card's top.
                const auto* title = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly);
                if (card->module() == DesktopModule::calendar || card->module() == DesktopModule::systemMetrics
                    || card->module() == DesktopModule::weather) {
                    EXPECT_EQ(title, nullptr);
                    ASSERT_NE(cardContent(*card), nullptr);
                    EXPECT_EQ(cardContent(*card)->y(), 0);
                    continue;
                }
                ASSERT_NE(title, nullptr);
                EXPECT_EQ(title->y(), titleTop.value_or(title->y())) << "the title's top";
                titleTop = titleTop.value_or(title->y());
                EXPECT_LE(title->sizeHint().width(), title->width()) << "the title is cut";
            }
        }
        column.stack->verticalScrollBar()->setValue(0);
        testing::runEventsFor(300ms);
        showPicture(*column.window);
        // At large text, scrolled to the chat card: what it says without a key, whole.
        model->appFontSize = AppFontSize::large;
        settle();
        column = shownRightColumn();
        ASSERT_EQ(column.cards.size(), 6U);
        column.stack->ensureWidgetVisible(column.cards.back(), 0, 0);
        testing::runEventsFor(400ms);
        expectTheMissingKeyIsSaid(*column.cards.back(), display);
        showPicture(*column.window);
    }
    panels.teardown();
}

TEST(DefaultDashboardScreenshot, WholeColumnAt1920x1080AndCardsAtEveryTextSize)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("DefaultDashboardScreenshot.ChildShowsTheDashboard", childVariable,
        {std::string("default-dashboard-1920x1080-top.png"), std::string("default-dashboard-1920x1080.png"),
            std::string("default-dashboard-extra-large-text.png"),
            std::string("default-dashboard-chat-large-text.png")},
        3000, {{screenVariable, "1920x1080"}}, {}, "1920x1080x24");
}

TEST(DefaultDashboardScreenshot, ColumnScrollsToTheChatAt1280x800)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("DefaultDashboardScreenshot.ChildShowsTheDashboard", childVariable,
        {std::string("default-dashboard-1280x800.png")}, 3000, {{screenVariable, "1280x800"}}, {}, "1280x800x24");
}

} // namespace defaultdashboardtest
} // namespace quillfen
