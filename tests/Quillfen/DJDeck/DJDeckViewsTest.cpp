/*
 * Runs the deck card, its waveform strip, the trackpad capture and the expanded record panel as
 * real widgets on a model built by a fixture, with tracks the fixture makes. Tests act through
 * clicks, drops, keys or direct changes of the model, let the event loop deliver the refreshes,
 * then read labels, model values, recorded callbacks or drawn pixels. That order matters
 * throughout: a label read before the events are processed may still show the former state. Loads
 * are waited for through their task or by polling the decks. Time-dependent gestures use a manual
 * clock and a replaceable uptime, so no test sleeps to make a gesture end.
 */
#include "DJDeckViewsTestModel.h"
#include "Quillfen/DJDeck/DJDeckCardText.h"

#include "Quillfen/DJDeck/Views/DJDeckWaveformView.h"
#include "Quillfen/DJDeck/Views/DJTrackpadCaptureView.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckModule.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckPanelController.h"
#include "Quillfen/DJDeck/Views/ExpandedDJDeckRoot.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "tests/support/PaintCounter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

#include <QCoroTask>
#include <gtest/gtest.h>

#include <QAccessible>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace quillfen::dj_deck_views_test {

using djdeck_views::ViewsModel;

// Waits for a load the card started to end.
void finish(const TaskHandle& load)
{
    // The load itself may end before the widgets have heard of it; the event pass afterwards
    // brings the labels up to date.
    QCoro::waitFor(load.finished());
    QCoreApplication::processEvents();
}

// Waits until no deck of the model is loading.
void settle(AppModel& model)
{
    // The ASSERT leaves only this helper, so after a timeout the calling test goes on and its own
    // checks fail. With no deck loading it returns at the first poll, so call it after the load
    // has started.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !model.djDeck().isLoading.peek() && !model.djScratchDeck().isLoading.peek();
        },
        std::chrono::seconds(30)));
    QCoreApplication::processEvents();
}

TEST(DJDeckViewsTest, TheCardLoadsDropsAndPromotesTracks)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    DesktopDJDeckModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    DJDeckTrackRow* one = card.row(DJDeckSlot::primary);
    DJDeckTrackRow* two = card.row(DJDeckSlot::scratch);
    EXPECT_EQ(one->title()->text(), QStringLiteral("No track loaded"));
    EXPECT_FALSE(card.expandButton()->isEnabled()) << "nothing to show on the record";
    EXPECT_FALSE(card.mixButton()->isEnabled());
    // The card is never shown in this test, so isVisible() would be false for everything;
    // isVisibleTo() tells whether the handle would appear if the card did.
    EXPECT_FALSE(two->dragHandle()->isVisibleTo(&card)) << "no handle while Track 2 is empty";

    const std::string first = fixture.track("First.wav", 120);
    const std::string notes = fixture.support.file("notes.txt");
    testing::writeFile(notes, "not audio");
    EXPECT_FALSE(one->dropFiles({"file://" + notes})) << "refused";
    // The same refused file heads the list, so one unusable entry must not spoil the drop: the row
    // goes on to the track behind it.
    EXPECT_TRUE(one->dropFiles({"file://" + notes, "file://" + first}));
    // Stands in for the file dialog: the click on the load button gets its path from here.
    card.chooseAudioFile = [&] { return std::optional<std::string>(fixture.track("Second.wav", 124)); };
    two->loadButton()->click();
    // Both loads, the dropped one and the chosen one, are under way at once, and this waits for
    // the two together.
    settle(model);
    EXPECT_EQ(one->title()->text(), QStringLiteral("First"));
    EXPECT_EQ(two->title()->text(), QStringLiteral("Second"));
    EXPECT_EQ(one->loadButton()->text(), QStringLiteral("REPLACE"));
    EXPECT_TRUE(two->dragHandle()->isVisibleTo(&card));
    EXPECT_TRUE(card.mixButton()->isEnabled());
    // An ASSERT, because the tempo checks below dereference these values.
    ASSERT_TRUE(model.djDeck().detectedBPM.peek() && model.djScratchDeck().detectedBPM.peek());
    EXPECT_TRUE(two->tempo()->text().contains(QStringLiteral("MATCH"))) << two->tempo()->text().toStdString();
    // With 120 and 124 BPM detected, Track 2 has to run at about 120 / 124 = 0.968.
    EXPECT_NEAR(model.djScratchDeck().playbackRate.peek(),
        *model.djDeck().effectiveBPM() / *model.djScratchDeck().detectedBPM.peek(), 1e-9)
        << "a load re-matches the tempo";
    // Worked out anew at each call, so it follows the nudge: about 120 BPM when matched, and 120 *
    // 1.04 = 124.8, shown as 125, afterwards.
    const auto playedTempo
        = [&] { return QStringLiteral("%1 BPM").arg(std::llround(*model.djScratchDeck().effectiveBPM())); };
    EXPECT_TRUE(two->tempo()->text().startsWith(playedTempo() + QStringLiteral(" \u00B7")))
        << "matched, Track 2 reads the tempo it plays at: " << two->tempo()->text().toStdString();
    model.djScratchDeck().setPlaybackRate(model.djScratchDeck().playbackRate.peek() * 1.04); // a nudge
    settle(model);
    EXPECT_TRUE(two->tempo()->text().startsWith(playedTempo() + QStringLiteral(" \u00B7")))
        << "after a nudge: " << two->tempo()->text().toStdString();

    // Playing before the drag, so that the end of the test can tell a swap of roles from a reload,
    // which would interrupt it.
    two->playButton()->click();
    EXPECT_TRUE(model.djScratchDeck().isPlaying.peek());
    EXPECT_FALSE(two->dropStrings({QString::fromLatin1(djTrack2DragPayload)})) << "not onto its own row";
    // An unrelated string comes first in the list, and the payload must still be found behind it.
    EXPECT_TRUE(one->dropStrings({QStringLiteral("other"), QString::fromLatin1(djTrack2DragPayload)}));
    QCoreApplication::processEvents();
    // Only the roles change and the tracks stay in their players: the first row now shows the
    // scratch deck, which is why that deck is still the one asked about playback below.
    EXPECT_EQ(model.djDeckRoleAssignment.peek(), DJDeckRoleAssignment::swapped);
    EXPECT_EQ(one->title()->text(), QStringLiteral("Second")) << "the rows swap their contents";
    EXPECT_EQ(two->title()->text(), QStringLiteral("No track loaded"));
    EXPECT_TRUE(model.djScratchDeck().isPlaying.peek()) << "without interruption";
}

