/*
 * Drives the track workspace the way a user would, through clicks, combo box signals and slider
 * edits, then checks both what the widgets show and what the synth service holds. Tests that need
 * the whole view take it from makeWorkspace(), which also swaps in file panels that cancel; others
 * call the view's static text functions, use a slider alone, or go through the installed view
 * makers and the panel controller. Data written straight into the studio is followed by
 * refreshStudioStatus() so that the view can learn of it. A call to settle() usually stands
 * between an action and the checks on its outcome. Pixel counts stand in where a colour or symbol
 * cannot be read from a property.
 */
#include "Quillfen/SynthStudio/Views/SynthTrackWorkspaceView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerPanelController.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"
#include "Quillfen/Synth/Views/SynthViewSlots.h"
#include "Quillfen/SynthStudio/Views/SynthEffectChainView.h"
#include "Quillfen/SynthStudio/Views/SynthPianoRollView.h"
#include "Quillfen/SynthStudio/Views/SynthSamplerPanel.h"
#include "Quillfen/SynthStudio/Views/SynthStudioViewMakers.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

#include "SynthStudioViewsFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <map>

namespace quillfen::track_workspace_view_test {

// Notes the panels the studio asks for and cancels each.
class NotedPanels final : public SynthFilePanels {
public:
    // Returning no path is what a cancelled panel looks like to the caller, so a test can see that
    // a panel was asked for without any folder being opened.
    std::optional<std::filesystem::path> run(const SynthFilePanel& panel) override
    {
        asked.push_back(panel.kind);
        return std::nullopt;
    }
    // Kinds in the order of the requests. Comparing the whole vector checks the number of panels
    // as well as their kind.
    std::vector<SynthFilePanel::Kind> asked;
};

class TrackWorkspaceTest : public testing::SynthStudioViewsFixture {
protected:
    // Shared with the synth in makeWorkspace(), so a test can read the requests after the synth
    // has made them.
    std::shared_ptr<NotedPanels> panels = std::make_shared<NotedPanels>();

