/*
 * Drives the drum pads with hand-made mouse and key events and watches the effect in the synth
 * service. A mouse press puts the pad's note into the service's set of pressed preview notes, and
 * a release, hiding or deletion takes it out. Keys start a voice without leaving a held note, so
 * that test counts the renderer's voices instead.
 */
#include "Quillfen/SynthStudio/Views/SynthDrumPads.h"

#include "SynthStudioViewsFixture.h"

#include <QKeyEvent>

namespace quillfen::drum_pads_test {

class DrumPadsTest : public testing::SynthStudioViewsFixture {
protected:
    SynthDrumPads* makePads()
    {
        synth().setActive(true);
        // The fixture takes over the view, and the tests work with the plain pointer it hands
        // back.
        auto* view = keep(std::make_unique<SynthDrumPads>(synth(), SynthStudioStyle{}));
        view->resize(600, 40);
        view->show();
        settle();
        return view;
    }
    static void press(QWidget* pad, QPointF at)
    {
        // The event reaches the pad before sendEvent returns, so it can live on the stack and the
        // test can check the outcome at once.
        QMouseEvent event(QEvent::MouseButtonPress, at, pad->mapToGlobal(at.toPoint()), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(pad, &event);
    }
    static void moveTo(QWidget* pad, QPointF at)
    {
        // A move names no button as its cause but reports the left one as still down, which makes
        // it a drag.
        QMouseEvent event(
            QEvent::MouseMove, at, pad->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pad, &event);
    }
    static void release(QWidget* pad, QPointF at)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, at, pad->mapToGlobal(at.toPoint()), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(pad, &event);
    }
    bool held(int note) const { return service->pressedPreviewNotes().count(note) == 1; }
};

TEST_F(DrumPadsTest, PadsPlayTheKitNotesInTitleOrder)
{
    auto* pads = makePads();
    // The order is by position, not by note: 46 comes before 45. Other tests pick pads by these
    // indexes, such as 5 for the high tom, note 50.
    const std::vector<std::pair<QString, int>> expected{{"Kick", 36}, {"Snare", 38}, {"Closed hat", 42},
        {"Open hat", 46}, {"Low tom", 45}, {"High tom", 50}, {"Clap", 39}, {"Rim", 37}, {"Crash", 49}, {"Ride", 51},
        {"Shaker", 54}, {"Cowbell", 56}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pads->pads()[i]->accessibleName(), expected[i].first);
        EXPECT_EQ(pads->pads()[i]->note(), expected[i].second);
    }
}

TEST_F(DrumPadsTest, APressHoldsTheNoteUntilTheReleaseWhereverItEnds)
{
    auto* pads = makePads();
    SynthDrumPad* snare = pads->pads()[1];
    press(snare, QPointF(5, 5));
    EXPECT_TRUE(snare->isHeld());
    EXPECT_TRUE(held(38));
    moveTo(snare, QPointF(400, 80)); // off the pad
    moveTo(snare, QPointF(6, 6));
    EXPECT_TRUE(held(38)) << "moving never retriggers or releases";
    // The event is sent straight to the pad although the point lies outside it, as Qt does for the
    // widget that took the press.
    release(snare, QPointF(400, 80));
    EXPECT_FALSE(snare->isHeld());
    EXPECT_FALSE(held(38));

    // A pad that goes away while held releases its note.
    SynthDrumPad* kick = pads->pads()[0];
    press(kick, QPointF(5, 5));
    // Without this check the expectation after hiding could pass for a note that never started.
    ASSERT_TRUE(held(36));
    pads->hide();
    EXPECT_FALSE(held(36));
    EXPECT_FALSE(kick->isHeld());

    // The keyboard deletes the pads when the track stops playing the drum kit: a held pad releases its
    // note then too, without being hidden first.
    auto shown = std::make_unique<SynthDrumPads>(synth(), SynthStudioStyle{});
    shown->resize(600, 40);
    shown->show();
    press(shown->pads()[5], QPointF(5, 5));
    ASSERT_TRUE(held(50));
    shown.reset();
    EXPECT_FALSE(held(50));
}

TEST_F(DrumPadsTest, KeysPlayANoteOnAndOffWithoutHolding)
{
    auto* pads = makePads();
    // The voice list may be read only under the renderer's lock. The guard ends with the lambda,
    // so the lock is free again when the next key event is sent.
    const auto voices = [this] {
        std::lock_guard guard(synth().renderer().lock());
        return synth().renderer().voicesLocked().size();
    };
    struct Case {
        int pad;
        int key;
        bool plays;
    };
    // Carries the count forward, because voices from earlier rows may still be sounding.
    std::size_t sounding = voices();
    for (const Case c : {Case{8, Qt::Key_Space, true}, Case{9, Qt::Key_Return, true}, Case{10, Qt::Key_A, false}}) {
        SynthDrumPad* pad = pads->pads()[static_cast<std::size_t>(c.pad)];
        QKeyEvent down(QEvent::KeyPress, c.key, Qt::NoModifier);
        // No key release follows, so the note-off must come from the key press itself.
        QCoreApplication::sendEvent(pad, &down);
        EXPECT_FALSE(pad->isHeld());
        EXPECT_FALSE(held(pad->note())) << "note-on and note-off at once";
        EXPECT_EQ(voices(), sounding + (c.plays ? 1 : 0)) << "a voice starts for Space and Return only: " << c.key;
        sounding = voices();
    }
}

TEST_F(DrumPadsTest, ANoteHeldElsewhereIsReleasedByThePad)
{
    auto* pads = makePads();
    // Pad 2 plays the same note 42. The set keeps one entry per note whoever pressed it, so the
    // pad's release also ends the earlier hold.
    synth().pressNote(42, 90); // the computer keyboard holds it
    SynthDrumPad* hat = pads->pads()[2];
    press(hat, QPointF(5, 5));
    EXPECT_TRUE(hat->isHeld());
    release(hat, QPointF(5, 5));
    EXPECT_FALSE(held(42));
}

} // namespace quillfen::drum_pads_test