TEST(DJDeckViewsTest, AFileThatIsNotAudioKeepsTheLoadedTrackAndTheRowSaysWhy)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    DesktopDJDeckModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    card.resize(320, card.sizeHint().height());
    DJDeckTrackRow* one = card.row(DJDeckSlot::primary);
    finish(card.loadTrack(fixture.track("Keeper.wav", 120), DJDeckSlot::primary, "selected"));
    ASSERT_EQ(one->title()->text(), QStringLiteral("Keeper"));
    EXPECT_FALSE(one->error()->isVisibleTo(&card));

    const std::string notAudio = fixture.support.file("Holiday.mp3");
    // The name has an audio extension while the contents are plain text, so the file gets as far
    // as a load and fails there, with a track already on the deck.
    testing::writeFile(notAudio, "This is a shopping list, not a song.\n");
    card.chooseAudioFile = [&] { return std::optional<std::string>(notAudio); };
    one->loadButton()->click();
    settle(model);
    EXPECT_TRUE(model.djDeck().hasTrack()) << "the track stays loaded";
    EXPECT_EQ(one->title()->text(), QStringLiteral("Keeper"));
    EXPECT_GT(model.djDeck().duration.peek(), 0.0);
    ASSERT_TRUE(one->error()->isVisibleTo(&card));
    EXPECT_TRUE(one->error()->text().startsWith(QStringLiteral("Zentrova could not load that audio file: ")))
        << one->error()->text().toStdString();
    EXPECT_TRUE(one->tempo()->isVisibleTo(&card)) << "the deck's tempo line stays";
    EXPECT_FALSE(one->tempo()->text().isEmpty());
    // The whole message is drawn in the space it has, however long the file's name.
    card.show();
    QCoreApplication::processEvents();
    // fittedFont() belongs to the notice label and not to QLabel. The cast is unchecked and relies
    // on the row making its error label of that type.
    const auto* notice = static_cast<const DJNoticeLabel*>(one->error());
    const QRect area = notice->contentsRect();
    // Measures the word-wrapped text in the font the label settled on, within its own width; only
    // the height can then overflow. Together with the 5-point minimum below, this rules out both
    // cutting the message and shrinking it to nothing.
    const QRect needed = QFontMetrics(notice->fittedFont()).boundingRect(area, Qt::TextWordWrap, notice->text());
    EXPECT_LE(needed.height(), area.height()) << "the message is not cut";
    EXPECT_GE(notice->fittedFont().pointSizeF(), 5.0);
    EXPECT_TRUE(card.rect().contains(notice->mapTo(&card, area.bottomRight()))) << "inside the card";
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(card.grab().save(QString::fromStdString((artifacts / "dj-deck-load-error.png").string())));

    // A click puts the message away; a refusal again brings it back.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), notice->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // Only a press is sent, with no release after it, so the message has to go on the press
    // itself.
    QApplication::sendEvent(one->error(), &press);
    QCoreApplication::processEvents();
    EXPECT_FALSE(one->error()->isVisibleTo(&card));
    EXPECT_TRUE(one->waveform()->isVisibleTo(&card));
    // The chooser still returns the same bad file, so this repeats the refusal after the message
    // was dismissed.
    one->loadButton()->click();
    settle(model);
    ASSERT_TRUE(one->error()->isVisibleTo(&card));

    // A good load, here on the other deck, clears it.
    finish(card.loadTrack(fixture.track("Next.wav", 124), DJDeckSlot::scratch, "selected"));
    EXPECT_EQ(card.row(DJDeckSlot::scratch)->title()->text(), QStringLiteral("Next"));
    EXPECT_FALSE(one->error()->isVisibleTo(&card)) << "a track that loads clears the message";
    EXPECT_TRUE(one->waveform()->isVisibleTo(&card));
}

