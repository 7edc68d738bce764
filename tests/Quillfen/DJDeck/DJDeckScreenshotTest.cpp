// The DJ deck's card with two loaded tracks (one playing, filters on, an assisted mix blending) and its
// virtual record panel with the pointer captured, on a virtual X display; the pictures are kept under
// the build folder's test-artifacts.
#include "DJDeckViewsTestModel.h"

#include "Quillfen/DJDeck/Views/DJTrackpadCaptureView.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckModule.h"
#include "Quillfen/DJDeck/Views/ExpandedDJDeckRoot.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/CardTitleCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <QCoroTask>
#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::dj_deck_screenshot_test {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_DJDECK_SCREENSHOT_CHILD";

void announce(QWidget& window, const char* handshake, int round)
{
    window.show();
    testing::runEventsFor(300ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + "." + std::to_string(round));
}

// Two loaded decks, one playing, filters on, an assisted mix blending.
void loadTheDecks(djdeck_views::ViewsModel& fixture)
{
    AppModel& model = *fixture.model;
    ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Night Drive.wav", 124, 20))).ok());
    ASSERT_TRUE(QCoro::waitFor(model.djScratchDeck().load(fixture.track("Sunrise Edit.wav", 118, 20))).ok());
    DJDeckCoordinator& decks = model.djCoordinator();
    decks.matchDJDeckTempo();
    model.djDeck().seek(6.4);
    model.djDeck().togglePlayback();
    model.djScratchDeck().seek(2.2);
    model.djScratchDeck().setHighPassFilterAmount(0.6);
    model.djScratchDeck().toggleLowPassFilter();
    decks.setDJCrossfader(0.35);
    model.djAIMixState.set(DJAIMixState::blending(0.35));
}

// In a dashboard card, at every font size, the header's controls share the card's title row and every
// row, the assisted mix's included, shows within the card.
TEST(DJDeckScreenshot, EveryRowShowsInTheDashboardsCard)
{
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        djdeck_views::ViewsModel fixture;
        AppModel& model = *fixture.model;
        registerDJDeckCards();
        model.showsDesktopTemperaturePanel = true;
        model.appFontSize = size;
        loadTheDecks(fixture);
        testing::SingleCardColumn shown(model, DesktopModule::djDeck);
        DesktopModuleCard* card = shown.card();
        ASSERT_NE(card, nullptr);
        const auto* content = card->findChild<DesktopDJDeckModule*>();
        ASSERT_NE(content, nullptr);
        // A long title ends in "…" before the deck's buttons, at the large size too.
        for (const std::string& problem : testing::cardFrameProblems(card, content))
            ADD_FAILURE() << rawValue(size) << ": " << problem;
        const QRect mix(content->mixButton()->mapTo(card, QPoint(0, 0)), content->mixButton()->size());
        EXPECT_TRUE(content->mixButton()->isVisibleTo(card));
        EXPECT_TRUE(card->rect().contains(mix)) << rawValue(size) << ": the AI MIX button at " << mix.y();
        EXPECT_LT(content->midiButton()->mapTo(card, QPoint(0, 0)).y(), 20) << "in the title row";
        // The title row reads "DJ DECK" after the record's symbol.
        for (const std::string& problem : testing::cardTitleProblems(card, QStringLiteral("DJ DECK"),
                 QStringLiteral("record.circle"), shown.column().palette(), shown.column().fontScale()))
            ADD_FAILURE() << rawValue(size) << ": " << problem;
    }
}

TEST(DJDeckScreenshot, ChildShowsTheCardAndTheRecord)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of CardAndRecordOnAVirtualDisplay";
    djdeck_views::ViewsModel fixture;
    AppModel& model = *fixture.model;
    loadTheDecks(fixture);

    QWidget window;
    window.setWindowTitle(QStringLiteral("DJ deck"));
    window.setObjectName(QStringLiteral("djWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#djWindow { background: #1d2b3a; }"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* frame = new QFrame(&window);
    frame->setObjectName(QStringLiteral("cardFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#cardFrame { background: rgba(255,255,255,13); border-radius: 8px; }"));
    frame->setFixedWidth(330);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 6, 10, 10);
    auto* title = new QLabel(QStringLiteral("\u25C9 DJ DECK"), frame);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,148); font-weight: 600; font-size: 11px;"));
    column->addWidget(title);
    auto* card = new DesktopDJDeckModule(model, DesktopDashboardPalette::darkWallpaper(), 1.0, frame);
    column->addWidget(card);
    layout->addWidget(frame);
    window.show();
    testing::runEventsFor(300ms);
    // On the display the picture is taken of, every text shows whole.
    for (const DJDeckSlot slot : {DJDeckSlot::primary, DJDeckSlot::scratch}) {
        EXPECT_TRUE(djdeck_views::labelShowsWhole(card->row(slot)->title(), card));
        EXPECT_TRUE(djdeck_views::labelShowsWhole(card->row(slot)->tempo(), card));
    }
    announce(window, handshake, 1);
    window.hide();

    // The card as the dashboard shows it, in a column of its own, over a dark desktop.
    registerDJDeckCards();
    model.showsDesktopTemperaturePanel = true;
    model.usesDarkDesktopAppearance = true;
    QWidget columnWindow;
    columnWindow.setWindowTitle(QStringLiteral("DJ deck in the dashboard"));
    columnWindow.setObjectName(QStringLiteral("djColumnWindow"));
    columnWindow.setStyleSheet(QStringLiteral("QWidget#djColumnWindow { background: #1d2b3a; }"));
    columnWindow.resize(380, 300);
    columnWindow.show();
    testing::SingleCardColumn shown(model, DesktopModule::djDeck, &columnWindow);
    shown.column().move(16, 16);
    announce(columnWindow, handshake, 2);
    columnWindow.hide();

    // The panel's backdrop below is the dark desktop's, so the record draws with the dark appearance.
    model.usesDarkDesktopAppearance.set(true);
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("Zentrova virtual record"));
    panel.setObjectName(QStringLiteral("djPanel"));
    panel.setStyleSheet(QStringLiteral("QWidget#djPanel { background: #22313f; }"));
    panel.setFixedSize(540, 590);
    auto* panelLayout = new QVBoxLayout(&panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* root = new ExpandedDJDeckRoot(model, &panel);
    panelLayout->addWidget(root);
    root->resources()->setActive(true);
    panel.show();
    testing::runEventsFor(200ms);
    ASSERT_NE(root->captureView(), nullptr);
    root->captureView()->setCapturing(true, true);
    EXPECT_EQ(root->crossfader()->parentWidget()->width(), 330);
    const auto hints = djdeck_views::recordHintLabels(*root);
    EXPECT_EQ(hints.size(), 5);
    for (const QLabel* hint : hints)
        EXPECT_TRUE(djdeck_views::labelShowsWhole(hint, root)) << hint->text().toStdString();
    announce(panel, handshake, 3);
    root->captureView()->releaseCaptureSilently();
}

TEST(DJDeckScreenshot, CardAndRecordOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("DJDeckScreenshot.ChildShowsTheCardAndTheRecord", childVariable,
        {"djdeck-card.png", "djdeck-card-in-column.png", "djdeck-virtual-record.png"}, 8000);
}

} // namespace quillfen::dj_deck_screenshot_test
