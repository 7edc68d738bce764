/*
 * Checks the synthesizer's views from the inside out: first the plain functions that place keys,
 * points and strands, then the widgets on a test model, and last the panel that turns the
 * computer's keys into notes. The widget tests change the model or the service and look at what
 * the view does, or click the view and look at the model. Some changes arrive at once and others
 * through posted events, which is why events are processed between many of the steps. The panel
 * tests send key events to the focused widget and compare the notes the service holds.
 */
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerModule.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerPanelController.h"
#include "Quillfen/Synth/Views/SynthControls.h"
#include "Quillfen/Synth/Views/SynthFluidBackdrop.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"
#include "platform/Appearance/DesktopMotion.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/GeometryStrings.h"

#include "SynthViewsTestModel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace quillfen;
using namespace quillfen::synthviewstesting;

namespace synth_views_test {

TEST(SynthViewGeometry, KeyboardLaysOutWhiteAndBlackKeys)
{
    // The 24 notes have 14 white keys, so each gets 280 / 14 = 20 across and is drawn 19 wide,
    // leaving a gap of 1.
    const auto keys = synthKeyboardLayout(48, 72, 280, 100);
    const auto whites = std::count_if(keys.begin(), keys.end(), [](const auto& key) { return !key.isBlack; });
    EXPECT_EQ(whites, 14);
    EXPECT_EQ(keys.size(), 24u);
    EXPECT_DOUBLE_EQ(keys[0].rect.width(), 19);
    // The second entry lies at 20 and is the second white key, not C sharp: the list does not run
    // in note order, so a key is looked up by its note.
    EXPECT_DOUBLE_EQ(keys[1].rect.x(), 20);
    const auto cSharp = std::find_if(keys.begin(), keys.end(), [](const auto& key) { return key.note == 49; });
    ASSERT_NE(cSharp, keys.end());
    // A black key is 0.58 of a white one wide, 11.6 here, and centred on the boundary at 20: 20 -
    // 5.8 = 14.2. It takes 61 of the 100 in height.
    EXPECT_NEAR(cSharp->rect.width(), 11.6, 1e-9);
    EXPECT_NEAR(cSharp->rect.x(), 14.2, 1e-9);
    EXPECT_DOUBLE_EQ(cSharp->rect.height(), 61);
    // A range that starts on a black note leaves that key out; an empty range has none.
    const auto fromBlack = synthKeyboardLayout(49, 53, 100, 50);
    EXPECT_TRUE(std::none_of(fromBlack.begin(), fromBlack.end(), [](const auto& key) { return key.note == 49; }));
    EXPECT_EQ(fromBlack.size(), 3u);
    EXPECT_TRUE(synthKeyboardLayout(60, 60, 100, 50).empty());
}

TEST(SynthViewGeometry, KeyRangesFollowTheClampedOctave)
{
    struct Case {
        int octave;
        std::pair<int, int> card, expanded, fullDesktop;
    };
    // The card starts at (octave + 1) × 12, which is 60 for octave 4, and shows one octave. The
    // expanded view adds an octave below, the full view two below and one more above. Octaves 0
    // and 12 are read as 1 and 7, so the widest range stays within 0 to 120.
    for (const Case& c : {Case{4, {60, 72}, {48, 72}, {36, 84}}, Case{7, {96, 108}, {84, 108}, {72, 120}},
             Case{1, {24, 36}, {12, 36}, {0, 48}}, Case{0, {24, 36}, {12, 36}, {0, 48}},
             Case{12, {96, 108}, {84, 108}, {72, 120}}}) {
        EXPECT_EQ(synthCardKeyRange(c.octave), c.card) << c.octave;
        EXPECT_EQ(synthExpandedKeyRange(c.octave), c.expanded) << c.octave;
        EXPECT_EQ(synthFullDesktopKeyRange(c.octave), c.fullDesktop) << c.octave;
    }
}

TEST(SynthViewGeometry, SignalLineSwingsWithEnergyAndSitsOnTheCentreAtItsEnds)
{
    const auto quiet = synthSignalLinePoints(SynthVisualFrame::silent(), 420, 100);
    // 43 points over a width of 420 stand 10 apart, so number 21 is the middle one at 210, where
    // the line reaches its full swing of 6 around the centre at 50.
    ASSERT_EQ(quiet.size(), 43u);
    EXPECT_EQ(quiet.front(), QPointF(0, 50));
    EXPECT_NEAR(quiet.back().y(), 50, 1e-9);
    EXPECT_NEAR(quiet[21].y(), 50 + 6 * std::sin(0.72 * 21), 1e-9);
    SynthVisualFrame loud;
    loud.energy = 1;
    loud.activeNotes = {60, 64};
    // At energy 1 the swing is 40, which keeps the line between 10 and 90 of the 100 in height.
    // The two notes also shift the wave along, which is the 0.8 in the middle point.
    for (const QPointF& point : synthSignalLinePoints(loud, 420, 100)) {
        EXPECT_GE(point.y(), 10 - 1e-9);
        EXPECT_LE(point.y(), 90 + 1e-9);
    }
    EXPECT_NEAR(synthSignalLinePoints(loud, 420, 100)[21].y(), 50 + 40 * std::sin(0.8 + 0.72 * 21), 1e-9);
}

TEST(SynthViewGeometry, ReadoutsRoundToWholePercentsAndCents)
{
    // The value is turned into percent, rounded, and padded to two digits: 0.004 is 0.4 percent
    // and reads 00, 0.996 is 99.6 and reads 100.
    for (const auto& [value, text] : std::vector<std::pair<double, const char*>>{
             {0.48, "48"}, {0.05, "05"}, {1.0, "100"}, {0.0, "00"}, {0.004, "00"}, {0.996, "100"}}) {
        EXPECT_EQ(SynthParameterSlider::levelReadout(value), QString::fromLatin1(text)) << value;
    }
    // Zero carries a plus sign too, so the readout has a sign in every case tested.
    EXPECT_EQ(SynthParameterSlider::tuningReadout(0), QStringLiteral("+0¢"));
    EXPECT_EQ(SynthParameterSlider::tuningReadout(12), QStringLiteral("+12¢"));
    EXPECT_EQ(SynthParameterSlider::tuningReadout(-100), QStringLiteral("-100¢"));
}

TEST(SynthViewGeometry, ArtworkStrandsLightNearTheirNotes)
{
    EXPECT_EQ(synthArtworkStrandCount(SynthInstrument::concertPiano), 28);
    EXPECT_EQ(synthArtworkStrandCount(SynthInstrument::rainAlloy), 40);
    EXPECT_EQ(synthArtworkStrandCount(SynthInstrument::uprightBass), 4);
    // Note 60 falls to strand 6 alone, while 62 lies between two strands and lights both 6 and 7.
    // Notes 33 and 99 are out of reach and light nothing; they are not moved to the outermost
    // strands.
    const auto sixty = synthArtworkLitStrands(16, {60});
    EXPECT_EQ(std::count(sixty.begin(), sixty.end(), true), 1);
    EXPECT_TRUE(sixty[6]);
    const auto sixtyTwo = synthArtworkLitStrands(16, {62});
    EXPECT_TRUE(sixtyTwo[6] && sixtyTwo[7]);
    const auto outside = synthArtworkLitStrands(16, {33, 99});
    EXPECT_EQ(std::count(outside.begin(), outside.end(), true), 0);
}

class SynthViewsTest : public ::testing::Test {
protected:
    SynthesizerService& synth() { return fixture.model->synthesizer(); }
    AppModel& model() { return *fixture.model; }

