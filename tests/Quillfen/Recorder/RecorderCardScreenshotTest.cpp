// The recorder's card on a virtual X display: a compact card while recording three sources with
// recent recordings (the newest recovered) and the system audio's levels on its track, and an expanded
// card at rest with a level-test verdict and playback of a recording; the picture is kept under the
// build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Recorder/AudioRecordingSessionWriter.h"
#include "Quillfen/Recorder/RecorderCardText.h"
#include "Quillfen/Recorder/RecorderSystemError.h"
#include "Quillfen/Recorder/Views/DesktopAudioRecorderModule.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTasks.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace quillfen::recorder_card_screenshot_test {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_RECORDER_SCREENSHOT_CHILD";

// An application model whose recorder lists two microphones and finds recordings on disk.
struct CardModel {
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000));
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<recorder_test::FailingFileOperations> disk
        = std::make_shared<recorder_test::FailingFileOperations>();
    testing::ModelTasks tasks;
    std::unique_ptr<AppModel> model;

    explicit CardModel(int sessions)
    {
        recorder_test::application();
        audio->inputs = {{"usb-mic", "USB Mic", 1}, {"built-in", "Built-in Microphone", 2},
            {"yeti", "Blue Microphones Yeti Stereo Microphone Analog Stereo", 2}};
        audio->defaultInput = "built-in";
        for (int i = 0; i < sessions; ++i) {
            AudioRecordingSessionWriter::Options options;
            options.now = [this, i] { return clock->now() - 3600.0 * (i + 1) + (i == 0 ? 0 : 95.0 * i); };
            auto writer = AudioRecordingSessionWriter::create(support.file("Recordings"),
                {AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio}, nullptr, options);
            writer.value()->enqueue(recorder_test::countingChunk(4000), AudioRecorderSource::audioInput);
            writer.value()->enqueue(recorder_test::countingChunk(4000), AudioRecorderSource::systemAudio);
            if (i > 0)
                writer.value()->finish(AudioRecordingStatus::complete);
            else
                writer.value()->onQueue([] {}); // cut off: found as recovered
        }
        AppModelServices services = testing::isolatedModelServices(clock, support.path());
        services.audioSystem = audio;
        services.recorderFileOperations = disk;
        model = std::make_unique<AppModel>(std::move(services));
        QCoreApplication::processEvents();
    }
    ~CardModel()
    {
        model.reset();
        tasks.drain(5s);
    }
};

QWidget* framed(QWidget* content, int height, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("cardFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#cardFrame { background: rgba(255,255,255,13); border-radius: 8px; }"));
    frame->setFixedSize(330, height);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("   AUDIO RECORDER"), frame);
    title->setTextFormat(Qt::PlainText);
    title->setFixedHeight(20);
    title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,143); font-weight: 600; font-size: 11px;"));
    layout->addWidget(title);
    content->setParent(frame);
    layout->addWidget(content, 1);
    return frame;
}

// Shows the recorder's card alone in a dashboard column of `model`.
void showOnlyTheRecorder(AppModel& model)
{
    registerRecorderCards();
    model.usesDarkDesktopAppearance = true;
    model.showsDesktopTemperaturePanel = true;
    model.applyDesktopLayout(DesktopLayoutPreset::normalizing({DesktopModule::audioRecorder},
        {{DesktopModule::audioRecorder, DesktopSide::left}}, {DesktopModule::audioRecorder}));
}

DesktopModuleCard* recorderCard(const QWidget& column)
{
    for (auto* card : column.findChildren<DesktopModuleCard*>()) {
        if (card->module() == DesktopModule::audioRecorder && card->isVisibleTo(&column))
            return card;
    }
    return nullptr;
}

// A left dashboard column of `model`, shown at the size the estimates give it.
std::unique_ptr<DesktopDashboardView> shownColumn(AppModel& model)
{
    DesktopDashboardView::Configuration configuration;
    configuration.side = DesktopSide::left;
    auto column = std::make_unique<DesktopDashboardView>(model, configuration);
    column->resize(column->preferredSize());
    column->show();
    testing::runEventsFor(200ms);
    return column;
}

// Whether `card` ends where the last row of its `content` does (below it only the content's margin): no
// empty band under the card.
::testing::AssertionResult endsWithItsLastRow(const QWidget& card, const QWidget& content)
{
    int lastRowBottom = 0;
    for (const QWidget* row : content.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (row->isVisibleTo(&content))
            lastRowBottom = std::max(lastRowBottom, row->mapTo(&card, QPoint(0, row->height())).y());
    }
    const int band = card.height() - lastRowBottom - content.layout()->contentsMargins().bottom();
    if (band >= 0 && band <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the card is " << card.height() << " px tall, its last row ends at "
                                         << lastRowBottom << ": " << band << " px below its margin";
}

// The recorder's content of the card `frame`, checked as drawn whole inside the card and ending with
// its last row (each fault a failure of the test); none when there is no such card.
const DesktopAudioRecorderModule* checkedContent(const DesktopModuleCard* frame, const std::string& name)
{
    const auto* content = frame ? frame->findChild<DesktopAudioRecorderModule*>() : nullptr;
    if (!content)
        return nullptr;
    for (const std::string& problem : testing::cardFrameProblems(frame, content))
        ADD_FAILURE() << name << ": " << problem;
    EXPECT_TRUE(endsWithItsLastRow(*frame, *content)) << name;
    return content;
}

// The states of the recorder whose card is checked and pictured: each applied to a recorder with four
// recordings on disk (or none).
struct CardState {
    const char* name;
    int sessions;
    std::function<void(AudioRecorderService&, AppModel&)> apply;
};

std::vector<CardState> cardStates()
{
    return {
        {"idle, input 1 only, no recordings", 0, [](AudioRecorderService&, AppModel&) {}},
        {"idle after a take: two sources, one recording, a verdict", 1,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.capturesSystemAudio = true;
                recorder.levelTestMessage = std::string("Levels are high — lower input gain a little.");
            }},
        {"level test running", 2,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.isTestingLevels = true;
                recorder.levelTestSecondsRemaining = 3;
                recorder.audioInputPeakDB = -12.0;
            }},
        {"recording three sources with a list", 4,
            [](AudioRecorderService& recorder, AppModel& model) {
                recorder.capturesSystemAudio = true;
                recorder.selectedSecondAudioInputUID = std::string("usb-mic");
                recorder.state = AudioRecorderState{AudioRecorderState::Kind::recording, {}};
                recorder.elapsedSeconds = 65.4;
                recorder.audioInputPeakDB = -9.0;
                recorder.secondAudioInputPeakDB = -31.0;
                model.systemAudioVisualizer().levels
                    = std::vector<double>(SystemAudioVisualizerService::bandCount, 0.6);
            }},
        {"long input names on both inputs", 1,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.selectedAudioInputUID = std::string("yeti");
                recorder.selectedSecondAudioInputUID = std::string("usb-mic");
            }},
        {"a recording set aside at the start", 2,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.libraryMessage = std::string("A recording could not be read. It was set aside, as it was, in "
                                                      "“/home/user/.local/share/Zentrova/Recordings/Unreadable”.");
            }},
        {"a long name on input 2", 1,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.selectedSecondAudioInputUID = std::string("yeti");
            }},
        {"a full disk stopped the take", 2,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.capturesSystemAudio = true;
                recorder.state = AudioRecorderState::failed(
                    recorderSystemMessage("The recording file could not be written", ENOSPC));
            }},
        {"a take that stopped itself, the system's words quoted", 3,
            [](AudioRecorderService& recorder, AppModel&) {
                auto list = recorder.recordings.peek();
                list[0].stopReason = "the disk could not keep up";
                list[0].endedAt = list[0].startedAt + 1081;
                list[0].duration = 1081.4;
                recorder.recordings = list;
                recorder.state = AudioRecorderState::failed(
                    recorderSystemMessage("The recording file could not be written", EBADF));
            }},
        {"playing a recording back", 3,
            [](AudioRecorderService& recorder, AppModel&) {
                recorder.capturesSystemAudio = true;
                recorder.playbackRecordingID = recorder.recordings.peek()[1].id;
                recorder.playbackSource = AudioRecorderSource::audioInput;
                recorder.isPlaybackPlaying = true;
                recorder.playbackElapsedSeconds = 7;
                recorder.playbackDuration = 92;
            }},
    };
}