    // The panels are set before the view exists, so no action in it can reach others. The view is
    // really shown because isVisible() is false for any child of a hidden window, and several
    // tests check visibility. The dark palette matters to inkPixels(), which counts light pixels
    // as ink.
    SynthTrackWorkspaceView* makeWorkspace()
    {
        synth().setFilePanels(panels);
        auto* view
            = keep(std::make_unique<SynthTrackWorkspaceView>(synth(), DesktopDashboardPalette::darkWallpaper(), 1.0));
        view->resize(640, 900);
        view->show();
        settle();
        return view;
    }
    // Finds a session menu entry by position: the tests use 1 for opening a session and 2 for
    // exporting the mix. A new entry placed before these would shift both numbers.
    static QAction* sessionAction(QWidget* root, int index)
    {
        return child<QToolButton>(root, "sessionMenu")->menu()->actions().at(index);
    }
    static QString labelText(QWidget* root, const char* name) { return child<QLabel>(root, name)->text(); }
    // Answers the confirmation on screen with the button of that text.
    static void answer(SynthTrackWorkspaceView* w, const QString& text)
    {
        // A fatal assertion returns from this helper alone, so the calling test carries on after a
        // failure here and may report further failures that follow from it.
        ASSERT_NE(w->confirmation(), nullptr);
        QAbstractButton* chosen = nullptr;
        // The text must match exactly, and that includes an ampersand if a button's text carries a
        // mnemonic.
        for (QAbstractButton* button : w->confirmation()->buttons())
            if (button->text() == text)
                chosen = button;
        ASSERT_NE(chosen, nullptr) << text.toStdString();
        chosen->click();
        settle();
    }
};

// The pixels of `widget` as drawn that `test` picks.
int pixelsWhere(QWidget* widget, const std::function<bool(const QColor&)>& test)
{
    // grab() renders the widget and its children into a pixmap. The image is in device pixels, so
    // on a display with a pixel ratio of 2 the same widget yields about four times the count.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}
// Plainly red pixels, and pixels as light as the ink of a control that can be used.
int redPixels(QWidget* widget)
{
    // All three limits must hold. A pixel of (220, 60, 50) counts, while an orange of (255, 120,
    // 0) does not, since its green is not below 120.
    return pixelsWhere(widget, [](const QColor& c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; });
}
int inkPixels(QWidget* widget)
{
    // Lightness here is the mean of the largest and smallest channel. A grey of 200 gives about
    // 0.78 and counts; pure red gives 0.5 and does not, so a red symbol is not taken for ink.
    return pixelsWhere(widget, [](const QColor& c) { return c.lightnessF() > 0.75; });
}
// What a button draws beyond its words: `count` of the button less `count` of a button beside it with the
// same words, colours and size and no symbol.
int symbolPixels(QPushButton* button, int (*count)(QWidget*))
{
    // Made under the same parent so that an inherited font or style sheet applies to both buttons.
    // It lives on the stack and leaves the parent again when the function returns.
    QPushButton plain(button->text(), button->parentWidget());
    plain.setPalette(button->palette());
    plain.setEnabled(button->isEnabled());
    plain.resize(button->size());
    // With 180 matching pixels on the button and 150 on its plain twin, 30 are put down to the
    // symbol. Letters drawn at slightly different positions can shift either count a little, which
    // is why callers ask for more than 15 and not for more than 0.
    return count(button) - count(&plain);
}

TEST_F(TrackWorkspaceTest, ANewStudioOffersRecordingAndNothingThatNeedsATake)
{
    auto* w = makeWorkspace();
    EXPECT_GT(redPixels(child<QPushButton>(w, "recordButton")), 0) << "Record is drawn red";
    EXPECT_GT(symbolPixels(child<QPushButton>(w, "recordButton"), redPixels), 15) << "the red record symbol";
    EXPECT_TRUE(studio().midiEnabled) << "appearing switches the studio to MIDI recording";
    auto* mode = child<StudioSegmentedPicker>(w, "recordingModePicker");
    EXPECT_EQ(mode->selected(), 0) << "Song";
    EXPECT_EQ(child<StudioStepper>(w, "tempoStepper")->text(), "120 BPM");
    EXPECT_FALSE(child<QComboBox>(w, "loopLengthPicker")->isVisible());
    EXPECT_FALSE(child<QPushButton>(w, "playButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>(w, "playButton")->text(), "Play");
    EXPECT_EQ(child<QPushButton>(w, "recordButton")->text(), "Record Track 1");
    EXPECT_FALSE(sessionAction(w, 2)->isEnabled()) << "no mix to export";
    EXPECT_EQ(labelText(w, "playbackTime"), "0:00");
    EXPECT_EQ(labelText(w, "hintLine"), "Choose a sound, press Record, then play. Press Stop to finish.");
    for (auto* tile : w->tiles())
        EXPECT_EQ(tile->stateText(), "Empty");

    mode->segment(1)->click();
    settle();
    EXPECT_FALSE(synth().studioStatus.peek().songMode);
    auto* loop = child<QComboBox>(w, "loopLengthPicker");
    EXPECT_TRUE(loop->isVisible());
    EXPECT_EQ(loop->currentText(), "4 bars");
    EXPECT_EQ(labelText(w, "hintLine"), "Record one loop. New parts start at the next loop boundary.");
    // QComboBox sends activated() for a user's choice and not for setCurrentIndex(), so the test
    // emits it by hand. Entry 1 stands for 2 bars, which differs from the 4 bars shown before, so
    // the check below proves a change.
    emit loop->activated(1);
    settle();
    EXPECT_EQ(synth().studioStatus.peek().bars, 2);

    auto* tempo = child<StudioStepper>(w, "tempoStepper");
    // One click moves the tempo by 5, from 120 to 125.
    tempo->incrementButton()->click();
    settle();
    EXPECT_EQ(synth().studioStatus.peek().bpm, 125);
    EXPECT_EQ(tempo->text(), "125 BPM");

    // "Open session…" without recorded tracks goes straight to the service, without the question.
    sessionAction(w, 1)->trigger();
    settle();
    EXPECT_EQ(w->confirmation(), nullptr);
    EXPECT_EQ(panels->asked, std::vector{SynthFilePanel::Kind::openFolder});
}

TEST_F(TrackWorkspaceTest, PlaybackTimeAndHintsFollowTheStatus)
{
    // Beats become seconds through the tempo: 130.9 beats at 120 BPM last 130.9 × 60 / 120 = 65.45
    // seconds, shown as 1:05 with the fraction dropped.
    EXPECT_EQ(SynthTrackWorkspaceView::playbackTimeText(130.9, 120), "1:05");
    EXPECT_EQ(SynthTrackWorkspaceView::playbackTimeText(0, 120), "0:00");
    // 1200 beats at 60 BPM are 1200 seconds, so the minutes reach two digits.
    EXPECT_EQ(SynthTrackWorkspaceView::playbackTimeText(1200, 60), "20:00");
    // Percentages are cut and not rounded: 99.9 becomes 99%, so 100% is not shown before the value
    // gets there.
    EXPECT_EQ(SynthTrackWorkspaceView::percentText(0.999), "99%");
    // With all four flags set, several hints could apply, and the one about capturing the mic
    // texture takes precedence.
    EXPECT_EQ(
        SynthTrackWorkspaceView::hintText(true, true, true, true), "Capture the mic texture before recording MIDI.");
    EXPECT_EQ(SynthTrackWorkspaceView::hintText(false, false, true, true),
        "Select an empty track to record another part, or edit this track below.");
}

TEST_F(TrackWorkspaceTest, ATakeLocksTheTransportSessionTilesAndChainButNotTheEffectEdits)
{
    auto* w = makeWorkspace();
    // Two pedals give the first card a place below it and the second a place above it. A move
    // would thus be possible but for the take, which gives the disabled move buttons below their
    // meaning.
    synth().addEffect(SynthPedalKind::tremolo);
    synth().addEffect(SynthPedalKind::lowpass);
    w->setPanel(SynthTrackPanel::effects);
    synth().setActive(true);
    child<QPushButton>(w, "recordButton")->click();
    settle();
    // Everything after this presumes a running take, so the test stops here if Record did not
    // start one.
    ASSERT_TRUE(row(0).isRecording);

    auto* record = child<QPushButton>(w, "recordButton");
    EXPECT_EQ(record->text(), "Recording…");
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(child<QPushButton>(w, "playButton")->text(), "Stop");
    EXPECT_TRUE(child<QPushButton>(w, "playButton")->isEnabled());
    // The symbol is counted as ink and not as red, unlike the record symbol on a new studio.
    EXPECT_GT(symbolPixels(child<QPushButton>(w, "playButton"), inkPixels), 15) << "the stop symbol";
    EXPECT_FALSE(child<QToolButton>(w, "sessionMenu")->isEnabled());
    EXPECT_FALSE(child<StudioSegmentedPicker>(w, "recordingModePicker")->isEnabled());
    EXPECT_FALSE(child<StudioStepper>(w, "tempoStepper")->isEnabled());
    for (auto* tile : w->tiles())
        EXPECT_FALSE(tile->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w, "instrumentPicker")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "clearTrackButton")->isEnabled());
    EXPECT_EQ(labelText(w, "hintLine"), "Playing and recording. Press Stop when you're finished.");
    EXPECT_EQ(w->tiles()[0]->stateText(), "Recording");

    auto* chain = w->effectChain();
    EXPECT_FALSE(chain->addMenuButton()->isEnabled());
    for (QWidget* card : chain->cards()) {
        EXPECT_FALSE(child<QToolButton>(card, "moveUp")->isEnabled());
        EXPECT_FALSE(child<QToolButton>(card, "moveDown")->isEnabled());
        EXPECT_FALSE(child<QToolButton>(card, "removeEffect")->isEnabled());
        EXPECT_TRUE(child<QCheckBox>(card, "bypassToggle")->isEnabled());
        EXPECT_TRUE(child<QWidget>(card, "amountSlider")->isEnabled());
    }
    // A parameter edit during the take reaches the track and becomes one automation point.
    const int points = row(0).automationCount;
    child<StudioSlider>(chain->cards()[0], "amountSlider")->edit(0.9);
    settle();
    EXPECT_NEAR(row(0).pedals[0].amount, 0.9, 1e-9);
    // Compared with the count read just before the edit, so points already on the track do not
    // matter.
    EXPECT_EQ(row(0).automationCount, points + 1);

    w->setPanel(SynthTrackPanel::sampler);
    EXPECT_FALSE(child<QPushButton>(w->sampler(), "microphoneButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w->sampler(), "captureTone")->isEnabled());
    // The roll must refuse edits even though the sampler is the panel chosen at this moment.
    EXPECT_TRUE(w->pianoRoll()->isEditingBlocked()) << "the studio plays";
}

TEST_F(TrackWorkspaceTest, TilesShowEachTrackAndSelectIt)
{
    giveNotes(1, {note(0, 1, 60, 1)});
    giveNotes(2, {note(0, 1, 60, 1), note(1, 1, 62, 2), note(2, 1, 64, 3)});
    {
        // Direct writes to the studio are made under the renderer's lock. The inner block releases
        // it before refreshStudioStatus() is called.
        std::lock_guard guard(synth().renderer().lock());
        studio().track(3).instrumentID = "unknownThing";
    }
    synth().refreshStudioStatus();
    auto* w = makeWorkspace();
    const auto& tiles = w->tiles();
    EXPECT_EQ(tiles[0]->stateText(), "Empty");
    EXPECT_EQ(tiles[1]->stateText(), "1 note");
    EXPECT_EQ(tiles[2]->stateText(), "3 notes");
    // An instrument ID that matches no known instrument falls back to a general word, so the tile
    // is not left blank.
    EXPECT_EQ(tiles[3]->instrumentText(), "Instrument");
    EXPECT_TRUE(tiles[0]->isSelectedTrack());
    EXPECT_EQ(child<QLabel>(w, "hintLine")->text(), "Choose a sound, press Record, then play. Press Stop to finish.");

    tiles[2]->click();
    settle();
    // Track indices start at 0 while the labels start at 1, so index 2 goes with "Record Track 3"
    // below.
    EXPECT_EQ(synth().selectedTrack.peek(), 2);
    EXPECT_TRUE(tiles[2]->isSelectedTrack());
    EXPECT_FALSE(tiles[0]->isSelectedTrack());
    EXPECT_EQ(child<QPushButton>(w, "recordButton")->text(), "Record Track 3");
    EXPECT_FALSE(child<QPushButton>(w, "recordButton")->isEnabled()) << "the track holds notes";
    // Disabled, Record is drawn neither red nor in the ink of the buttons that can be used.
    EXPECT_EQ(redPixels(child<QPushButton>(w, "recordButton")), 0);
    EXPECT_EQ(inkPixels(child<QPushButton>(w, "recordButton")), 0);
    // The counterpart to the zero above: an enabled button in the same view does have ink, so the
    // threshold fits this palette and the zero is not an empty result.
    EXPECT_GT(inkPixels(child<QPushButton>(w, "playButton")), 0);
    EXPECT_TRUE(child<QPushButton>(w, "playButton")->isEnabled());
    EXPECT_TRUE(sessionAction(w, 2)->isEnabled());
    // The notes on this track run from 60 to 64, and the frame's lowest pitch lies twelve
    // semitones below the lowest of them.
    EXPECT_EQ(w->pianoRoll()->frame().lowestPitch, 48);

    // Selecting the selected tile again reloads the track and keeps the selection.
    const auto revision = synth().editorRevision.peek();
    tiles[2]->click();
    settle();
    EXPECT_EQ(synth().selectedTrack.peek(), 2);
    // The selection is the same before and after, so the raised revision is the sole sign here
    // that the second click reloaded the track.
    EXPECT_GT(synth().editorRevision.peek(), revision);
}

TEST_F(TrackWorkspaceTest, SelectedTrackControlsChangeOnlyThroughTheService)
{
    auto* w = makeWorkspace();
    auto* instrument = child<QComboBox>(w, "instrumentPicker");
    // findText() returns -1 when no entry has that text.
    EXPECT_EQ(instrument->findText("Mic Texture"), -1) << "no captured texture";
    EXPECT_FALSE(child<QWidget>(w, "drumVariationRow")->isVisible());
    // The entry is looked up by its text, so the test does not depend on the order of the
    // instruments.
    emit instrument->activated(instrument->findText("Drum Kit"));
    settle();
    EXPECT_EQ(row(0).instrumentID, "drumKit");
    EXPECT_EQ(w->tiles()[0]->instrumentText(), "Drum Kit");
    EXPECT_TRUE(child<QWidget>(w, "drumVariationRow")->isVisible());
    child<StudioSlider>(w, "drumVariationSlider")->edit(0.456);
    settle();
    EXPECT_NEAR(row(0).drumVariation, 0.456, 1e-9);
    // 0.456 is 45.6 percent, and the label drops the fraction.
    EXPECT_EQ(child<QLabel>(w, "drumVariationText")->text(), "45%");

    child<StudioSlider>(w, "volumeSlider")->edit(0.25);
    child<QCheckBox>(w, "muteToggle")->click();
    child<QCheckBox>(w, "soloToggle")->click();
    settle();
    EXPECT_NEAR(row(0).gain, 0.25, 1e-9);
    EXPECT_TRUE(row(0).muted);
    EXPECT_TRUE(row(0).solo);

    {
        std::lock_guard guard(synth().renderer().lock());
        // Puts a texture on track 0 directly, without a capture through the microphone.
        studio().setMicTexture(std::make_shared<SynthMicTexture>(std::vector<float>(24000, 0.1f), 60), 0);
    }
    synth().refreshStudioStatus();
    settle();
    // The combo box pointer was taken before the texture existed, so this also shows that the open
    // view updates the entries of the same box.
    EXPECT_NE(instrument->findText("Mic Texture"), -1) << "offered once the track holds a texture";
}

TEST_F(TrackWorkspaceTest, TheQuantizeBarSendsTheWholeQuantization)
{
    auto* w = makeWorkspace();
    EXPECT_TRUE(child<QLabel>(w, "keepTimingText")->isVisible());
    EXPECT_FALSE(child<QComboBox>(w, "quantizeGrid")->isVisible());
    child<QCheckBox>(w, "quantizeToggle")->click();
    settle();
    EXPECT_TRUE(row(0).quantization.enabled);
    EXPECT_FALSE(child<QLabel>(w, "keepTimingText")->isVisible());
    child<StudioSlider>(w, "quantizeStrength")->edit(0.5);
    // No settle() comes between the strength and the grid edit. Since each edit sends the complete
    // quantization, the grid edit has to build on the strength just sent; starting from an older
    // copy would put the former strength back. Entry 4 is the triplet grid.
    emit child<QComboBox>(w, "quantizeGrid")->activated(4);
    settle();
    EXPECT_EQ(row(0).quantization, (SynthQuantization{true, SynthQuantizeGrid::triplet, 0.5}));
    EXPECT_EQ(child<QLabel>(w, "quantizeStrengthText")->text(), "50%");
    child<QCheckBox>(w, "quantizeToggle")->click();
    settle();
    EXPECT_EQ(row(0).quantization, (SynthQuantization{false, SynthQuantizeGrid::triplet, 0.5}))
        << "switching off keeps grid and strength";
}

TEST_F(TrackWorkspaceTest, ClearingAsksFirstAndClearsTheTrackItNamed)
{
    giveNotes(0, {note(0, 1, 60, 1)});
    auto* w = makeWorkspace();
    child<QPushButton>(w, "clearTrackButton")->click();
    // click() has already returned while the question is still open, so the confirmation does not
    // block its caller. A blocking dialog would hold the test at the click.
    ASSERT_NE(w->confirmation(), nullptr);
    EXPECT_EQ(w->confirmation()->text(),
        "The recording and effects on this track will be removed. Saved sessions stay available.");
    // Here 0 is the index of the first track, not a sign that nothing is pending.
    EXPECT_EQ(w->pendingClear(), 0);
    answer(w, "Cancel");
    EXPECT_FALSE(w->pendingClear());
    EXPECT_EQ(row(0).noteCount, 1);

    child<QPushButton>(w, "clearTrackButton")->click();
    synth().selectedTrack = 1; // the selection moves while the question is open
    settle();
    answer(w, "Clear");
    // Track 1 is selected by now. Clearing whatever is selected at the time of the answer would
    // leave this count at 1.
    EXPECT_EQ(row(0).noteCount, 0) << "the pending track is cleared";
    EXPECT_FALSE(w->pendingClear());
}

TEST_F(TrackWorkspaceTest, OpeningOverRecordedTracksAsksFirst)
{
    giveNotes(0, {note(0, 1, 60, 1)});
    auto* w = makeWorkspace();
    sessionAction(w, 1)->trigger();
    QMessageBox* box = w->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "This replaces the current tracks. Save your session first to keep it.");
    answer(w, "Cancel");
    EXPECT_TRUE(panels->asked.empty());

    sessionAction(w, 1)->trigger();
    answer(w, "Open");
    // Exactly one request over the whole test: the cancelled attempt added none.
    EXPECT_EQ(panels->asked, std::vector{SynthFilePanel::Kind::openFolder});
}

// The studio's message names files and folders from outside: a name's direction override cannot turn
// the text around it.
TEST_F(TrackWorkspaceTest, TheStudioMessageReadsAsItIsWritten)
{
    auto* w = makeWorkspace();
    // U+202E makes the text after it run from right to left until U+202C ends it, so the letters
    // "tes" would be drawn as "set". The message is set directly, without opening a file.
    synth().studioMessage = std::string("Zentrova could not open \u201CSet \u202Etes\u202C.quilloop\u201D.");
    settle();
    const QString shown = labelText(w, "studioMessage");
    EXPECT_FALSE(shown.contains(QChar(0x202E))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("tes"))) << "the name's letters stay";
}

TEST_F(TrackWorkspaceTest, AnAudioOnlyTrackHasNoNotesPanelAndLocksTheTempo)
{
    auto* w = makeWorkspace();
    {
        std::lock_guard guard(synth().renderer().lock());
        // The track gets audio but no notes, the case in which the notice takes the place of the
        // piano roll.
        studio().track(0).audio = std::make_shared<SynthLoopAudio>(48000);
    }
    synth().refreshStudioStatus();
    settle();
    ASSERT_TRUE(row(0).hasAudio);
    EXPECT_TRUE(child<QLabel>(w, "audioOnlyNotice")->isVisible());
    EXPECT_FALSE(w->pianoRoll()->isVisible());
    EXPECT_FALSE(child<StudioStepper>(w, "tempoStepper")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w, "instrumentPicker")->isEnabled());
    EXPECT_EQ(w->tiles()[0]->stateText(), "Audio");
}

TEST_F(TrackWorkspaceTest, TheEffectsPanelOwnsAVisualizationOnlyWhileShown)
{
    auto* w = makeWorkspace();
    // Reads the owners afresh at each call, so every check sees the state at that moment.
    const auto owners = [&] { return synth().effectVisualizationOwners.peek(); };
    EXPECT_TRUE(owners().empty());
    // The steps of this test have no settle() between them, so ownership must already be right
    // when setPanel(), setReduceMotion(), hide() or show() returns.
    w->setPanel(SynthTrackPanel::effects);
    EXPECT_EQ(owners().count(w->visualizationID()), 1u);
    w->setReduceMotion(true);
    EXPECT_TRUE(owners().empty()) << "reduce motion: no readouts";
    w->setReduceMotion(false);
    EXPECT_EQ(owners().count(w->visualizationID()), 1u);
    w->hide();
    EXPECT_TRUE(owners().empty());
    w->show();
    // The effects panel is still the chosen one after hiding, so showing the view takes ownership
    // again under the same ID without another setPanel().
    EXPECT_EQ(owners().count(w->visualizationID()), 1u);
    w->setPanel(SynthTrackPanel::notes);
    EXPECT_TRUE(owners().empty());
}

// The wheel over a slider scrolls the workspace around it and leaves the slider's value alone.
TEST_F(TrackWorkspaceTest, TheWheelOverASliderScrollsTheWorkspace)
{
    QScrollArea area;
    auto* content = new QWidget;
    // Far taller than the 300 pixels of the area, so there is something to scroll.
    content->setFixedSize(300, 2000);
    auto* slider = new StudioSlider(0, 1, content);
    slider->setGeometry(10, 10, 200, 24);
    // The middle of the range, from which a wheel step in either direction would show.
    slider->setValueQuietly(0.5);
    // The scroll area takes ownership of the content and, through it, of the slider.
    area.setWidget(content);
    area.resize(320, 300);
    area.show();
    QCoreApplication::processEvents();
    const int before = slider->value();
    const QPointF at(100, 12);
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user, which
    // scrolls down.
    QWheelEvent wheel(
        at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), before) << "the wheel moved the slider";
    // Left to what holds the slider: the program's wheel events go on to the scroll area.
    EXPECT_FALSE(wheel.isAccepted()) << "the slider kept the wheel from the workspace";
    // The area gets an event of its own, so its scrolling is checked apart from the slider's
    // refusal. The two checks together cover one turn of the wheel over a slider.
    QWheelEvent onTheArea(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.viewport(), &onTheArea);
    EXPECT_GT(area.verticalScrollBar()->value(), 0) << "the workspace did not scroll";
}

