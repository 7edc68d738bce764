// The track workspace (notes, effects with their pictures, and sampler panels) and the piano roll with
// the drum pads on a virtual X display, with a screenshot of each kept under the build folder's
// test-artifacts.
#include "Quillfen/Synth/SynthEffectResponse.h"
#include "Quillfen/SynthStudio/Views/SynthDrumPads.h"
#include "Quillfen/SynthStudio/Views/SynthPianoRollView.h"
#include "Quillfen/SynthStudio/Views/SynthTrackWorkspaceView.h"
#include "tests/support/QtEventLoopWaits.h"

#include "SynthStudioViewsFixture.h"
#include "tests/support/ScreenshotChild.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iostream>
#include <set>

namespace quillfen::synth_studio_screenshot_test {

// The variable both marks the process as the child and carries a path prefix: the child waits on
// that prefix followed by "." and the step number, counted from 1.
constexpr const char* childVariable = "QUILLFEN_SYNTH_STUDIO_SCREENSHOT_CHILD";

// The dashboard's expanded panel on a dark wallpaper, as the hosts show the workspace.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 36, 48));
    }
};

// Fills the studio for the child tests. The fixture's service and fake sound system live as long
// as the test, so windows made in a test body are gone before the service is.
class StudioScreenshot : public testing::SynthStudioViewsFixture {
protected:
    // A melody on track 1 with two effects, drums on track 2.
    void fillStudio()
    {
        std::vector<SynthTrackNote> melody;
        const int pitches[] = {60, 64, 67, 72, 71, 67, 64, 62, 60, 55, 57, 59, 60, 64, 62, 60};
        // Every fourth note lasts a full beat and the others 0.75, so the roll shows gaps as well
        // as joined notes. Ids start at 1, which makes id 3, selected later in the piano roll, the
        // note of pitch 67 at beat 2.
        for (std::uint32_t i = 0; i < 16; ++i)
            melody.push_back(note(i * 1.0, i % 4 == 3 ? 1.0 : 0.75, pitches[i], i + 1));
        giveNotes(0, melody);
        std::vector<SynthTrackNote> drums;
        // Thirty-two hits half a beat apart fill the same 16 beats as the melody.
        for (std::uint32_t i = 0; i < 32; ++i)
            drums.push_back(note(i * 0.5, 0.25, i % 2 == 0 ? 36 : 42, i + 1));
        giveNotes(1, drums);
        synth().setTrackInstrument(1, "drumKit");
        synth().setTrackInstrument(0, "electricPiano");
        // No track is named in the call; both effects must land on the first track, because the
        // steps below read their captions from `row(0)`.
        synth().addEffect(SynthPedalKind::lowpass);
        synth().addEffect(SynthPedalKind::sidechainCompressor);
        // `row` gives a const view of the published status, so a copy is changed and handed back
        // through `updateEffect`.
        auto modulated = row(0).pedals[0];
        modulated.modulation = SynthEffectModulation{SynthModulationShape::triangle, 0.4, 0.3, std::nullopt};
        synth().updateEffect(modulated);
        // Muting acts on the selected track. The selection moves to the second track for this call
        // and then back, as the pictures expect "Track 1" in the workspace.
        synth().selectedTrack = 1;
        synth().setTrackMuted(true);
        synth().selectedTrack = 0;
        synth().studioMessage = std::string("Session saved.");
    }
};

