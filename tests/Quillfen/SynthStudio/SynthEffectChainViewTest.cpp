/*
 * Operates the effect chain view through its real child widgets, found by object name, and checks
 * the outcome in the first track's stored pedal settings. Control runs from a widget to the synth
 * service and from there into the settings, and the view then shows the new state. Changes that
 * rebuild or relabel widgets are read after settle(), while slider values are expected in the
 * settings at once. The picture tests add a second path, in which the service publishes live
 * readouts as long as an owner is registered for them.
 */
#include "Quillfen/SynthStudio/Views/SynthEffectChainView.h"
#include "Quillfen/Synth/SynthEffectResponse.h"
#include "Quillfen/Synth/Views/SynthEffectVisualization.h"

#include "SynthStudioViewsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace quillfen::effect_chain_view_test {

class EffectChainTest : public testing::SynthStudioViewsFixture {
protected:
    SynthEffectChainView* makeChain()
    {
        auto* view = keep(std::make_unique<SynthEffectChainView>(synth(), SynthStudioStyle{}));
        view->resize(600, 900);
        view->show();
        settle();
        return view;
    }
    // Chooses a kind from the "Add effect" menu.
    static void add(SynthEffectChainView* view, SynthPedalKind kind)
    {
        // Each entry carries its kind as an integer. Separators are skipped first, because an
        // action without data reads as 0 and could match a kind with that value.
        for (QAction* action : view->addMenuButton()->menu()->actions())
            if (!action->isSeparator() && action->data().toInt() == static_cast<int>(kind))
                action->trigger();
        settle();
    }
    // Reads what the service stored, not what the widgets show. The view's Track 1 is row 0 here.
    const std::vector<SynthPedalSettings>& chain() const { return row(0).pedals; }
};

TEST_F(EffectChainTest, TheMenuGroupsEveryKindOnceAndTheEmptyChainIsDry)
{
    auto* view = makeChain();
    EXPECT_EQ(child<QLabel>(view, "effectsTitle")->text(), "Track 1 effects");
    EXPECT_TRUE(child<QLabel>(view, "drySignalText")->isVisible());
    EXPECT_TRUE(view->addMenuButton()->isEnabled());
    // The section titles are the texts of the separators, so the menu's order and its grouping are
    // checked together.
    QStringList sections;
    int kinds = 0;
    for (QAction* action : view->addMenuButton()->menu()->actions()) {
        if (action->isSeparator())
            sections << action->text();
        else
            ++kinds;
    }
    EXPECT_EQ(sections, (QStringList{"Filters", "Movement", "Tone and dynamics", "Time and texture"}));
    EXPECT_EQ(kinds, 14);
}

TEST_F(EffectChainTest, AddingMovingBypassingAndRemovingGoThroughTheService)
{
    auto* view = makeChain();
    add(view, SynthPedalKind::sidechainCompressor);
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_FALSE(child<QLabel>(view, "drySignalText")->isVisible());
    QWidget* only = view->cards()[0];
    // A single card is both first and last, so it can move neither way.
    EXPECT_FALSE(child<QToolButton>(only, "moveUp")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(only, "moveDown")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(only, "removeEffect")->isEnabled());
    EXPECT_EQ(child<QCheckBox>(only, "bypassToggle")->text(), "Sidechain Compressor");
    EXPECT_NEAR(child<StudioSlider>(only, "mixSlider")->doubleValue(), 1.0, 1e-9);
    EXPECT_EQ(child<QWidget>(only, "amountSlider")->accessibleName(), "Sidechain Compressor Threshold");

    add(view, SynthPedalKind::tapeEcho);
    add(view, SynthPedalKind::tremolo);
    ASSERT_EQ(view->cards().size(), 3u);
    // Keeps the card's address from before the move. Comparing it afterwards shows that the widget
    // was moved along and not built anew, so pointers to it stay usable.
    QWidget* echoCard = view->cards()[1];
    // The echo changes places with the compressor above it, and the tremolo stays third.
    child<QToolButton>(echoCard, "moveUp")->click();
    settle();
    EXPECT_EQ(chain()[0].kind, SynthPedalKind::tapeEcho);
    EXPECT_EQ(chain()[1].kind, SynthPedalKind::sidechainCompressor);
    EXPECT_EQ(chain()[2].kind, SynthPedalKind::tremolo);
    EXPECT_EQ(view->cards()[0], echoCard) << "a move keeps the card";

    child<QCheckBox>(echoCard, "bypassToggle")->click();
    settle();
    EXPECT_TRUE(chain()[0].bypassed);
    // The echo started with this mix. Toggling the bypass must send the other settings along as
    // they were.
    EXPECT_NEAR(chain()[0].mix, 0.35, 1e-9) << "the rest of the settings stay";
    EXPECT_EQ(view->cards()[0], echoCard);

    add(view, SynthPedalKind::lowpass);
    EXPECT_FALSE(view->addMenuButton()->isEnabled()) << "four effects";
    // Goes past the disabled button straight to the service, which has to keep the limit of four
    // by itself.
    synth().addEffect(SynthPedalKind::distortion);
    EXPECT_EQ(chain().size(), 4u);

    child<QToolButton>(view->cards()[3], "removeEffect")->click();
    settle();
    EXPECT_EQ(chain().size(), 3u);
    EXPECT_EQ(view->cards().size(), 3u);
    EXPECT_TRUE(view->addMenuButton()->isEnabled());
}