    // Held by the base class, so it outlives the members of classes derived from it, such as a
    // controller that was installed on its model.
    SynthViewsTestModel fixture;
};

TEST_F(SynthViewsTest, PresetLabelNamesTheMatchingPresetOrTheInstrument)
{
    const SynthFactoryPreset& first = synthFactoryPresets().front();
    synth().applyFactoryPreset(first.id);
    EXPECT_EQ(synthPresetMenuLabel(synth()), QString::fromStdString(first.name));
    // Tuning is not part of the comparison with a preset, so the name stays. Brightness is, and a
    // difference of 0.001 is enough to fall back to the instrument's name.
    synth().tuningCents = 30;
    EXPECT_EQ(synthPresetMenuLabel(synth()), QString::fromStdString(first.name));
    synth().brightness = first.sound.brightness + 0.001;
    const auto name = displayName(first.sound.instrument);
    EXPECT_EQ(synthPresetMenuLabel(synth()), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));

    SynthPresetMenu menu(synth(), Qt::white, 1, false, true);
    // Every category, preset and instrument reads as it is named: an "&" is shown, not taken for a
    // shortcut mark, in the menu and on the button.
    std::vector<std::string> shown;
    // Looks at the entries and one level of submenus.
    for (QAction* item : menu.menu()->actions()) {
        if (item->isSeparator())
            continue;
        // QAction derives iconText() from the text by taking shortcut marks out, so a name with a
        // bare "&" would lose it here and not be found below. One that was escaped as "&&" comes
        // back whole.
        shown.push_back(item->iconText().toStdString());
        if (item->menu()) {
            for (QAction* inner : item->menu()->actions())
                shown.push_back(inner->iconText().toStdString());
        }
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Poly & Leads"), shown.end());
    // The preset is looked up by category, so the test does not depend on its name or on where it
    // stands in the list.
    const auto organ = std::find_if(synthFactoryPresets().begin(), synthFactoryPresets().end(),
        [](const SynthFactoryPreset& preset) { return preset.category == "Poly & Leads"; });
    ASSERT_NE(organ, synthFactoryPresets().end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), organ->name), shown.end());
    menu.chooseDrumKit();
    EXPECT_TRUE(synth().isDrumKitSelected());
    EXPECT_EQ(synthPresetMenuLabel(synth()), QStringLiteral("Drum Kit"));
    // An instrument turns the track back into an instrument track first.
    menu.chooseInstrument(SynthInstrument::marimba);
    EXPECT_FALSE(synth().isDrumKitSelected());
    EXPECT_EQ(synth().instrument.peek(), SynthInstrument::marimba);
    // Back to the drum kit once more, so that choosing a preset is also shown to leave it.
    menu.chooseDrumKit();
    menu.choosePreset(first.id);
    EXPECT_FALSE(synth().isDrumKitSelected());
    EXPECT_EQ(synthPresetMenuLabel(synth()), QString::fromStdString(first.name));
}