TEST(DJDeckViewsTest, AMixRunsFromTheCardAndALoadStopsIt)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    DesktopDJDeckModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    finish(card.loadTrack(fixture.track("A.wav", 120), DJDeckSlot::primary, "selected"));
    finish(card.loadTrack(fixture.track("B.wav", 120), DJDeckSlot::scratch, "selected"));
    // A mix needs a tempo and snares on both decks. Checking them first separates a failed
    // analysis from a mix that does not start.
    ASSERT_TRUE(model.djDeck().detectedBPM.peek() && model.djScratchDeck().detectedBPM.peek());
    ASSERT_FALSE(model.djDeck().trackAnalysis.peek().snareTimes.empty());
    ASSERT_FALSE(model.djScratchDeck().trackAnalysis.peek().snareTimes.empty());
    QCoreApplication::processEvents();
    card.mixButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(model.djAIMixState.peek().isRunning()) << model.djAIMixState.peek().statusText();
    EXPECT_EQ(card.mixButton()->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(card.mixLabel()->text(), QStringLiteral("ALIGNING SNARES"));
    // Emptying Track 2 under a running mix takes away what the button needs to start one, but it
    // must stay enabled because it now cancels.
    model.djScratchDeck().unload();
    QCoreApplication::processEvents();
    EXPECT_TRUE(card.mixButton()->isEnabled()) << "CANCEL stays available";

    const std::string broken = fixture.support.file("broken.mp3");
    testing::writeFile(broken, std::string(2048, 'x'));
    // The task is kept instead of passed to finish() at once, so the next line sees the state
    // before the load has been waited for: the mix stops when a load begins, not when it succeeds.
    const TaskHandle load = card.loadTrack(broken, DJDeckSlot::scratch, "dropped");
    EXPECT_EQ(model.djAIMixState.peek(), DJAIMixState::idle()) << "stopped even though the load failed";
    finish(load);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.mixLabel()->text(), QStringLiteral("SNARE-SYNC AI MIX"));
    EXPECT_TRUE(model.djScratchDeck().errorMessage.peek().has_value());

    QMenu* menu = card.midiButton()->menu();
    // Sent by hand so that the menu prepares its entries without being opened, which would need a
    // user to close it.
    emit menu->aboutToShow();
    EXPECT_TRUE(model.hasDJControllerMIDI()) << "reading the menu makes the controller";
    const QList<QAction*> actions = menu->actions();
    // Guards the indices 1 and 5 used below.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("No VCI-300 connected"));
    EXPECT_FALSE(actions[5]->isEnabled()) << "both channel faders are at 1";
    model.djCoordinator().setDJChannelVolume(0, 0.5);
    emit menu->aboutToShow();
    // The entries are fetched again after the second aboutToShow instead of reusing the earlier
    // list. Triggering a disabled action does nothing, so the reset volumes also prove that
    // lowering one fader enabled it.
    menu->actions()[5]->trigger();
    EXPECT_EQ(model.djChannelVolumes.peek(), (std::vector<double>{1.0, 1.0}));
}

