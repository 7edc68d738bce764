// The visualizer card: its status control for each capture state, the volume control, the now-playing
// row with its transport commands, the detach button and the two pickers.
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"

#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerPickers.h"

#include "VisualizerTestSupport.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::visualizertesting;

namespace {

// The service owns the player once it is handed over, so the commands are kept here, where a test
// can still read them. The list lasts for the whole run, so clear it before counting.
std::vector<int>& sentCommands()
{
    static std::vector<int> commands;
    return commands;
}

// A player that notes the commands it is sent.
class RecordingPlayer final : public SystemNowPlayingClient {
public:
    bool sendCommand(int command) override
    {
        sentCommands().push_back(command);
        return true;
    }
};

// Sends only the press, without a release, so the pickers must choose on the press. The position
// is in the widget's own coordinates, and the event is delivered before this returns.
void click(QWidget* widget, QPointF at)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// The card works on the model inside app, so app is declared first: members are destroyed in
// reverse order and the card goes before its model.
struct CardFixture {
    VisualizerAppModel app;
    std::unique_ptr<DesktopAudioVisualizerModule> card;

    CardFixture()
    {
        card = std::make_unique<DesktopAudioVisualizerModule>(
            *app.model, app.service(), false, DesktopDashboardPalette::darkWallpaper(), 1.0);
        card->resize(314, 92);
        card->show();
        processEvents();
    }
    // This body runs before the members are destroyed, so tasks a test has started are drained,
    // for 500 ms at most, while the model and the card still exist.
    ~CardFixture() { TaskHandle::drain(std::chrono::milliseconds(500)); }
};

} // namespace

// States are first set by hand to see what the card shows for each, then the button is clicked to
// see what it does to the service.
TEST(DesktopAudioVisualizerModule, StatusControlFollowsTheCaptureState)
{
    using Kind = SystemAudioVisualizerState::Kind;
    CardFixture f;
    const struct {
        SystemAudioVisualizerState state;
        const char* shown;
    } cases[] = {{{Kind::idle, {}}, "START"}, {{Kind::requestingPermission, {}}, ""}, {{Kind::capturing, {}}, "STOP"},
        {{Kind::permissionDenied, {}}, "ALLOW"}, {SystemAudioVisualizerState::failed("Device gone"), "RETRY"}};
    auto* spinner = f.card->findChild<QProgressBar*>();
    ASSERT_NE(spinner, nullptr);
    for (const auto& c : cases) {
        f.app.service().state = c.state;
        // The card follows a changed state only once events have run, so each change in these
        // tests is followed by this call before anything is read.
        processEvents();
        EXPECT_EQ(f.card->statusText(), QString::fromLatin1(c.shown));
        // The spinner stands in for the button text: it shows in the one state whose text is
        // empty, and in no other.
        EXPECT_EQ(spinner->isVisibleTo(f.card.get()), c.state.kind == Kind::requestingPermission);
    }
    // The loop ended in the failed state, so the denied state is set again before its tooltip is
    // read.
    f.app.service().state = SystemAudioVisualizerState{Kind::permissionDenied, {}};
    processEvents();
    EXPECT_EQ(f.card->statusButton()->toolTip(), QStringLiteral("Open System Audio Recording settings"));

    // START and RETRY start capture as the user's own start; STOP stops it.
    f.app.service().state = SystemAudioVisualizerState{};
    processEvents();
    // Setting states by hand must not count as a user's start; otherwise the check after the click
    // would prove nothing.
    EXPECT_FALSE(f.app.service().activationGate.wasUserInitiated);
    f.card->statusButton()->click();
    processEvents();
    EXPECT_TRUE(f.app.service().activationGate.wasUserInitiated);
    // The start's own outcome (this machine's sound server) is dropped before the states are set by hand.
    QCoro::waitFor(f.app.service().stop());
    f.app.service().state = SystemAudioVisualizerState{Kind::capturing, {}};
    // Levels other than zero are needed here, so that the zeros found after STOP can only come
    // from the stop.
    f.app.service().levels = std::vector<double>(28, 0.4);
    processEvents();
    f.card->statusButton()->click();
    processEvents();
    EXPECT_EQ(f.app.service().state.peek().kind, Kind::idle);
    // Stopping keeps the band count: 28 silent bands, not an empty list.
    EXPECT_EQ(f.app.service().levels.peek(), std::vector<double>(28, 0.0));
}