TEST_F(EffectChainTest, SlidersSendEveryValueWithTheRestOfTheSettingsUnchanged)
{
    auto* view = makeChain();
    add(view, SynthPedalKind::tremolo);
    QWidget* card = view->cards()[0];
    auto* amount = child<StudioSlider>(card, "amountSlider");
    EXPECT_EQ(amount->accessibleName(), "Tremolo Rate");
    // There is no settle() inside the loop, so a value that was merely queued or merged with the
    // next one would fail here.
    for (double value : {0.5, 0.6, 0.7}) {
        amount->edit(value);
        EXPECT_NEAR(chain()[0].amount, value, 1e-9) << "each value of a drag reaches the effect";
    }
    child<StudioSlider>(card, "characterSlider")->edit(0.1);
    // Follows the character edit without a settle(). Each edit must start from the current
    // settings, since one based on an older copy would undo the value just set.
    child<StudioSlider>(card, "mixSlider")->edit(0.8);
    settle();
    EXPECT_NEAR(chain()[0].amount, 0.7, 1e-9);
    EXPECT_NEAR(chain()[0].character, 0.1, 1e-9);
    EXPECT_NEAR(chain()[0].mix, 0.8, 1e-9);
}

TEST_F(EffectChainTest, ModulationRowsFollowTheSettings)
{
    auto* view = makeChain();
    add(view, SynthPedalKind::lowpass);
    QWidget* card = view->cards()[0];
    auto* modulate = child<QCheckBox>(card, "modulateToggle");
    EXPECT_EQ(modulate->text(), "Modulate Cutoff");
    EXPECT_FALSE(child<QWidget>(card, "shapePicker")->isVisible());
    EXPECT_FALSE(child<QWidget>(card, "timingPicker")->isVisible());
    EXPECT_FALSE(child<QWidget>(card, "sidechainPicker")->isVisible());

    modulate->click();
    settle();
    ASSERT_TRUE(chain()[0].modulation);
    // Switching modulation on fills in these defaults. The empty last member means a free rate,
    // not one tied to beats.
    EXPECT_EQ(*chain()[0].modulation, (SynthEffectModulation{SynthModulationShape::sine, 0.4, 0.3, std::nullopt}));
    EXPECT_EQ(child<QComboBox>(card, "shapePicker")->currentText(), "Sine");
    EXPECT_EQ(child<QComboBox>(card, "timingPicker")->currentText(), "Free rate");
    EXPECT_TRUE(child<QWidget>(card, "rateSlider")->isVisible());
    // The slider position 0.4 fits a geometric scale between the 0.05 Hz and 12 Hz checked at the
    // end: 0.05 * 240^0.4 is about 0.45.
    EXPECT_EQ(child<QLabel>(card, "rateText")->text(), "0.45 Hz");

    auto* timing = child<QComboBox>(card, "timingPicker");
    EXPECT_EQ(timing->itemText(3), "1 beats");
    // Qt emits activated only when a user picks an item, not when code sets the index, so the test
    // emits it by hand. Item 3 stores 1 beat and hides the rate slider, and item 0 clears the
    // beats again.
    emit timing->activated(3);
    settle();
    EXPECT_EQ(chain()[0].modulation->beats, 1.0);
    EXPECT_FALSE(child<QWidget>(card, "rateSlider")->isVisible());
    emit timing->activated(0);
    settle();
    EXPECT_FALSE(chain()[0].modulation->beats);
    EXPECT_TRUE(child<QWidget>(card, "rateSlider")->isVisible());

    // The envelope listens to a sidechain source; going back to an LFO keeps the stored source.
    emit child<QComboBox>(card, "shapePicker")->activated(4);
    settle();
    // The envelope follows a signal and has no rate of its own, so the timing row gives way to the
    // source picker.
    EXPECT_FALSE(child<QWidget>(card, "timingPicker")->isVisible());
    auto* sidechain = child<QComboBox>(card, "sidechainPicker");
    EXPECT_TRUE(sidechain->isVisible());
    EXPECT_EQ(sidechain->itemText(3), "Track 3 · before effects and volume");
    // Item 3 is Track 3, which is stored as 2 because tracks count from 0.
    emit sidechain->activated(3);
    settle();
    EXPECT_EQ(chain()[0].sidechainTrack, 2);
    emit child<QComboBox>(card, "shapePicker")->activated(0);
    settle();
    EXPECT_FALSE(sidechain->isVisible());
    // Only the picker is hidden. The source stays in the settings, ready for a return to the
    // envelope.
    EXPECT_EQ(chain()[0].sidechainTrack, 2);

    modulate->click();
    settle();
    EXPECT_FALSE(chain()[0].modulation);
    EXPECT_FALSE(child<QWidget>(card, "shapePicker")->isVisible());

    // The compressor needs a source to react to even without modulation. A new one starts with its
    // own input.
    add(view, SynthPedalKind::sidechainCompressor);
    QWidget* compressor = view->cards()[1];
    EXPECT_TRUE(child<QWidget>(compressor, "sidechainPicker")->isVisible()) << "also without modulation";
    EXPECT_EQ(child<QComboBox>(compressor, "sidechainPicker")->currentText(), "This effect's input");
}