TEST(DJDeckViewsTest, TheWaveformStripThinsSnaresAndSeeks)
{
    std::vector<double> many(1000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>(i) * 0.1;
    // The second argument is the track's length in seconds. The counts fit a step of the number of
    // snares divided by 240, rounded down: 1000 gives every 4th (250 drawn), 480 every 2nd (240),
    // and 479 still draws all.
    const auto indices = DJDeckWaveformView::drawnSnareIndices(many, 200);
    EXPECT_EQ(indices.size(), 250U);
    EXPECT_EQ(indices[1], 4U);
    EXPECT_EQ(DJDeckWaveformView::drawnSnareIndices(std::vector<double>(479, 1.0), 10).size(), 479U);
    EXPECT_EQ(DJDeckWaveformView::drawnSnareIndices(std::vector<double>(480, 1.0), 10).size(), 240U);
    // Only times within the track count, and the result holds positions in the given list: 5 is
    // inside 0 to 10 and stands at index 1.
    EXPECT_TRUE(DJDeckWaveformView::drawnSnareIndices({-1, 5, 11}, 10) == std::vector<std::size_t>{1});
    EXPECT_TRUE(DJDeckWaveformView::drawnSnareIndices({1, 2}, 0).empty());

    ViewsModel fixture;
    DJDeckWaveformView strip;
    strip.resize(200, 18);
    std::vector<double> seeks;
    strip.onSeek = [&](double seconds) { seeks.push_back(seconds); };
    // No track yet, so this call must leave no entry in `seeks`.
    strip.seekToLocation(50);
    // 300 seconds over 200 pixels is 1.5 seconds a pixel: 50 gives 75, while -20 and 400 lie
    // outside the strip and stop at 0 and 300. One step is 1 % of the length, 3 seconds, so
    // adjusting from 150 asks for 153.
    strip.setTrack({}, {}, 300);
    strip.seekToLocation(50);
    strip.seekToLocation(-20);
    strip.seekToLocation(400);
    strip.setCurrentTime(150);
    strip.adjust(true);
    EXPECT_EQ(seeks, (std::vector<double>{75, 0, 300, 153})) << "no duration: no seek; steps of 1 %";
    EXPECT_EQ(strip.accessibilityValue(), QStringLiteral("50 percent"));

    // Assistive technology reads the same value and adjusts through the same steps.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Track position"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("50 percent"));
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The callback only records, so the strip's own time stays at 150. Both actions therefore
    // start from there and give 147 and 153, not 147 and 150.
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(seeks, (std::vector<double>{75, 0, 300, 153, 147, 153}));
}

TEST(DJDeckViewsTest, ThePointerCaptureScratchesAndMovesTheFader)
{
    ViewsModel fixture;
    DJTrackpadCaptureView view(*fixture.clock);
    view.resize(390, 390);
    double now = 100;
    // The view reads its uptime from this variable, so the test passes the pause after a touch by
    // adding to it. The fixture's clock is never advanced here, so a mouse scratch does not time
    // out by itself.
    view.uptime = [&] { return now; };
    // One list for all callbacks, so the comparison at the end checks their order as well as their
    // values. Deltas are stored as whole numbers, scratches times 100 and fader moves times 1000,
    // to keep rounding errors out of it.
    std::vector<std::string> calls;
    view.onCaptureChanged = [&](bool on) { calls.push_back(on ? "capture" : "release"); };
    view.onScratchBegan = [&] { calls.push_back("began"); };
    view.onScratchDelta = [&](double delta) { calls.push_back("scratch " + std::to_string(std::lround(delta * 100))); };
    view.onScratchEnded = [&] { calls.push_back("ended"); };
    view.onFaderDelta = [&](double delta) { calls.push_back("fader " + std::to_string(std::lround(delta * 1000))); };

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &escape);
    DJTrackpadRelease::post();
    EXPECT_TRUE(calls.empty()) << "nothing to release";
    // Touches and motion before the capture must leave no trace, neither a call nor a stroke that
    // the later moves could continue.
    view.touchBegan({0.5, 0.5});
    view.mouseMotion(5);
    EXPECT_TRUE(calls.empty()) << "nothing while released";

    QMouseEvent click(
        QEvent::MouseButtonPress, QPointF(195, 195), QPointF(195, 195), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &click);
    ASSERT_TRUE(view.isCapturing());
    view.touchMoved({0.5, 0.5}); // no touch began since the capture: only the position counts
    view.touchMoved({0.5, 0.501}); // below 0.0015: nothing, and measured from here on
    view.touchMoved({0.5, 0.5024}); // 0.0014 from the last position: still nothing
    // The first move that counts: 0.01 from the last position opens the gesture and gives a delta
    // of 1, logged as "scratch 100". The move before it would also have counted had it been
    // measured from 0.5, at 0.0024.
    view.touchMoved({0.5, 0.5124});
    view.touchEnded();
    view.touchBegan({0.31, 0.2}); // the fader strip, for the whole stroke
    // Where the stroke began decides what it does. It moves on to 0.4 and still gives one fader
    // change of -0.135, with no scratch begun or ended.
    view.touchMoved({0.4, 0.3});
    view.touchEnded();
    view.mouseMotion(10); // within 0.06 s of a touch: nothing
    // Just past the 0.06 seconds for which a touch mutes the mouse; without it the motions below
    // would be ignored like the one above.
    now += 0.07;
    view.mouseMotion(0.1); // too small
    // Mouse steps reach the callback at full size: -3 is logged as -300.
    view.mouseMotion(-3);
    EXPECT_TRUE(view.scratchIsActive());
    view.touchBegan({0.1, 0.5});
    view.touchEnded();
    EXPECT_TRUE(view.scratchIsActive()) << "lifting a fader stroke leaves a mouse scratch to its timer";
    // The scratch is still open here, and it must be closed before the capture is reported as
    // released, hence "ended" before "release" in the list.
    DJTrackpadRelease::post();
    EXPECT_FALSE(view.isCapturing());
    EXPECT_EQ(calls,
        (std::vector<std::string>{
            "capture", "began", "scratch 100", "ended", "fader -135", "began", "scratch -300", "ended", "release"}));
}

