// The "System audio" row of the animated wallpaper section: one control for each capture state, and its
// actions start capture as the user's request (stopping it again when nothing needs it) or open the
// desktop's permission settings.
#include "SettingsTestSupport.h"

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Settings/Views/SystemAudioStatusRow.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <future>

namespace quillfen {
namespace systemaudiostatusrowtest {

using namespace std::chrono_literals;
using Kind = SystemAudioVisualizerState::Kind;

// Puts the row over a whole model with a fake audio system beneath it, so a test changes the model
// or the fake and reads the outcome from the row.
struct RowFixture {
    RowFixture()
    {
        testing::ensureSettingsTestApplication();
        audio->pacesSilentCapture = true;
        audio->defaultMonitor = "speakers.monitor";
        AppModelServices services = testing::isolatedModelServices(clock, folder.path());
        // The fixture keeps its own share of the fake, so a test can still set failures and hooks
        // after the model has been given it.
        services.audioSystem = audio;
        model = std::make_unique<AppModel>(std::move(services));
        row.reset(makeSystemAudioStatusRow(*model, nullptr));
        row->show();
    }
    ~RowFixture()
    {
        // The row was built over the model, so it goes first. The stop is then waited for while
        // the model still exists, before the members are destroyed.
        row.reset();
        QCoro::waitFor(model->systemAudioVisualizer().stop());
    }
    // What the row shows: the visible label's or button's text, or "progress".
    QString shown() const
    {
        // isVisibleTo asks about visibility relative to the row, so the answer does not depend on
        // the row itself being on screen. With none of the three controls visible the result is an
        // empty string.
        if (auto* label = row->findChild<QLabel*>(QStringLiteral("systemAudioStatus")); label->isVisibleTo(row.get()))
            return label->text();
        if (auto* button = row->findChild<QPushButton*>(QStringLiteral("systemAudioAction"));
            button->isVisibleTo(row.get()))
            return button->text();
        if (row->findChild<QProgressBar*>(QStringLiteral("systemAudioProgress"))->isVisibleTo(row.get()))
            return QStringLiteral("progress");
        return QString();
    }
    void press() { row->findChild<QPushButton*>(QStringLiteral("systemAudioAction"))->click(); }
    bool settlesOn(Kind kind)
    {
        // Events are processed on every poll, because the wait itself blocks this thread. The
        // generation must also be above zero, so a state held before any operation was counted
        // does not pass.
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return model->systemAudioVisualizer().state.peek().kind == kind
                    && model->systemAudioVisualizer().operationGeneration() > 0;
            },
            10s);
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> row;
};

TEST(SystemAudioStatusRow, EnablingWithNothingToFeedStartsAndStopsAgain)
{
    RowFixture f;
    f.model->showsAudioVisualizerModule = false;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(); // the re-evaluation of the change stops what is not running
    EXPECT_EQ(f.shown(), "Enable audio response");
    // Taken after the events above, so that the count below covers the press alone.
    const auto before = f.model->systemAudioVisualizer().operationGeneration();
    f.press();
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // From a generation of 4, the start would give 5 and the stop 6. Idle alone proves
            // nothing here, since a press that did nothing would look the same.
            return f.model->systemAudioVisualizer().operationGeneration() == before + 2
                && f.model->systemAudioVisualizer().state.peek().kind == Kind::idle;
        },
        10s))
        << "a start and then a stop";
    // The mark of a user's request outlasts the stop.
    EXPECT_TRUE(f.model->systemAudioVisualizer().activationGate.wasUserInitiated);
    EXPECT_EQ(f.shown(), "Enable audio response");
}

TEST(SystemAudioStatusRow, EachStateShowsItsControl)
{
    RowFixture f;
    // With the panel and the module both shown something needs the capture, so it stays on after
    // the press.
    f.model->showsDesktopTemperaturePanel = true;
    f.model->showsAudioVisualizerModule = true;
    f.press();
    EXPECT_TRUE(f.settlesOn(Kind::capturing));
    EXPECT_EQ(f.shown(), "System audio active");

    // Capture has to be down before the failure is set, so that the next start opens it anew and
    // meets the failure.
    QCoro::waitFor(f.model->systemAudioVisualizer().stop());
    f.audio->captureFailure = audioCaptureAccessDenied;
    std::promise<void> release;
    // Holds the opening until the promise is kept, which makes the short state in between
    // observable. The promise is kept by this thread, so the opening has to wait on another one.
    f.audio->beforeOpeningCapture = [held = release.get_future().share()] { held.wait(); };
    auto starting = f.model->startSystemAudioVisualizer();
    EXPECT_EQ(f.shown(), "progress");
    // Must come before the wait below, which would otherwise never end.
    release.set_value();
    QCoro::waitFor(std::move(starting));
    f.audio->beforeOpeningCapture = nullptr; // the open has answered
    EXPECT_EQ(f.shown(), "ALLOW");
    int opened = 0;
    // The opener is a reference to a function shared by the process. It is replaced by a counter
    // for one press and put back at once, as the counter refers to a local variable.
    auto& opener = SystemAudioVisualizerService::privacySettingsOpener();
    const auto previous = opener;
    opener = [&opened] { ++opened; };
    const auto generation = f.model->systemAudioVisualizer().operationGeneration();
    f.press();
    opener = previous;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.model->systemAudioVisualizer().operationGeneration(), generation) << "ALLOW starts nothing";

    // A failure other than denied access leads to RETRY, whose press starts capture again instead
    // of opening the settings.
    f.audio->captureFailure = "Connection refused";
    QCoro::waitFor(f.model->startSystemAudioVisualizer());
    EXPECT_EQ(f.shown(), "RETRY");
    f.audio->captureFailure.reset();
    f.press();
    EXPECT_TRUE(f.settlesOn(Kind::capturing));
    EXPECT_EQ(f.shown(), "System audio active");
}

// While capture is idle the row follows the voice conversation as it begins and ends.
TEST(SystemAudioStatusRow, AVoiceConversationPausesTheOfferAsItRuns)
{
    RowFixture f;
    f.model->showsAudioVisualizerModule = false;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(f.shown(), "Enable audio response");
    using Phase = XAIRealtimeVoiceModel::Phase;
    auto* label = f.row->findChild<QLabel*>(QStringLiteral("systemAudioStatus"));
    // The failed phase stands between two active ones, so the row has to bring the offer back and
    // then pause it a second time.
    const std::pair<Phase, const char*> phases[]
        = {{Phase::connecting, "Paused for Voice Mode"}, {Phase::listening, "Paused for Voice Mode"},
            {Phase::assistantSpeaking, "Paused for Voice Mode"}, {Phase::failed, "Enable audio response"},
            {Phase::userSpeaking, "Paused for Voice Mode"}, {Phase::idle, "Enable audio response"}};
    for (const auto& [phase, expected] : phases) {
        SCOPED_TRACE(expected);
        // No events are processed between this change and the check, so the row has to follow the
        // phase directly.
        f.model->xAIRealtimeVoice().phase = phase;
        EXPECT_EQ(f.shown(), expected);
        // QLatin1String compares the characters, where the bare pointers would compare addresses.
        if (QLatin1String(expected) == QLatin1String("Paused for Voice Mode")) {
            EXPECT_EQ(label->toolTip(),
                "AI Chat Voice Mode has priority. System Audio will resume automatically when Voice Mode ends.");
        }
    }
}

} // namespace systemaudiostatusrowtest
} // namespace quillfen