// Assistive technology meets the on-screen keyboard as a container of buttons, one per key from low to
// high, each named by its note and framed where it is drawn; the drum pads that replace the keys are none
// of them.
TEST_F(SynthViewsTest, EachOnScreenKeyIsAButtonNamedByItsNote)
{
    // The range comes from a function, not as fixed numbers, so a keyboard can follow the octave
    // while it is on screen.
    SynthMiniKeyboard keyboard(synth(), [] { return std::pair<int, int>{48, 72}; });
    keyboard.resize(280, 60);
    keyboard.show();
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&keyboard);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("On-screen keyboard"));
    // Black keys count as children too, and in contrast to the drawing list the children run in
    // note order, so child i is note 48 + i.
    ASSERT_EQ(shown->childCount(), 24);
    for (int i = 0; i < 24; ++i) {
        QAccessibleInterface* key = shown->child(i);
        ASSERT_NE(key, nullptr) << i;
        EXPECT_EQ(key->role(), QAccessible::Button) << i;
        EXPECT_EQ(key->text(QAccessible::Name), QStringLiteral("MIDI note %1").arg(48 + i));
        EXPECT_EQ(key->parent(), shown);
        EXPECT_EQ(shown->indexOfChild(key), i);
    }
    // C sharp, 11.6 points wide at 14.2 (w = 20), lies over the boundary of the first two white keys.
    const QRect sharp = shown->child(1)->rect();
    // The rectangle is in screen coordinates, as accessibility expects. A black key is 0.61 of the
    // height, 36.6 of 60, and becomes 37 in whole pixels; 14.2 and 11.6 become 14 and 12.
    EXPECT_EQ(sharp, QRect(keyboard.mapToGlobal(QPoint(14, 0)), QSize(12, 37)));
}