// In a dashboard column sized by the height estimates, the card keeps every control inside its frame
// at every state, and its rows never overlap; a long device name is cut short, never widening the column.
TEST(RecorderCardScreenshot, EveryStateFitsTheCardsFrame)
{
    std::map<AppFontSize, int> columnWidths;
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        for (const CardState& state : cardStates()) {
            SCOPED_TRACE(size == AppFontSize::large ? "Large text" : "Standard text");
            CardModel card(state.sessions);
            AppModel& model = *card.model;
            model.appFontSize = size;
            showOnlyTheRecorder(model);
            state.apply(model.audioRecorder(), model);
            const auto shown = shownColumn(model);
            DesktopDashboardView& column = *shown;
            // The column takes the card's new height as its window does when the card measured a
            // message that wraps.
            column.resize(column.preferredSize());
            testing::runEventsFor(100ms);
            const int width = columnWidths.try_emplace(size, column.preferredSize().width()).first->second;
            EXPECT_EQ(column.preferredSize().width(), width) << state.name;
            EXPECT_EQ(column.width(), width) << state.name;
            for (const QLabel* line : column.findChildren<QLabel*>()) {
                if (line->isVisibleTo(&column) && line->wordWrap()) {
                    EXPECT_LE(line->mapTo(&column, QPoint(line->width(), 0)).x(), width)
                        << state.name << ": " << line->text().toStdString();
                }
            }
            DesktopModuleCard* frame = recorderCard(column);
            const DesktopAudioRecorderModule* content = checkedContent(frame, state.name);
            ASSERT_NE(content, nullptr) << state.name;
            // A long name in the Input 2 picker ends in "…" within its field.
            if (const auto* picker = content->findChild<QComboBox*>(QStringLiteral("recorderSecondInputPicker"));
                picker && picker->currentText().size() > 40) {
                const QString shownName = shownPickerText(*picker);
                EXPECT_TRUE(shownName.endsWith(QChar(0x2026))) << state.name << ": " << shownName.toStdString();
                EXPECT_LT(picker->fontMetrics().horizontalAdvance(shownName), picker->width()) << state.name;
            }
            // The record control shares the card's title row.
            const auto* control = frame->findChild<QPushButton*>(QStringLiteral("recorderRecordControl"));
            if (control) {
                EXPECT_LT(control->mapTo(frame, QPoint(0, 0)).y(), 20) << state.name;
            }
        }
    }
}

// The expanded panel's presentation of the card, at the panel's width and the height the estimates give
// it (its scroll area does not scroll).
std::unique_ptr<DesktopDashboardView> expandedPresentation(AppModel& model, QWidget* parent = nullptr)
{
    DesktopDashboardView::Configuration configuration;
    configuration.side = DesktopSide::left;
    configuration.displayID = "expanded-module";
    configuration.maximumPanelHeight = 2000;
    configuration.expandedModule = DesktopModule::audioRecorder;
    configuration.expandedPresentationWidth = 560;
    auto view = std::make_unique<DesktopDashboardView>(model, configuration, parent);
    view->resize(view->preferredSize());
    return view;
}

// The compact card's expand button, in the card's title row at every state, opens the expanded panel
// and closes what else was shown large; the expanded card has none.
TEST(RecorderCardScreenshot, TheExpandButtonOpensTheExpandedPanel)
{
    for (const CardState& state : cardStates()) {
        CardModel card(state.sessions);
        AppModel& model = *card.model;
        showOnlyTheRecorder(model);
        state.apply(model.audioRecorder(), model);
        model.aiChatIsDetached = true;
        const auto shown = shownColumn(model);
        DesktopDashboardView& column = *shown;
        DesktopModuleCard* frame = recorderCard(column);
        ASSERT_NE(frame, nullptr) << state.name;
        auto* expand = frame->findChild<QToolButton*>(QStringLiteral("recorderExpandButton"));
        ASSERT_NE(expand, nullptr) << state.name;
        EXPECT_TRUE(expand->isVisibleTo(&column)) << state.name;
        EXPECT_EQ(expand->toolTip(), QStringLiteral("Expand Audio Recorder"));
        EXPECT_EQ(expand->accessibleName(), QStringLiteral("Expand Audio Recorder"));
        EXPECT_LT(expand->mapTo(frame, QPoint(0, 0)).y(), 20) << state.name << ": in the title row";
        EXPECT_LE(expand->mapTo(frame, QPoint(expand->width(), 0)).x(), frame->width()) << state.name;
        expand->click();
        testing::runEventsFor(100ms);
        EXPECT_EQ(model.expandedDesktopModule.peek(), DesktopModule::audioRecorder) << state.name;
        EXPECT_FALSE(model.aiChatIsDetached.peek()) << state.name << ": the detached chat docks";

        const auto expanded = expandedPresentation(model);
        expanded->show();
        testing::runEventsFor(200ms);
        EXPECT_EQ(expanded->findChild<QToolButton*>(QStringLiteral("recorderExpandButton")), nullptr) << state.name;
    }
}

// Expanded, the taller tiles of every state fit the card and never overlap one another, and the card
// ends with its last row at either text size.
TEST(RecorderCardScreenshot, TheExpandedCardFitsItsFrameInEveryState)
{
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        SCOPED_TRACE(size == AppFontSize::large ? "Large text" : "Standard text");
        for (const CardState& state : cardStates()) {
            CardModel card(state.sessions);
            AppModel& model = *card.model;
            model.appFontSize = size;
            showOnlyTheRecorder(model);
            model.expandedDesktopModule = DesktopModule::audioRecorder;
            state.apply(model.audioRecorder(), model);
            const auto view = expandedPresentation(model);
            view->show();
            testing::runEventsFor(200ms);
            // The panel takes the height its card measured, as its window does.
            view->resize(view->preferredSize());
            testing::runEventsFor(100ms);
            EXPECT_NE(checkedContent(recorderCard(*view), state.name), nullptr) << state.name;
        }
    }
}

