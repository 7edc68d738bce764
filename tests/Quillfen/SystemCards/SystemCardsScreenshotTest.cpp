// The cards on a virtual X display: the dashboard's left column with the calculator and battery
// temperature cards, the expanded panel's body, and the keep-awake session section, first on dark and
// then on light wallpaper, and the battery temperature card of a computer without a sensor; each
// picture is kept under the build folder's test-artifacts.
#include "SystemCardsTestModel.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/SystemCards/Views/BatteryTemperatureCard.h"
#include "Quillfen/SystemCards/Views/DesktopCalculatorModule.h"
#include "Quillfen/SystemCards/Views/KeepAwakeSessionSection.h"
#include "Quillfen/SystemCards/Views/SystemCardStyle.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

namespace quillfen {
namespace systemcardsscreenshottest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SYSTEMCARDS_SCREENSHOT_CHILD";

// The wallpaper behind the cards, in a see-through window as the dashboard's panels are.
class Backdrop final : public QWidget {
public:
    explicit Backdrop(AppModel& model)
        : m_model(model)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = m_model.usesDarkDesktopAppearance.peek();
        painter.fillRect(rect(), dark ? QColor(0x1d, 0x2b, 0x3a) : QColor(0xd9, 0xe4, 0xec));
    }

private:
    AppModel& m_model;
};

// A card as the dashboard frames one: the palette's ink at 0.05 behind a title row and the content.
// The dashboard's own columns sit in a scroll area that leaves its background see-through; on a display
// without a compositor that shows black, so the light-wallpaper picture frames the cards this way.
class CardFrame final : public QWidget {
public:
    CardFrame(AppModel& model, const QString& title, double height, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
        , m_layout(new QVBoxLayout(this))
    {
        setFixedSize(330, static_cast<int>(std::lround(height)));
        m_layout->setContentsMargins(0, 0, 0, 0);
        const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek());
        const double fontScale = scale(model.appFontSize.peek());
        if (!title.isEmpty()) {
            auto* titleRow = new DesktopModuleTitle(title, std::nullopt, palette, fontScale, this);
            titleRow->setFixedHeight(20);
            auto* titleLine = new QHBoxLayout;
            titleLine->setContentsMargins(8, 0, 4, 0);
            titleLine->addWidget(titleRow);
            m_layout->addLayout(titleLine);
        }
    }

    void setContent(QWidget* content, int margin = 0)
    {
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(margin, margin, margin, margin);
        holder->addWidget(content);
        m_layout->addLayout(holder, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const auto& palette
            = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
        painter.fillPath(shape, atOpacity(palette.ink, 0.05));
    }

private:
    AppModel& m_model;
    QVBoxLayout* m_layout;
};

void addTemperatureHour(AppModel& model)
{
    const Date end = model.now.peek();
    TemperatureHistoryBuilder builder;
    TemperatureSample sample;
    for (int minute = 60; minute >= 0; --minute) {
        sample.id = Uuid::random();
        sample.recordedAt = end - 60.0 * minute;
        const double progress = (60 - minute) / 60.0;
        sample.batteryCelsius = 29.4 + 1.6 * progress + 0.35 * std::sin(progress * 9);
        builder.append(sample);
    }
    model.samples.set(builder.history());
    model.latestSample.set(sample);
}

// The child: shows the cards, says "READY <window>" and waits for the parent's picture, twice.
TEST(SystemCardsScreenshot, ChildShowsTheCards)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    systemcardstesting::SystemCardsTestModel f;
    AppModel& model = *f.model;
    registerCalculatorAndTemperatureCards();
    model.usesDarkDesktopAppearance.set(true);
    model.showsDesktopTemperaturePanel.set(true);
    DesktopLayoutPreset layout;
    for (const DesktopModule module : {DesktopModule::calculator, DesktopModule::temperature}) {
        layout.visibleModules.insert(module);
        layout.moduleSides[module] = DesktopSide::left;
        layout.moduleOrder.push_back(module);
    }
    model.applyDesktopLayout(
        DesktopLayoutPreset::normalizing(layout.visibleModules, layout.moduleSides, layout.moduleOrder));
    addTemperatureHour(model);
    CalculatorState calculator;
    for (const int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        calculator.inputDigit(digit);
    }
    calculator.applyOperation(CalculatorOperation::add);
    calculator.inputDigit(5);
    calculator.applyOperation(CalculatorOperation::multiply);
    model.calculator.set(calculator);
    const Date now = model.now.peek();
    model.session.set(Session(now - 900, Session::Duration::until(now + 2730), true, false));