TEST_F(StudioScreenshot, ChildShowsTheWorkspaceAndThePianoRoll)
{
    const char* done = std::getenv(childVariable);
    // An ordinary run of the test program ends here; without the variable there is no prefix to
    // wait on.
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of WorkspaceAndPianoRollOnAVirtualDisplay";
    fillStudio();

    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("Synth track workspace"));
    backdrop.resize(700, 1040);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(16, 16, 16, 16);
    // The backdrop owns the workspace as its Qt parent. The backdrop is a local of the test body,
    // so both are destroyed before the fixture resets the service that the view refers to.
    auto* workspace = new SynthTrackWorkspaceView(synth(), DesktopDashboardPalette::darkWallpaper(), 1.0, &backdrop);
    layout->addWidget(workspace);

    DarkBackdrop rollWindow;
    rollWindow.setWindowTitle(QStringLiteral("Piano roll"));
    rollWindow.resize(640, 480);
    auto* rollLayout = new QVBoxLayout(&rollWindow);
    rollLayout->setContentsMargins(16, 16, 16, 16);
    SynthStudioStyle style{DesktopDashboardPalette::darkWallpaper(), 1.0};
    auto* roll = new SynthPianoRollView(synth(), style, &rollWindow);
    rollLayout->addWidget(roll);
    auto* pads = new SynthDrumPads(synth(), style, &rollWindow);
    pads->setFixedHeight(44);
    rollLayout->addWidget(pads);

    // Each step names what the picture must show; the child checks it before the picture is taken.
    const auto visibleText = [](QWidget* root, const QString& text) {
        // Matches the whole text, not a part of it. `isVisible` is also false for a widget inside
        // a hidden window, so the window must be shown before this is asked.
        for (auto* label : root->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        for (auto* button : root->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == text)
                return true;
        return false;
    };
    // The caption under each effect's picture.
    const auto caption = [this](std::size_t effect) {
        // Worked out while the step list is built, before any step runs, so the effects must
        // already be in place; `at` throws if one is missing.
        return QString::fromStdString(SynthEffectResponse(row(0).pedals.at(effect), std::nullopt).caption());
    };
    // One picture: the window to show, what to change just before it, and the texts that must then
    // be visible.
    struct Step {
        QWidget* window;
        std::function<void()> prepare;
        QStringList texts;
    };
    // The order must match the picture names listed in the parent test. Steps build on each other,
    // since a panel chosen in one step stays until the next changes it.
    const std::vector<Step> steps{
        {&backdrop, [] {},
            {"Song", "Loop", "120 BPM", "Session", "Play", "Record Track 1", "0:00", "Quantize",
                "Keep the timing you played.", "Add note", "Session saved."}},
        {&backdrop, [workspace] { workspace->setPanel(SynthTrackPanel::effects); },
            {"Track 1 effects", "Add effect", "Resonant Low-pass", "Sidechain Compressor", "Modulate Cutoff", "Depth",
                "Mix", "Cutoff", "Resonance", "Threshold", "Release", caption(0), caption(1)}},
        {&backdrop,
            [this, workspace] {
                // The sampler panel is given a ready imprint of 32 equal values, so the picture
                // needs no microphone.
                workspace->setPanel(SynthTrackPanel::sampler);
                synth().capturedImprint = SynthImprint{std::vector<double>(32, 0.5)};
                synth().imprintEnabled = true;
            },
            {"Enable built-in mic", "Imprint sampler", "Capture track tone", "Blend", "Formant"}},
        {&rollWindow, [roll] { roll->setSelectedID(3); },
            {"Bar", "Start here", "Fit song", "4 bars", "Add note", "Delete note", "Start beat", "Duration"}},
    };
    for (std::size_t step = 0; step < steps.size(); ++step) {
        QWidget* shown = steps[step].window;
        steps[step].prepare();
        shown->show();
        // Events run for a while so that the layout, the queued refreshes and the painting are
        // done before the texts are checked and the picture is taken.
        quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
        for (const QString& text : steps[step].texts)
            EXPECT_TRUE(visibleText(shown, text)) << "step " << step << ": " << text.toStdString();
        // `std::endl` flushes the line out of the process before the child starts to wait; a
        // buffered line would leave both sides waiting.
        std::cout << "READY " << shown->winId() << std::endl;
        quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(step + 1));
        // The first three steps share a window, which stays up between them. It is hidden only
        // when the next step uses another one, or after the last step.
        if (step + 1 == steps.size() || steps[step + 1].window != shown)
            shown->hide();
    }
}

TEST(StudioScreenshotParent, WorkspaceAndPianoRollOnAVirtualDisplay)
{
    // The child runs the same test program. Skipping here keeps it from starting a child of its
    // own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // Each picture holds the notes or the cards in the accent colour over the dark panel.
    const auto inspect = [](const std::filesystem::path& picture) {
        const QImage image(QString::fromStdString(picture.string()));
        ASSERT_FALSE(image.isNull()) << picture;
        std::set<QRgb> colours;
        int accent = 0;
        // Every second pixel in each direction is enough, a quarter of the picture.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                colours.insert(c.rgb());
                // Counts clearly blue pixels. The backdrop (28, 36, 48) is not one: its blue is
                // only 20 above its red and far below 120.
                if (c.blue() > c.red() + 60 && c.blue() > 120)
                    ++accent;
            }
        // An empty backdrop would give a single colour, so this fails when the window came up
        // without its content.
        EXPECT_GT(colours.size(), 40u) << picture;
        EXPECT_GT(accent, 20) << picture << ": nothing in the accent colour";
    };
    quillfen::testing::captureChildPictures("StudioScreenshot.ChildShowsTheWorkspaceAndThePianoRoll", childVariable,
        {"synth-track-workspace.png", "synth-track-workspace-effects.png", "synth-track-workspace-sampler.png",
            "synth-piano-roll.png"},
        3000, {}, inspect);
}

