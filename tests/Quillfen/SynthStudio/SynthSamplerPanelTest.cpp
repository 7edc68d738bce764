/*
 * Checks the sampler panel by changing the synth's state and reading the widgets, and in the other
 * direction by clicking widgets and reading the synth's values. Each panel test builds its panel
 * through one fixture helper, finds child widgets by object name, and calls settle() between a
 * change and the checks on it. Studio tracks are edited directly under the renderer's lock,
 * followed by refreshStudioStatus() so the panel can show the edit. The last test needs no panel,
 * since it calls the static text functions alone.
 */
#include "Quillfen/SynthStudio/Views/SynthSamplerPanel.h"

#include "SynthStudioViewsFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace quillfen::sampler_panel_test {

class SamplerPanelTest : public testing::SynthStudioViewsFixture {
protected:
    SynthSamplerPanel* makePanel()
    {
        // The panel is shown and settled before it is returned, because isVisible() is false for
        // any child of a window that has not been shown. Without this the EXPECT_TRUE visibility
        // checks would fail.
        auto* view = keep(std::make_unique<SynthSamplerPanel>(synth(), SynthStudioStyle{}));
        view->resize(500, 400);
        view->show();
        settle();
        return view;
    }
};

TEST_F(SamplerPanelTest, WithTheMicrophoneOffOnlyTheHeaderAndTheTextureLineShow)
{
    auto* panel = makePanel();
    auto* button = child<QPushButton>(panel, "microphoneButton");
    EXPECT_EQ(button->text(), "Enable built-in mic");
    EXPECT_FALSE(child<QWidget>(panel, "levelText")->isVisible());
    EXPECT_FALSE(child<QWidget>(panel, "monitorToggle")->isVisible());
    EXPECT_FALSE(child<QWidget>(panel, "savedTexture")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(panel, "imprintToggle")->isEnabled());
    EXPECT_FALSE(child<QWidget>(panel, "imprintBlendSlider")->isVisible());
    EXPECT_FALSE(child<QPushButton>(panel, "captureTone")->isEnabled()) << "empty track";

    synth().setActive(true);
    button->click();
    settle();
    EXPECT_EQ(synth().studioMessage.peek(), "No built-in microphone is available on this computer.");

    {
        // The lock covers just the direct edit of the studio; the braces release it before
        // refreshStudioStatus() runs.
        std::lock_guard guard(synth().renderer().lock());
        studio().setMicTexture(std::make_shared<SynthMicTexture>(std::vector<float>(24000, 0.1f), 60), 0);
    }
    synth().refreshStudioStatus();
    settle();
    auto* saved = child<QLabel>(panel, "savedTexture");
    EXPECT_TRUE(saved->isVisible());
    // 24000 samples read as 1.00 s, so this line counts 24000 to the second, in step with 12000
    // giving 0.50 s in Readouts.
    EXPECT_EQ(saved->text(), "Saved mic texture · 1.00 s · C4");
}

TEST_F(SamplerPanelTest, TheRunningMicrophoneShowsItsLevelCaptureAndMonitoring)
{
    // One note on track 0 is what lets captureTone be enabled further down; the test above finds
    // it disabled on an empty track.
    giveNotes(0, {note(0, 1, 60, 1)});
    auto* panel = makePanel();
    synth().microphoneEnabled = true;
    synth().microphoneFrames = 239;
    settle();
    EXPECT_EQ(child<QPushButton>(panel, "microphoneButton")->text(), "Turn mic off");
    EXPECT_EQ(child<QLabel>(panel, "levelText")->text(), "RMS -120.0 dB");
    EXPECT_EQ(child<QProgressBar>(panel, "levelBar")->value(), 0);
    EXPECT_FALSE(child<QPushButton>(panel, "captureTexture")->isEnabled()) << "fewer than 240 samples";
    synth().microphoneFrames = 240;
    synth().microphoneLevel = 0.3;
    settle();
    EXPECT_TRUE(child<QPushButton>(panel, "captureTexture")->isEnabled());
    EXPECT_EQ(child<QProgressBar>(panel, "levelBar")->value(), 1000) << "saturates at 0.25";
    EXPECT_TRUE(child<QPushButton>(panel, "captureTone")->isEnabled());

    child<QCheckBox>(panel, "monitorToggle")->click();
    settle();
    EXPECT_TRUE(synth().microphoneMonitoring.peek());
    EXPECT_TRUE(child<QWidget>(panel, "inputGainSlider")->isVisible());
    EXPECT_FALSE(child<QPushButton>(panel, "captureTone")->isEnabled()) << "not while monitoring";
    child<StudioSlider>(panel, "inputGainSlider")->edit(24);
    settle();
    EXPECT_EQ(child<QLabel>(panel, "inputGainText")->text(), "+24.0 dB");
    EXPECT_DOUBLE_EQ(synth().microphoneGainDB.peek(), 24);

    child<QPushButton>(panel, "microphoneButton")->click();
    settle();
    EXPECT_FALSE(synth().microphoneEnabled.peek());
    EXPECT_FALSE(child<QWidget>(panel, "levelText")->isVisible());

    // An audio-only track cannot take a texture.
    {
        std::lock_guard guard(synth().renderer().lock());
        studio().track(0).notes.reset();
        studio().track(0).audio = std::make_shared<SynthLoopAudio>(48000);
    }
    synth().refreshStudioStatus();
    synth().microphoneEnabled = true;
    // 24000 is far above the 240 samples that were enough earlier, so the disabled button can be
    // due to the track alone.
    synth().microphoneFrames = 24000;
    settle();
    EXPECT_FALSE(child<QPushButton>(panel, "captureTexture")->isEnabled());
}

TEST_F(SamplerPanelTest, ACapturedImprintEnablesItsToggleAndSliders)
{
    auto* panel = makePanel();
    synth().capturedImprint = SynthImprint{std::vector<double>(32, 0.5)};
    synth().imprintEnabled = true;
    settle();
    auto* toggle = child<QCheckBox>(panel, "imprintToggle");
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(child<QWidget>(panel, "imprintBlendSlider")->isVisible());
    child<StudioSlider>(panel, "imprintFormantSlider")->edit(-24);
    child<StudioSlider>(panel, "imprintBlendSlider")->edit(0.25);
    // The toggle starts checked because imprintEnabled was set to true, so this one click turns it
    // off.
    toggle->click();
    settle();
    EXPECT_DOUBLE_EQ(synth().imprintFormant.peek(), -24);
    EXPECT_DOUBLE_EQ(synth().imprintBlend.peek(), 0.25);
    EXPECT_FALSE(synth().imprintEnabled.peek());
}

TEST(SamplerPanelTexts, Readouts)
{
    // Silence has no finite decibel value, so it reads as the floor of -120 dB, while a level of 1
    // is 20 * log10(1) = 0 dB. The gain text puts a plus sign on zero; the level text does not.
    EXPECT_EQ(SynthSamplerPanel::levelText(0), "RMS -120.0 dB");
    EXPECT_EQ(SynthSamplerPanel::levelText(1), "RMS 0.0 dB");
    EXPECT_EQ(SynthSamplerPanel::gainText(0), "+0.0 dB");
    EXPECT_EQ(SynthSamplerPanel::savedTextureText(12000), "Saved mic texture · 0.50 s · C4");
}

} // namespace quillfen::sampler_panel_test