TEST(DJDeckViewsTest, AMouseScratchEndsWhenTheMouseRestsFor85Milliseconds)
{
    using namespace std::chrono_literals;
    ViewsModel fixture;
    DJTrackpadCaptureView view(*fixture.clock);
    view.resize(390, 390);
    // Uptime can stand still because no touch is involved. The timer that ends a scratch runs on
    // the fixture's clock, which is advanced separately.
    view.uptime = [] { return 100.0; };
    int began = 0;
    int ended = 0;
    view.onScratchBegan = [&] { ++began; };
    view.onScratchEnded = [&] { ++ended; };
    view.setCapturing(true, false);
    view.mouseMotion(4);
    fixture.clock->advance(80ms);
    // Restarts the 85 ms, so the next 80 ms do not end the scratch even though 160 have passed
    // since it began.
    view.mouseMotion(4);
    fixture.clock->advance(80ms);
    EXPECT_TRUE(view.scratchIsActive()) << "0.16 s in, but only 0.08 s after the last step";
    EXPECT_EQ(ended, 0);
    // Now 90 ms after the last step, past the limit.
    fixture.clock->advance(10ms);
    EXPECT_FALSE(view.scratchIsActive());
    EXPECT_EQ(ended, 1);
    view.mouseMotion(-4);
    EXPECT_EQ(began, 2) << "the next step opens a new gesture";
    // Letting go without a notice still closes the open scratch, so each of the two begins has its
    // end.
    view.releaseCaptureSilently();
    EXPECT_EQ(ended, 2);
}

TEST(DJDeckViewsTest, TheRecordFollowsTheControlledDeckAndTheHandOnTheFaderWins)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    ExpandedDJDeckRoot root(model);
    root.resize(540, 590);
    // Done before any label is read; the title label is checked for null because the following
    // lines dereference it.
    root.resources()->setActive(true);
    QCoreApplication::processEvents();
    ASSERT_NE(root.titleLabel(), nullptr);
    EXPECT_EQ(root.titleLabel()->text(), QStringLiteral("No track loaded"));
    EXPECT_EQ(root.statusLabel()->text(), QStringLiteral("CLICK RECORD TO CONTROL"));

    DJDeckCoordinator& decks = model.djCoordinator();
    ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Lead.wav", 120))).ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(&root.controlledDeck(), &model.djDeck()) << "Track 2 is empty: Track 1";
    ASSERT_TRUE(QCoro::waitFor(model.djScratchDeck().load(fixture.track("Next.wav", 126))).ok());
    // One turn in 1.8 seconds is the speed of a 33 1/3 record, 200 degrees a second. The angle is
    // expected as 360, not wrapped back to 0.
    model.djScratchDeck().seek(1.8);
    QCoreApplication::processEvents();
    EXPECT_EQ(&root.controlledDeck(), &model.djScratchDeck());
    EXPECT_EQ(root.titleLabel()->text(), QStringLiteral("Next"));
    EXPECT_DOUBLE_EQ(root.recordView()->angle(), 360.0) << "1.8 s turns the record once";

    // Written to the model directly, then the roles are swapped. The scratch deck is now Track 1,
    // whose gain falls as a cosine: cos(0.25 * 90 degrees) is about 0.924.
    model.djCrossfaderPosition.set(0.25);
    model.djDeckRoleAssignment.set(DJDeckRoleAssignment::swapped);
    EXPECT_NEAR(model.djScratchDeck().outputGain.peek(), std::cos(0.25 * M_PI / 2), 1e-9)
        << "a swap reapplies the stored crossfader";

    // The state is set by hand, so no real mix has to run. Moving the fader cancels it and is
    // itself limited to 1, while a completed mix has nothing left to cancel and keeps its phase.
    model.djAIMixState.set(DJAIMixState::blending(0.3));
    root.setCrossfaderManually(1.4);
    EXPECT_EQ(model.djAIMixState.peek(), DJAIMixState::idle());
    EXPECT_EQ(model.djCrossfaderPosition.peek(), 1.0);
    model.djAIMixState.set(DJAIMixState::of(DJAIMixState::Phase::completed));
    root.setCrossfaderManually(0.4);
    EXPECT_EQ(model.djAIMixState.peek().phase, DJAIMixState::Phase::completed);
    QCoreApplication::processEvents();
    // The slider works in whole steps of a thousandth, so 0.4 stands at 400.
    EXPECT_EQ(root.crossfader()->value(), 400);
    EXPECT_EQ(root.crossfader()->accessibleDescription(), QStringLiteral("Track 1 60% \u00B7 Track 2 40%"));
    (void)decks;
}

