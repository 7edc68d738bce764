// The visualizer card and the detached visualizer panel on a virtual X display, with a screenshot of
// each kept under the build folder's test-artifacts.
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerPanelController.h"

#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"

#include "VisualizerTestSupport.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace quillfen;

namespace visualizer_screenshot_test {

// Tells the two halves of a picture test apart: unset, the child test skips; set, the parent test
// skips. Its value is a path stem, to which the child adds a dot and the picture's number.
constexpr const char* childVariable = "QUILLFEN_VISUALIZER_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper, with its title row.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 36, 48));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        // The card's body is inset by the same 10 pixels as the side and bottom margins of the
        // layout laid over this backdrop. The title below takes y 12 to 32, ending where that
        // layout's top margin of 32 ends.
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 8, 8);
        QFont font;
        font.setPointSizeF(9);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 143));
        painter.drawText(QRectF(28, 12, 200, 20), Qt::AlignVCenter, QStringLiteral("SYSTEM AUDIO"));
    }
};

// A spectrum as music gives it: strong low bands falling off, with a few peaks.
std::vector<double> musicLevels()
{
    std::vector<double> levels(28);
    for (int i = 0; i < 28; ++i) {
        // Band 0 gives 0.85, band 1 about 0.96 as the sine term peaks, and band 14 about 0.38. The
        // two terms could add up to 1.03 at most, so the clamp keeps the levels within 0 to 1 if
        // the factors are changed.
        levels[i] = std::clamp(0.85 * std::exp(-i / 14.0) + 0.18 * std::sin(i * 1.3) * std::sin(i * 1.3), 0.0, 1.0);
    }
    return levels;
}

// The visualizer's states whose card is checked and pictured, with what the card shows in each.
struct CardState {
    const char* name;
    // Runs twice for each column, before and after the card is built, so it must only assign
    // values and never add to or toggle them.
    std::function<void(AppModel&, SystemAudioVisualizerService&)> apply;
    const char* status = "START";
    bool nowPlaying = false;
    // What changes once the card is shown.
    std::function<void(AppModel&, SystemAudioVisualizerService&)> later = {};
};

// The order matters to the picture test, which lays the states out by index, three to a row, and
// repeats the first three at Large text.
std::vector<CardState> cardStates()
{
    const auto capturing = [](SystemAudioVisualizerService& service) {
        service.state = SystemAudioVisualizerState{SystemAudioVisualizerState::Kind::capturing, {}};
        service.levels = musicLevels();
        service.outputVolume.volume = 0.62;
        service.outputVolume.canSetVolume = true;
    };
    const auto playing = [](SystemAudioVisualizerService& service) {
        service.nowPlaying.item
            = SystemNowPlayingItem{"Windowlicker", "Aphex Twin", "Windowlicker EP", std::nullopt, true};
    };
    // The lambdas below take `capturing` and `playing` by copy, because they are called after this
    // function has returned; references to the two locals would dangle.
    return {
        {"idle", [](AppModel&, SystemAudioVisualizerService&) {}},
        {"capturing with the volume", [=](AppModel&, SystemAudioVisualizerService& service) { capturing(service); },
            "STOP"},
        {"capturing, something playing",
            [=](AppModel&, SystemAudioVisualizerService& service) {
                capturing(service);
                playing(service);
            },
            "STOP", true},
        {"detached, capturing",
            [=](AppModel& model, SystemAudioVisualizerService& service) {
                capturing(service);
                model.audioVisualizerIsDetached = true;
            },
            "STOP"},
        {"detached, a long title playing",
            [=](AppModel& model, SystemAudioVisualizerService& service) {
                capturing(service);
                // Long enough to compete with the detached card's other controls for room, which
                // the short title in `playing` would not do.
                service.nowPlaying.item = SystemNowPlayingItem{"Windowlicker (Acid Edit, Remastered 2024 Extended Mix)",
                    "Aphex Twin", "Windowlicker EP", std::nullopt, true};
                model.audioVisualizerIsDetached = true;
            },
            "STOP", true},
        {"detached, a player heard of later",
            [=](AppModel& model, SystemAudioVisualizerService& service) {
                capturing(service);
                model.audioVisualizerIsDetached = true;
            },
            "STOP", true, [=](AppModel&, SystemAudioVisualizerService& service) { playing(service); }},
    };
}