    Backdrop window(model);
    window.setWindowTitle(QStringLiteral("System cards"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    DesktopDashboardView::Configuration column;
    column.side = DesktopSide::left;
    column.maximumPanelHeight = 700;
    row->addWidget(new DesktopDashboardView(model, column, &window), 0, Qt::AlignTop);
    // The expanded panel's body, once for each card.
    auto* expandedColumn = new QVBoxLayout;
    expandedColumn->setSpacing(16);
    for (const DesktopModule module : {DesktopModule::calculator, DesktopModule::temperature}) {
        DesktopDashboardView::Configuration expanded;
        expanded.expandedModule = module;
        expanded.expandedPresentationWidth = 460;
        expandedColumn->addWidget(new DesktopDashboardView(model, expanded, &window));
    }
    expandedColumn->addStretch(1);
    row->addLayout(expandedColumn);
    // The system metrics card shows the session section as its last child.
    auto* sessionCard = new CardFrame(model, QString(), 64, &window);
    sessionCard->setContent(new KeepAwakeSessionSection(model, 1.0, sessionCard), 10);
    row->addWidget(sessionCard, 0, Qt::AlignTop);
    window.resize(1240, 700);
    window.show();
    quillfen::testing::runEventsFor(2000ms);
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");

    // Light wallpaper, the large app font, another theme colour, an error on the calculator, no graph
    // yet and a session without end: the three cards in frames of their own.
    window.hide();
    model.usesDarkDesktopAppearance.set(false);
    model.halvaneThemeColor.set(HalvaneThemeColor{0.86, 0.36, 0.18});
    model.appFontSize.set(AppFontSize::large);
    model.calculator.mutate([](CalculatorState& state) {
        state.clear();
        state.inputDigit(7);
        state.applyOperation(CalculatorOperation::divide);
        state.inputDigit(0);
        state.evaluateEquals();
    });
    TemperatureSample single;
    single.id = Uuid::random();
    single.recordedAt = now;
    single.batteryCelsius = 31.0;
    TemperatureHistoryBuilder one;
    one.append(single);
    model.samples.set(one.history());
    model.latestSample.set(single);
    model.session.set(Session(now, Session::Duration::indefinitely(), false, true));

    const double large = scale(AppFontSize::large);
    const auto& light = DesktopDashboardPalette::lightWallpaper();
    Backdrop cards(model);
    cards.setWindowTitle(QStringLiteral("System cards, light"));
    auto* cardRow = new QHBoxLayout(&cards);
    cardRow->setContentsMargins(16, 16, 16, 16);
    cardRow->setSpacing(16);
    auto* calculatorCard = new CardFrame(model, QStringLiteral("CALCULATOR"), 252 * large, &cards);
    calculatorCard->setContent(new DesktopCalculatorModule(model, light, large, calculatorCard));
    cardRow->addWidget(calculatorCard, 0, Qt::AlignTop);
    auto* temperatureCard = new CardFrame(model, QStringLiteral("BATTERY TEMPERATURE"), 125 * large, &cards);
    temperatureCard->setContent(new BatteryTemperatureCard(model, large, temperatureCard));
    cardRow->addWidget(temperatureCard, 0, Qt::AlignTop);
    auto* lightSession = new CardFrame(model, QString(), 64 * large, &cards);
    lightSession->setContent(new KeepAwakeSessionSection(model, large, lightSession), 10);
    cardRow->addWidget(lightSession, 0, Qt::AlignTop);
    cards.resize(1240, 360);
    cards.show();
    quillfen::testing::runEventsFor(1500ms);
    std::cout << "READY " << cards.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".2");
    cards.hide();

    // A desktop computer: the battery source reports no sensor, so the card says so and nothing turns.
    systemcardstesting::SystemCardsTestModel desktopComputer(systemcardstesting::sensorWithoutBatteryTemperature());
    AppModel& desktop = *desktopComputer.model;
    desktop.usesDarkDesktopAppearance.set(true);
    desktop.showsDesktopTemperaturePanel.set(true);
    desktop.applyDesktopLayout(DesktopLayoutPreset::normalizing(
        {DesktopModule::temperature}, {{DesktopModule::temperature, DesktopSide::left}}, {DesktopModule::temperature}));
    Backdrop still(desktop);
    still.setWindowTitle(QStringLiteral("Battery temperature without a sensor"));
    auto* stillRow = new QHBoxLayout(&still);
    stillRow->setContentsMargins(16, 16, 16, 16);
    DesktopDashboardView::Configuration stillColumn;
    stillColumn.side = DesktopSide::left;
    stillColumn.maximumPanelHeight = 300;
    stillRow->addWidget(new DesktopDashboardView(desktop, stillColumn, &still), 0, Qt::AlignTop);
    still.resize(380, 200);
    still.show();
    quillfen::testing::runEventsFor(1000ms);
    const auto temperatureCards = still.findChildren<BatteryTemperatureCard*>();
    ASSERT_EQ(temperatureCards.size(), 1);
    EXPECT_FALSE(temperatureCards.front()->state().showsSpinner());
    for (const QTimer* timer : temperatureCards.front()->findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive()) << "a timer runs on the still card";
    }
    std::cout << "READY " << still.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".3");
}

TEST(SystemCardsScreenshot, CardsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("SystemCardsScreenshot.ChildShowsTheCards", childVariable,
        {std::string("system-cards-dark.png"), std::string("system-cards-light.png"),
            std::string("battery-temperature-no-sensor.png")},
        5000);
}

} // namespace systemcardsscreenshottest
} // namespace quillfen