TEST_F(SynthViewsTest, CardShowsMIDIStatusAndDrivesTheLargePresentations)
{
    model().appFontSize = AppFontSize::large; // any scale: the card takes the one it is given
    DesktopSynthesizerModule card(model(), DesktopDashboardPalette::darkWallpaper(), 1.36);
    // Outside a dashboard card the header takes a row of its own; the rows still fit the dashboard's
    // 174 × 1.36 points.
    EXPECT_LE(card.sizeHint().height(), 237);
    EXPECT_EQ(card.midiStatus()->text(), QStringLiteral("MIDI UNAVAILABLE")) << "the model has no MIDI system";
    synth().midiAvailable = true;
    EXPECT_EQ(card.midiStatus()->text(), QStringLiteral("MIDI READY"));
    // The count of sources takes the place of the ready text, and the names move to the tooltip.
    synth().updateMIDISources({"A", "B"});
    processSynthEvents();
    EXPECT_EQ(card.midiStatus()->text(), QStringLiteral("2 MIDI"));
    EXPECT_EQ(card.midiStatus()->toolTip(), QStringLiteral("A, B"));

    // The expand button toggles; its tooltip stays.
    card.expandButton()->click();
    // Expanding alone leaves the tracks off; that is the tracks button's part.
    EXPECT_TRUE(model().synthesizerIsExpanded.peek());
    EXPECT_FALSE(synth().showsTracks.peek());
    card.expandButton()->click();
    EXPECT_FALSE(model().synthesizerIsExpanded.peek());
    EXPECT_EQ(card.expandButton()->toolTip(), QStringLiteral("Expand synthesizer"));
    // Tracks and effects: tracks on, and expanded when it was not.
    card.tracksButton()->click();
    EXPECT_TRUE(synth().showsTracks.peek());
    EXPECT_TRUE(model().synthesizerIsExpanded.peek());
    // The tracks are switched off while the view stays expanded. A second press has to bring them
    // back without collapsing it, so this button does not toggle the way the expand button does.
    synth().showsTracks = false;
    card.tracksButton()->click();
    EXPECT_TRUE(synth().showsTracks.peek());
    EXPECT_TRUE(model().synthesizerIsExpanded.peek());
    card.fullDesktopButton()->click();
    EXPECT_EQ(model().fullDesktopModule.peek(), DesktopModule::synthesizer);
}

TEST_F(SynthViewsTest, CardSwitchesTheSynthesizerOnAndFollowsTheMeterOnlyWhileSeenAndLit)
{
    DesktopSynthesizerModule card(model(), DesktopDashboardPalette::darkWallpaper(), 1.0);
    card.resize(330, 174);
    // Being constructed is not enough: following starts when the card is shown, and so does the
    // synthesizer itself.
    EXPECT_FALSE(card.followsMeter());
    card.show();
    processSynthEvents();
    EXPECT_TRUE(synth().isActive.peek());
    EXPECT_TRUE(card.followsMeter());
    EXPECT_TRUE(synth().hasMeterTimer());
    SynthVisualFrame loud;
    loud.energy = 0.9;
    loud.activeNotes = {60};
    // With the meter followed, a new frame reaches the signal line straight away, without
    // processing events.
    synth().visualFrame = loud;
    EXPECT_EQ(card.signalLine()->frame(), loud);

    model().screensAreDark = true;
    EXPECT_FALSE(card.followsMeter());
    EXPECT_FALSE(synth().hasMeterTimer()) << "the meter stops with no one to see it";
    // The line keeps the loud frame while dark. It takes up the newest frame when the screens
    // light again, so no stale picture stays behind.
    synth().visualFrame = SynthVisualFrame::silent();
    EXPECT_EQ(card.signalLine()->frame(), loud) << "no redraws while the screens are dark";
    model().screensAreDark = false;
    EXPECT_TRUE(card.followsMeter());
    EXPECT_TRUE(synth().hasMeterTimer());
    EXPECT_EQ(card.signalLine()->frame(), SynthVisualFrame::silent());
    // The module on the full desktop is another one, so the synthesizer has no view in sight at
    // all.
    model().fullDesktopModule = DesktopModule::weather;
    EXPECT_FALSE(synth().hasMeterTimer()) << "covered by a full-desktop view";
    model().fullDesktopModule = std::nullopt;
    EXPECT_TRUE(synth().hasMeterTimer());
    // Hiding ends the following and the meter but not the sound: other views or a held note may
    // still need the synthesizer.
    card.hide();
    EXPECT_FALSE(card.followsMeter());
    EXPECT_FALSE(synth().hasMeterTimer());
    EXPECT_TRUE(synth().isActive.peek()) << "the card never switches the synthesizer off";
}