// Pressing a recording's play button changes the card; the dashboard's column stays where the user
// scrolled it.
TEST(RecorderCardScreenshot, PlayingARecordingKeepsTheColumnWhereItIs)
{
    CardModel card(3);
    AppModel& model = *card.model;
    showOnlyTheRecorder(model);
    DesktopDashboardView::Configuration configuration;
    configuration.side = DesktopSide::left;
    configuration.maximumPanelHeight = 180;
    DesktopDashboardView column(model, configuration);
    column.resize(column.preferredSize());
    column.show();
    testing::runEventsFor(200ms);
    auto* scroll = column.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the column scrolls";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    const auto buttons = column.findChildren<QPushButton*>(QStringLiteral("recorderPlayButton"));
    ASSERT_FALSE(buttons.empty());
    QPushButton* play = buttons.front();
    const QPointF centre(play->width() / 2.0, play->height() / 2.0);
    QMouseEvent press(
        QEvent::MouseButtonPress, centre, play->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, centre, play->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(play, &press);
    QApplication::sendEvent(play, &release);
    testing::runEventsWhile([&] {
        return model.audioRecorder().playbackRecordingID.peek() == std::nullopt
            && !model.audioRecorder().playbackError.peek();
    });
    testing::runEventsFor(200ms);
    EXPECT_EQ(bar->value(), scrolled);
}

// During a session the card's content changes (a take is added to the list, a second input is chosen):
// the column takes the card's new height at once and asks its window to lay it out again, and no row of
// the card overlaps another or is squeezed.
TEST(RecorderCardScreenshot, TheCardTakesItsNewHeightAfterARecording)
{
    CardModel card(1);
    AppModel& model = *card.model;
    AudioRecorderService& recorder = model.audioRecorder();
    const std::vector<AudioRecordingSummary> take = recorder.recordings.peek();
    ASSERT_EQ(take.size(), 1u);
    recorder.recordings = std::vector<AudioRecordingSummary>{};
    showOnlyTheRecorder(model);
    DesktopDashboardView::Configuration configuration;
    configuration.side = DesktopSide::left;
    DesktopDashboardView column(model, configuration);
    int relayouts = 0;
    QObject::connect(&column, &DesktopDashboardView::preferredSizeChanged, [&] { ++relayouts; });
    column.resize(column.preferredSize());
    column.show();
    testing::runEventsFor(200ms);
    ASSERT_NE(recorderCard(column), nullptr);
    const int before = recorderCard(column)->height();
    relayouts = 0; // the column laid out as the card measured itself

    int last = before;
    const auto check = [&](const char* step) {
        testing::runEventsFor(200ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        column.resize(column.preferredSize());
        testing::runEventsFor(100ms);
        DesktopModuleCard* frame = recorderCard(column);
        ASSERT_NE(frame, nullptr) << step;
        EXPECT_GT(frame->height(), last) << step;
        last = frame->height();
        const auto* content = frame->findChild<DesktopAudioRecorderModule*>();
        ASSERT_NE(content, nullptr) << step;
        EXPECT_TRUE(endsWithItsLastRow(*frame, *content)) << step;
        for (const std::string& problem : testing::cardFrameProblems(frame, content))
            ADD_FAILURE() << step << ": " << problem;
        for (const QWidget* row : content->findChildren<QWidget*>(QStringLiteral("recorderRecordingRow")))
            EXPECT_GE(row->height(), 18) << step << ": a recording's row is squeezed";
    };
    recorder.recordings = take;
    check("after the first recording");
    EXPECT_EQ(relayouts, 1);
    recorder.selectedSecondAudioInputUID = std::string("usb-mic");
    check("with input 2 chosen");
    EXPECT_EQ(relayouts, 2);
    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(column.grab().save(QString::fromStdString((folder / "recorder-card-after-a-recording.png").string())));
}

constexpr const char* statesChildVariable = "QUILLFEN_RECORDER_STATES_SCREENSHOT_CHILD";

// The card in a dashboard column at each state, three columns to a picture.
TEST(RecorderCardScreenshot, ChildShowsTheCardStates)
{
    const char* handshake = std::getenv(statesChildVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of CardStatesOnAVirtualDisplay";
    recorder_test::application();
    const auto states = cardStates();
    std::vector<std::unique_ptr<CardModel>> models;
    int picture = 0;
    for (std::size_t first = 0; first < states.size(); first += 3) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Audio recorder states"));
        window.setObjectName(QStringLiteral("recorderWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#recorderWindow { background: #1d2b3a; }"));
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(16, 16, 16, 16);
        for (std::size_t i = first; i < std::min(first + 3, states.size()); ++i) {
            models.push_back(std::make_unique<CardModel>(states[i].sessions));
            AppModel& model = *models.back()->model;
            showOnlyTheRecorder(model);
            states[i].apply(model.audioRecorder(), model);
            DesktopDashboardView::Configuration configuration;
            configuration.side = DesktopSide::left;
            row->addWidget(new DesktopDashboardView(model, configuration, &window), 0, Qt::AlignTop);
        }
        row->addStretch(1);
        window.resize(1180, 560);
        window.show();
        testing::runEventsFor(500ms);
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++picture));
    }
}