// The synthesizer's large views take their workspace at the text size chosen when each is made, as the
// cards around them are.
TEST_F(TrackWorkspaceTest, TheLargeViewsWorkspaceIsMadeAtTheChosenTextSize)
{
    AppFontSize size = AppFontSize::standard;
    // The second function reads the size through a reference, so changing the variable below
    // alters the scale for the next workspace made, without installing the makers again.
    installSynthStudioViewMakers([] { return true; }, [&] { return scale(size); });
    ASSERT_TRUE(synthTrackWorkspaceMaker());
    const auto largestLabel = [&] {
        // The host owns the workspace and destroys it when the lambda returns, so each measurement
        // is made on a new view.
        QWidget host;
        QWidget* workspace = synthTrackWorkspaceMaker()(synth(), &host);
        EXPECT_NE(dynamic_cast<SynthTrackWorkspaceView*>(workspace), nullptr);
        // pointSizeF() is -1 for a font set in pixels. Starting from 0 keeps such labels out of
        // the maximum.
        double points = 0;
        for (const QLabel* label : workspace->findChildren<QLabel*>())
            points = std::max(points, label->font().pointSizeF());
        return points;
    };
    const double standard = largestLabel();
    size = AppFontSize::large;
    const double large = largestLabel();
    // Guards the division below: the result is 0 if no label has a size in points.
    ASSERT_GT(standard, 0);
    // Comparing the ratio with the large scale alone takes the standard scale to be 1. The
    // tolerance leaves room for rounded font sizes.
    EXPECT_NEAR(large / standard, scale(AppFontSize::large), 0.02);
}