// The visible controls of `card` that reach outside its rectangle, by name or text.
std::vector<std::string> controlsOutside(const QWidget& card)
{
    std::vector<std::string> outside;
    // Searches all levels, not just direct children, so controls nested inside a row are covered
    // too.
    for (const QWidget* child : card.findChildren<QWidget*>()) {
        // Hidden widgets may keep an old position, and empty ones draw nothing; neither counts as
        // sticking out.
        if (!child->isVisibleTo(&card) || child->size().isEmpty())
            continue;
        // A child's own position is relative to its parent, so it is mapped to the card before the
        // rectangles are compared.
        const QRect area(child->mapTo(&card, QPoint(0, 0)), child->size());
        if (!card.rect().contains(area)) {
            const auto* label = qobject_cast<const QLabel*>(child);
            outside.push_back(child->objectName().toStdString() + " " + (label ? label->text().toStdString() : ""));
        }
    }
    return outside;
}

TEST(DJDeckViewsTest, TheCardKeepsEveryControlInsideItsFrameInEveryState)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    DesktopDJDeckModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    card.setFixedWidth(310);
    card.show();
    // Taken once, with the card shown and empty. Only the width is fixed, so any state that needed
    // more room would show as a different height.
    const int height = card.height();
    const auto check = [&](const char* state) {
        QCoreApplication::processEvents();
        EXPECT_EQ(controlsOutside(card), std::vector<std::string>{}) << state;
        EXPECT_TRUE(card.mixButton()->isVisibleTo(&card)) << state;
        EXPECT_EQ(card.height(), height) << state << ": the card keeps its height";
    };
    check("idle");
    // Set by hand to hold the loading state still while it is checked, then cleared before a real
    // load uses the same flag.
    model.djDeck().isLoading.set(true);
    check("loading");
    model.djDeck().isLoading.set(false);
    ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Night Drive.wav", 124))).ok());
    check("one track");
    ASSERT_TRUE(QCoro::waitFor(model.djScratchDeck().load(fixture.track("Sunrise Edit.wav", 118))).ok());
    // Gives Track 2's tempo line its MATCH wording, so the two-track state is checked with the
    // longer text.
    model.djCoordinator().matchDJDeckTempo();
    check("two tracks");
    const std::string notAudio = fixture.support.file("A very long name for a file that is no song at all.mp3");
    testing::writeFile(notAudio, "not audio");
    // Loaded through the deck and not the card, yet the row must show the message, so it has to
    // come from the deck's state.
    EXPECT_FALSE(QCoro::waitFor(model.djScratchDeck().load(notAudio)).ok());
    check("two tracks and a refused file");
    EXPECT_TRUE(card.row(DJDeckSlot::scratch)->error()->isVisibleTo(&card));
}