TEST_F(SynthViewsTest, BackdropAnimatesOnlyWhileOnScreenAndLitAndStepsWithDates)
{
    // The backdrop gets the address of the model's screen state and follows it, so the model has
    // to outlive the backdrop.
    SynthFluidBackdrop backdrop(synth(), Qt::white, QColor(61, 185, 220), 1.0, &model().screensAreDark);
    backdrop.resize(400, 300);
    EXPECT_FALSE(backdrop.isAnimating());
    backdrop.show();
    EXPECT_TRUE(backdrop.isAnimating());
    model().screensAreDark = true;
    EXPECT_FALSE(backdrop.isAnimating());
    model().screensAreDark = false;
    EXPECT_TRUE(backdrop.isAnimating());
    // This wish for less motion is set on the widget itself; the desktop's comes next. Either one
    // is enough to stop the animation.
    backdrop.setReduceMotion(true);
    EXPECT_FALSE(backdrop.isAnimating());
    backdrop.setReduceMotion(false);
    EXPECT_TRUE(backdrop.isAnimating());
    // The desktop's wish for less motion, as it changes.
    DesktopMotion::shared().setDesktopReducesMotion(true);
    EXPECT_FALSE(backdrop.isAnimating());
    // The object is shared by the whole process, so the wish is taken back here; left on, it would
    // still the backdrops of later tests.
    DesktopMotion::shared().setDesktopReducesMotion(false);
    EXPECT_TRUE(backdrop.isAnimating());
    backdrop.hide();
    EXPECT_FALSE(backdrop.isAnimating());

    // The backdrop is hidden by now, so its own animation adds no steps. Both calls carry the same
    // date, and the field moves on by one thirtieth of a second in all.
    backdrop.step(10);
    backdrop.step(10);
    EXPECT_DOUBLE_EQ(backdrop.field().time(), 1.0 / 30);
    QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    // render() paints into this picture without a visible window. A black ground makes any other
    // colour proof of drawing, and the search stops at the first one found.
    picture.fill(Qt::black);
    backdrop.render(&picture);
    // Something was drawn over the black.
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; y += 3) {
        for (int x = 0; x < picture.width() && !drawn; x += 3) {
            drawn = picture.pixel(x, y) != qRgb(0, 0, 0);
        }
    }
    EXPECT_TRUE(drawn);
}

// Selecting a track of another instrument changes what shows the instrument in place: the track
// workspace (its tab, its scroll) and the sound view's summary are kept.
TEST_F(SynthViewsTest, ATrackOfAnotherInstrumentKeepsTheLargeViewsWidgets)
{
    model().synthesizerIsExpanded = true;
    synth().showsTracks = true;
    ExpandedSynthesizerRoot expanded(model());
    expanded.resize(760, 500);
    expanded.show();
    processSynthEvents();
    // A QPointer turns null when its widget is deleted, which a plain pointer would not show.
    const QPointer<QWidget> workspace = expanded.workspace();
    ASSERT_FALSE(workspace.isNull());
    // The instrument is given to track 1 while track 0 is still selected, so the change reaches
    // the views through the selection on the next line.
    synth().setTrackInstrument(1, std::string(rawValue(SynthInstrument::marimba)));
    synth().selectedTrack = 1;
    processSynthEvents();
    // Widgets dropped with deleteLater() are not freed by processing events outside a running
    // loop. Sending the deletions by hand makes sure that a replaced workspace would really be
    // gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(synth().instrument.peek(), SynthInstrument::marimba);
    EXPECT_FALSE(workspace.isNull());
    EXPECT_EQ(expanded.workspace(), workspace.data());

    synth().showsTracks = false;
    processSynthEvents();
    const QPointer<QLabel> summary = expanded.findChild<QLabel*>(QStringLiteral("synthInstrumentSummary"));
    ASSERT_FALSE(summary.isNull());
    // The text is copied, as the same label is expected to show another one after the switch.
    const QString marimba = summary->text();
    synth().selectedTrack = 0;
    processSynthEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(summary.isNull());
    EXPECT_NE(synth().instrument.peek(), SynthInstrument::marimba);
    EXPECT_NE(summary->text(), marimba) << "the summary follows the instrument";
}