// The studio in the synthesizer's panel, at Standard and at Large text: the larger text takes its room from
// the panel, not from the workspace, and the track editor's tabs show whole.
TEST_F(TrackWorkspaceTest, LargeTextKeepsTheStudioPanelsWorkspaceAndTabsWhole)
{
    // Declared before the model so that it is destroyed after it, and the folder outlasts whatever
    // uses it.
    testing::TemporaryDirectory data;
    AppModel model(testing::isolatedModelServices(std::make_shared<ManualClock>(), data.path()));
    installSynthStudioViewMakers([] { return false; }, [&model] { return scale(model.appFontSize.peek()); });
    model.synthesizer().showsTracks = true;
    model.showsSynthesizerModule = true;
    model.synthesizerIsExpanded = true;
    FakeScreenProvider screens{{FakeScreenProvider::builtInScreen()}};
    DesktopSynthesizerPanelController controller{screens};
    controller.install(model);
    controller.setDashboardIsVisible(true);
    controller.updateVisibility();
    std::map<AppFontSize, int> room;
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        SCOPED_TRACE(static_cast<int>(size));
        model.appFontSize = size;
        // One round may post events that call for another, such as a new layout after a rebuild.
        // processEvents() leaves deferred deletions undone, so they are sent explicitly; otherwise
        // a replaced widget could linger and be the one findChild() returns.
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Looked up again for each size, so no pointer from before a size change is used.
        auto* workspace = controller.panel()->findChild<QScrollArea*>(QStringLiteral("workspaceScroll"));
        ASSERT_NE(workspace, nullptr);
        room[size] = workspace->viewport()->height();
        auto* tabs = controller.panel()->findChild<StudioSegmentedPicker*>(QStringLiteral("panelPicker"));
        ASSERT_NE(tabs, nullptr);
        // The tabs lie within what the workspace shows, each as wide as its words.
        const QRect shown(workspace->viewport()->mapToGlobal(QPoint()), workspace->viewport()->size());
        for (int index = 0; index < 3; ++index) {
            const QToolButton* tab = tabs->segment(index);
            const QRect frame(tab->mapToGlobal(QPoint()), tab->size());
            // Both rectangles are in global coordinates, since the tab and the viewport have
            // different parents. contains() demands the whole tab, so a tab scrolled or clipped at
            // an edge fails.
            EXPECT_TRUE(shown.contains(frame)) << tab->text().toStdString() << " is cut";
            // Lying within the view is not enough: a tab squeezed below its size hint would fit
            // and still cut its words.
            EXPECT_GE(tab->width(), tab->sizeHint().width()) << tab->text().toStdString() << " is cut";
        }
    }
    // The workspace may gain height with larger text but must not lose any.
    EXPECT_GE(room[AppFontSize::large], room[AppFontSize::standard]) << "larger text took the workspace's room";
    // Takes the panel down while the model and the screens it was built on still exist.
    controller.tearDown();
}

} // namespace quillfen::track_workspace_view_test