// While a deck plays, its position moves about 30 times a second: only the playhead (when it reaches
// another pixel) and the time readout (when its text changes) are drawn again, never the rest of the
// card, whose buttons and labels are left as they are.
TEST(DJDeckViewsTest, APlayingDeckRedrawsOnlyWhatMoved)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    DesktopDJDeckModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    card.setFixedWidth(310);
    card.show();
    ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Night Drive.wav", 124))).ok());
    // The card shows the loaded track (its refresh is queued) and is drawn before the counting starts.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // Draws whatever is still pending before the filters are installed, so that the first paint of
    // the loaded track is not counted.
    card.repaint();
    DJDeckTrackRow* row = card.row(DJDeckSlot::primary);
    testing::PaintCounter rowPaints;
    testing::PaintCounter playPaints;
    testing::PaintCounter waveformPaints;
    // Each filter counts the paints of its own widget only, which is what lets the test tell the
    // row, the button and the strip apart.
    row->installEventFilter(&rowPaints);
    row->playButton()->installEventFilter(&playPaints);
    row->waveform()->installEventFilter(&waveformPaints);
    const double duration = model.djDeck().duration.peek();
    // Keeps every position set below inside the track and the division further down meaningful.
    ASSERT_GT(duration, 2.0);
    // Two seconds of positions at 30 a second.
    for (int i = 0; i <= 60; ++i) {
        // The position is moved by hand, without playback. Events are processed after each step,
        // as otherwise Qt would merge the updates into one paint and the counts would say nothing.
        model.djDeck().currentTime.set(i / 30.0);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(row->time()->text().toStdString(), djDeckTimeText(2.0) + " / " + djDeckTimeText(duration));
    EXPECT_EQ(playPaints.paints, 0) << "the play button is not drawn again";
    EXPECT_LE(rowPaints.paints, waveformPaints.paints + 3)
        << "the row is drawn only beneath what moved (the playhead and two new readouts)";
    // The distance the playhead covers in device pixels. A 200-pixel strip on a 20-second track
    // would give 20, allowing 21 paints for the 61 positions.
    const double pixels = 2.0 / duration * row->waveform()->width() * row->waveform()->devicePixelRatioF();
    EXPECT_LE(waveformPaints.paints, static_cast<int>(std::ceil(pixels)) + 1)
        << "once per pixel the playhead moves, not once per position";
    // The lower bound is needed as well: a strip that never redrew would satisfy every limit
    // above.
    EXPECT_GT(waveformPaints.paints, 0) << "the playhead moves";
}

TEST(DJDeckViewsTest, TheCardAndTheRecordShowEveryTextWholeAndTheFullCrossfader)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Night Drive.wav", 124, 20))).ok());
    ASSERT_TRUE(QCoro::waitFor(model.djScratchDeck().load(fixture.track("Sunrise Edit.wav", 118, 20))).ok());
    // Matching first makes Track 2's tempo line longer, and that is the text that has to fit.
    model.djCoordinator().matchDJDeckTempo();
    const auto showsWhole = djdeck_views::labelShowsWhole;

    // The card at the width of a dashboard column.
    DesktopDJDeckModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    card.setFixedWidth(310);
    card.show();
    QCoreApplication::processEvents();
    for (const DJDeckSlot slot : {DJDeckSlot::primary, DJDeckSlot::scratch}) {
        DJDeckTrackRow* row = card.row(slot);
        EXPECT_TRUE(showsWhole(row->title(), &card)) << row->title()->text().toStdString();
        EXPECT_TRUE(showsWhole(row->tempo(), &card)) << row->tempo()->text().toStdString();
    }
    EXPECT_TRUE(card.row(DJDeckSlot::scratch)->tempo()->text().contains(QStringLiteral("MATCH")));
    // The button's bottom edge, mapped to the card's coordinates, must not lie below the card.
    EXPECT_LE(card.mixButton()->mapTo(&card, QPoint(0, card.mixButton()->height())).y(), card.height())
        << "everything fits the card's height";

    // The record panel: a crossfader row 330 points wide and every hint whole.
    ExpandedDJDeckRoot root(model);
    root.resize(540, 590);
    root.resources()->setActive(true);
    root.show();
    QCoreApplication::processEvents();
    ASSERT_NE(root.crossfader(), nullptr);
    EXPECT_EQ(root.crossfader()->parentWidget()->width(), 330);
    const auto hints = djdeck_views::recordHintLabels(root);
    for (const QLabel* hint : hints)
        EXPECT_TRUE(showsWhole(hint, &root)) << hint->text().toStdString();
    // Without the count, the loop above would pass on an empty list of hints.
    EXPECT_EQ(hints.size(), 5);
}

// The WCAG contrast ratio of the label's text with its background, as drawn in `picture` (the root's
// pixels): the background is the colour most of the label's pixels have, the text the pixel farthest
// from it in luminance.
double textContrast(const QImage& picture, const QWidget& root, const QLabel& label)
{
    // Relative luminance from 0 for black to 1 for white: each channel is first turned from its
    // sRGB value into linear light and then weighted, green the most.
    const auto luminance = [](QRgb pixel) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
    };
    // Label coordinates serve directly as pixel coordinates of the picture, which holds while one
    // widget unit is one pixel.
    const QRect area(label.mapTo(&root, QPoint(0, 0)), label.size());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    const QRgb background
        = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first;
    const double ground = luminance(background);
    // Starts at the background, so a label with no visible text ends with a ratio of 1 and fails.
    // Smoothed glyph edges lie between the two colours, so the farthest pixel is the solid part of
    // a letter.
    double text = ground;
    for (const auto& [pixel, count] : counts) {
        if (std::abs(luminance(pixel) - ground) > std::abs(text - ground))
            text = luminance(pixel);
    }
    // The lighter of the two goes on top, so light text on dark and dark text on light are
    // measured alike. Black on white gives 1.05 / 0.05 = 21.
    return (std::max(text, ground) + 0.05) / (std::min(text, ground) + 0.05);
}