TEST(DesktopAudioVisualizerModule, VolumeSymbolAndSlider)
{
    CardFixture f;
    SystemOutputVolumeService& volume = f.app.service().outputVolume;
    processEvents();
    EXPECT_TRUE(f.card->volumeSymbol().isEmpty()); // unreadable: no control
    EXPECT_FALSE(f.card->volumeSlider()->isVisibleTo(f.card.get()));
    // The values sit close to the changes of symbol: 0.001 still counts as muted, 0.34 already has
    // two waves, and the third wave comes between 0.66 and 0.67.
    const struct {
        double volume;
        const char* symbol;
    } cases[] = {{0, "speaker.slash.fill"}, {0.001, "speaker.slash.fill"}, {0.2, "speaker.wave.1.fill"},
        {0.34, "speaker.wave.2.fill"}, {0.66, "speaker.wave.2.fill"}, {0.67, "speaker.wave.3.fill"},
        {1, "speaker.wave.3.fill"}};
    for (const auto& c : cases) {
        volume.volume = c.volume;
        processEvents();
        EXPECT_EQ(f.card->volumeSymbol(), QString::fromLatin1(c.symbol)) << c.volume;
    }
    // A value with three decimals tells the two scales apart: the slider has 1000 steps and stands
    // at 756, while the spoken value is in whole percent.
    volume.volume = 0.756;
    processEvents();
    EXPECT_TRUE(f.card->volumeSlider()->isVisibleTo(f.card.get()));
    EXPECT_EQ(f.card->volumeSlider()->value(), 756);
    // Assistive technology reads the volume in percent, not the slider's steps, and can still step it.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(f.card->volumeSlider());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("System output volume"));
    // 75.6 % is cut to 75, not rounded to 76.
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("75%"));
    ASSERT_NE(slider->valueInterface(), nullptr);
    // Only the text is in percent. The numeric interface keeps the slider's own range, so stepping
    // works on the same scale as the slider.
    EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), 1000);
    EXPECT_FALSE(f.card->volumeSlider()->isEnabled()); // readable but not settable
    // Permission to set the volume is followed on its own, with no change of the volume itself.
    volume.canSetVolume = true;
    processEvents();
    EXPECT_TRUE(f.card->volumeSlider()->isEnabled());
}