// Shows `state` in a column of its own model. The card's live tasks read the test machine's players and
// volume once when it appears (the manual clock holds their next reads), so the state is set again
// after that.
struct StateColumn {
    // Declared before `shown`, so it is destroyed after it and the model outlives the column built
    // on it.
    visualizertesting::VisualizerAppModel app;
    std::unique_ptr<quillfen::testing::SingleCardColumn> shown;

    // Within `parent` (shown already), which then owns the column; at the text size `size`.
    explicit StateColumn(const CardState& state, QWidget* parent = nullptr, AppFontSize size = AppFontSize::standard)
    {
        AppModel& model = *app.model;
        model.appFontSize = size;
        registerAudioVisualizerCard();
        model.usesDarkDesktopAppearance = true;
        model.showsDesktopTemperaturePanel = true;
        model.showsAudioVisualizerModule = true;
        // The model is complete before the column is built, so the card is made and sized for this
        // state from the start.
        state.apply(model, app.service());
        shown = std::make_unique<quillfen::testing::SingleCardColumn>(model, DesktopModule::audioVisualizer, parent);
        state.apply(model, app.service());
        shown->settle();
        // Comes only after the card has settled, so the change reaches a finished card and not one
        // still being built.
        if (state.later) {
            state.later(model, app.service());
            shown->settle();
        }
    }
};

// In a dashboard column sized by the height estimates, the card keeps every control inside its frame
// at every state and text size; its controls share the card's title row.
TEST(VisualizerScreenshot, EveryStateFitsTheCardsFrame)
{
    // Two sizes by six states make twelve columns, each with a fresh model, so nothing set for one
    // state can leak into the next.
    for (const auto& [size, sizeName] :
        {std::pair{AppFontSize::standard, "Standard"}, std::pair{AppFontSize::large, "Large"}})
        for (const CardState& state : cardStates()) {
            SCOPED_TRACE(sizeName);
            StateColumn column(state, nullptr, size);
            DesktopModuleCard* card = column.shown->card();
            // The pointer checks use ASSERT because the lines after them dereference the result;
            // the other checks use EXPECT, so one misplaced control does not hide the remaining
            // findings.
            ASSERT_NE(card, nullptr) << state.name;
            const auto* content = card->findChild<DesktopAudioVisualizerModule*>();
            ASSERT_NE(content, nullptr) << state.name;
            EXPECT_EQ(content->statusText(), QString::fromLatin1(state.status)) << state.name;
            // Asks whether the row would show along with `content`, which depends on the hidden
            // flags from the row up to it and not on whether the window itself is on screen.
            EXPECT_EQ(content->nowPlayingRow()->isVisibleTo(content), state.nowPlaying) << state.name;
            for (const std::string& problem : quillfen::testing::cardFrameProblems(card, content))
                ADD_FAILURE() << state.name << ": " << problem;
            const auto* header = card->findChild<QWidget*>(QStringLiteral("audioVisualizerHeader"));
            ASSERT_NE(header, nullptr) << state.name;
            // Maps the header's bottom edge into the card's coordinates: a header starting at y 2
            // and 18 high ends at 20 and just passes.
            EXPECT_LE(header->mapTo(card, QPoint(0, header->height())).y(), 20) << state.name << ": in the title row";
            // The card's title shows whole, before the controls.
            const auto* title = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(title, nullptr) << state.name;
            EXPECT_GE(title->width(), title->sizeHint().width()) << state.name;
            EXPECT_LE(title->geometry().right(), header->geometry().left()) << state.name;
            // It reads "SYSTEM AUDIO" after the waveform, a symbol of its own that takes room.
            EXPECT_EQ(title->title(), QStringLiteral("SYSTEM AUDIO")) << state.name;
            EXPECT_EQ(title->systemImage().value_or(QString()), QStringLiteral("waveform")) << state.name;
            // The same text, palette and font scale without a symbol, so a wider size hint on the
            // real title can only come from its waveform.
            const DesktopModuleTitle bare(QStringLiteral("SYSTEM AUDIO"), std::nullopt,
                column.shown->column().palette(), column.shown->column().fontScale());
            EXPECT_GT(title->sizeHint().width(), bare.sizeHint().width()) << state.name;
        }
}