TEST_F(SynthViewsTest, LargeViewsRegisterTheirSurfaceWhileOnScreen)
{
    model().synthesizerIsExpanded = true;
    ExpandedSynthesizerRoot expanded(model());
    expanded.resize(760, 500);
    expanded.show();
    processSynthEvents();
    // Presenting and registering go together: the service keeps its expanded features on for as
    // long as a large view is registered.
    EXPECT_TRUE(expanded.presents());
    EXPECT_TRUE(synth().expandedFeaturesActive.peek());
    synth().setActive(true);
    EXPECT_TRUE(synth().hasMeterTimer());
    // The large view's meter runs about 30 times a second.
    EXPECT_EQ(synth().meterIntervalMilliseconds(), 33);
    model().screensAreDark = true;
    EXPECT_FALSE(synth().hasMeterTimer()) << "nothing to see while the screens are dark";
    model().screensAreDark = false;
    EXPECT_TRUE(synth().hasMeterTimer());
    ASSERT_NE(expanded.backdrop(), nullptr);
    ASSERT_NE(expanded.keyboard(), nullptr);
    EXPECT_EQ(expanded.keyboard()->height(), 96);
    // The range for octave 4 in the expanded view, as the geometry test above has it.
    EXPECT_EQ(expanded.keyboard()->noteRange(), std::make_pair(48, 72));

    // Tracks: no backdrop, the workspace's place, a smaller keyboard.
    synth().showsTracks = true;
    // The layout is rebuilt through posted events, so the pointers are asked for again afterwards
    // instead of being kept from before.
    processSynthEvents();
    EXPECT_EQ(expanded.backdrop(), nullptr);
    EXPECT_NE(expanded.workspace(), nullptr);
    EXPECT_EQ(expanded.keyboard()->height(), 62);

    // Dera Dovodov: the expanded layout gives way, the Dera Dovodov view registers and switches on.
    model().showFullDesktopModule(DesktopModule::synthesizer);
    processSynthEvents();
    EXPECT_FALSE(expanded.presents());
    EXPECT_FALSE(synth().expandedFeaturesActive.peek());
    {
        FullDesktopSynthesizerView full(model());
        full.resize(1280, 800);
        full.show();
        processSynthEvents();
        EXPECT_TRUE(synth().isActive.peek());
        EXPECT_TRUE(synth().expandedFeaturesActive.peek());
        EXPECT_EQ(full.keyboard()->noteRange(), std::make_pair(36, 84));
        ASSERT_NE(full.workspace(), nullptr);
        EXPECT_EQ(full.workspace()->height(), 360) << "the track workspace is 360 high";
        // The extra 400 in height go to other parts of the view; the workspace keeps its 360.
        full.resize(1280, 1200);
        processSynthEvents();
        EXPECT_EQ(full.workspace()->height(), 360) << "on a taller screen too";
        EXPECT_EQ(full.findChild<QLabel*>(QStringLiteral("synthMIDILine"))->text(),
            QStringLiteral("MIDI OMNI · UNAVAILABLE"));
        // Leaving clears the module in the model and does not touch synthesizerIsExpanded, which
        // is why the expanded layout returns after the next events.
        full.button(QStringLiteral("synthExitFullDesktop"))->click();
        EXPECT_FALSE(model().fullDesktopModule.peek().has_value());
    }
    EXPECT_FALSE(synth().expandedFeaturesActive.peek()) << "gone with the view";
    processSynthEvents();
    EXPECT_TRUE(expanded.presents()) << "still expanded after Dera Dovodov";
    EXPECT_TRUE(synth().expandedFeaturesActive.peek());
    expanded.button(QStringLiteral("synthCloseButton"))->click();
    processSynthEvents();
    EXPECT_FALSE(model().synthesizerIsExpanded.peek());
    EXPECT_FALSE(synth().expandedFeaturesActive.peek());
    // The synthesizer itself was switched on earlier; with no view left the meter still has to
    // stop.
    EXPECT_FALSE(synth().hasMeterTimer()) << "no synthesizer view on screen";
}

// The synthesizer's panel with its computer keyboard, driven by synthesised key events.
class SynthPanelKeyboardTest : public SynthViewsTest {
protected:
    void SetUp() override
    {
        // The model is set up before the controller is installed, so that the first
        // updateVisibility() already finds a reason to show the panel.
        model().showsSynthesizerModule = true;
        model().synthesizerIsExpanded = true;
        synth().setActive(true);
        controller.install(model());
        controller.setDashboardIsVisible(true);
        controller.updateVisibility();
        // The panel has to be the active window, since held notes end when another window takes
        // over. The checks below stop the test in SetUp() if it is not.
        QApplication::setActiveWindow(controller.panel());
        processSynthEvents();
        ASSERT_TRUE(controller.panel()->isVisible());
        ASSERT_TRUE(controller.panel()->isActiveWindow());
    }