TEST(DJDeckViewsTest, TheRecordPanelsTitleAndHintsReadOnADarkWallpaperInBothAppearances)
{
    for (const bool dark : {false, true}) {
        ViewsModel fixture;
        AppModel& model = *fixture.model;
        // Set before the panel is made, so that it is built in the appearance under test.
        model.usesDarkDesktopAppearance.set(dark);
        ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Late Night Set.wav", 120))).ok());
        ExpandedDJDeckRoot root(model);
        root.resize(540, 590);
        root.resources()->setActive(true);
        // What shows through the panel: a near-black wallpaper.
        QPalette wallpaper = root.palette();
        // The luminance of this colour is about 0.0045. Where it shows through unmixed, a ratio of
        // 4.5 asks for text of at least about 4.5 * 0.0545 - 0.05 = 0.195.
        wallpaper.setColor(QPalette::Window, QColor(14, 14, 16));
        root.setPalette(wallpaper);
        // Makes the root paint its window colour first, so the grabbed picture has the wallpaper
        // behind everything the panel leaves clear.
        root.setAutoFillBackground(true);
        root.show();
        QCoreApplication::processEvents();
        const QImage picture = root.grab().toImage();
        ASSERT_NE(root.titleLabel(), nullptr);
        EXPECT_GE(textContrast(picture, root, *root.titleLabel()), 4.5) << "title, dark " << dark;
        EXPECT_GE(textContrast(picture, root, *root.statusLabel()), 4.5) << "status, dark " << dark;
        for (const QLabel* hint : djdeck_views::recordHintLabels(root))
            EXPECT_GE(textContrast(picture, root, *hint), 4.5) << hint->text().toStdString() << ", dark " << dark;
    }
}

TEST(DJDeckViewsTest, ThePanelsKeysDriveTheCrossfaderAndTempo)
{
    ViewsModel fixture;
    AppModel& model = *fixture.model;
    QtScreenProvider screens;
    DesktopDJDeckPanelController controller(screens);
    controller.install(model);
    DesktopDJDeckPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    // Installing again must neither replace the panel nor leave the pointer held here dangling.
    controller.install(model);
    EXPECT_EQ(controller.panel(), panel) << "one panel for good";
    EXPECT_EQ(panel->size(), QSize(540, 590));

    ASSERT_TRUE(QCoro::waitFor(model.djDeck().load(fixture.track("Lead.wav", 120))).ok());
    controller.setDashboardIsVisible(true);
    model.djDeckIsExpanded = true;
    // Applies both conditions set above. The end of the test withdraws only the first, with the
    // deck still expanded, and the panel must hide.
    controller.updateVisibility();
    EXPECT_TRUE(panel->isVisible());
    panel->activateWindow();
    QCoreApplication::processEvents();
    // The key checks need an active panel, and some platforms do not activate a window on request;
    // the test is then skipped, not failed.
    if (!panel->isActiveWindow())
        GTEST_SKIP() << "the platform gives the panel no keyboard";
    // Passes the key straight to the controller; the result tells whether it was taken. Z works
    // with Shift held, but with Control or Alt the keys must be left for others.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return controller.handleKey(&event);
    };
    EXPECT_TRUE(press(Qt::Key_C));
    EXPECT_EQ(model.djCrossfaderPosition.peek(), 1.0);
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ShiftModifier));
    EXPECT_EQ(model.djCrossfaderPosition.peek(), 0.0);
    EXPECT_FALSE(press(Qt::Key_X, Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_Z, Qt::AltModifier));
    const double rate = model.djDeck().playbackRate.peek();
    EXPECT_TRUE(press(Qt::Key_Up)) << "Track 2 is empty: Track 1 speeds up";
    EXPECT_GT(model.djDeck().playbackRate.peek(), rate);

    bool released = false;
    // Connected only now, so that a release posted earlier in the test cannot be mistaken for the
    // one that hiding has to cause.
    QObject::connect(&DJTrackpadRelease::instance(), &DJTrackpadRelease::released, panel, [&] { released = true; });
    controller.setDashboardIsVisible(false);
    controller.updateVisibility();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(released) << "hiding asks the capture to let go";
}

} // namespace quillfen::dj_deck_views_test