TEST(DesktopAudioVisualizerModule, NowPlayingRowAndTransportCommands)
{
    CardFixture f;
    SystemNowPlayingService& nowPlaying = f.app.service().nowPlaying;
    // Without a client, players running on this machine can't enter the test, and the transport
    // buttons start out disabled.
    nowPlaying.replaceClient(nullptr);
    EXPECT_FALSE(f.card->nowPlayingRow()->isVisibleTo(f.card.get()));
    EXPECT_FALSE(dashboardEstimateState(*f.app.model).nowPlayingHasItem);

    nowPlaying.item
        = SystemNowPlayingItem{"Blue Monday", "New Order", "Power, Corruption & Lies", std::nullopt, std::nullopt};
    processEvents();
    EXPECT_TRUE(f.card->nowPlayingRow()->isVisibleTo(f.card.get()));
    EXPECT_TRUE(dashboardEstimateState(*f.app.model).nowPlayingHasItem); // the dashboard makes room
    EXPECT_EQ(f.card->nowPlayingTitle()->text(), QStringLiteral("Blue Monday"));
    // Artist and album are joined by a middle dot, which is not ASCII, hence fromUtf8.
    EXPECT_EQ(f.card->nowPlayingSubtitle()->text(), QString::fromUtf8("New Order \u00b7 Power, Corruption & Lies"));
    const auto& buttons = f.card->transportButtons();
    ASSERT_EQ(buttons.size(), 3U);
    // The item doesn't say whether it is playing, so the button shows the combined symbol. The two
    // known states are tried further down.
    EXPECT_EQ(f.card->playPauseSymbol(), QStringLiteral("playpause.fill"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Play or pause"));
    for (DesktopIconButton* button : buttons) {
        EXPECT_FALSE(button->isEnabled()); // no players to command
    }

    // The item set above must survive the change of client, because the loop below reaches into it
    // without checking that it is there.
    nowPlaying.replaceClient(std::make_unique<RecordingPlayer>());
    const struct {
        std::optional<bool> playing;
        const char* symbol;
        const char* help;
    } states[] = {{true, "pause.fill", "Pause"}, {false, "play.fill", "Play"}};
    for (const auto& s : states) {
        // Changes the one field in place, so title, artist and album stay as they were while the
        // symbol and the tooltip change.
        nowPlaying.item.mutate([&s](auto& item) { item->isPlaying = s.playing; });
        processEvents();
        EXPECT_EQ(f.card->playPauseSymbol(), QString::fromLatin1(s.symbol));
        EXPECT_EQ(buttons[1]->toolTip(), QString::fromLatin1(s.help));
    }
    // The list is shared by the whole run, so anything sent earlier is dropped before the clicks
    // are counted.
    sentCommands().clear();
    for (DesktopIconButton* button : buttons) {
        EXPECT_TRUE(button->isEnabled());
        button->click();
    }
    // One command for each button, in the order of the buttons: 5 from the first, 2 from the
    // middle play or pause button, 4 from the last. The item is not playing at this point.
    EXPECT_EQ(sentCommands(), (std::vector<int>{5, 2, 4}));

    // A title wider than the row ends in "…" within the row, whole letters only; a short one shows whole.
    const QString longTitle = QStringLiteral("Windowlicker (Acid Edit, Remastered 2024 Extended Mix) Part Two");
    nowPlaying.item.mutate(
        [](auto& item) { item->title = "Windowlicker (Acid Edit, Remastered 2024 Extended Mix) Part Two"; });
    processEvents();
    const QLabel& title = *f.card->nowPlayingTitle();
    const QString shown = shownLabelText(title);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without its last character, the ellipsis, the shown text must be an exact beginning of the
    // title.
    EXPECT_TRUE(longTitle.startsWith(shown.chopped(1))) << shown.toStdString();
    // Measured with the label's own font and against the area inside its margins, since that is
    // where the text is drawn.
    EXPECT_LE(title.fontMetrics().horizontalAdvance(shown), title.contentsRect().width());
    // What is painted is the shown text, as a plain label of that text paints it.
    const auto painted = [](const QLabel& label) {
        QImage image(label.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Without this fill, two equal labels could differ
        // wherever nothing is painted.
        image.fill(Qt::transparent);
        // Rendering is not a const operation in Qt, so the const that the lambda's parameter adds
        // is cast away.
        const_cast<QLabel&>(label).render(&image);
        return image;
    };
    // The comparison is pixel by pixel, so font, style sheet, alignment and size are all copied
    // from the title; a difference in one of them could fail the test for no reason of its own.
    QLabel plain(shown);
    plain.setFont(title.font());
    plain.setStyleSheet(title.styleSheet());
    plain.setAlignment(title.alignment());
    plain.resize(title.size());
    // This label is never shown, so its style is applied explicitly before it is painted.
    plain.ensurePolished();
    EXPECT_TRUE(painted(title) == painted(plain)) << "the title is painted cut without its ellipsis";
    EXPECT_EQ(title.text(), longTitle) << "the whole title stays the label's text";

    // Neither artist nor album: the title alone.
    nowPlaying.item = SystemNowPlayingItem{"Untitled", std::nullopt, std::string(), std::nullopt, std::nullopt};
    processEvents();
    // The artist is missing and the album is an empty string; both count as absent, and no lone
    // dot is left behind.
    EXPECT_FALSE(f.card->nowPlayingSubtitle()->isVisibleTo(f.card.get()));
    nowPlaying.item = std::nullopt;
    processEvents();
    EXPECT_FALSE(f.card->nowPlayingRow()->isVisibleTo(f.card.get()));
}

TEST(DesktopAudioVisualizerModule, DetachButtonAndPickersChangeTheModel)
{
    CardFixture f;
    AppModel& model = *f.app.model;
    model.showsAudioVisualizerModule = true;
    EXPECT_TRUE(f.card->canvas()->isVisibleTo(f.card.get()));
    EXPECT_EQ(f.card->expandButton()->toolTip(), QStringLiteral("Expand and resize visualizer"));
    f.card->expandButton()->click();
    processEvents();
    // The button only switches the flag in the model; the canvas and the tooltip follow from it.
    // The second click below takes the same way back.
    EXPECT_TRUE(model.audioVisualizerIsDetached.peek());
    EXPECT_FALSE(f.card->canvas()->isVisibleTo(f.card.get())); // the panel draws it now
    EXPECT_EQ(f.card->expandButton()->toolTip(), QStringLiteral("Close expanded visualizer"));
    f.card->expandButton()->click();
    processEvents();
    EXPECT_FALSE(model.audioVisualizerIsDetached.peek());
    EXPECT_TRUE(f.card->canvas()->isVisibleTo(f.card.get()));

    AudioVisualizerPresetPicker* presets = f.card->presetPicker();
    click(presets, presets->dotRect(AudioVisualizerPreset::wireframe).center());
    processEvents();
    // The choice goes into the model, and both the picker and the canvas must agree with it.
    EXPECT_EQ(model.audioVisualizerPreset.peek(), AudioVisualizerPreset::wireframe);
    EXPECT_EQ(presets->selection(), AudioVisualizerPreset::wireframe);
    EXPECT_EQ(f.card->canvas()->preset(), AudioVisualizerPreset::wireframe);
    // Assistive technology meets every dot as a button named for its preset, the chosen one selected.
    QAccessibleInterface* dots = QAccessible::queryAccessibleInterface(presets);
    ASSERT_NE(dots, nullptr);
    ASSERT_EQ(dots->childCount(), 21);
    // The preset's enum value serves as the child index, so the dots must stay in the order of the
    // enum.
    QAccessibleInterface* torus = dots->child(static_cast<int>(AudioVisualizerPreset::wireframe));
    ASSERT_NE(torus, nullptr);
    EXPECT_EQ(torus->role(), QAccessible::Button);
    // The spoken name is the preset's title, not its enum name: wireframe is read as 3D Torus.
    EXPECT_EQ(torus->text(QAccessible::Name), QStringLiteral("Use 3D Torus visualizer"));
    EXPECT_EQ(torus->text(QAccessible::Value), QStringLiteral("Selected"));
    QAccessibleInterface* columns = dots->child(0);
    EXPECT_EQ(columns->text(QAccessible::Name), QStringLiteral("Use Columns visualizer"));
    // A dot that is not chosen has an empty value, so the selected state is the only one spoken.
    EXPECT_EQ(columns->text(QAccessible::Value), QString());
    // Accessible rectangles are in screen coordinates and the dot's is in the picker's, so its
    // centre is mapped before the two are compared.
    EXPECT_TRUE(columns->rect().contains(
        presets->mapToGlobal(presets->dotRect(AudioVisualizerPreset::columns).center().toPoint())));
    // Chooses through the accessibility action instead of the mouse; the result in the model must
    // be the same as for a click.
    columns->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    processEvents();
    EXPECT_EQ(model.audioVisualizerPreset.peek(), AudioVisualizerPreset::columns);
    // The interface fetched before the press now reports the new state, so the value is worked out
    // on each query.
    EXPECT_EQ(columns->text(QAccessible::Value), QStringLiteral("Selected"));

    AudioVisualizerColorModePicker* modes = f.card->colorModePicker();
    click(modes, modes->swatchRect(AudioVisualizerColorMode::colors).center());
    processEvents();
    EXPECT_EQ(model.audioVisualizerColorMode.peek(), AudioVisualizerColorMode::colors);
    EXPECT_EQ(modes->selection(), AudioVisualizerColorMode::colors);
    EXPECT_EQ(f.card->canvas()->colors().mode, AudioVisualizerColorMode::colors);
    // And every swatch as a button named for its mode.
    QAccessibleInterface* swatches = QAccessible::queryAccessibleInterface(modes);
    ASSERT_NE(swatches, nullptr);
    ASSERT_EQ(swatches->childCount(), 3);
    EXPECT_EQ(swatches->child(1)->text(QAccessible::Name), QStringLiteral("Frequency colors"));
    EXPECT_EQ(swatches->child(1)->text(QAccessible::Value), QStringLiteral("Selected"));
    // Theme color is the title of the monochrome mode, as the press below shows.
    EXPECT_EQ(swatches->child(2)->text(QAccessible::Name), QStringLiteral("Theme color"));
    swatches->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    processEvents();
    EXPECT_EQ(model.audioVisualizerColorMode.peek(), AudioVisualizerColorMode::monochrome);
}