// Separate from the other child's variable, so starting one child leaves the other child test
// skipped.
constexpr const char* statesChildVariable = "QUILLFEN_VISUALIZER_STATES_SCREENSHOT_CHILD";

TEST(VisualizerScreenshot, ChildShowsTheCardStates)
{
    const char* done = std::getenv(statesChildVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardStatesOnAVirtualDisplay";
    }
    visualizertesting::ensureApplication();
    const auto states = cardStates();
    // Declared before `window` and so destroyed after it: the window takes down the column widgets
    // it owns while their models are still alive.
    std::vector<std::unique_ptr<StateColumn>> columns;
    QWidget window;
    QGridLayout* grid
        = quillfen::testing::showStatesWindow(window, QStringLiteral("System audio card states"), QSize(1180, 790));
    // Six states fill rows 0 and 1, for example index 4 goes to row 1, column 1. A seventh would
    // land in row 2, where the Large cards are placed below, so that row number has to move when
    // states are added.
    for (std::size_t i = 0; i < states.size(); ++i) {
        columns.push_back(std::make_unique<StateColumn>(states[i], &window));
        grid->addWidget(
            &columns.back()->shown->column(), static_cast<int>(i / 3), static_cast<int>(i % 3), Qt::AlignTop);
    }
    // The first three again at Large text.
    for (std::size_t i = 0; i < 3; ++i) {
        columns.push_back(std::make_unique<StateColumn>(states[i], &window, AppFontSize::large));
        grid->addWidget(&columns.back()->shown->column(), 2, static_cast<int>(i), Qt::AlignTop);
    }
    // Row 3 is empty and takes all the spare height, which would otherwise be spread between the
    // rows of cards.
    grid->setRowStretch(3, 1); // each row as high as its cards: the three fit on the display
    quillfen::testing::runEventsFor(std::chrono::milliseconds(500));
    // The line carries the window id to the parent process. std::endl flushes it; left in the
    // buffer, it would keep the parent waiting for the line while this process waits for the
    // parent.
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(done) + ".1");
}

