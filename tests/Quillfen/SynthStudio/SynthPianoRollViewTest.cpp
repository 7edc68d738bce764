/*
 * Drives the piano roll widget with mouse events, button clicks and typed text, then checks the
 * notes the renderer holds rather than what the widget shows. Edits are carried out as studio
 * work, so a test calls finishStudioWork before it reads their result, and settle before it reads
 * view state that follows a click or a changed value. Start bar, zoom, fit and follow are values
 * of the synth object that tests both set and read, while selection and pitch range are asked of
 * the view.
 */
#include "Quillfen/SynthStudio/Views/SynthPianoRollView.h"

#include "SynthStudioViewsFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

namespace quillfen::piano_roll_view_test {

class PianoRollViewTest : public testing::SynthStudioViewsFixture {
protected:
    // The fixture takes over the unique_ptr, so callers must not delete the returned pointer.
    // Size, show and settle come first because tests compute mouse positions from the laid-out
    // frame.
    SynthPianoRollView* makeRoll()
    {
        auto* view = keep(std::make_unique<SynthPianoRollView>(synth(), SynthStudioStyle{}));
        view->resize(560, 420);
        view->show();
        settle();
        return view;
    }
    // The centre of a note's rectangle on the canvas.
    static QPointF centreOf(SynthPianoRollView* view, const SynthTrackNote& n)
    {
        const auto r = view->frame().noteRect(n);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // Copies track 0 as the renderer has it, so a list taken before an edit can be compared with
    // one taken after. A track without note storage gives an empty list.
    std::vector<SynthTrackNote> trackNotes() const
    {
        std::vector<SynthTrackNote> result;
        const auto& storage = service->renderer().studio().track(0).notes;
        if (storage)
            for (std::int64_t i = 0; i < storage->count; ++i)
                result.push_back(storage->at(i));
        return result;
    }
};

TEST_F(PianoRollViewTest, ADragCommitsOneEditWhenItEnds)
{
    giveNotes(0, {note(4, 2, 60, 1), note(8, 1, 64, 2)});
    auto* roll = makeRoll();
    const auto f = roll->frame();
    const double beat = f.beatArea() / f.length;
    const double rowHeight = f.height / f.rowCount;
    const auto before = trackNotes();
    const QPointF from = centreOf(roll, before[0]);

    QWidget* canvas = roll->canvas();
    const QPointF global = canvas->mapToGlobal(QPoint(0, 0));
    // The events are sent one by one instead of through drag, so the notes can be checked between
    // moves. For a move, Qt expects no button as the cause and the held one in the button mask.
    QMouseEvent press(QEvent::MouseButtonPress, from, global + from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    // Each step goes half a beat right and half a row up. Four steps make two beats and two rows,
    // so beat 4 becomes 6 and pitch 60 becomes 62.
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = from + QPointF(beat * step / 2, -rowHeight * step / 2);
        QMouseEvent move(QEvent::MouseMove, at, global + at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        settle();
        EXPECT_FALSE(synth().studioBusy.peek()) << "nothing is sent while the pointer moves";
        EXPECT_EQ(trackNotes(), before);
    }
    const QPointF to = from + QPointF(2 * beat, -2 * rowHeight);
    QMouseEvent release(QEvent::MouseButtonRelease, to, global + to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
    EXPECT_EQ(roll->selectedID(), 1u);
    finishStudioWork();

    auto after = trackNotes();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_DOUBLE_EQ(after[0].beat, 6);
    EXPECT_EQ(after[0].pitch, 62);
    EXPECT_DOUBLE_EQ(after[0].duration, 2);
    EXPECT_EQ(after[0].id, 1u);
    EXPECT_EQ(after[0].seed, before[0].seed);
    EXPECT_EQ(after[1], before[1]);

    // The right edge resizes; a click only selects.
    const auto r = roll->frame().noteRect(after[0]);
    // Two points inside the right edge lies in the resize zone, and one beat of travel turns
    // duration 2 into 3 while the start stays at 6. The rectangle is taken anew because the note
    // has moved.
    drag(canvas, QPointF(r.right() - 2, r.y + 2), QPointF(r.right() - 2 + beat, r.y + 2));
    finishStudioWork();
    EXPECT_DOUBLE_EQ(trackNotes()[0].duration, 3);
    EXPECT_DOUBLE_EQ(trackNotes()[0].beat, 6);
    const auto resizedNotes = trackNotes();
    drag(canvas, centreOf(roll, resizedNotes[1]), centreOf(roll, resizedNotes[1]) + QPointF(1, 1));
    finishStudioWork();
    EXPECT_EQ(trackNotes(), resizedNotes) << "a click only selects";
    EXPECT_EQ(roll->selectedID(), 2u);
    EXPECT_EQ(child<QComboBox>(roll, "notePicker")->currentText(), "64 · 8.00");
}

TEST_F(PianoRollViewTest, ClicksAndButtonsAddAndDeleteNotes)
{
    auto* roll = makeRoll();
    QWidget* canvas = roll->canvas();
    EXPECT_EQ(roll->frame().lowestPitch, 48);
    drag(canvas, QPointF(10, 50), QPointF(10, 50));
    finishStudioWork();
    EXPECT_TRUE(trackNotes().empty()) << "the key gutter adds nothing";

    // Beat 2 on row 0 (pitch 71).
    const auto f = roll->frame();
    // The position comes from the live frame, since the layout decides how wide a beat is.
    const double at = SynthPianoRollFrame::keyGutter + 2 * f.beatArea() / f.length;
    drag(canvas, QPointF(at, 3), QPointF(at, 3));
    finishStudioWork();
    ASSERT_EQ(trackNotes().size(), 1u);
    EXPECT_DOUBLE_EQ(trackNotes()[0].beat, 2);
    EXPECT_EQ(trackNotes()[0].pitch, 71);
    EXPECT_DOUBLE_EQ(trackNotes()[0].duration, 0.25) << "one sixteenth, the default grid";
    EXPECT_EQ(trackNotes()[0].velocity, 100);
    EXPECT_FALSE(roll->selectedID());

    child<QPushButton>(roll, "addNote")->click();
    finishStudioWork();
    ASSERT_EQ(trackNotes().size(), 2u);
    // The button's note starts at beat 0, ahead of the one at beat 2, so index 0 is now the new
    // note.
    EXPECT_EQ(trackNotes()[0].pitch, 60) << "an octave above the lowest row";
    EXPECT_DOUBLE_EQ(trackNotes()[0].duration, 1);

    // The steppers, the start field and the delete button act on the selected note, so selecting
    // comes first.
    roll->setSelectedID(trackNotes()[0].id);
    settle();
    child<StudioStepper>(roll, "noteStepper")->incrementButton()->click();
    finishStudioWork();
    EXPECT_EQ(trackNotes()[0].pitch, 61);
    child<StudioStepper>(roll, "velocityStepper")->decrementButton()->click();
    finishStudioWork();
    EXPECT_EQ(trackNotes()[0].velocity, 99);

    // Refused values leave the note as it was.
    auto* start = child<QLineEdit>(roll, "startBeatField");
    // setText clears a line edit's modified flag and does not emit editingFinished, so the test
    // supplies both to pass for typing.
    start->setText("-1");
    start->setModified(true);
    emit start->editingFinished();
    finishStudioWork();
    EXPECT_DOUBLE_EQ(trackNotes()[0].beat, 0);
    start->setText(QLocale().toString(3.5)); // as the user writes it ("3,5" in German)
    start->setModified(true);
    emit start->editingFinished();
    finishStudioWork();
    // At 3.5 the note now follows the one at beat 2, hence index 1.
    EXPECT_DOUBLE_EQ(trackNotes()[1].beat, 3.5);

    child<QPushButton>(roll, "deleteNote")->click();
    finishStudioWork();
    EXPECT_EQ(trackNotes().size(), 1u);
    EXPECT_FALSE(roll->selectedID());
    EXPECT_EQ(child<QComboBox>(roll, "notePicker")->currentText(), "None");
}

TEST_F(PianoRollViewTest, ADrumKitTrackStartsItsRangeAtC2)
{
    // The instrument is set before the view exists, so this covers the initial range. The add
    // button then gives 36 + 12 = 48.
    synth().setTrackInstrument(0, "drumKit");
    auto* roll = makeRoll();
    EXPECT_EQ(roll->lowestPitch(), 36);
    child<QPushButton>(roll, "addNote")->click();
    finishStudioWork();
    EXPECT_EQ(trackNotes()[0].pitch, 48);
}

TEST_F(PianoRollViewTest, NothingIsEditedWhilePlayingBusyOrShowingTheOverview)
{
    giveNotes(0, {note(0, 1, 60, 1)});
    auto* roll = makeRoll();
    QWidget* canvas = roll->canvas();
    synth().togglePlayback();
    settle();
    ASSERT_TRUE(synth().studioStatus.peek().playing);
    EXPECT_FALSE(child<QWidget>(roll, "addNote")->isEnabled());
    drag(canvas, QPointF(200, 50), QPointF(200, 50));
    finishStudioWork();
    EXPECT_EQ(trackNotes().size(), 1u);
    synth().togglePlayback();
    settle();

    // The last note starts at 512 × 0.03 = 15.36, so all 513 lie within the first four bars of 16
    // beats. Pitches run from 60 to 71, which puts the fitted bottom row at 60 − 2 = 58.
    std::vector<SynthTrackNote> dense;
    for (std::uint32_t i = 1; i <= 513; ++i)
        dense.push_back(note((i - 1) * 0.03, 0.02, 60 + static_cast<int>(i % 12), i));
    giveNotes(0, dense);
    finishStudioWork();
    EXPECT_TRUE(roll->showsOverview());
    EXPECT_EQ(child<QLabel>(roll, "pianoRollHint")->text(), "Overview · zoom in to edit notes");
    EXPECT_FALSE(child<QWidget>(roll, "addNote")->isEnabled());
    drag(canvas, QPointF(300, 50), QPointF(300, 50));
    finishStudioWork();
    EXPECT_EQ(trackNotes().size(), 513u);
    EXPECT_TRUE(roll->usesFittedPitchRange());
    EXPECT_EQ(roll->frame().lowestPitch, 58) << "fitted to the overview";
}

TEST_F(PianoRollViewTest, PagingZoomFitAndFollow)
{
    giveNotes(0, {note(0, 1, 60, 1), note(60, 2, 72, 2)});
    auto* roll = makeRoll();
    auto* zoomIn = child<QToolButton>(roll, "zoomIn");
    auto* zoomOut = child<QToolButton>(roll, "zoomOut");
    auto* field = child<QLineEdit>(roll, "firstBarField");

    field->setText("3");
    emit field->editingFinished();
    settle();
    EXPECT_EQ(synth().editorStartBar.peek(), 3);
    // A page is the four visible bars; 3 − 4 = −1 is held at bar 1.
    child<QToolButton>(roll, "previousPage")->click();
    settle();
    EXPECT_EQ(synth().editorStartBar.peek(), 1) << "never before bar 1";
    // Out-of-range bars are clamped rather than refused, and the field is rewritten to the bar in
    // use.
    for (const auto& [typed, shown] :
        std::vector<std::pair<QString, int>>{{"0", 1}, {"-4", 1}, {"999999999", 250000000}}) {
        field->setText(typed);
        emit field->editingFinished();
        settle();
        EXPECT_EQ(synth().editorStartBar.peek(), shown) << typed.toStdString();
        EXPECT_EQ(field->text(), QString::number(shown));
    }
    synth().editorStartBar = 1;
    settle();

    // Each zoom step doubles or halves the bar count. At 8 bars the pitch range is fitted: 60 − 2
    // = 58 at the bottom, and 24 rows end at 81.
    zoomOut->click();
    settle();
    EXPECT_EQ(synth().editorVisibleBars.peek(), 8);
    EXPECT_EQ(child<QLabel>(roll, "visibleBarsText")->text(), "8 bars");
    EXPECT_TRUE(roll->usesFittedPitchRange());
    EXPECT_FALSE(child<StudioStepper>(roll, "pitchStepper")->isEnabled());
    EXPECT_EQ(child<StudioStepper>(roll, "pitchStepper")->text(), "Pitch 58–81");
    zoomIn->click();
    settle();
    EXPECT_EQ(synth().editorVisibleBars.peek(), 4);
    EXPECT_EQ(roll->lowestPitch(), 58) << "zooming in to edit starts at the fitted range";
    zoomIn->click();
    zoomIn->click();
    settle();
    EXPECT_EQ(synth().editorVisibleBars.peek(), 1);
    EXPECT_EQ(child<QLabel>(roll, "visibleBarsText")->text(), "1 bars") << "the readout's one form";
    EXPECT_FALSE(zoomIn->isEnabled());

    // Fitting rounds the song's end up to whole bars: 60 + 2 = 62 beats are 15.5 bars, so 16. The
    // longer song below ends at beat 102, which is 25.5 bars, so 26.
    child<QPushButton>(roll, "fitSong")->click();
    settle();
    EXPECT_TRUE(synth().editorFitsSong.peek());
    EXPECT_EQ(synth().editorVisibleBars.peek(), 16) << "62 beats";
    EXPECT_TRUE(roll->isNavigationLocked());
    EXPECT_FALSE(child<QWidget>(roll, "nextPage")->isEnabled());
    EXPECT_FALSE(field->isEnabled());

    // A longer song refits the window at once.
    giveNotes(0, {note(0, 1, 60, 1), note(100, 2, 72, 2)});
    settle();
    EXPECT_EQ(synth().editorVisibleBars.peek(), 26);

    // Following the playhead while playing locks the paging; turning it off keeps the window.
    zoomIn->click();
    settle();
    EXPECT_FALSE(synth().editorFitsSong.peek());
    synth().editorVisibleBars = 4;
    synth().editorStartBar = 1;
    synth().setActive(true);
    synth().togglePlayback();
    settle();
    EXPECT_TRUE(roll->isNavigationLocked());
    EXPECT_FALSE(child<QWidget>(roll, "startHere")->isEnabled());
    auto* follow = child<QToolButton>(roll, "followPlayback");
    EXPECT_TRUE(follow->isChecked());
    follow->click();
    settle();
    EXPECT_FALSE(synth().editorFollowsPlayback.peek());
    EXPECT_FALSE(roll->isNavigationLocked());
    // Five bars on at 120 bpm: the window stays until following is turned on again.
    audio->pull(5 * 4 * 24000 + 1000, 4096);
    synth().refreshStudioStatus();
    settle();
    // At 120 bpm a beat is 24000 frames, so five bars of four beats take 480000, and the extra
    // 1000 carry playback just past beat 20.
    ASSERT_GT(synth().studioStatus.peek().beat, 20);
    EXPECT_EQ(synth().editorStartBar.peek(), 1);
    follow->click();
    settle();
    // Beat 20 opens bar 6, and pages of four bars start at 1, 5 and 9.
    EXPECT_EQ(synth().editorStartBar.peek(), 5) << "the page of the playing beat";
    synth().togglePlayback();
    settle();

    // Bar 5 begins at beat (5 − 1) × 4 = 16. Playback was stopped first because startHere is
    // disabled while the view follows it.
    synth().editorStartBar = 5;
    settle();
    child<QPushButton>(roll, "startHere")->click();
    EXPECT_DOUBLE_EQ(synth().studioStatus.peek().beat, 16);
}

TEST_F(PianoRollViewTest, ChangingTheTrackClearsTheSelection)
{
    giveNotes(0, {note(0, 1, 60, 1)});
    auto* roll = makeRoll();
    roll->setSelectedID(1);
    settle();
    EXPECT_TRUE(child<QWidget>(roll, "deleteNote")->isVisible());
    // The drum kit is assigned before the switch, so selecting the track has to bring the bottom
    // row of 36. The id selected on track 0 must not carry over to track 1.
    synth().setTrackInstrument(1, "drumKit");
    synth().selectedTrack = 1;
    settle();
    EXPECT_FALSE(roll->selectedID());
    EXPECT_EQ(roll->lowestPitch(), 36);
    EXPECT_FALSE(child<QWidget>(roll, "deleteNote")->isVisible());
}

} // namespace quillfen::piano_roll_view_test