    // Sends a key to the panel as the window system would: to the focused widget of the panel.
    bool key(QEvent::Type type, Qt::Key code, const QString& text, quint32 scanCode,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        // The event carries the text and the native scan code besides the Qt key. The text picks
        // the note and the scan code tells one physical key from another.
        QKeyEvent event(type, code, modifiers, scanCode, 0, 0, text, repeat);
        // A focused text field has to get its key first, as it would from the window system; with
        // nothing focused the panel is the target.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : controller.panel();
        QApplication::sendEvent(target, &event);
        // Compares with the notes noted in before, so press() and release() have to take that
        // snapshot ahead of the call.
        return event.isAccepted() && held() != before;
    }
    void press(Qt::Key code, const char* text, quint32 scanCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
        bool repeat = false)
    {
        before = held();
        key(QEvent::KeyPress, code, QString::fromUtf8(text), scanCode, modifiers, repeat);
    }
    void release(Qt::Key code, const char* text, quint32 scanCode)
    {
        before = held();
        key(QEvent::KeyRelease, code, QString::fromUtf8(text), scanCode);
    }
    // Returns a copy, so a snapshot stays as it was while notes start and end.
    std::set<int> held() { return synth().pressedPreviewNotes(); }

    FakeScreenProvider screens{{FakeScreenProvider::builtInScreen()}};
    // Built from screens, which is declared first and so is destroyed after the controller.
    DesktopSynthesizerPanelController controller{screens};
    std::set<int> before;
};

TEST_F(SynthPanelKeyboardTest, NoteKeysPlayByCharacterOnceAndReleaseTheirOwnNote)
{
    struct Case {
        int octave;
        Qt::Key code;
        const char* text;
        int note;
    };
    // The base note is (octave + 1) × 12, and the apostrophe lies 17 above it: 77 at octave 4 and
    // 96 + 17 = 113 at octave 7. A capital Z plays the same note as a small one.
    for (const Case& c :
        {Case{4, Qt::Key_Z, "z", 60}, Case{4, Qt::Key_Comma, ",", 72}, Case{4, Qt::Key_Apostrophe, "'", 77},
            Case{1, Qt::Key_Z, "z", 24}, Case{7, Qt::Key_Apostrophe, "'", 113}, Case{4, Qt::Key_Z, "Z", 60}}) {
        synth().keyboardOctave = c.octave;
        // All cases use scan code 52, though their characters differ: the note follows the
        // character, and the code is just the key under which it is remembered for the release.
        press(c.code, c.text, 52);
        EXPECT_EQ(held(), std::set<int>{c.note}) << c.text << " at octave " << c.octave;
        EXPECT_EQ(controller.pressedKeyboardNotes().at(52), c.note);
        release(c.code, c.text, 52);
        EXPECT_TRUE(held().empty());
    }

    // Auto-repeat plays nothing more; an octave change while held releases the note that was started.
    synth().keyboardOctave = 4;
    press(Qt::Key_Z, "z", 52);
    press(Qt::Key_Z, "z", 52, Qt::NoModifier, true);
    EXPECT_EQ(held(), std::set<int>{60});
    // Octave 5 starts at 72, so x gives 74, while the z still held goes on as 60. Its release
    // looks up the note stored under code 52; working it out anew would end 72 and leave 60
    // sounding.
    synth().changeKeyboardOctave(1);
    press(Qt::Key_X, "x", 53);
    EXPECT_EQ(held(), (std::set<int>{60, 74}));
    release(Qt::Key_Z, "z", 52);
    EXPECT_EQ(held(), std::set<int>{74});
    release(Qt::Key_X, "x", 53);

    // Modifiers that exclude the note pass the key on; the Escape key collapses the synthesizer.
    press(Qt::Key_Z, "\x1a", 52, Qt::ControlModifier);
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(controller.pressedKeyboardNotes().empty());
    // The arrows do not change the octave here.
    press(Qt::Key_Up, "", 111);
    // Still the 5 set by changeKeyboardOctave() above.
    EXPECT_EQ(synth().keyboardOctave.peek(), 5);
}