TEST(RecorderCardScreenshot, CardStatesOnAVirtualDisplay)
{
    if (std::getenv(statesChildVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("RecorderCardScreenshot.ChildShowsTheCardStates", statesChildVariable,
        {std::string("recorder-card-states-1.png"), std::string("recorder-card-states-2.png"),
            std::string("recorder-card-states-3.png"), std::string("recorder-card-states-4.png")},
        5000);
}

TEST(RecorderCardScreenshot, ChildShowsTheCards)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";

    CardModel recording(4);
    AudioRecorderService& busy = recording.model->audioRecorder();
    ASSERT_EQ(busy.recordings.peek().size(), 4u);
    ASSERT_EQ(busy.recordings.peek()[0].status, AudioRecordingStatus::recovered);
    busy.capturesSystemAudio = true;
    busy.selectedSecondAudioInputUID = std::string("usb-mic");
    busy.state = AudioRecorderState{AudioRecorderState::Kind::recording, {}};
    busy.elapsedSeconds = 65.4;
    busy.audioInputPeakDB = -9.0;
    busy.secondAudioInputPeakDB = -31.0;
    // What the system plays: strong bass, quieter towards the treble.
    std::vector<double> bands;
    for (int i = 0; i < SystemAudioVisualizerService::bandCount; ++i)
        bands.push_back(0.9 - 0.025 * i + (i % 3 == 0 ? 0.08 : 0.0));
    recording.model->systemAudioVisualizer().levels = bands;

    CardModel resting(2);
    AudioRecorderService& idle = resting.model->audioRecorder();
    idle.levelTestMessage = std::string("Levels look good — comfortable headroom.");
    idle.playbackRecordingID = idle.recordings.peek()[1].id;
    idle.playbackSource = AudioRecorderSource::audioInput;
    idle.isPlaybackPlaying = true;
    idle.playbackElapsedSeconds = 7;
    idle.playbackDuration = 92;
    idle.capturesSystemAudio = true;
    resting.model->systemAudioVisualizer().levels = bands;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Audio recorder"));
    window.setObjectName(QStringLiteral("recorderWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#recorderWindow { background: #1d2b3a; }"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    auto* compact = new DesktopAudioRecorderModule(*recording.model, palette, 1.0, false);
    auto* expanded = new DesktopAudioRecorderModule(*resting.model, palette, 1.0, true);
    const int compactHeight = static_cast<int>(RecorderCardText::cardHeight(4, 3));
    row->addWidget(framed(compact, compactHeight, &window), 0, Qt::AlignTop);
    row->addWidget(framed(expanded, 420, &window), 0, Qt::AlignTop);
    window.resize(2 * 330 + 48, std::max(compactHeight, 420) + 32);
    window.show();
    testing::runEventsFor(500ms);

    // The compact card while recording: STOP, three tiles, and three of the four recordings.
    const auto buttons = compact->findChildren<QPushButton*>(QStringLiteral("recorderRecordControl"));
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("STOP"));
    EXPECT_EQ(compact->findChildren<QWidget*>(QStringLiteral("recorderTrackTile")).size(), 3);
    EXPECT_EQ(compact->findChildren<QWidget*>(QStringLiteral("recorderRecordingRow")).size(), 3);
    EXPECT_EQ(compact->findChild<QLabel*>(QStringLiteral("recorderElapsed"))->text(), QStringLiteral("01:05"));
    for (auto* toggle : compact->findChildren<QPushButton*>(QStringLiteral("recorderSourceToggle")))
        EXPECT_FALSE(toggle->isEnabled()) << "sources are locked while recording";
    EXPECT_EQ(expanded->findChild<QLabel*>(QStringLiteral("recorderStatus"))->text(),
        QStringLiteral("Playing input 1 locally"));
    EXPECT_EQ(
        compact->findChild<QLabel*>(QStringLiteral("recorderVoiceBadge"))->text(), QStringLiteral("\u223F RAW INPUTS"));
    EXPECT_EQ(expanded->findChild<QLabel*>(QStringLiteral("recorderVoiceBadge"))->text(),
        QStringLiteral("\u2713 NATURAL VOICE"));

    // The picture shows the system audio's levels on the recording card's track, a flat line at rest.
    const auto* live = compact->findChild<AudioVisualizerCanvas*>(QStringLiteral("recorderSystemAudioStrip"));
    const auto* atRest = expanded->findChild<AudioVisualizerCanvas*>(QStringLiteral("recorderSystemAudioStrip"));
    ASSERT_TRUE(live && atRest);
    EXPECT_EQ(live->clampedLevels(), bands);
    EXPECT_EQ(atRest->clampedLevels(), std::vector<double>{0});
    // The compact card opens the expanded panel; the expanded card has no button for it.
    EXPECT_NE(compact->findChild<QToolButton*>(QStringLiteral("recorderExpandButton")), nullptr);
    EXPECT_EQ(expanded->findChild<QToolButton*>(QStringLiteral("recorderExpandButton")), nullptr);

    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    window.hide();

    // The expanded panel's presentation while recording two sources.
    CardModel wide(2);
    AppModel& wideModel = *wide.model;
    showOnlyTheRecorder(wideModel);
    wideModel.expandedDesktopModule = DesktopModule::audioRecorder;
    wideModel.audioRecorder().capturesSystemAudio = true;
    wideModel.audioRecorder().audioInputPeakDB = -14.0;
    QWidget expandedWindow;
    expandedWindow.setWindowTitle(QStringLiteral("Expanded audio recorder"));
    expandedWindow.setObjectName(QStringLiteral("recorderWindow"));
    expandedWindow.setStyleSheet(QStringLiteral("QWidget#recorderWindow { background: #1d2b3a; }"));
    auto* expandedRow = new QHBoxLayout(&expandedWindow);
    expandedRow->setContentsMargins(16, 16, 16, 16);
    auto presentation = expandedPresentation(wideModel, &expandedWindow);
    expandedRow->addWidget(presentation.release(), 0, Qt::AlignTop);
    expandedWindow.show();
    testing::runEventsFor(500ms);
    std::cout << "READY " << expandedWindow.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".2");
}

TEST(RecorderCardScreenshot, CardsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("RecorderCardScreenshot.ChildShowsTheCards", childVariable,
        {std::string("recorder-cards.png"), std::string("recorder-expanded.png")}, 5000);
}

// The same cards under German, where the recent recordings' start times read "07.01., 14:05".
TEST(RecorderCardScreenshot, CardsInGermanOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("RecorderCardScreenshot.ChildShowsTheCards", childVariable,
        {std::string("recorder-cards-de.png"), std::string("recorder-expanded-de.png")}, 5000,
        {{"LC_ALL", "de_DE.UTF-8"}});
}

constexpr const char* contrastChildVariable = "QUILLFEN_RECORDER_CONTRAST_SCREENSHOT_CHILD";

// The faint texts of `card` in `shown`, a picture of the X server's own pixels of the window at `origin`
// of the screen: each label and enabled button with words (a lone symbol is an icon), its strongest
// pixels on its ink's side (the third strongest, so that one stray pixel does not count) against the
// ground it lies on (the commonest colour of its frame), below 4.5:1.
std::vector<std::string> faintTexts(const QWidget& card, const QImage& shown, bool lightInk)
{
    std::vector<std::string> faint;
    const auto measure = [&](const QWidget& widget, const QString& text) {
        const QString words = text.trimmed();
        if (words.isEmpty() || (words.size() <= 2 && !words.front().isLetterOrNumber()) || !widget.isVisible()
            || !widget.isEnabled())
            return;
        const QRect frame = QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()).intersected(shown.rect());
        std::map<QRgb, int> counts;
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            for (int x = frame.left(); x <= frame.right(); ++x)
                ++counts[shown.pixel(x, y) | 0xff000000U];
        }
        if (frame.width() * frame.height() < 3)
            return;
        const QColor ground
            = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
              })->first);
        // The frame's colours ordered from the ink's side (a colour's contrast with black grows with its
        // luminance), each measured once, with as many pixels as it has.
        const auto brightness = [](const QColor& colour) { return contrastRatio(colour, Qt::black); };
        std::vector<std::pair<double, QRgb>> colours;
        for (const auto& [colour, count] : counts)
            colours.emplace_back(brightness(QColor::fromRgb(colour)), colour);
        std::sort(colours.begin(), colours.end(),
            [&](const auto& a, const auto& b) { return lightInk ? a.first > b.first : a.first < b.first; });
        QColor core;
        int passed = 0;
        for (const auto& [light, colour] : colours) {
            passed += counts[colour];
            if (passed >= 3) {
                core = QColor::fromRgb(colour);
                break;
            }
        }
        const bool beyond = lightInk ? brightness(core) > brightness(ground) : brightness(core) < brightness(ground);
        const double contrast = beyond ? contrastRatio(core, ground) : 1;
        if (contrast < minimumTextContrast) {
            faint.push_back("\"" + words.toStdString() + "\" " + core.name().toStdString() + " on "
                + ground.name().toStdString() + ": " + std::to_string(contrast));
        }
    };
    for (const QLabel* label : card.findChildren<QLabel*>())
        measure(*label, label->text());
    for (const QAbstractButton* button : card.findChildren<QAbstractButton*>())
        measure(*button, button->text());
    return faint;
}