TEST(VisualizerScreenshot, CardStatesOnAVirtualDisplay)
{
    // The child process carries the variable too; without this skip a run of the whole suite there
    // would start children of its own.
    if (std::getenv(statesChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    // One file name for the one READY line that the child prints.
    quillfen::testing::captureChildPictures("VisualizerScreenshot.ChildShowsTheCardStates", statesChildVariable,
        {std::string("visualizer-card-states.png")});
}

TEST(VisualizerScreenshot, ChildShowsTheCardAndThePanel)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardAndPanelOnAVirtualDisplay";
    }
    visualizertesting::VisualizerAppModel app;
    AppModel& model = *app.model;
    SystemAudioVisualizerService& service = app.service();
    model.showsDesktopTemperaturePanel = true;
    model.showsAudioVisualizerModule = true;
    model.audioVisualizerPreset = AudioVisualizerPreset::columns;
    model.audioVisualizerColorMode = AudioVisualizerColorMode::colors;
    // The state is set by hand in place of a real capture, so the picture does not depend on what
    // the machine is playing.
    service.state = SystemAudioVisualizerState{SystemAudioVisualizerState::Kind::capturing, {}};
    service.levels = musicLevels();
    service.outputVolume.volume = 0.62;
    service.outputVolume.canSetVolume = true;
    service.nowPlaying.item = SystemNowPlayingItem{"Windowlicker", "Aphex Twin", "Windowlicker EP", std::nullopt, true};

    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("System audio card"));
    backdrop.resize(350, 20 + 163 + 20);
    auto* layout = new QVBoxLayout(&backdrop);
    // Of the 350 by 203 backdrop these margins leave the module 330 by 161 pixels, below the
    // painted title.
    layout->setContentsMargins(10, 32, 10, 10);
    layout->addWidget(new DesktopAudioVisualizerModule(
        model, service, false, DesktopDashboardPalette::darkWallpaper(), 1.0, &backdrop));

    // The controller is told of a single 1280 by 800 screen, whatever the machine has. Declared
    // first, the provider outlives the controller that is given it.
    const FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", {0, 0, 1280, 800})});
    DesktopAudioVisualizerPanelController controller(screens);
    controller.install(model);
    // The panel belongs to a visible dashboard, so this is set before the steps ask the controller
    // to update.
    controller.setDashboardIsVisible(true);

    // Functions rather than widgets, because each step changes the model just before its picture,
    // and the panel is fetched only after updateVisibility has run. They build on each other: the
    // third step relies on the second having detached the visualizer.
    const std::vector<std::function<QWidget*()>> steps{
        [&backdrop] { return &backdrop; },
        [&] {
            model.audioVisualizerPreset = AudioVisualizerPreset::halo;
            model.audioVisualizerColorMode = AudioVisualizerColorMode::monochrome;
            model.audioVisualizerIsDetached = true;
            controller.updateVisibility();
            return static_cast<QWidget*>(controller.panel());
        },
        // Grey bars of a light desktop's appearance: without a compositing manager the panel draws its
        // dark backdrop, and the bars take the ink that shows on it.
        [&] {
            model.audioVisualizerPreset = AudioVisualizerPreset::columns;
            model.audioVisualizerColorMode = AudioVisualizerColorMode::grayscale;
            model.usesDarkDesktopAppearance = false;
            controller.updateVisibility();
            const AudioVisualizerCanvas* canvas = controller.root()->canvas();
            // An ASSERT cannot be used here: it returns without a value, and this lambda has to
            // return a widget. Hence the EXPECT followed by a test for null.
            EXPECT_NE(canvas, nullptr);
            if (canvas != nullptr) {
                const bool darkBehind = !CompositorWatcher::shared().compositing();
                // Compares two truths, so both kinds of display are covered: without compositing
                // the grey must be lighter than 0.5, with it no lighter than 0.5.
                EXPECT_EQ(canvas->colors().color.lightnessF() > 0.5, darkBehind)
                    << "the bars' grey against the panel's backdrop";
            }
            return static_cast<QWidget*>(controller.panel());
        },
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step]();
        shown->show();
        // A few level changes so that the smoothed levels of the animated presets settle.
        for (int round = 0; round < 12; ++round) {
            std::vector<double> levels = musicLevels();
            // Each round raises a different band, so no two rounds in a row assign the same list:
            // round 0 lifts band 0 from 0.85 to 0.87, round 1 puts it back and lifts band 1.
            // Twelve rounds of 60 ms give the animation about 0.7 s.
            levels[round % 28] = std::min(levels[round % 28] + 0.02, 1.0);
            service.levels = levels;
            quillfen::testing::runEventsFor(std::chrono::milliseconds(60));
        }
        std::cout << "READY " << shown->winId() << std::endl;
        // Steps count from 0 but the handshake files from 1, so the three pictures wait on .1, .2
        // and .3.
        quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(step + 1));
        // Hidden only after the wait, since the window must stay up until its picture is taken,
        // and before the next step shows its own.
        shown->hide();
    }
}

TEST(VisualizerScreenshot, CardAndPanelOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The names follow the order of the child's steps, one for each READY line; a step added there
    // needs a name at the same place here.
    quillfen::testing::captureChildPictures("VisualizerScreenshot.ChildShowsTheCardAndThePanel", childVariable,
        {std::string("visualizer-card.png"), std::string("visualizer-panel.png"),
            std::string("visualizer-panel-grayscale.png")});
}

} // namespace visualizer_screenshot_test