// Each card shows its effect's picture: from the settings, then from the live readout the service
// publishes while the workspace has registered for it, and from the settings alone under reduced
// motion or once the registration is withdrawn.
TEST_F(EffectChainTest, EachCardShowsItsEffectsPictureWithTheLiveReadout)
{
    auto* view = makeChain();
    add(view, SynthPedalKind::lowpass);
    add(view, SynthPedalKind::sidechainCompressor);
    ASSERT_EQ(view->cards().size(), 2u);
    auto* picture = view->visualization(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->parentWidget(), view->cards()[1]);
    EXPECT_TRUE(picture->isVisible());
    // Builds the expected text from the settings as they are at the time of the call, with or
    // without a readout. Since this shares the response code with the picture, the literal gain
    // texts below pin the actual wording.
    const auto caption = [&](std::optional<SynthEffectReadout> readout) {
        return QString::fromStdString(SynthEffectResponse(chain()[1], readout).caption());
    };
    EXPECT_EQ(picture->caption(), caption(std::nullopt));
    EXPECT_TRUE(picture->caption().contains("-0.0 dB GR")) << picture->caption().toStdString();
    EXPECT_EQ(view->visualization(0)->caption(), QString::fromStdString(SynthEffectResponse(chain()[0], {}).caption()));

    // Names this registration. The same id is needed later to withdraw it.
    const Uuid owner = Uuid::random();
    synth().setEffectVisualization(owner, true);
    {
        // The renderer works with the same effect object, so the gain is written under its lock.
        // The inner block gives the lock up before the status refresh.
        std::lock_guard guard(synth().renderer().lock());
        // A gain of 0.5 is 20 * log10(0.5), or about -6.02 dB, which the caption shows as 6.0 dB
        // of reduction.
        studio().track(0).pedals[1]->harmonic.gain = 0.5;
    }
    synth().refreshStudioStatus();
    settle();
    // Stops the test here if nothing was published, because at() on the next line would throw for
    // a missing id.
    ASSERT_EQ(synth().effectReadouts.peek().count(chain()[1].id), 1u);
    // A copy, so it can still be compared after later changes to the published map.
    const SynthEffectReadout live = synth().effectReadouts.peek().at(chain()[1].id);
    EXPECT_EQ(picture->caption(), caption(live));
    EXPECT_TRUE(picture->caption().contains("6.0 dB GR")) << picture->caption().toStdString();

    view->setReduceMotion(true);
    EXPECT_EQ(picture->caption(), caption(std::nullopt)) << "no readout under reduced motion";
    view->setReduceMotion(false);
    // The live caption comes back without another refresh, so reduced motion only hides the
    // readout and does not discard it.
    EXPECT_EQ(picture->caption(), caption(live));
    synth().setEffectVisualization(owner, false);
    settle();
    EXPECT_EQ(picture->caption(), caption(std::nullopt));
}