// Separate from the first variable, so setting one wakes only its own child test and the other
// still skips.
constexpr const char* statesChildVariable = "QUILLFEN_SYNTH_STUDIO_STATES_SCREENSHOT_CHILD";

// The visible controls of `frame` that reach outside its rectangle. What a scroll area holds scrolls in
// its viewport and is judged by the scroll area itself.
std::vector<std::string> controlsOutside(QWidget& frame)
{
    std::vector<std::string> outside;
    for (QWidget* control : frame.findChildren<QWidget*>()) {
        bool scrolled = false;
        for (QWidget* up = control->parentWidget(); up != nullptr && up != &frame; up = up->parentWidget())
            scrolled = scrolled || qobject_cast<QScrollArea*>(up) != nullptr;
        // `isVisibleTo` asks whether the control would show if the frame did, so the result does
        // not depend on the window being up. Controls without an area cannot stick out.
        if (scrolled || !control->isVisibleTo(&frame) || control->size().isEmpty())
            continue;
        // A control's own position is relative to its direct parent, so it is mapped to the frame
        // first. In a frame 288 high, a control at y 270 with height 24 ends at 294 and is
        // reported as "270+24 of 288".
        const QRect placed(control->mapTo(&frame, QPoint(0, 0)), control->size());
        if (!frame.rect().contains(placed))
            outside.push_back(std::string(control->metaObject()->className()) + " "
                + control->objectName().toStdString() + " at y " + std::to_string(placed.y()) + "+"
                + std::to_string(placed.height()) + " of " + std::to_string(frame.height()));
    }
    return outside;
}

// The workspace in the room the expanded synthesizer gives it, idle, while a take records and holding
// takes: every control stays inside it.
TEST_F(StudioScreenshot, ChildShowsTheWorkspaceAtEachState)
{
    const char* done = std::getenv(statesChildVariable);
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of WorkspaceStatesOnAVirtualDisplay";
    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("Synth track workspace"));
    // With margins of 26 on each side this leaves the workspace 708 by 288.
    backdrop.resize(760, 340);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(26, 26, 26, 26);
    auto* workspace = new SynthTrackWorkspaceView(synth(), DesktopDashboardPalette::darkWallpaper(), 1.0, &backdrop);
    layout->addWidget(workspace);
    synth().setActive(true);
    // Each state starts from where the one before it ended, so they cannot be reordered.
    const std::vector<std::function<void()>> states{
        [] {},
        [this] {
            // The second key is still held when this state ends, so the picture is taken in the
            // middle of a take. Pulling frames from the fake sound system moves the sound on
            // between press and release.
            synth().recordSelectedTrack();
            synth().pressNote(60, 100);
            audio->pull(4800);
            synth().releaseNote(60);
            synth().pressNote(64, 100);
            audio->pull(4800);
        },
        [this] {
            // The held key is let go before playback is toggled, which ends the take with its two
            // notes. `giveNotes` also refreshes the status that `row(0)` is read from.
            synth().releaseNote(64);
            synth().togglePlayback();
            giveNotes(1, {note(0, 1, 48, 1), note(2, 1, 50, 2)});
            EXPECT_EQ(row(0).noteCount, 2) << "the take is held";
        },
    };
    for (std::size_t state = 0; state < states.size(); ++state) {
        states[state]();
        backdrop.show();
        quillfen::testing::runEventsFor(std::chrono::milliseconds(600));
        const auto outside = controlsOutside(*workspace);
        // The streamed text is evaluated only when the expectation fails, so `front` is never
        // called on an empty list.
        EXPECT_TRUE(outside.empty()) << "state " << state << ": " << outside.front();
        std::cout << "READY " << backdrop.winId() << std::endl;
        quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(state + 1));
    }
    backdrop.hide();
    synth().setActive(false);
}

TEST(StudioScreenshotParent, WorkspaceStatesOnAVirtualDisplay)
{
    if (std::getenv(statesChildVariable) != nullptr)
        GTEST_SKIP();
    // One picture for each state, in the order of the child's list.
    quillfen::testing::captureChildPictures("StudioScreenshot.ChildShowsTheWorkspaceAtEachState", statesChildVariable,
        {"synth-track-workspace-idle.png", "synth-track-workspace-recording.png",
            "synth-track-workspace-with-takes.png"},
        3000);
}

} // namespace quillfen::synth_studio_screenshot_test