TEST_F(SynthPanelKeyboardTest, KeysAreTakenOrPassedOnAsTheRulesSay)
{
    // Calls the controller directly, so the result shows whether it took the key or left it to
    // others, which the notes alone would not tell.
    const auto handled = [this](Qt::Key code, const char* text, quint32 scanCode, Qt::KeyboardModifiers mods) {
        QKeyEvent event(QEvent::KeyPress, code, mods, scanCode, 0, 0, QString::fromUtf8(text));
        return controller.handleComputerKeyboardEvent(&event, true);
    };
    EXPECT_TRUE(handled(Qt::Key_Q, "q", 24, Qt::NoModifier)) << "a printable key outside the table is swallowed";
    // Taken but silent: the key is kept from reaching anything else although it has no note.
    EXPECT_TRUE(held().empty());
    EXPECT_FALSE(handled(Qt::Key_Space, " ", 65, Qt::NoModifier));
    EXPECT_FALSE(handled(Qt::Key_Return, "\r", 36, Qt::NoModifier));
    EXPECT_FALSE(handled(Qt::Key_Up, "", 111, Qt::NoModifier));
    EXPECT_FALSE(handled(Qt::Key_Z, "z", 52, Qt::ControlModifier));
    EXPECT_FALSE(handled(Qt::Key_Z, "z", 52, Qt::AltModifier));

    // A text field of the panel being edited gets its letters.
    auto* field = new QLineEdit(controller.panel());
    field->show();
    field->setFocus();
    processSynthEvents();
    // The field has the focus, so the press goes to it; the controller has to stand back although
    // z is a note key.
    press(Qt::Key_Z, "z", 52);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(field->text(), QStringLiteral("z"));
    // The panel would delete its child in the end, but the field goes now, so that its focus does
    // not outlast the test.
    delete field;
}

TEST_F(SynthPanelKeyboardTest, DrumKitKeysShareTheirNoteAndHeldNotesEndWithFocusOrHiding)
{
    synth().setTrackInstrument(synth().selectedTrack.peek(), "drumKit");
    ASSERT_TRUE(synth().isDrumKitSelected());
    // On the drum kit z and the comma lead to the same note, 36, so the set holds one entry for
    // two keys. The first release ends the note while z is still down, and the release of z then
    // changes nothing.
    press(Qt::Key_Z, "z", 52);
    press(Qt::Key_Comma, ",", 59);
    EXPECT_EQ(held(), std::set<int>{36});
    release(Qt::Key_Comma, ",", 59);
    EXPECT_TRUE(held().empty()) << "either key releases 36";
    release(Qt::Key_Z, "z", 52);
    // Back to a pitched instrument, so that the next keys give notes of their own.
    synth().setTrackInstrument(synth().selectedTrack.peek(), "concertPiano");

    // Another window takes the keyboard: every held note stops.
    press(Qt::Key_Z, "z", 52);
    press(Qt::Key_C, "c", 54);
    EXPECT_EQ(held(), (std::set<int>{60, 64}));
    QWidget other;
    other.show();
    // The keys are never released here: losing the active window has to end the notes, as their
    // key-ups would go to the other window.
    QApplication::setActiveWindow(&other);
    processSynthEvents();
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(controller.pressedKeyboardNotes().empty());
    release(Qt::Key_Z, "z", 52); // its key-up later plays nothing

    // Back on the panel: Escape collapses the synthesizer and the hidden panel lets go of its notes.
    QApplication::setActiveWindow(controller.panel());
    processSynthEvents();
    press(Qt::Key_V, "v", 55);
    EXPECT_EQ(held(), std::set<int>{65});
    // Escape is sent with v still held. The panel disappears, no release for v follows, and the
    // note has to end with the panel.
    press(Qt::Key_Escape, "\x1b", 9);
    processSynthEvents();
    EXPECT_FALSE(model().synthesizerIsExpanded.peek());
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_TRUE(held().empty());
}

TEST_F(SynthPanelKeyboardTest, FrameIsSavedAndANarrowSavedFrameComesBackAtTheMinimumWidth)
{
    // Setting the frame writes it to the settings as text under the panel's key, and reading that
    // text back gives the same rectangle.
    controller.panel()->setDashboardFrame(ScreenRect(100, 120, 800, 520));
    const auto saved = model().defaults().stringValue(synthesizerPanelFrameKey);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(rectFromString(*saved), ScreenRect(100, 120, 800, 520));

    // The stored size is below the minimum in both directions. The second controller reads it when
    // it is installed and raises 500 × 300 to 620 × 420.
    model().defaults().setValue(synthesizerPanelFrameKey, std::string("{{100, 120}, {500, 300}}"));
    DesktopSynthesizerPanelController another(screens);
    another.install(model());
    EXPECT_EQ(another.panel()->dashboardFrame().size.width, 620);
    EXPECT_EQ(another.panel()->dashboardFrame().size.height, 420);
}

} // namespace synth_views_test