// With the effect's picture shown and nothing playing (nothing runs the effect), the picture follows
// each slider at once, with and without modulation.
TEST_F(EffectChainTest, ThePictureFollowsTheSlidersWhileNothingPlays)
{
    auto* view = makeChain();
    add(view, SynthPedalKind::lowpass);
    ASSERT_EQ(view->cards().size(), 1u);
    const Uuid owner = Uuid::random();
    synth().setEffectVisualization(owner, true);
    // Publishes a first readout. From here on the picture has live values that could go stale when
    // a slider moves.
    synth().refreshStudioStatus();
    settle();
    ASSERT_EQ(synth().effectReadouts.peek().size(), 1u) << "the picture has its live values";
    QWidget* card = view->cards()[0];
    auto* picture = view->visualization(0);
    // The second pass switches modulation on for the same card, so the same edits run once without
    // it and once with it.
    for (const bool modulated : {false, true}) {
        if (modulated) {
            child<QCheckBox>(card, "modulateToggle")->click();
            settle();
        }
        // The two values are far apart, and the second pass begins again at 0.2 after ending at
        // 0.85, so each edit really changes the setting.
        for (const double amount : {0.2, 0.85}) {
            child<StudioSlider>(card, "amountSlider")->edit(amount);
            settle();
            const auto readout = synth().effectReadouts.peek().at(chain()[0].id);
            EXPECT_NEAR(readout.amount, amount, 1e-9) << (modulated ? "modulated, " : "") << amount;
            // With nothing running the effect, the live values must equal the settings, so the
            // expected caption is built without a readout.
            EXPECT_EQ(
                picture->caption(), QString::fromStdString(SynthEffectResponse(chain()[0], std::nullopt).caption()))
                << (modulated ? "modulated, " : "") << amount;
        }
        child<StudioSlider>(card, "characterSlider")->edit(0.9);
        settle();
        EXPECT_NEAR(synth().effectReadouts.peek().at(chain()[0].id).character, 0.9, 1e-9);
    }
    synth().setEffectVisualization(owner, false);
}

TEST(EffectChainTexts, RateReadoutAndAmountLabels)
{
    EXPECT_EQ(synthModulationRateText(0), "0.05 Hz");
    EXPECT_EQ(synthModulationRateText(1), "12.00 Hz");
    // The labels are C strings, so their text is compared and not their addresses. The kinds
    // chosen here cover four different meanings of the one amount setting.
    EXPECT_STREQ(synthEffectAmountLabel(SynthPedalKind::analogDelay), "Time");
    EXPECT_STREQ(synthEffectAmountLabel(SynthPedalKind::stagePhaser), "Rate");
    EXPECT_STREQ(synthEffectAmountLabel(SynthPedalKind::bandpass), "Cutoff");
    EXPECT_STREQ(synthEffectAmountLabel(SynthPedalKind::sidechainCompressor), "Threshold");
}

} // namespace quillfen::effect_chain_view_test