// Bare X shows a column on the palette's own surface (its glass whole): there every text of the card,
// in each ink and at Standard and Large text, while a take records, after one stopped itself with its
// message and its row marked, and at rest with a verdict, reads at 4.5:1 on the X server's pixels.
TEST(RecorderCardScreenshot, ChildMeasuresTheCardsTexts)
{
    const char* handshake = std::getenv(contrastChildVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of EveryTextReadsAt4_5To1OnBareX";
    recorder_test::application();
    const auto states = cardStates();
    std::vector<CardState> shownStates;
    for (const CardState& state : states) {
        const std::string name = state.name;
        if (name.starts_with("recording three") || name.starts_with("a take that stopped itself")
            || name.starts_with("idle after a take"))
            shownStates.push_back(state);
    }
    ASSERT_EQ(shownStates.size(), 3u);
    int picture = 0;
    for (const bool dark : {true, false}) {
        for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
            const DesktopDashboardPalette& palette = DesktopDashboardPalette::forDarkDesktopAppearance(dark);
            const std::string shot = std::string(dark ? "light ink" : "dark ink")
                + (size == AppFontSize::large ? ", Large text" : ", Standard text");
            std::vector<std::unique_ptr<CardModel>> models;
            QWidget window;
            window.setWindowTitle(QStringLiteral("Audio recorder texts"));
            QPalette ground = window.palette();
            ground.setColor(QPalette::Window, palette.surface);
            window.setPalette(ground);
            window.setAutoFillBackground(true);
            auto* row = new QHBoxLayout(&window);
            row->setContentsMargins(16, 16, 16, 16);
            std::vector<DesktopDashboardView*> columns;
            for (const CardState& state : shownStates) {
                models.push_back(std::make_unique<CardModel>(state.sessions));
                AppModel& model = *models.back()->model;
                model.appFontSize = size;
                showOnlyTheRecorder(model);
                model.usesDarkDesktopAppearance = dark;
                state.apply(model.audioRecorder(), model);
                DesktopDashboardView::Configuration configuration;
                configuration.side = DesktopSide::left;
                columns.push_back(new DesktopDashboardView(model, configuration, &window));
                row->addWidget(columns.back(), 0, Qt::AlignTop);
            }
            row->addStretch(1);
            window.resize(1180, 640);
            window.show();
            testing::runEventsWhile([&] { return !window.windowHandle() || !window.windowHandle()->isExposed(); });
            testing::runEventsFor(500ms);
            // Read again until every text reads or 10 s have passed (a busy machine paints late); the
            // last reading is the one judged.
            std::vector<std::string> faint;
            QElapsedTimer reading;
            reading.start();
            do {
                testing::runEventsFor(100ms);
                const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
                ASSERT_FALSE(shown.isNull()) << shot;
                faint.clear();
                for (DesktopDashboardView* column : columns) {
                    DesktopModuleCard* card = recorderCard(*column);
                    ASSERT_NE(card, nullptr) << shot;
                    const auto more = faintTexts(*card, shown, palette.isForDarkWallpaper);
                    faint.insert(faint.end(), more.begin(), more.end());
                }
            } while (!faint.empty() && reading.elapsed() < 10000);
            for (const std::string& text : faint)
                ADD_FAILURE() << shot << ": " << text;
            std::cout << "READY " << window.winId() << std::endl;
            testing::waitForParent(std::string(handshake) + "." + std::to_string(++picture));
        }
    }
}

TEST(RecorderCardScreenshot, EveryTextReadsAt4_5To1OnBareX)
{
    if (std::getenv(contrastChildVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("RecorderCardScreenshot.ChildMeasuresTheCardsTexts", contrastChildVariable,
        {std::string("recorder-card-texts-light-ink.png"), std::string("recorder-card-texts-light-ink-large.png"),
            std::string("recorder-card-texts-dark-ink.png"), std::string("recorder-card-texts-dark-ink-large.png")},
        5000);
}

constexpr const char* fullDiskChildVariable = "QUILLFEN_RECORDER_FULL_DISK_SCREENSHOT_CHILD";

// Two columns at Large text: the recorder at rest, and the recorder whose take a full disk stopped,
// with a second message whose system words are quoted, and its row marked.
TEST(RecorderCardScreenshot, ChildShowsAFullDiskBesideARestingCard)
{
    const char* handshake = std::getenv(fullDiskChildVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of AFullDiskKeepsTheCardsWidthInGermanAtLargeText";
    CardModel resting(3);
    CardModel full(3);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Audio recorder and a full disk"));
    window.setObjectName(QStringLiteral("recorderWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#recorderWindow { background: #1d2b3a; }"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(40);
    for (CardModel* card : {&resting, &full}) {
        AppModel& model = *card->model;
        model.appFontSize = AppFontSize::large;
        showOnlyTheRecorder(model);
        model.audioRecorder().capturesSystemAudio = true;
        DesktopDashboardView::Configuration configuration;
        configuration.side = DesktopSide::left;
        row->addWidget(new DesktopDashboardView(model, configuration, &window), 0, Qt::AlignTop);
    }
    row->addStretch(1);
    AudioRecorderService& recorder = full.model->audioRecorder();
    auto list = recorder.recordings.peek();
    list[0].stopReason
        = AudioRecorderService::stopReason(recorderSystemMessage("The recording file could not be written", ENOSPC));
    list[0].endedAt = list[0].startedAt + 1081;
    recorder.recordings = list;
    recorder.state
        = AudioRecorderState::failed(recorderSystemMessage("The recording file could not be written", EBADF));
    window.resize(1000, 700);
    window.show();
    testing::runEventsFor(500ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

// The columns' extents in the picture, left to right: the runs of picture columns that hold anything
// but the window's ground.
std::vector<std::pair<int, int>> contentRuns(const QImage& image)
{
    const QColor ground(0x1d, 0x2b, 0x3a);
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        bool content = false;
        for (int y = 0; y < image.height() && !content; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            content = std::abs(pixel.red() - ground.red()) + std::abs(pixel.green() - ground.green())
                    + std::abs(pixel.blue() - ground.blue())
                > 12;
        }
        if (content && (runs.empty() || runs.back().second != x - 1))
            runs.emplace_back(x, x);
        else if (content)
            runs.back().second = x;
    }
    return runs;
}

// Under German at Large text a full disk's messages wrap within the card: the column with them is
// exactly as wide in the picture as the resting one beside it.
TEST(RecorderCardScreenshot, AFullDiskKeepsTheCardsWidthInGermanAtLargeText)
{
    if (std::getenv(fullDiskChildVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("RecorderCardScreenshot.ChildShowsAFullDiskBesideARestingCard", fullDiskChildVariable,
        {std::string("recorder-card-full-disk-de-large.png")}, 5000, {{"LC_ALL", "de_DE.UTF-8"}},
        [](const std::filesystem::path& picture) {
            const QImage image(QString::fromStdString(picture.string()));
            ASSERT_FALSE(image.isNull());
            const auto runs = contentRuns(image);
            ASSERT_EQ(runs.size(), 2u) << "two columns, apart";
            EXPECT_EQ(runs[1].second - runs[1].first, runs[0].second - runs[0].first)
                << "the column with the messages is as wide as the resting one";
        });
}

// A take that stops itself (its disk refuses the audio): the card says why until the user acts, its
// row is marked, and a click on RECORD within a second (meant for the STOP it replaced) starts nothing.
TEST(RecorderCardScreenshot, ATakeThatStopsItselfKeepsItsMessageAndIgnoresTheNextClick)
{
    CardModel card(0);
    AudioRecorderService& recorder = card.model->audioRecorder();
    card.disk->failAppend = true;
    DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    module.resize(330, 420);
    module.show();
    const auto shown = [&](const char* name) -> QWidget* {
        for (auto* widget : module.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(&module))
                return widget;
        return nullptr;
    };
    const auto control = [&] { return qobject_cast<QPushButton*>(shown("recorderRecordControl")); };
    testing::runEventsWhile([&] { return !control(); });
    ASSERT_TRUE(control());
    control()->click();
    testing::runEventsWhile([&] { return recorder.state.peek().kind != AudioRecorderState::Kind::failed; });
    const std::string message = "The recording file could not be written: the disk is full.";
    ASSERT_EQ(recorder.state.peek(), AudioRecorderState::failed(message));
    testing::runEventsWhile([&] { return !shown("recorderCutShortMark"); });
    ASSERT_EQ(recorder.recordings.peek().size(), 1u);
    auto* status = qobject_cast<QLabel*>(shown("recorderStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text().toStdString(), message);
    EXPECT_TRUE(status->wordWrap());
    ASSERT_TRUE(shown("recorderCutShortMark"));
    // As long as the take ran (the fake input's opening burst), and why it stopped.
    EXPECT_EQ(shown("recorderCutShortMark")->toolTip().toStdString(),
        "stopped after " + RecorderCardText::playbackClockText(recorder.recordings.peek()[0].duration.value_or(-1))
            + ": the recording file could not be written: the disk is full");

    ASSERT_TRUE(control());
    EXPECT_EQ(control()->text(), QStringLiteral("RECORD"));
    control()->click();
    testing::runEventsFor(200ms);
    EXPECT_EQ(recorder.state.peek(), AudioRecorderState::failed(message)) << "the click meant for STOP";
    EXPECT_EQ(recorder.recordings.peek().size(), 1u);

    card.clock->advance(1s);
    card.disk->failAppend = false;
    ASSERT_TRUE(control());
    control()->click();
    testing::runEventsWhile([&] { return recorder.state.peek().kind != AudioRecorderState::Kind::recording; });
    EXPECT_EQ(recorder.state.peek().kind, AudioRecorderState::Kind::recording) << "a second later it records";
    QCoro::waitFor(recorder.stop());
}

// The system-audio track draws the visualizer's oscilloscope of the system audio's band levels while a
// recording runs and the card is seen, and an empty list otherwise; it is the same canvas in every state.
TEST(RecorderCardScreenshot, SystemAudioTrackFollowsTheLevelsWhileRecording)
{
    CardModel card(0);
    AudioRecorderService& recorder = card.model->audioRecorder();
    SystemAudioVisualizerService& systemAudio = card.model->systemAudioVisualizer();
    recorder.capturesSystemAudio = true;
    const std::vector<double> loud(SystemAudioVisualizerService::bandCount, 0.8);
    const std::vector<double> quiet(SystemAudioVisualizerService::bandCount, 0.2);
    const std::vector<double> flat{0};
    systemAudio.levels = loud;
    DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    module.resize(330, 300);
    module.show();
    // The canvas shown.
    const auto strip = [&]() -> AudioVisualizerCanvas* {
        for (auto* canvas : module.findChildren<AudioVisualizerCanvas*>(QStringLiteral("recorderSystemAudioStrip"))) {
            if (!canvas->isHidden())
                return canvas;
        }
        return nullptr;
    };
    ASSERT_TRUE(strip());
    const QPointer<AudioVisualizerCanvas> first = strip();
    EXPECT_EQ(strip()->clampedLevels(), flat) << "no levels while idle";
    EXPECT_EQ(strip()->preset(), AudioVisualizerPreset::oscilloscope);
    EXPECT_EQ(strip()->colors().mode, AudioVisualizerColorMode::monochrome);
    EXPECT_FALSE(strip()->isAnimating()) << "the oscilloscope redraws when the levels change, with no timer";

    // The card updates itself once the events of the change have run (later on a busy machine).
    recorder.state = AudioRecorderState{AudioRecorderState::Kind::recording, {}};
    testing::runEventsWhile([&] { return !strip() || strip()->clampedLevels() == flat; });
    ASSERT_TRUE(strip());
    EXPECT_EQ(strip(), first.data());
    EXPECT_EQ(strip()->clampedLevels(), loud) << "recording, the canvas takes the levels as they are";
    systemAudio.levels = quiet;
    EXPECT_EQ(strip()->clampedLevels(), quiet);

    module.hide();
    systemAudio.levels = loud;
    EXPECT_EQ(strip()->clampedLevels(), quiet) << "a hidden card does not follow";
    module.show();
    const std::vector<double> middle(SystemAudioVisualizerService::bandCount, 0.5);
    systemAudio.levels = middle;
    EXPECT_EQ(strip()->clampedLevels(), middle) << "shown again, it follows again";

    recorder.state = AudioRecorderState{AudioRecorderState::Kind::stopping, {}};
    testing::runEventsWhile([&] { return !strip() || strip()->clampedLevels() != flat; });
    ASSERT_TRUE(strip());
    EXPECT_EQ(strip()->clampedLevels(), flat) << "stopping is not recording";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(strip(), first.data());
}

// The card's delete flow: a confirmed delete removes the recording and its remembered source; a refused
// one changes nothing; a failed one shows its message.
TEST(RecorderCardScreenshot, DeletingAsksFirstAndReportsAFailure)
{
    CardModel card(2);
    AudioRecorderService& recorder = card.model->audioRecorder();
    DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    const AudioRecordingSummary first = recorder.recordings.peek()[0];
    module.choosePlaybackSource(first, AudioRecorderSource::systemAudio);
    std::vector<QString> errors;
    module.showDeletionError = [&](const QString& message) { errors.push_back(message); };

    module.confirmDeletion = [](const AudioRecordingSummary&) { return false; };
    module.requestDeletion(first);
    EXPECT_EQ(recorder.recordings.peek().size(), 2u);

    AudioRecordingSummary outside = recorder.recordings.peek()[1];
    outside.folderURL = card.support.path();
    auto list = recorder.recordings.peek();
    list[1] = outside;
    recorder.recordings = list;
    module.confirmDeletion = [](const AudioRecordingSummary&) { return true; };
    module.requestDeletion(outside);
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Zentrova could not safely delete this recording.")});
    EXPECT_EQ(recorder.recordings.peek().size(), 2u);

    module.requestDeletion(first);
    EXPECT_EQ(recorder.recordings.peek().size(), 1u);
    EXPECT_FALSE(module.selectedPlaybackSources().contains(first.id));
    EXPECT_FALSE(std::filesystem::exists(first.folderURL));
}

} // namespace quillfen::recorder_card_screenshot_test

namespace quillfen::recorder_card_screenshot_test {

// Device names come from the sound server: the input menu, the Input 2 picker and the messages that
// name a device read as the names are written, and a name's direction override cannot turn the text
// around it.
TEST(RecorderCardScreenshot, DeviceNamesReadAsTheyAreWritten)
{
    CardModel card(0);
    AudioRecorderService& recorder = card.model->audioRecorder();
    card.audio->inputs = {{"line", "Mic & Line", 1}, {"desk", "Desk \u202Eenohp\u202C Mic", 1}};
    card.audio->defaultInput = "line";
    recorder.selectedAudioInputUID = std::string("line");
    recorder.refreshAudioInputs();
    DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    module.resize(330, 400);

    auto* menuButton = module.findChild<QToolButton*>(QStringLiteral("recorderFirstInputMenu"));
    ASSERT_NE(menuButton, nullptr);
    QStringList shown; // a menu item shows its text with the marks of shortcut keys taken out
    for (QAction* item : menuButton->menu()->actions())
        shown << item->iconText();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2713 Mic & Line"))) << shown.join(QLatin1Char('|')).toStdString();
    for (const QString& item : shown)
        EXPECT_FALSE(item.contains(QChar(0x202E))) << item.toStdString();

    auto* picker = module.findChild<QComboBox*>(QStringLiteral("recorderSecondInputPicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 2) << "Off and the device that is not Input 1";
    EXPECT_FALSE(picker->itemText(1).contains(QChar(0x202E))) << picker->itemText(1).toStdString();
    EXPECT_TRUE(picker->itemText(1).contains(QStringLiteral("enohp"))) << "the name's letters stay";

    // A level-test message that names the device.
    recorder.levelTestMessage = std::string("Zentrova could not use Desk \u202Eenohp\u202C Mic as the audio input.");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* message = module.findChild<QLabel*>(QStringLiteral("recorderLevelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->text().contains(QChar(0x202E))) << message->text().toStdString();
}

// The level test's countdown and the tracks' numbers are written with the user's digits.
TEST(RecorderCardScreenshot, TheCountdownAndTrackNumbersFollowTheLocale)
{
    CardModel card(0);
    AudioRecorderService& recorder = card.model->audioRecorder();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    recorder.isTestingLevels = true;
    recorder.levelTestSecondsRemaining = 4;
    {
        DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
        auto* countdown = module.findChild<QLabel*>(QStringLiteral("recorderLevelCountdown"));
        ASSERT_NE(countdown, nullptr);
        EXPECT_EQ(countdown->text(), QStringLiteral("Speak normally… \u0664 s"));
        recorder.levelTestSecondsRemaining = 3;
        QCoreApplication::processEvents();
        EXPECT_EQ(countdown->text(), QStringLiteral("Speak normally… \u0663 s"));
        auto* number = module.findChild<QLabel*>(QStringLiteral("recorderTrackNumber"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->text(), QStringLiteral("\u0661"));
        auto* tile = module.findChild<QWidget*>(QStringLiteral("recorderTrackTile"));
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->accessibleName().startsWith(QStringLiteral("Track \u0661, ")))
            << tile->accessibleName().toStdString();
    }
    QLocale::setDefault(before);
    recorder.isTestingLevels = false;
}

// A row's delete button shows the trash can, painted, not a letter of some font.
TEST(RecorderCardScreenshot, TheDeleteButtonShowsTheTrashCan)
{
    CardModel card(1);
    DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    module.resize(330, 400);
    auto* remove = module.findChild<QPushButton*>(QStringLiteral("recorderDeleteButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QString());
    const QImage drawn = remove->grab().toImage();
    QImage alone(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    {
        QPainter painter(&alone);
        paintedSymbolIcon(QStringLiteral("trash"), Qt::white, 12)
            .paint(&painter, QRect(QPoint(0, 0), drawn.size() / drawn.devicePixelRatio()));
    }
    // The button's lit pixels are where the can alone lights them.
    int can = 0, elsewhere = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool lit = drawn.pixelColor(x, y).alpha() > 0 && drawn.pixelColor(x, y).lightnessF() > 0.3;
            (alone.pixelColor(x, y).alpha() > 0 ? can : elsewhere) += lit ? 1 : 0;
        }
    }
    EXPECT_GT(can, 20);
    EXPECT_LT(elsewhere, can / 4) << "the drawing is the can";
}

} // namespace quillfen::recorder_card_screenshot_test

namespace quillfen::recorder_card_screenshot_test {

// The widgets of `module` named `name` that show, in the order of their place in the card.
std::vector<QWidget*> shownWidgets(const QWidget& module, const char* name)
{
    std::vector<QWidget*> shown;
    for (auto* widget : module.findChildren<QWidget*>(QString::fromLatin1(name)))
        if (widget->isVisibleTo(&module))
            shown.push_back(widget);
    std::sort(shown.begin(), shown.end(), [&](const QWidget* a, const QWidget* b) {
        return a->mapTo(&module, QPoint(0, 0)).y() < b->mapTo(&module, QPoint(0, 0)).y();
    });
    return shown;
}

// Runs the events of a change until `shown` holds, and the deletions they asked for.
void settle(const std::function<bool()>& shown)
{
    testing::runEventsWhile([&] { return !shown(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// As the recorder changes (a level test, a take, a new device, a second input, a playback, a new take,
// a deleted one) the card keeps the widgets it has: the record control, the pickers, the status line,
// the tiles of the tracks that stay and the rows of the recordings that stay are the same widgets, in
// their order, showing what the recorder now holds; only the row of a deleted take goes.
TEST(RecorderCardScreenshot, TheCardUpdatesTheWidgetsItHas)
{
    CardModel card(2);
    AppModel& model = *card.model;
    AudioRecorderService& recorder = model.audioRecorder();
    recorder.capturesSystemAudio = true;
    DesktopAudioRecorderModule module(model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    module.resize(330, 560);
    module.show();
    testing::runEventsFor(50ms);
    const auto one = [&](const char* name) -> QWidget* {
        const auto shown = shownWidgets(module, name);
        return shown.size() == 1 ? shown.front() : nullptr;
    };
    const auto pointers = [&](const char* name) {
        std::vector<QPointer<QWidget>> kept;
        for (QWidget* widget : shownWidgets(module, name))
            kept.emplace_back(widget);
        return kept;
    };
    const QPointer<QWidget> control = one("recorderRecordControl");
    const QPointer<QWidget> elapsed = one("recorderElapsed");
    const QPointer<QWidget> firstInput = one("recorderFirstInputMenu");
    const QPointer<QWidget> picker = one("recorderSecondInputPicker");
    const QPointer<QWidget> status = one("recorderStatus");
    const QPointer<QWidget> testLevels = one("recorderTestLevels");
    const auto tiles = pointers("recorderTrackTile");
    const auto rows = pointers("recorderRecordingRow");
    ASSERT_TRUE(control && elapsed && firstInput && picker && status && testLevels);
    ASSERT_EQ(tiles.size(), 2u);
    ASSERT_EQ(rows.size(), 2u);
    // Whether the widgets are still those the card had.
    const auto kept = [&](const char* step) {
        bool same = control && elapsed && firstInput && picker && status && testLevels;
        EXPECT_TRUE(same) << step;
        EXPECT_EQ(one("recorderRecordControl"), control.data()) << step;
        const auto shownTiles = shownWidgets(module, "recorderTrackTile");
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const bool tileKept = tiles[i] && i < shownTiles.size() && shownTiles[i] == tiles[i].data();
            EXPECT_TRUE(tileKept) << step << ": tile " << i;
            same = same && tileKept;
        }
        return same;
    };
    const auto text = [&](const char* name) {
        auto* label = qobject_cast<QLabel*>(one(name));
        auto* button = qobject_cast<QAbstractButton*>(one(name));
        return label ? label->text() : button ? button->text() : QString();
    };

    recorder.isTestingLevels = true;
    recorder.levelTestSecondsRemaining = 3;
    settle([&] { return one("recorderLevelCountdown") != nullptr; });
    ASSERT_TRUE(kept("a level test"));
    EXPECT_EQ(text("recorderLevelCountdown"), QStringLiteral("Speak normally… 3 s"));
    EXPECT_FALSE(testLevels->isEnabled());
    recorder.isTestingLevels = false;
    settle([&] { return one("recorderLevelCountdown") == nullptr; });
    EXPECT_TRUE(testLevels->isEnabled());

    recorder.state = AudioRecorderState{AudioRecorderState::Kind::recording, {}};
    settle([&] { return text("recorderRecordControl") == QStringLiteral("STOP"); });
    ASSERT_TRUE(kept("a take"));
    EXPECT_EQ(text("recorderStatus"), QStringLiteral("Saving 2 separate tracks"));
    EXPECT_FALSE(firstInput->isEnabled());
    EXPECT_FALSE(picker->isEnabled());
    recorder.state = AudioRecorderState{};
    settle([&] { return text("recorderRecordControl") == QStringLiteral("RECORD"); });
    ASSERT_TRUE(kept("after the take"));
    EXPECT_TRUE(firstInput->isEnabled());

    card.audio->inputs.push_back({"desk", "Desk Mic", 1});
    recorder.refreshAudioInputs();
    auto* inputs = qobject_cast<QComboBox*>(picker.data());
    settle([&] { return inputs->findData(QStringLiteral("desk")) >= 0; });
    EXPECT_EQ(inputs->itemText(inputs->findData(QStringLiteral("desk"))), QStringLiteral("Desk Mic"));
    QStringList items;
    for (QAction* action : qobject_cast<QToolButton*>(firstInput.data())->menu()->actions())
        items << action->text();
    EXPECT_TRUE(items.contains(QStringLiteral("Desk Mic"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(items.last(), QStringLiteral("Refresh Audio Inputs"));
    EXPECT_TRUE(kept("a new device"));

    recorder.selectedSecondAudioInputUID = std::string("desk");
    settle([&] { return shownWidgets(module, "recorderTrackTile").size() == 3; });
    EXPECT_EQ(inputs->currentText(), QStringLiteral("Desk Mic"));
    EXPECT_EQ(text("recorderVoiceBadge"), QStringLiteral("\u223F RAW INPUTS"));
    const auto numbers = shownWidgets(module, "recorderTrackNumber");
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(qobject_cast<QLabel*>(numbers[2])->text(), QStringLiteral("3"));
    EXPECT_TRUE(kept("a second input"));

    const std::vector<AudioRecordingSummary> takes = recorder.recordings.peek();
    recorder.playbackRecordingID = takes[1].id;
    recorder.playbackSource = AudioRecorderSource::audioInput;
    recorder.isPlaybackPlaying = true;
    settle([&] { return text("recorderStatus") == QStringLiteral("Playing input 1 locally"); });
    const auto plays = shownWidgets(module, "recorderPlayButton");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0]->toolTip(), QStringLiteral("Play recording"));
    EXPECT_EQ(plays[1]->toolTip(), QStringLiteral("Pause recording"));
    EXPECT_EQ(shownWidgets(module, "recorderRecordingRow"), (std::vector<QWidget*>{rows[0], rows[1]}));
    EXPECT_TRUE(kept("a playback"));
    recorder.isPlaybackPlaying = false;
    recorder.playbackRecordingID = std::nullopt;
    settle([&] { return plays[1]->toolTip() == QStringLiteral("Play recording"); });

    AudioRecordingSummary newest = takes[0];
    newest.id = Uuid::random();
    newest.startedAt = takes[0].startedAt + 600;
    recorder.recordings = std::vector<AudioRecordingSummary>{newest, takes[0], takes[1]};
    settle([&] { return shownWidgets(module, "recorderRecordingRow").size() == 3; });
    auto shownRows = shownWidgets(module, "recorderRecordingRow");
    ASSERT_EQ(shownRows.size(), 3u);
    EXPECT_EQ(shownRows[1], rows[0].data()) << "the new take's row comes first, the others stay";
    EXPECT_EQ(shownRows[2], rows[1].data());
    const QPointer<QWidget> newestRow = shownRows[0];
    EXPECT_TRUE(kept("a new take"));

    recorder.recordings = std::vector<AudioRecordingSummary>{newest, takes[1]};
    settle([&] { return shownWidgets(module, "recorderRecordingRow").size() == 2; });
    EXPECT_FALSE(rows[0]) << "the deleted take's row goes";
    EXPECT_EQ(shownWidgets(module, "recorderRecordingRow"), (std::vector<QWidget*>{newestRow, rows[1]}));
    EXPECT_TRUE(kept("a deleted take"));
}

// An open menu of the card stays open as the recorder changes, and shows the change: a device that
// appears while the input menu is open is listed in it at once.
TEST(RecorderCardScreenshot, AnOpenMenuStaysOpenAndShowsTheChange)
{
    CardModel card(0);
    AudioRecorderService& recorder = card.model->audioRecorder();
    DesktopAudioRecorderModule module(*card.model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
    module.resize(330, 420);
    module.show();
    testing::runEventsFor(50ms);
    auto* button = module.findChild<QToolButton*>(QStringLiteral("recorderFirstInputMenu"));
    ASSERT_NE(button, nullptr);
    const QPointer<QMenu> menu = button->menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    testing::runEventsWhile([&] { return !menu->isVisible(); });
    ASSERT_TRUE(menu->isVisible());
    const QPointer<QAction> chosen = menu->actions().front();

    card.audio->inputs.push_back({"desk", "Desk Mic", 1});
    recorder.refreshAudioInputs();
    recorder.elapsedSeconds = 3;
    const auto listed = [&] {
        QStringList items;
        if (menu) {
            for (QAction* action : menu->actions())
                items << action->text();
        }
        return items;
    };
    testing::runEventsWhile([&] { return menu && !listed().contains(QStringLiteral("Desk Mic")); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible()) << "the menu stays open";
    EXPECT_TRUE(listed().contains(QStringLiteral("Desk Mic"))) << listed().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(chosen) << "the items that stay are kept";
    EXPECT_EQ(button->menu(), menu.data());
    menu->close();
    testing::runEventsFor(300ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(module.findChild<QToolButton*>(QStringLiteral("recorderFirstInputMenu")), button)
        << "closing the menu rebuilds nothing";
}

} // namespace quillfen::recorder_card_screenshot_test
