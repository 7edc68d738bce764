// The media editor's inspector column: which sections and settings it shows for each mode and
// selection, what its readouts say, and how its fields, sliders, menus and the equaliser's graph change
// the editor (continuous drags as one undo step each), driven by the events a user makes; and its pages
// pictured on a virtual X display, kept under the build folder's test-artifacts.
#include "Quillfen/VideoEditor/Views/VideoEditorInspector.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/EditorFineSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorAudioProcessingSection.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorClipInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorColorInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCompressionKnob.h"
#include "Quillfen/VideoEditor/Views/VideoEditorDurationText.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEqualizerGraph.h"
#include "Quillfen/VideoEditor/Views/VideoEditorLevelAutomation.h"
#include "Quillfen/VideoEditor/Views/VideoEditorSoundInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineMenus.h"
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWhiteBalancePicker.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VisualTextOrder.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::inspector_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_EDITOR_INSPECTOR_SCREENSHOT_CHILD";

// Delivers one left-button event straight to the widget, and it has been handled when the call
// returns, so a test can check the editor on the next line. The point is in the widget's own
// coordinates and may lie outside it, which is how drags past an edge are made.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // The last but one argument is the state of the buttons after the event: the left button is
    // still held for a press or a move, and none is held for a release. A release sent with the
    // left button still listed would look like a drag that goes on.
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press at the first point, moves through the others and a release at the last.
void drag(QWidget& widget, const std::vector<QPointF>& points)
{
    // The list must hold at least one point, since front() and back() of an empty vector are
    // undefined. With a single point the loop below does nothing, so the call is a press and a
    // release in one place, a plain click.
    mouse(widget, QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    for (std::size_t i = 1; i < points.size(); ++i)
        mouse(widget, QEvent::MouseMove, points[i], Qt::LeftButton);
    // The release repeats the last point, so it adds no movement of its own. The widgets end an
    // undo step at the release, so leaving it out would let the next drag run into this one.
    mouse(widget, QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

// A drag along a horizontal slider through the given fractions of its width.
void slide(QWidget& slider, std::initializer_list<double> fractions)
{
    // Fractions are taken from the slider's width at the time of the call, so the widget must be
    // shown and laid out first. Values outside 0 to 1 are meant: on a slider 200 pixels wide, -0.4
    // gives x = -80, a pointer dragged past the left end, which tests that the value is held at
    // its limit.
    std::vector<QPointF> points;
    for (double f : fractions)
        points.emplace_back(f * slider.width(), slider.height() / 2.0);
    drag(slider, points);
}

// Sends the four events Qt gives for a double-click, where the second press arrives as
// MouseButtonDblClick. The first press and release are ordinary ones, so a widget that also reacts
// to single presses acts on them before it sees the double-click.
void doubleClick(QWidget& widget, QPointF at)
{
    mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
    mouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Sends one key press per UTF-16 unit, with no release, directly to the widget, whatever has the
// keyboard focus. A character outside the basic plane would go out as two events, one for each
// half of its pair.
void type(QWidget& widget, const QString& text)
{
    for (const QChar c : text) {
        // The key code is 0 and only the text is filled in, so the field takes the event as typed
        // text and not as a shortcut or a cursor key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
    }
}

// Sends only the event a field gets when focus comes or goes; the application's focus widget does
// not change. Code that listens to the event is exercised this way, while hasFocus() on the widget
// would not follow.
void focus(QWidget& widget, bool in)
{
    QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&widget, &event);
}

// Searches all descendants by object name. A missing label gives a text no label carries, so a
// comparison fails with a readable message and no null pointer is followed.
QString labelText(const QWidget& root, const char* name)
{
    const auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// An application model on a manual clock whose editor holds a video and an audio track, with an
// inspector for it on demand.
struct Inspector {
    // The order of the members matters, as they are destroyed from last to first: the view goes
    // before the state and the model it refers to, and the temporary directory goes last. The
    // model takes its clock and its directory in its initialiser, so both must stand above it.
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorModel& editor = model->videoEditor();
    VideoEditorWorkbenchState state{false};
    // Fixed tracks with ids of their own, so that addClip can place each clip on the track of its
    // kind.
    VideoEditorTrack videoTrack{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
    VideoEditorTrack audioTrack{Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"};
    // Empty until show() is called; settle() and the tests that use the view depend on that.
    // PictureWindow hands its view on to a scroll area and leaves this pointer empty, so settle()
    // must not be called there.
    std::unique_ptr<VideoEditorInspector> view;

    // Fills the editor while it is marked as restoring a project and lowers the mark again before
    // any test acts. The history is cleared last, so that undoDepth() starts at 0 and the tests
    // can compare it with small fixed numbers.
    Inspector()
    {
        editor.isRestoringProject = true;
        editor.tracks = std::vector<VideoEditorTrack>{videoTrack, audioTrack};
        editor.clips = std::vector<VideoEditorClip>{};
        editor.textClips = std::vector<VideoEditorTextClip>{};
        editor.projectName = std::string("Trip");
        editor.isRestoringProject = false;
        editor.clearUndoHistory();
    }

    // Adds a clip four seconds long on the track of its kind and returns its id, which tests use
    // from then on to find it. A clip of kind audio has sound whatever hasAudio says; for a video
    // clip the argument decides both whether the source has sound and whether the clip includes
    // it.
    Uuid addClip(VideoEditorMediaKind kind, bool hasAudio, std::string title = "Beach.mov")
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        // The file name comes from the random id, so clips that share the default title still
        // differ in their paths.
        clip.url = support.file(clip.id.toString() + ".mov");
        clip.title = std::move(title);
        clip.kind = kind;
        clip.hasAudio = hasAudio || kind == VideoEditorMediaKind::audio;
        clip.includesAudio = hasAudio || kind == VideoEditorMediaKind::audio;
        clip.sourceDuration = 4;
        clip.trackID = kind == VideoEditorMediaKind::video ? videoTrack.id : audioTrack.id;
        // Comes after sourceDuration is set, as the map is built from the finished clip, and
        // before the clip is put in the list, so that the views never see it half made.
        clip.rebuildTimeMap();
        editor.clips.mutate([&](auto& list) { list.push_back(clip); });
        return clip.id;
    }

    // Adds a three-second overlay. A linked one carries a random clip id that matches no clip in
    // the list, which is enough for tests that only look at whether a link is there.
    Uuid addText(bool linked = false)
    {
        VideoEditorTextClip text;
        text.id = Uuid::random();
        text.text = "Hello";
        text.duration = 3;
        if (linked)
            text.linkedClipID = Uuid::random();
        editor.textClips.mutate([&](auto& list) { list.push_back(text); });
        return text.id;
    }

    // Clears the undo history after selecting, so a test counts only the steps of its own edits.
    // Calling it in the middle of a test therefore throws away the steps made up to then.
    void selectClip(const Uuid& id)
    {
        editor.selectClip(id);
        editor.clearUndoHistory();
    }
    void selectText(const Uuid& id)
    {
        editor.selectTextClip(id);
        editor.clearUndoHistory();
    }

    // Returns a reference into the editor's list, so read it again after an edit and copy what
    // must outlive the clip. An id that is gone throws, which fails the test at once with a clear
    // reason.
    const VideoEditorClip& clip(const Uuid& id) const
    {
        for (const auto& clip : editor.clips.peek())
            if (clip.id == id)
                return clip;
        throw std::out_of_range("no such clip");
    }
    const VideoEditorTextClip& text(const Uuid& id) const
    {
        for (const auto& text : editor.textClips.peek())
            if (text.id == id)
                return text;
        throw std::out_of_range("no such text clip");
    }

    // Builds a new inspector for the state the editor is in now and replaces an earlier one. The
    // fixed size and the pass through the event loop give the sliders real widths and heights,
    // which the simulated drags are worked out from.
    VideoEditorInspector& show()
    {
        view = std::make_unique<VideoEditorInspector>(*model, state);
        view->resize(280, 1000);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }
    // Lets the widgets of a rebuilt selection area settle into their places.
    void settle()
    {
        // processEvents() does not deliver deferred deletions here, outside a running event loop,
        // so they are sent by hand. This goes first: old widgets that still stood in the layout
        // would take up room when it is activated, and findChild could return one of them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->layout()->activate();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(VideoEditorInspector, StatisticsAndRowsFollowTheProjectAndTheMode)
{
    // Every test that makes widgets starts with this, as Qt needs an application object before the
    // first widget. The offscreen platform lets them run without a display.
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Inspector t;
    VideoEditorInspector& view = t.show();
    // The state before any clip: zero takes the plural, the fixture's two tracks are counted, and
    // a preview scale of 1 reads as 100%.
    EXPECT_EQ(view.statistic("VIDEO"), QStringLiteral("0 clips"));
    EXPECT_EQ(view.statistic("AUDIO"), QStringLiteral("0 clips"));
    EXPECT_EQ(view.statistic("TEXT"), QStringLiteral("0 clips"));
    EXPECT_EQ(view.statistic("TRACKS"), QStringLiteral("2 / 4"));
    EXPECT_EQ(view.statistic("LENGTH"), QStringLiteral("0:00"));
    EXPECT_EQ(view.statistic("CROP"), QStringLiteral("100%"));
    ASSERT_NE(view.placeholder(), nullptr);
    EXPECT_EQ(view.placeholder()->text(), QStringLiteral("Select a timeline clip"));
    EXPECT_EQ(view.projectNameField()->text(), QStringLiteral("Trip"));

    // A video clip with sound counts as video only; the audio row counts clips of kind audio.
    t.addClip(VideoEditorMediaKind::video, true);
    // The rows are compared without settle() in between, so the statistics must follow each change
    // of the editor at once.
    t.addClip(VideoEditorMediaKind::video, false);
    t.addClip(VideoEditorMediaKind::audio, true);
    t.addText();
    // 3725.9 seconds are 62 whole minutes (3720) and 5 seconds, so the length reads 62:05: there
    // is no hours field and the fraction is dropped. In the same way the scale 1.555 set next
    // reads as 155%, cut and not rounded to 156%.
    t.editor.duration = 3725.9;
    t.editor.previewScale = 1.555;
    EXPECT_EQ(view.statistic("VIDEO"), QStringLiteral("2 clips"));
    // One clip takes the singular. The video clip with sound added above must not raise this
    // count.
    EXPECT_EQ(view.statistic("AUDIO"), QStringLiteral("1 clip"));
    EXPECT_EQ(view.statistic("TEXT"), QStringLiteral("1 clip"));
    EXPECT_EQ(view.statistic("LENGTH"), QStringLiteral("62:05"));
    EXPECT_EQ(view.statistic("CROP"), QStringLiteral("155%"));
    EXPECT_TRUE(view.frameRateMenu()->isVisibleTo(&view));

    // From here the same inspector, already built and shown, has to change its rows; it is not
    // made again for the new mode.
    t.editor.isAudioMode = true;
    // statistic() gives an empty result for a row that is left out, which is what the two loops
    // test. The kept rows are checked as well, so a column that simply lost all its rows would
    // fail.
    for (const char* absent : {"VIDEO", "TEXT", "CROP"})
        EXPECT_FALSE(view.statistic(absent)) << absent << " is left out in audio mode";
    for (const char* kept : {"AUDIO", "TRACKS", "LENGTH"})
        EXPECT_TRUE(view.statistic(kept)) << kept;
    // isVisibleTo() asks whether the widget would show if the view did and takes the parents in
    // between into account, so it also finds a widget hidden through its section.
    EXPECT_FALSE(view.frameRateMenu()->isVisibleTo(&view));
    // The slot's parent is asked, as it is the whole section around the captions that disappears
    // in audio mode and not only the slot within it.
    EXPECT_FALSE(view.captionInspectorSlot()->parentWidget()->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("viewerHint"))->isVisibleTo(&view));

    struct Duration {
        double seconds;
        const char* text;
    };
    // The fraction is cut (59.9 gives 0:59) and minutes run past 59 (3600 gives 60:00). Negative
    // lengths, NaN and infinity must all read 0:00; the last two have to be caught before a
    // conversion to a whole number, which C++ leaves undefined for them.
    for (const Duration& d : {Duration{0, "0:00"}, Duration{59.9, "0:59"}, Duration{3600, "60:00"},
             Duration{-4, "0:00"}, Duration{NAN, "0:00"}, Duration{INFINITY, "0:00"}})
        EXPECT_EQ(videoEditorDurationText(d.seconds).toStdString(), d.text) << d.seconds;
}

TEST(VideoEditorInspector, TheSelectedItemAreaFollowsModeAndSelection)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    // Exactly one of these is in the area at a time. The two clip pages come from the same clip
    // inspector and are told apart below by the parts they hold.
    enum class Shown { placeholder, text, videoPage, audioPage };
    struct Case {
        const char* what;
        bool audioMode;
        VideoEditorMediaKind kind;
        bool hasAudio;
        bool selectText; // select a text clip after the media clip, keeping the media selection
        bool staleText; // the text selection names a text clip that is gone
        Shown shown;
        // Whether the clip's page has the button that changes between its video and audio
        // settings.
        bool pageSwitch;
    };
    const auto video = VideoEditorMediaKind::video;
    const auto audio = VideoEditorMediaKind::audio;
    // The rows pin down the order of the choice. In video mode a selected text wins if its clip
    // still exists, otherwise the media clip is shown. In audio mode a text is passed over and a
    // clip is shown only if it has sound, else the placeholder. The switch is there only for a
    // video clip with sound in video mode, as the others have just one page to show.
    for (const Case& c : {
             Case{"video clip with sound", false, video, true, false, false, Shown::videoPage, true},
             Case{"silent video clip", false, video, false, false, false, Shown::videoPage, false},
             Case{"audio clip in video mode", false, audio, true, false, false, Shown::audioPage, false},
             Case{"text clip", false, video, true, true, false, Shown::text, false},
             Case{"text selection without its clip", false, video, true, true, true, Shown::videoPage, true},
             Case{"audio mode, clip with sound", true, video, true, false, false, Shown::audioPage, false},
             Case{"audio mode, silent clip", true, video, false, false, false, Shown::placeholder, false},
             Case{"audio mode never shows a text clip", true, audio, true, true, false, Shown::audioPage, false},
         }) {
        // A new editor and inspector for each row, so that no selection or mode carries over from
        // the row before.
        Inspector t;
        const Uuid clip = t.addClip(c.kind, c.hasAudio);
        t.selectClip(clip);
        if (c.selectText) {
            const Uuid text = t.addText();
            // Calls the editor directly with the flag that keeps the media clip selected. The
            // fixture's selectText() passes no such flag, and the row with the stale text needs a
            // media clip to fall back on.
            t.editor.selectTextClip(text, true);
            if (c.staleText)
                t.editor.textClips = std::vector<VideoEditorTextClip>{};
        }
        // The mode is set before the inspector is made, so these rows test what is built at first.
        // Changes to an inspector that is already open are tested after the loop and in the tests
        // below.
        t.editor.isAudioMode = c.audioMode;
        VideoEditorInspector& view = t.show();
        EXPECT_EQ(view.placeholder() != nullptr, c.shown == Shown::placeholder) << c.what;
        EXPECT_EQ(view.textInspector() != nullptr, c.shown == Shown::text) << c.what;
        VideoEditorClipInspector* inspector = view.clipInspector();
        const bool clipShown = c.shown == Shown::videoPage || c.shown == Shown::audioPage;
        ASSERT_EQ(inspector != nullptr, clipShown) << c.what;
        if (!clipShown)
            continue;
        // The two pages leave out each other's parts: audioProcessing() is null on the video page
        // and adjustment(0) is null on the audio page. Checking both finds a page that shows too
        // much as well as one that shows too little.
        EXPECT_EQ(inspector->audioProcessing() != nullptr, c.shown == Shown::audioPage) << c.what;
        EXPECT_EQ(inspector->adjustment(0) != nullptr, c.shown == Shown::videoPage) << c.what;
        EXPECT_EQ(inspector->pageSwitch() != nullptr, c.pageSwitch) << c.what;
        // The level slider, the fade menus and the hint about the audio level depend on the mode
        // and not on the page: an audio clip in video mode gets the audio page without them.
        EXPECT_EQ(inspector->levelSlider() != nullptr, c.audioMode) << c.what;
        EXPECT_EQ(inspector->findChild<QWidget*>(QStringLiteral("fadeMenus")) != nullptr, c.audioMode) << c.what;
        EXPECT_EQ(
            labelText(*inspector, "clipHint").startsWith(QStringLiteral("Right-click for audio level")), c.audioMode)
            << c.what;
        EXPECT_NE(inspector->keyframeInspectorSlot(), nullptr);
    }

    // The page switch shows the audio page until another clip is selected (the workbench clears the
    // flag then); detaching the sound leaves the audio page without the switch.
    Inspector t;
    // Two clips with sound, so that the later change of selection leads to a clip that could show
    // either page.
    const Uuid first = t.addClip(video, true);
    const Uuid second = t.addClip(video, true);
    t.selectClip(first);
    VideoEditorInspector& view = t.show();
    QToolButton* pageSwitch = view.clipInspector()->pageSwitch();
    ASSERT_NE(pageSwitch, nullptr);
    EXPECT_EQ(pageSwitch->accessibleName(), QStringLiteral("Show audio settings"));
    pageSwitch->click();
    EXPECT_TRUE(t.state.inspectorShowsAudio);
    // The click replaces the page, so the view is asked again for its clip inspector and switch
    // below. Pointers fetched before the click, such as pageSwitch, are not used after this.
    t.settle();
    ASSERT_NE(view.clipInspector()->audioProcessing(), nullptr);
    EXPECT_EQ(view.clipInspector()->pageSwitch()->accessibleName(), QStringLiteral("Show video settings"));
    // Takes the sound away from the first clip, the selected one, while inspectorShowsAudio is
    // still set. The audio page has to stay, and the switch goes.
    t.editor.clips.mutate([&](auto& list) { list[0].includesAudio = false; });
    ASSERT_NE(view.clipInspector(), nullptr);
    EXPECT_NE(view.clipInspector()->audioProcessing(), nullptr);
    EXPECT_EQ(view.clipInspector()->pageSwitch(), nullptr);
    // Lowered by hand, in the workbench's place. It is a plain field, so the inspector hears of it
    // only through notify() below, which is called once both the flag and the selection have their
    // new values.
    t.state.inspectorShowsAudio = false;
    t.selectClip(second);
    t.state.notify();
    EXPECT_EQ(view.clipInspector()->audioProcessing(), nullptr);
    EXPECT_NE(view.clipInspector()->adjustment(0), nullptr);
}

TEST(VideoEditorInspector, AChangeOfAppearanceRedrawsTheColumnInTheNewInk)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Inspector t;
    // Set before the inspector is made, so that the column starts in light ink and the change
    // below goes from dark to light.
    t.model->usesDarkDesktopAppearance = true;
    const Uuid id = t.addClip(VideoEditorMediaKind::video, true);
    t.selectClip(id);
    // Opens the audio page from the start. It must survive the rebuild, which the check for
    // audioProcessing() after the change relies on.
    t.state.inspectorShowsAudio = true;
    VideoEditorInspector& view = t.show();
    // Looks the label up at each call, because the change of appearance replaces the column and a
    // kept pointer would refer to a deleted label. It needs a clip inspector to be there, hence
    // the assertion before its second use.
    const auto titleInk = [&] {
        return view.clipInspector()
            ->findChild<QLabel*>(QStringLiteral("clipTitle"))
            ->palette()
            .color(QPalette::WindowText);
    };
    // Lightness runs from 0 to 255, so 128 divides light ink from dark without tying the test to
    // an exact colour.
    EXPECT_GT(titleInk().lightness(), 128) << "light ink on dark wallpaper";
    t.model->usesDarkDesktopAppearance = false;
    t.settle();
    ASSERT_NE(view.clipInspector(), nullptr) << "the selection is shown again";
    EXPECT_NE(view.clipInspector()->audioProcessing(), nullptr) << "on the page that was open";
    EXPECT_LT(titleInk().lightness(), 128) << "dark ink on light wallpaper";
    // Counts the fields in the whole view. An old column that was only hidden would still be found
    // and make it 2; settle() above has already carried out the pending deletions.
    EXPECT_EQ(view.findChildren<QLineEdit*>(QStringLiteral("projectName")).size(), 1) << "the old column is gone";
}

// A clip's title is its file's name, which may turn itself around ("Invoice \u202Efdp.exe" reading as
// "Invoice exe.pdf") or hold tags: the inspector's heading and its tool tip read it as it is written.
TEST(VideoEditorInspector, AClipsTitleReadsAsWritten)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Inspector t;
    // The title holds U+202E, which makes the text after it run from right to left, and a bold
    // tag. Read as written, the letters stay in the order fdp.exe and the tag appears as plain
    // characters.
    const Uuid id = t.addClip(VideoEditorMediaKind::video, true, "Invoice \u202Efdp.exe <b>x</b>");
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    ASSERT_NE(view.clipInspector(), nullptr);
    const auto* title = view.clipInspector()->findChild<QLabel*>(QStringLiteral("clipTitle"));
    ASSERT_NE(title, nullptr);
    // The heading may wrap in the narrow column, so line breaks are turned into spaces and the
    // result does not depend on where they fall.
    EXPECT_EQ(testing::labelAsRead(*title).replace(QLatin1Char('\n'), QLatin1Char(' ')), "Invoice fdp.exe <b>x</b>");
    // Qt takes a tool tip that looks like markup as rich text, so the tool tip needs its own
    // protection from the tag; a heading that reads well does not prove this one does.
    EXPECT_EQ(testing::toolTipAsRead(title->toolTip(), title->font()), "Invoice fdp.exe <b>x</b>");
}

TEST(VideoEditorInspector, ReadoutsAndValueTexts)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    const Uuid id = t.addClip(VideoEditorMediaKind::video, false);
    // Values chosen to show the form of each readout: 0.999 must be cut to 99% and not rounded up
    // to 100%, and the adjustments keep two decimals with a minus sign only where it is needed.
    // The third adjustment is left alone and shows its neutral 1.00.
    t.editor.clips.mutate([](auto& list) {
        list[0].volume = 0.999;
        list[0].brightness = -0.5;
        list[0].exposure = 1.25;
    });
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    VideoEditorClipInspector& inspector = *view.clipInspector();
    EXPECT_FALSE(inspector.positionReadout()->isVisibleTo(&view)) << "hidden at a crop scale of 1";
    EXPECT_EQ(inspector.levelReadout()->text(), QStringLiteral("LEVEL 99%"));
    EXPECT_EQ(inspector.adjustment(0)->valueText(), QStringLiteral("-0.50"));
    EXPECT_EQ(inspector.adjustment(1)->valueText(), QStringLiteral("1.25"));
    EXPECT_EQ(inspector.adjustment(2)->valueText(), QStringLiteral("1.00"));

    t.editor.previewScale = 1.5;
    // The offset is a fraction and is shown as a percentage with its sign always written: 0.1
    // gives +10% and -0.25 gives -25%. The readout appears as soon as the scale leaves 1, with no
    // rebuild, so the reference to the inspector stays good.
    t.editor.previewOffset = VideoEditorCropOffset{0.1, -0.25};
    EXPECT_TRUE(inspector.positionReadout()->isVisibleTo(&view));
    EXPECT_EQ(inspector.positionReadout()->text(), QStringLiteral("POSITION  X +10%  ·  Y -25%"));
    t.editor.setVolume(3, id);
    EXPECT_EQ(inspector.levelReadout()->text(), QStringLiteral("LEVEL 300%"));
}

TEST(VideoEditorInspector, SliderDragsAreOneUndoStepEach)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    const Uuid id = t.addClip(VideoEditorMediaKind::video, false);
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    VideoEditorValueSlider& brightness = *view.clipInspector()->adjustment(0)->slider();
    // Guards the drags that follow: on a slider that was not laid out, all fractions would fall on
    // nearly the same pixel.
    ASSERT_GT(brightness.width(), 50);

    // The slider runs from -1 to 1 with 0 in the middle, so the drag starts at the clip's own
    // value and ends at the right edge, exactly 1. Only the value at the end can be compared
    // exactly; those on the way depend on the width in pixels.
    slide(brightness, {0.5, 0.6, 0.8, 1.0});
    EXPECT_DOUBLE_EQ(t.clip(id).brightness, 1);
    EXPECT_EQ(t.editor.undoDepth(), 1) << "one step for the whole drag";
    EXPECT_EQ(view.clipInspector()->adjustment(0)->valueText(), QStringLiteral("1.00"));
    slide(brightness, {0.9, 0.2, 0.0}); // at once: the release ended the first step
    EXPECT_DOUBLE_EQ(t.clip(id).brightness, -1);
    EXPECT_EQ(t.editor.undoDepth(), 2);
    // The first undo goes back to 1, the end of the first drag, and the second to 0. No value from
    // the middle of a drag may turn up here.
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.clip(id).brightness, 1);
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.clip(id).brightness, 0);

    // Saturation is held within 0...2 by its slider.
    slide(*view.clipInspector()->adjustment(2)->slider(), {0.5, -0.4});
    // The drag ends 0.4 of the width beyond the left edge, so without the limit the value would
    // fall below 0.
    EXPECT_DOUBLE_EQ(t.clip(id).saturation, 0);

    // In audio mode the level slider sets the volume at every step (0...3).
    t.editor.clips.mutate([](auto& list) { list[0].hasAudio = list[0].includesAudio = true; });
    // A video clip shows the video page until now and the audio page from here. The old page's
    // widgets are deleted in settle(), so the reference brightness must not be used below this
    // line.
    t.editor.isAudioMode = true;
    t.settle();
    ASSERT_NE(view.clipInspector()->levelSlider(), nullptr);
    // Ends a fifth of the width past the right edge and has to stop at 3, which the readout gives
    // as 300%.
    slide(*view.clipInspector()->levelSlider(), {0.1, 1.2});
    EXPECT_DOUBLE_EQ(t.clip(id).volume, 3);
    EXPECT_EQ(view.clipInspector()->levelReadout()->text(), QStringLiteral("LEVEL 300%"));

    // The fade menus set the clip's fades; 0 s removes one.
    auto* fadeIn = view.clipInspector()->findChild<QToolButton*>(QStringLiteral("fadeIn"));
    ASSERT_NE(fadeIn, nullptr);
    // The menu's texts are compared as a whole list, so that the positions used next are certain:
    // entry 3 is 1 s and entry 0 is 0 s.
    QStringList items;
    for (QAction* item : fadeIn->menu()->actions())
        items << item->text();
    EXPECT_EQ(items, (QStringList{"0 s", "0.25 s", "0.5 s", "1 s", "2 s"}));
    fadeIn->menu()->actions()[3]->trigger();
    EXPECT_DOUBLE_EQ(t.clip(id).fadeIn, 1);
    fadeIn->menu()->actions()[0]->trigger();
    EXPECT_DOUBLE_EQ(t.clip(id).fadeIn, 0);
}

TEST(VideoEditorInspector, EqualizerBandsCompressionAndTheDetailedGraph)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Inspector t;
    const Uuid id = t.addClip(VideoEditorMediaKind::audio, true);
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    VideoEditorAudioProcessingSection& section = *view.clipInspector()->audioProcessing();
    // The section shows five sliders for the 31 bands of the clip. The readouts carry a plus sign
    // even at zero.
    for (int position = 0; position < 5; ++position)
        EXPECT_EQ(section.bandReadout(position)->text(), QStringLiteral("+0")) << "flat at first";

    // Dragging "1K" to the top: +12 on its readout, band 17 at 12 dB, one undo step that undoes all 31.
    VideoEditorValueSlider& oneK = *section.bandSlider(2);
    // These sliders stand upright, so the height is what a drag is measured against, and a smaller
    // y is a higher gain. The drag below ends at y = -20, above the top, where the gain is held at
    // +12.
    ASSERT_GT(oneK.height(), 30);
    const double x = oneK.width() / 2.0;
    drag(oneK, {{x, oneK.height() / 2.0}, {x, oneK.height() * 0.3}, {x, -20.0}});
    EXPECT_EQ(section.bandReadout(2)->text(), QStringLiteral("+12"));
    EXPECT_DOUBLE_EQ(t.clip(id).equalizer.gains[17], 12);
    EXPECT_EQ(oneK.accessibleName(), QStringLiteral("1K equalizer band"));
    EXPECT_EQ(oneK.accessibleDescription(), QStringLiteral("+12 decibels"));
    EXPECT_EQ(t.editor.undoDepth(), 1);
    // One undo flattens all the bands that the drag moved, not only band 17. The section itself is
    // kept, so its references and readouts go on working after the undo.
    t.editor.undo();
    EXPECT_TRUE(t.clip(id).equalizer.isFlat());
    EXPECT_EQ(section.bandReadout(2)->text(), QStringLiteral("+0")) << "the readout follows the undo";

    // "250" dragged to the bottom, then its readout double-clicked: +0 again, as a step of its own.
    VideoEditorValueSlider& twoFifty = *section.bandSlider(1);
    drag(twoFifty, {{x, 10.0}, {x, twoFifty.height() + 30.0}});
    EXPECT_EQ(section.bandReadout(1)->text(), QStringLiteral("-12"));
    // Taken after the drag, so that the next check counts the reset alone. The double-click also
    // sends an ordinary press and release, which must add no step.
    const int afterDrag = t.editor.undoDepth();
    doubleClick(*section.bandReadout(1), {5, 5});
    EXPECT_EQ(section.bandReadout(1)->text(), QStringLiteral("+0"));
    EXPECT_DOUBLE_EQ(t.clip(id).equalizer.gains[11], 0);
    EXPECT_EQ(t.editor.undoDepth(), afterDrag + 1);
    EXPECT_EQ(section.bandSlider(0)->accessibleName(), QStringLiteral("63 equalizer band"));

    // The compression dial: a double-click at strong resets to off as one step.
    t.editor.setCompression(VideoEditorCompression::strong, id);
    EXPECT_EQ(section.compressionKnob()->selection(), VideoEditorCompression::strong);
    const int beforeReset = t.editor.undoDepth();
    // The strength was set through the editor, not the dial, so the check just above also shows
    // that the dial follows the clip. The point (18, 18) lies on the dial's face.
    doubleClick(*section.compressionKnob(), {18, 18});
    EXPECT_EQ(t.clip(id).compression, VideoEditorCompression::off);
    EXPECT_EQ(t.editor.undoDepth(), beforeReset + 1);

    // The graph button opens the 31-band popover on the same clip; its graph paints bands and its
    // reset returns all 31 gains to 0; the button closes it again.
    QToolButton& open = *section.graphButton();
    EXPECT_EQ(open.accessibleName(), QStringLiteral("Open 31-band equalizer"));
    open.click();
    // The flag in the shared state and the popover's visibility have to agree at all times. The
    // test moves each of them in turn: here and at the end by the button, then by hiding the
    // popover directly.
    EXPECT_TRUE(t.state.showsDetailedEqualizer);
    ASSERT_NE(section.popover(), nullptr);
    EXPECT_TRUE(section.popover()->isVisible());
    EXPECT_EQ(section.popover()->size(), QSize(548, 273));
    QWidget& canvas = *section.popoverGraph()->canvas();
    // The width is fixed so that the sums below hold: 31 bands stand on 30 gaps, 520 / 30 or about
    // 17.3 pixels apart.
    ASSERT_EQ(canvas.width(), 520);
    const int beforeGraph = t.editor.undoDepth();
    // Begins at the left edge and moves one band to the right each time, painting bands 0, 1 and
    // 2. The last point is 10 pixels above the graph, so its gain is held at 12.
    drag(canvas, {{0, 0}, {canvas.width() / 30.0, 0}, {canvas.width() * 2 / 30.0, -10}});
    for (int band : {0, 1, 2})
        EXPECT_DOUBLE_EQ(t.clip(id).equalizer.gains[static_cast<std::size_t>(band)], 12) << band;
    EXPECT_EQ(t.editor.undoDepth(), beforeGraph + 1) << "one graph drag, one step";
    EXPECT_DOUBLE_EQ(VideoEditorEqualizerGraph::gain(section.popoverGraph()->equalizer(), 1), 12)
        << "the graph shows the edited clip";
    section.popoverGraph()->findChild<QToolButton*>(QStringLiteral("equalizerReset"))->click();
    EXPECT_TRUE(t.clip(id).equalizer.isFlat());

    // Presses on the graph's edges and between bands, each its own step on the clip.
    struct Press {
        QPointF at;
        int band;
        double gain;
        const char* what;
    };
    const double w = canvas.width();
    const double h = canvas.height();
    for (const Press& p : {Press{{0, 0}, 0, 12, "left edge, top"}, Press{{w, h}, 30, -12, "right edge, bottom"},
             Press{{w / 60, h / 4}, 1, 6, "1/60 of the width is band 1"},
             Press{{w / 60 - 0.5, h / 4}, 0, 6, "just short of it, band 0"},
             Press{{w / 2, h + 40}, 15, -12, "below the graph"}}) {
        const int before = t.editor.undoDepth();
        // A single point makes this a press and a release with no move, and that alone must set
        // the band and count as one step.
        drag(canvas, {p.at});
        EXPECT_DOUBLE_EQ(t.clip(id).equalizer.gains[static_cast<std::size_t>(p.band)], p.gain) << p.what;
        EXPECT_EQ(t.editor.undoDepth(), before + 1) << p.what;
    }
    // A double-click resets every band; undoing the reset brings the painted bands back.
    doubleClick(canvas, {w / 2, h / 2});
    // The double-click's own first press falls on the middle of the graph, band 15 at 0 dB. The
    // check after the undo therefore looks at band 30, which that press leaves alone.
    EXPECT_TRUE(t.clip(id).equalizer.isFlat());
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.clip(id).equalizer.gains[30], -12);
    open.click();
    EXPECT_FALSE(t.state.showsDetailedEqualizer);
    EXPECT_FALSE(section.popover()->isVisible());
    // Closed from outside (a click elsewhere): the workbench hears it.
    open.click();
    // Hides the popover without going through the button. The flag must fall too, or the next
    // click on the button would act as if the popover were still open.
    section.popover()->hide();
    EXPECT_FALSE(t.state.showsDetailedEqualizer);
}

// A text holding no-break spaces and a CR LF, edited at its start: the rest stays byte for byte, the
// cursor where the user typed, and the field's own undo and redo give back exactly what was there.
TEST(VideoEditorInspector, TheTextFieldChangesOnlyWhatTheUserTyped)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Inspector t;
    const Uuid id = t.addText(false);
    // A QPlainTextEdit gives its text back with ordinary spaces for no-break spaces and one line
    // feed for each line break. Storing the field's whole text at each key would therefore alter
    // parts nobody touched, so only the typed change may go into the clip's text.
    const std::string original = "12,50\u00A0\u20AC\r\nle\u00A0reste";
    t.editor.setText(original, id);
    t.editor.clearUndoHistory();
    t.selectText(id);
    VideoEditorInspector& view = t.show();
    QPlainTextEdit& field = *view.textInspector()->textField();
    focus(field, true);
    field.moveCursor(QTextCursor::Start);
    type(field, QStringLiteral("Prix "));
    EXPECT_EQ(t.text(id).text, "Prix " + original);
    // Five characters were typed, so the cursor stands at 5. Setting the whole text back into the
    // field after each key would move the cursor and clear the field's history, which the next
    // check would notice.
    EXPECT_EQ(field.textCursor().position(), 5) << "the cursor stays where the user typed";
    ASSERT_TRUE(field.document()->isUndoAvailable()) << "the field's history is kept";
    // This is the field's own undo, apart from the editor's. One call takes back all five
    // characters, and the clip has to follow it to the original bytes, the no-break spaces and CR
    // LF included.
    field.undo();
    EXPECT_EQ(t.text(id).text, original);
    field.redo();
    EXPECT_EQ(t.text(id).text, "Prix " + original);
    focus(field, false);
}

TEST(VideoEditorInspector, TextSectionEditsTheOverlay)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    // The linked overlay comes first and the plain one second; the end of the test picks the
    // second by its index in the list.
    const Uuid id = t.addText(true);
    t.addText(false);
    t.selectText(id);
    VideoEditorInspector& view = t.show();
    VideoEditorTextInspector& section = *view.textInspector();
    ASSERT_NE(section.linkedMark(), nullptr);
    EXPECT_TRUE(section.linkedMark()->text().endsWith(QStringLiteral("Linked")));

    // Typing is one step while the keys come within 0.75 s; a longer pause starts another.
    QPlainTextEdit& field = *section.textField();
    focus(field, true);
    EXPECT_TRUE(t.state.textEditorIsFocused);
    field.moveCursor(QTextCursor::End);
    type(field, QStringLiteral("!!"));
    EXPECT_EQ(t.text(id).text, "Hello!!");
    EXPECT_EQ(t.editor.undoDepth(), 1);
    // The clock is a manual one, so no time passes between the keys unless the test says so. One
    // second is longer than the 0.75 s pause and starts a second step; the two exclamation marks
    // came with no time between them and share the first.
    t.clock->advance(1s);
    type(field, QStringLiteral("?"));
    EXPECT_EQ(t.editor.undoDepth(), 2);
    // The text is 8 characters long by now, so 600 more would make 608, and both sides must end at
    // 500. The clip's size counts bytes, which equals the number of characters here only because
    // all of them are ASCII.
    field.insertPlainText(QString(600, QLatin1Char('x')));
    EXPECT_EQ(t.text(id).text.size(), 500u);
    EXPECT_EQ(field.toPlainText().size(), 500) << "the field shows what the clip keeps";
    type(field, QStringLiteral("y"));
    EXPECT_EQ(field.toPlainText().size(), 500) << "typing at the limit has no effect";
    focus(field, false);
    EXPECT_FALSE(t.state.textEditorIsFocused);

    // Size: 72 to 120, release, at once on to 150: two steps back to 120 and to 72.
    t.editor.setTextFontSize(72, id);
    t.editor.clearUndoHistory();
    VideoEditorValueSlider& size = *section.sizeBlock()->slider();
    // Turns a size into a fraction of the slider, whose range is 18 to 180: at(120) is 102 / 162,
    // about 0.63. A pointer position does not hit a size exactly, so the sizes are compared with a
    // margin of 5.
    const auto at = [&](double points) { return (points - 18) / (180 - 18); };
    slide(size, {at(80), at(100), at(120)});
    EXPECT_NEAR(t.text(id).fontSize, 120, 5);
    // The size actually reached is kept, since the undo must give back this value exactly and not
    // merely something near 120.
    const double first = t.text(id).fontSize;
    slide(size, {at(130), at(150)});
    EXPECT_NEAR(t.text(id).fontSize, 150, 5);
    EXPECT_EQ(t.editor.undoDepth(), 2);
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.text(id).fontSize, first);
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.text(id).fontSize, 72);
    // Both drags here run far past an end, so the limits can be compared exactly: 18 at the left
    // for the size and 30 at the right for the spacing.
    slide(size, {0.5, -1.0});
    EXPECT_DOUBLE_EQ(t.text(id).fontSize, 18);
    slide(*section.spacingBlock()->slider(), {0.5, 2.0});
    EXPECT_DOUBLE_EQ(t.text(id).characterSpacing, 30);
    EXPECT_EQ(section.spacingBlock()->valueText(), QStringLiteral("30.00"));

    // Font, colour and shadow: one step each, never merged.
    t.editor.clearUndoHistory();
    QComboBox& font = *section.fontMenu();
    ASSERT_GE(font.count(), 1);
    // Set through the editor, as the menu cannot offer a family that is not installed. The menu
    // has to show the stored name all the same; otherwise it would claim a font the clip does not
    // have.
    t.editor.setTextFont("Not Installed Family", id);
    EXPECT_EQ(font.currentText(), QStringLiteral("Not Installed Family")) << "a stored family the menu lacks";
    // QComboBox sends activated only for a choice the user makes, not for setCurrentIndex(), so
    // the test sends it by hand to stand for a pick of the first entry.
    emit font.activated(0);
    EXPECT_EQ(t.text(id).fontName, "System");
    section.pickColor(QColor(255, 0, 0));
    EXPECT_EQ(t.text(id).colorHex, "#FF0000");
    // An overlay starts with its shadow on, so one click turns it off.
    section.shadowSwitch()->click();
    EXPECT_FALSE(t.text(id).dropShadow);
    EXPECT_EQ(t.editor.undoDepth(), 4) << "the font set by the test, the menu, the colour and the shadow";

    struct Hex {
        QColor colour;
        const char* hex;
    };
    // Each part is rounded to 0...255 from its fraction: 0.5 gives 127.5 and so 80, and 0.002
    // gives 0.51 and so 01, not 00. A colour made from hue and saturation must come out in red,
    // green and blue, and an invalid colour falls back to white.
    for (const Hex& h : {Hex{QColor(255, 0, 0), "#FF0000"}, Hex{QColor::fromRgbF(0.5f, 0.002f, 1), "#8001FF"},
             Hex{QColor::fromHsv(120, 255, 255), "#00FF00"}, Hex{QColor(), "#FFFFFF"}})
        EXPECT_EQ(VideoEditorTextInspector::hexColorString(h.colour).toStdString(), h.hex);

    // An overlay without a link shows no mark.
    t.selectText(t.editor.textClips.peek()[1].id);
    EXPECT_EQ(view.textInspector()->linkedMark(), nullptr);
}

TEST(VideoEditorInspector, ProjectNameAndFrameRate)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    VideoEditorInspector& view = t.show();
    QLineEdit& name = *view.projectNameField();
    focus(name, false);
    EXPECT_FALSE(t.state.projectNameIsFocused);
    // Connected after the first focus event, which only confirmed that the name has no focus, so
    // that the count covers just the one change that follows.
    int heard = 0;
    QObject::connect(&t.state, &VideoEditorWorkbenchState::changed, [&] { ++heard; });
    focus(name, true);
    EXPECT_TRUE(t.state.projectNameIsFocused);
    EXPECT_TRUE(t.state.shortcutsSuppressed());
    EXPECT_EQ(heard, 1);
    // Puts the cursor at the end, so that the typed text is added after Trip and goes neither in
    // front of it nor over a selection.
    name.setCursorPosition(name.text().size());
    type(name, QStringLiteral(" 2"));
    EXPECT_EQ(t.editor.projectName.peek(), "Trip 2");
    EXPECT_EQ(t.editor.undoDepth(), 0) << "a rename is no undo step";
    // Trip 2 has 6 characters, and 100 more run over the limit of 80. Both the project and the
    // field have to stop there, so that the field never shows a name the project does not hold.
    type(name, QString(100, QLatin1Char('a')));
    EXPECT_EQ(t.editor.projectName.peek().size(), 80u);
    EXPECT_EQ(name.text().size(), 80);
    focus(name, false);
    EXPECT_FALSE(t.state.projectNameIsFocused);

    QComboBox& rates = *view.frameRateMenu();
    // The positions used below depend on this list: entry 4 is 30 fps, the current rate, entry 7
    // is 60 fps and entry 8 is 120 fps.
    ASSERT_EQ(rates.count(), 9);
    EXPECT_EQ(rates.itemText(0), QStringLiteral("23.976 fps"));
    EXPECT_EQ(rates.itemText(8), QStringLiteral("120 fps"));
    EXPECT_EQ(rates.currentText(), QStringLiteral("30 fps"));
    // Choosing the rate that is already set must do nothing at all, so the number of pauses is
    // compared as well as the number of undo steps.
    const int pauses = t.editor.pauseCount();
    emit rates.activated(4);
    EXPECT_EQ(t.editor.undoDepth(), 0) << "the rate already set";
    EXPECT_EQ(t.editor.pauseCount(), pauses);
    emit rates.activated(7);
    EXPECT_EQ(t.editor.frameRate.peek(), VideoEditorFrameRate::fps60);
    EXPECT_EQ(t.editor.undoDepth(), 1);
    // The menu was changed by the user's choice and is now changed by the undo, so it must listen
    // to the editor and not only to itself.
    t.editor.undo();
    EXPECT_EQ(rates.currentText(), QStringLiteral("30 fps"));
}

// One rule for every decimal number the inspector shows: the locale's decimal sign, for the sliders' values,
// the caption times, speeds, fade lengths and frame rates alike.
TEST(VideoEditorInspector, EveryDecimalNumberFollowsTheLocale)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    // A default-made QLocale is the current default, kept here so that it can be put back after
    // the loop. The loop uses only EXPECT checks, which let it run on; an ASSERT would return at
    // once and leave the wrong locale to later tests.
    const QLocale previous;
    const struct {
        QLocale locale;
        const char* slider;
        const char* seconds;
        const char* fade;
        const char* rate;
    } cases[] = {{QLocale(QLocale::French, QLocale::France), "2,25", "1,500", "0,50 s", "23,976 fps"},
        {QLocale(QLocale::German, QLocale::Germany), "-0,40", "4,000", "1,25 s", "29,97 fps"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2.25", "1.500", "0.50 s", "23.976 fps"}};
    for (const auto& c : cases) {
        // Set before the texts are made and before the inspector is built, as the menu's entries
        // are written in the locale that holds at that time.
        QLocale::setDefault(c.locale);
        const std::string name = c.locale.name().toStdString();
        const bool german = c.locale.language() == QLocale::German;
        // The German row uses other values than the rest, which also covers a negative number and
        // a whole one: 4 still reads 4,000, as caption times have three decimals, while slider
        // values and fade lengths have two. A whole rate such as 120 fps gets no decimals in any
        // locale.
        EXPECT_EQ(VideoEditorAdjustmentBlock::formatted(german ? -0.4 : 2.25).toStdString(), c.slider) << name;
        EXPECT_EQ(VideoEditorCaptionInspector::secondsText(german ? 4 : 1.5).toStdString(), c.seconds) << name;
        EXPECT_EQ(videoEditorFadeTitle(german ? 1.25 : 0.5).toStdString(), c.fade) << name;
        Inspector t;
        VideoEditorInspector& view = t.show();
        EXPECT_EQ(view.frameRateMenu()->itemText(german ? 3 : 0).toStdString(), c.rate) << name;
        EXPECT_EQ(view.frameRateMenu()->itemText(8).toStdString(), "120 fps") << name;
    }
    QLocale::setDefault(previous);
}

TEST(VideoEditorInspector, FineSliderReportsEveryMoveAndOnlyTheRelease)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    EditorFineSlider slider(QStringLiteral("Gain"), 0, 10, Qt::white, 1);
    slider.resize(200, 40);
    // This show() takes a value and its text and hides QWidget's show() of the same name, so the
    // next line has to name the base class to put the widget on the screen.
    slider.show(2, QStringLiteral("  2,00 µ%"));
    slider.QWidget::show();
    QCoreApplication::processEvents();
    EXPECT_EQ(slider.label(), QStringLiteral("  2,00 µ%")) << "the owner's text, character for character";
    EXPECT_EQ(slider.slider()->accessibleName(), QStringLiteral("Gain"));

    // The handlers only record what is reported and never show the slider a new value. That makes
    // the last check possible, where the slider has to go back by itself.
    std::vector<double> moves;
    int commits = 0;
    QObject::connect(&slider, &EditorFineSlider::action, [&](double value) { moves.push_back(value); });
    QObject::connect(&slider, &EditorFineSlider::commit, [&] { ++commits; });
    VideoEditorValueSlider& bar = *slider.slider();
    mouse(bar, QEvent::MouseButtonPress, QPointF(0.5 * bar.width(), bar.height() / 2.0), Qt::LeftButton);
    // The press alone already counts as a move, as it takes the slider to the pointer. That is why
    // one press and two moves give three values below; the release adds a commit but no value.
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_EQ(commits, 0) << "nothing is committed when a drag begins";
    mouse(bar, QEvent::MouseMove, QPointF(0.7 * bar.width(), bar.height() / 2.0), Qt::LeftButton);
    // Ends 20 pixels past the right edge, so the last value must be exactly the upper limit, 10.
    mouse(bar, QEvent::MouseMove, QPointF(bar.width() + 20.0, bar.height() / 2.0), Qt::LeftButton);
    EXPECT_EQ(commits, 0);
    mouse(bar, QEvent::MouseButtonRelease, QPointF(bar.width() + 20.0, bar.height() / 2.0), Qt::NoButton);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_LT(moves[0], moves[1]);
    EXPECT_DOUBLE_EQ(moves[2], 10);
    EXPECT_EQ(commits, 1);
    // The owner took none of the moves: the slider stands at the value it was last shown.
    EXPECT_NEAR(bar.doubleValue(), 2, 0.01);
}

TEST(VideoEditorInspector, SoundInspectorEditsTheClipsSound)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    const Uuid id = t.addClip(VideoEditorMediaKind::audio, true, "Waves.m4a");
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    VideoEditorSoundInspector* sound = view.clipInspector()->soundInspector();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(view.clipInspector()->colorInspector(), nullptr) << "the audio page has no grade";

    struct PanCase {
        double pan;
        const char* text;
    };
    // Pan is cut to a whole percentage, so -0.357 reads L 35. Less than 0.005 to either side
    // counts as the centre, while 0.005 itself is already to the right and reads R 0, as half a
    // percent is cut to 0.
    for (const PanCase& c : {PanCase{0, "C"}, PanCase{-0.004, "C"}, PanCase{0.004, "C"}, PanCase{0.005, "R 0"},
             PanCase{-0.357, "L 35"}, PanCase{1, "R 100"}, PanCase{-1, "L 100"}})
        EXPECT_EQ(VideoEditorSoundInspector::panText(c.pan), QString::fromLatin1(c.text)) << c.pan;

    // A pan drag is applied live and is one undo step; a second drag right after the release another.
    VideoEditorValueSlider& pan = *sound->pan()->slider();
    // The left edge is -1 and the right edge 1. The clock does not move between this drag and the
    // next, so only the release can be what keeps their steps apart.
    slide(pan, {0.5, 0.2, 0.0});
    EXPECT_DOUBLE_EQ(t.clip(id).sound.pan, -1);
    EXPECT_EQ(sound->pan()->label(), QStringLiteral("L 100"));
    EXPECT_EQ(t.editor.undoDepth(), 1);
    slide(pan, {0.9, 1.0});
    EXPECT_DOUBLE_EQ(t.clip(id).sound.pan, 1);
    EXPECT_EQ(t.editor.undoDepth(), 2);
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.clip(id).sound.pan, -1);
    EXPECT_EQ(sound->pan()->label(), QStringLiteral("L 100"));

    // Clean up: the section opens from its header; a high-pass below 1 Hz is off.
    sound->cleanupHeader()->click();
    t.settle();
    VideoEditorValueSlider& highPass = *sound->highPass()->slider();
    ASSERT_TRUE(highPass.isVisible());
    // The slider's signals are sent directly here, because an exact value such as 0.6 cannot be
    // hit with a pointer. Below 1 the clip stores 0 and the label says Off; 1.0 is the lowest
    // value that is kept.
    emit highPass.dragged(0.6);
    EXPECT_DOUBLE_EQ(t.clip(id).sound.highPass, 0);
    EXPECT_EQ(sound->highPass()->label(), QStringLiteral("Off"));
    emit highPass.dragged(1.0);
    EXPECT_DOUBLE_EQ(t.clip(id).sound.highPass, 1);
    EXPECT_EQ(sound->highPass()->label(), QStringLiteral("1 Hz"));
    // Ends the drag begun by the signals above, so that its step is closed before the hum choices
    // are counted.
    emit highPass.dragEnded();

    // Two hum choices in quick succession merge; the choice follows undo.
    const int before = t.editor.undoDepth();
    emit sound->hum()->activated(2);
    // The clock is moved by only 0.3 s between the two choices, and they must become one step that
    // ends at 50 Hz.
    t.clock->advance(300ms);
    emit sound->hum()->activated(1);
    EXPECT_EQ(t.clip(id).sound.humHz, 50);
    EXPECT_EQ(t.editor.undoDepth(), before + 1);
    EXPECT_EQ(sound->hum()->currentText(), QStringLiteral("50 Hz"));

    // The gate's sliders show only while it is on, and keep their values while it is off.
    EXPECT_FALSE(sound->gateSlider(0)->isVisible());
    sound->gate()->click();
    t.settle();
    EXPECT_TRUE(t.clip(id).sound.gateEnabled);
    ASSERT_TRUE(sound->gateSlider(0)->isVisible());
    // The texts are formed differently: the threshold is cut to a whole number, so -45.7 reads -45
    // dB, while the time in row 1 is rounded to one decimal, so 12.25 reads 12.3 ms. Rows 2 and 3
    // were not touched and show the gate's starting values.
    emit sound->gateSlider(0)->slider()->dragged(-45.7);
    emit sound->gateSlider(1)->slider()->dragged(12.25);
    emit sound->gateSlider(1)->slider()->dragEnded();
    struct LabelCase {
        int row;
        const char* text;
    };
    for (const LabelCase& c :
        {LabelCase{0, "-45 dB"}, LabelCase{1, "12.3 ms"}, LabelCase{2, "120 ms"}, LabelCase{3, "24 dB"}})
        EXPECT_EQ(sound->gateSlider(c.row)->label(), QString::fromLatin1(c.text)) << c.row;
    sound->gate()->click();
    t.settle();
    EXPECT_FALSE(sound->gateSlider(0)->isVisible());
    // The exact -45.7 is compared, as the label with its cut number could not show a value that
    // was lost in part when the gate was turned off.
    EXPECT_DOUBLE_EQ(t.clip(id).sound.gateThreshold, -45.7);
    sound->gate()->click();
    t.settle();
    EXPECT_EQ(sound->gateSlider(0)->label(), QStringLiteral("-45 dB"));

    // With its clip deleted, the panel shows the copy it was made with and changes nothing.
    auto panel = std::make_unique<VideoEditorSoundInspector>(
        VideoEditorInspectorContext{*t.model, t.editor, t.state, Qt::white, Qt::cyan, Qt::black}, t.clip(id));
    // Copied before the clip is removed, as clip() returns a reference into the list and throws
    // once the id is gone.
    const VideoEditorSound kept = t.clip(id).sound;
    t.editor.removeClip(id);
    panel->refresh();
    EXPECT_EQ(panel->sound(), kept);
    const int depth = t.editor.undoDepth();
    // The drag must neither add a step nor leave the slider at 0.5: with no clip to take the
    // value, the label goes back to the pan of the panel's own copy, which is -1.
    emit panel->pan()->slider()->dragged(0.5);
    EXPECT_EQ(t.editor.undoDepth(), depth);
    EXPECT_EQ(panel->pan()->label(), QStringLiteral("L 100")) << "the deleted clip's pan";
}

TEST(VideoEditorInspector, ColourInspectorGradesTheClip)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Inspector t;
    const Uuid id = t.addClip(VideoEditorMediaKind::video, true);
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    VideoEditorColorInspector* color = view.clipInspector()->colorInspector();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(view.clipInspector()->soundInspector(), nullptr) << "the video page has no sound settings";
    QStringList labels;
    // The texts of a neutral grade: the first row is a plain percentage, and the other five are
    // written as a distance from neutral with a sign.
    for (int row = 0; row < 6; ++row)
        labels << color->slider(row)->label();
    EXPECT_EQ(labels, (QStringList{"100%", "+0", "+0", "+0", "+0", "+0"}));

    color->header()->click();
    t.settle();
    ASSERT_TRUE(color->plot()->isVisible());
    struct SliderCase {
        int row;
        double value;
        const char* text;
    };
    // Row 3 reads -100 at the value 0, so its text is the distance from 1 in percent, whereas row
    // 1 gives its value times 100 directly. Row 4 shows its number unscaled, with a plus sign.
    for (const SliderCase& c : {SliderCase{3, 0, "-100"}, SliderCase{0, 2, "200%"}, SliderCase{4, 4000, "+4000"},
             SliderCase{1, -0.5, "-50"}}) {
        emit color->slider(c.row)->slider()->dragged(c.value);
        EXPECT_EQ(color->slider(c.row)->label(), QString::fromLatin1(c.text)) << c.row;
    }
    EXPECT_DOUBLE_EQ(t.clip(id).color.temperature, 4000);

    // One slider drag over several seconds is one step; the next drag right after the release another.
    emit color->slider(5)->slider()->dragEnded();
    t.editor.clearUndoHistory();
    VideoEditorValueSlider& tint = *color->slider(5)->slider();
    mouse(tint, QEvent::MouseButtonPress, QPointF(0.5 * tint.width(), tint.height() / 2.0), Qt::LeftButton);
    // Five moves half a second apart make 2.5 seconds, far longer than the pause that splits
    // typing into steps. A drag must stay one step until its release, however long it takes.
    for (double f : {0.6, 0.7, 0.8, 0.9, 1.0}) {
        t.clock->advance(500ms);
        mouse(tint, QEvent::MouseMove, QPointF(f * tint.width(), tint.height() / 2.0), Qt::LeftButton);
    }
    mouse(tint, QEvent::MouseButtonRelease, QPointF(tint.width(), tint.height() / 2.0), Qt::NoButton);
    EXPECT_DOUBLE_EQ(t.clip(id).color.tint, 150);
    EXPECT_EQ(t.editor.undoDepth(), 1);
    // One fraction makes a click in the middle. It comes with no time after the release, so a step
    // ended only by a pause would take it in and the depth would stay at 1.
    slide(tint, {0.5});
    EXPECT_EQ(t.editor.undoDepth(), 2);

    // A curve drag takes the point nearest in input to where it began and follows only the height.
    VideoEditorCurvePlot& plot = *color->plot();
    // The curve is drawn with a margin of 5 pixels on each side. The points below add that 5 back,
    // so 5 + w is the right end of the curve and y = 5 is an output of 1.
    const double w = plot.width() - 10.0;
    const double h = plot.height() - 10.0;
    struct PointCase {
        double startFraction;
        int point;
    };
    // The five points stand at inputs 0, 0.25, 0.5, 0.75 and 1, and the nearest is taken. 0.125
    // lies exactly between the first two and goes to the upper one; 0.124 still belongs to point
    // 0.
    for (const PointCase& c : {PointCase{0.125, 1}, PointCase{0.124, 0}, PointCase{1.0, 4}, PointCase{0.5, 2}})
        EXPECT_EQ(VideoEditorCurvePlot::pointAt(c.startFraction * w, w), c.point) << c.startFraction;
    const int depth = t.editor.undoDepth();
    // Starts at input 0.25, which takes point 1, and then moves as far as 0.95. The point must not
    // change to those nearer the pointer on the way, and the height above the plot is held at 1.
    drag(plot, {QPointF(5 + 0.25 * w, 5 + 0.5 * h), QPointF(5 + 0.9 * w, -40), QPointF(5 + 0.95 * w, -60)});
    VideoEditorColor grade = t.clip(id).color;
    EXPECT_EQ(grade.curves[0], (VideoEditorColor::Curve{0, 1, 0.5, 0.75, 1})) << "point 1 only, held at the top";
    EXPECT_EQ(t.editor.undoDepth(), depth + 1);
    // Begins at the right end, so it takes point 4, and ends well below the plot, where the output
    // is held at 0.
    drag(plot, {QPointF(5 + w, 5), QPointF(5 + w, h + 80)});
    EXPECT_DOUBLE_EQ(t.clip(id).color.curves[0][4], 0) << "below the plot is 0";
    EXPECT_EQ(t.editor.undoDepth(), depth + 2) << "each drag is its own step";

    // A chip picks the channel; "Reset curve" resets that channel only.
    color->chip(2)->click();
    EXPECT_EQ(color->channel(), 2);
    EXPECT_EQ(plot.accessibleName(), QStringLiteral("Green tone curve"));
    // A press and a release at the top of the middle, so point 2 of the green curve becomes 1. The
    // master curve still has its point 1 at 1 from the earlier drag, which shows afterwards that
    // the reset touched one channel only.
    drag(plot, {QPointF(5 + 0.5 * w, 5), QPointF(5 + 0.5 * w, 5)});
    EXPECT_DOUBLE_EQ(t.clip(id).color.curves[2][2], 1);
    color->resetCurve()->click();
    EXPECT_EQ(t.clip(id).color.curves[2], VideoEditorColor::identityCurves()[2]);
    EXPECT_EQ(t.clip(id).color.curves[0][1], 1) << "the master curve stays";
    EXPECT_EQ(color->channel(), 2);

    // The grade's reset also clears the white balance and every curve, as one step.
    t.editor.clips.mutate([](auto& list) {
        list[0].color.neutralRed = 0.8;
        list[0].color.neutralBlue = 1.2;
    });
    // Read after the two white-balance values are set directly on the clip, so that only what the
    // reset adds is counted.
    const int beforeReset = t.editor.undoDepth();
    color->resetGrade()->click();
    EXPECT_EQ(t.clip(id).color, VideoEditorColor());
    EXPECT_EQ(t.editor.undoDepth(), beforeReset + 1);
    EXPECT_EQ(color->slider(5)->label(), QStringLiteral("+0"));
    // The grade is neutral by now, so a second reset has nothing to change. A step added for it
    // would make the undo below appear to do nothing.
    color->resetGrade()->click();
    EXPECT_EQ(t.editor.undoDepth(), beforeReset + 1) << "resetting a neutral grade is no step";
    t.editor.undo();
    EXPECT_DOUBLE_EQ(t.clip(id).color.neutralRed, 0.8);

    // The eyedropper opens the white-balance picker for the clip in a popover.
    color->eyedropper()->click();
    ASSERT_NE(color->framePicker(), nullptr);
    EXPECT_NE(color->framePicker()->findChild<VideoEditorWhiteBalancePicker*>(), nullptr);
    color->framePicker()->close();
    // Closing only marks the popover for deletion. Once that is carried out, framePicker() must
    // give null and not a pointer to a deleted window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(color->framePicker(), nullptr);
}

// A popover opens under its button, right edges in line; above it where the screen ends below; and is
// kept inside the screen's area on every side.
TEST(VideoEditorInspector, PopoversStayOnTheScreen)
{
    // Plain arithmetic on rectangles, so this test needs no application object and no screen.
    const QRect area(0, 0, 1280, 800);
    const QSize size(300, 200);
    struct Case {
        const char* what;
        QRect button;
        QPoint origin;
    };
    // In the first row the button ends at x = 624, so the popover starts at 624 - 300 = 324, just
    // under the button at 124. With the button at y = 700 there is no room below and it goes to
    // 700 - 200 = 500. Near the left edge 124 - 300 is negative and becomes 0; past the right edge
    // it is held at 1280 - 300 = 980. With no room on either side it stands on the bottom, 800 -
    // 200 = 600.
    for (const Case& c : {Case{"room below", QRect(600, 100, 24, 24), QPoint(324, 124)},
             Case{"no room below: above", QRect(600, 700, 24, 24), QPoint(324, 500)},
             Case{"near the left edge", QRect(100, 100, 24, 24), QPoint(0, 124)},
             Case{"past the right edge", QRect(1300, 100, 24, 24), QPoint(980, 124)},
             Case{"no room either way: the bottom", QRect(600, 150, 24, 600), QPoint(324, 600)}}) {
        EXPECT_EQ(videoEditorPopoverOrigin(c.button, size, area), c.origin) << c.what;
        EXPECT_TRUE(area.contains(QRect(videoEditorPopoverOrigin(c.button, size, area), size))) << c.what;
    }
}

// A value that rounds to zero is written without a sign, in the locale's form; others keep theirs.
TEST(VideoEditorInspector, ANumberThatRoundsToZeroHasNoSign)
{
    const QLocale kept;
    // The second locale writes a decimal comma, so a check for zero that looked at the text with a
    // point in it would fail there.
    for (const char* name : {"C", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QString zero = QLocale().toString(0.0, 'f', 2);
        EXPECT_EQ(videoEditorDecimal(-0.001, 2), zero) << name;
        EXPECT_EQ(videoEditorDecimal(-0.0, 2), zero) << name;
        EXPECT_EQ(videoEditorDecimal(-0.004, 2), zero) << name;
        // The limit of the rule: -0.005 rounds to -0.01 and keeps its sign, while -0.004 rounds to
        // zero and loses it. With no decimals even -0.4 is a zero.
        EXPECT_EQ(videoEditorDecimal(-0.005, 2), QLocale().toString(-0.01, 'f', 2)) << name;
        EXPECT_EQ(videoEditorDecimal(-0.4, 0), QLocale().toString(0.0, 'f', 0)) << name;
        EXPECT_EQ(videoEditorDecimal(-1.25, 2), QLocale().toString(-1.25, 'f', 2)) << name;
    }
    QLocale::setDefault(kept);
}

// The Add Media chooser lists every picture the still reader takes, AVIF among them, and each pattern it
// lists for pictures is one the editor imports as a still.
TEST(VideoEditorInspector, TheAddMediaChooserListsEveryStillFormat)
{
    // The argument asks for the audio-only chooser, which offers no pictures, as the last check
    // shows. The first filter covers everything and the last one pictures alone, so each pattern
    // must be found in both.
    const QStringList filters = videoEditorMediaNameFilters(false);
    ASSERT_EQ(filters.size(), 4);
    const QString pictures = filters.back();
    for (const char* pattern : {"*.avif", "*.heic", "*.heif", "*.webp", "*.png", "*.jpg"}) {
        EXPECT_TRUE(pictures.contains(QString::fromLatin1(pattern))) << pattern;
        EXPECT_TRUE(filters.front().contains(QString::fromLatin1(pattern))) << pattern;
    }
    // A filter reads like a name followed by its patterns in brackets. This cuts everything up to
    // the opening bracket and the closing one at the end, which leaves the patterns divided by
    // spaces.
    const QString inside = pictures.mid(pictures.indexOf('(') + 1).chopped(1);
    for (const QString& pattern : inside.split(' ', Qt::SkipEmptyParts)) {
        // Drops the star, so *.avif becomes /pictures/a.avif. No such file exists; the name alone
        // has to be enough for the editor to take it as a still.
        EXPECT_TRUE(VideoEditorModel::isStillImage("/pictures/a" + pattern.mid(1).toStdString()))
            << pattern.toStdString();
    }
    EXPECT_FALSE(videoEditorMediaNameFilters(true).front().contains(QStringLiteral("*.avif")));
}

// The painted parts of one widget as assistive technology lists them (after its child widgets).
std::vector<QAccessibleInterface*> paintedParts(QWidget& host)
{
    std::vector<QAccessibleInterface*> parts;
    // A widget without an accessible interface gives null, and the loop's condition then ends it
    // at once with an empty list. The interfaces returned belong to Qt's accessibility cache, so
    // the caller must not delete them.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&host);
    for (int i = 0; reader && i < reader->childCount(); ++i) {
        QAccessibleInterface* child = reader->child(i);
        // A child widget has a QObject behind its interface, while a part that is only painted has
        // none, and that is how the two are told apart.
        if (child && child->object() == nullptr)
            parts.push_back(child);
    }
    return parts;
}

// The curve's five points and the level automation's points reach assistive technology with the texts
// a reader speaks, and their actions edit as a drag does.
TEST(VideoEditorInspector, PaintedPointsAreAccessible)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    const Uuid movie = t.addClip(VideoEditorMediaKind::video, true);
    t.selectClip(movie);
    VideoEditorInspector& view = t.show();
    VideoEditorColorInspector* color = view.clipInspector()->colorInspector();
    ASSERT_NE(color, nullptr);
    color->header()->click();
    t.settle();
    std::vector<QAccessibleInterface*> points = paintedParts(*color->plot());
    ASSERT_EQ(points.size(), 5u);
    // The neutral curve gives back its input, so the name and the value of each point carry the
    // same number: 0, 25, 50, 75 and 100.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(points[static_cast<std::size_t>(j)]->text(QAccessible::Name),
            QStringLiteral("Input %1 percent").arg(j * 25));
        EXPECT_EQ(points[static_cast<std::size_t>(j)]->text(QAccessible::Value),
            QStringLiteral("Output %1 percent").arg(j * 25));
    }
    t.editor.clearUndoHistory();
    QAccessibleActionInterface* second = points[1]->actionInterface();
    ASSERT_NE(second, nullptr);
    // Two increases take the output from 25 to 30 percent. No time passes between them, and still
    // each has to be a step of its own, unlike the moves of a drag.
    second->doAction(QAccessibleActionInterface::increaseAction());
    second->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(points[1]->text(QAccessible::Value), QStringLiteral("Output 30 percent"));
    EXPECT_EQ(t.editor.undoDepth(), 2) << "each step is an undo step of its own";
    // The last point is already at 100 percent, so nothing can change and no step may be added to
    // the two above.
    points[4]->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(points[4]->text(QAccessible::Value), QStringLiteral("Output 100 percent"));
    EXPECT_EQ(t.editor.undoDepth(), 2) << "a point at the top stays, with no step";

    const Uuid sound = t.addClip(VideoEditorMediaKind::audio, true, "Waves.m4a");
    t.editor.duration = 4;
    t.selectClip(sound);
    t.settle();
    VideoEditorSoundInspector* soundPage = view.clipInspector()->soundInspector();
    ASSERT_NE(soundPage, nullptr);
    soundPage->automationHeader()->click();
    t.settle();
    VideoEditorLevelAutomation& automation = *soundPage->automation();
    EXPECT_TRUE(paintedParts(*automation.plot()).empty());
    // The playhead is in timeline time, so the clip's start is added to reach 2 seconds within the
    // clip. It must stand there before the button is pressed, as the new point is placed at the
    // playhead.
    t.editor.seek(t.editor.timelineStart(sound).value_or(0) + 2);
    automation.addButton()->click(); // points at 0, 2 and 4 s of the clip
    const std::vector<QAccessibleInterface*> levels = paintedParts(*automation.plot());
    ASSERT_EQ(levels.size(), 3u);
    QStringList names;
    for (QAccessibleInterface* level : levels) {
        names << level->text(QAccessible::Name);
        EXPECT_EQ(level->text(QAccessible::Value), QStringLiteral("100 percent"));
        EXPECT_EQ(level->role(), QAccessible::Button);
    }
    // Sorted so that the test does not depend on the order in which the points are listed. The
    // times all have the same number of digits, so sorting by text is also sorting by time.
    names.sort();
    EXPECT_EQ(names,
        (QStringList{QStringLiteral("Level point at 0.00 seconds"), QStringLiteral("Level point at 2.00 seconds"),
            QStringLiteral("Level point at 4.00 seconds")}));
    for (QAccessibleInterface* level : levels) {
        if (level->text(QAccessible::Name) != QStringLiteral("Level point at 4.00 seconds"))
            continue;
        // Pressing a point through its accessible action selects it, as a click would. The state
        // must say so to a reader, and the panel's own selectedPoint() must name the same point,
        // which the search below confirms by its time.
        level->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(level->state().selected);
    }
    const auto selected = std::find_if(t.clip(sound).sound.volumePoints.begin(), t.clip(sound).sound.volumePoints.end(),
        [&](const VideoEditorVolumePoint& p) { return p.id == automation.selectedPoint(); });
    ASSERT_NE(selected, t.clip(sound).sound.volumePoints.end());
    EXPECT_DOUBLE_EQ(selected->sourceTime, 4);
}

TEST(VideoEditorInspector, LevelAutomationPointsFollowThePlayheadAndDrags)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    Inspector t;
    const Uuid id = t.addClip(VideoEditorMediaKind::audio, true, "Waves.m4a"); // 4 s at the start
    t.editor.duration = 4;
    t.selectClip(id);
    VideoEditorInspector& view = t.show();
    VideoEditorSoundInspector* sound = view.clipInspector()->soundInspector();
    ASSERT_NE(sound, nullptr);
    sound->automationHeader()->click();
    t.settle();
    VideoEditorLevelAutomation& automation = *sound->automation();
    ASSERT_TRUE(automation.plot()->isVisible());

    // Without points, "At playhead" stores both seeds and the playhead's point, or only the seeds when
    // the playhead sits on one, which is then selected.
    struct AddCase {
        double playhead;
        std::size_t points;
        double selectedTime;
    };
    // At 1 second a third point is added between the seeds at 0 and 4. At 0 the playhead sits on
    // the first seed, and at 9 it is held to the clip's end and so sits on the second; both leave
    // two points.
    for (const AddCase& c : {AddCase{1, 3, 1}, AddCase{0, 2, 0}, AddCase{9, 2, 4}}) {
        // Each row needs a clip without points, as the seeds are only stored then.
        automation.resetButton()->click();
        t.editor.seek(c.playhead);
        automation.addButton()->click();
        // Refers into the editor's list, so it is taken after the click that fills it, anew for
        // each row.
        const auto& points = t.clip(id).sound.volumePoints;
        ASSERT_EQ(points.size(), c.points) << c.playhead;
        ASSERT_TRUE(automation.selectedPoint()) << c.playhead;
        const auto selected = std::find_if(
            points.begin(), points.end(), [&](const auto& p) { return p.id == *automation.selectedPoint(); });
        ASSERT_NE(selected, points.end());
        EXPECT_DOUBLE_EQ(selected->sourceTime, c.selectedTime) << c.playhead;
        EXPECT_DOUBLE_EQ(selected->gain, 1) << "adding keeps the curve";
        EXPECT_TRUE(automation.timeSlider()->isVisible());
    }

    // A press at the top-left corner takes the nearest point to clip time 0 and 300 %, as one step.
    automation.resetButton()->click();
    t.editor.seek(2);
    automation.addButton()->click(); // points at 0, 2 and 4 s
    t.editor.clearUndoHistory();
    QWidget& plot = *automation.plot();
    // The plot has a margin of 4 pixels. The press at 0.4 of the width is at 1.6 seconds of 4,
    // nearer to the point at 2 than to the one at 0. The drag then ends on time 0, where another
    // point already stands, and both must be kept.
    drag(plot, {QPointF(4 + 0.4 * (plot.width() - 8), 4), QPointF(4, 4)});
    // Returns a copy of the selected point as it is at the time of the call, or a default one if
    // none is selected, so each use reads the result of the latest drag.
    const auto selectedPoint = [&] {
        for (const auto& p : t.clip(id).sound.volumePoints)
            if (p.id == automation.selectedPoint())
                return p;
        return VideoEditorVolumePoint{};
    };
    EXPECT_DOUBLE_EQ(selectedPoint().sourceTime, 0) << "the point at 2 s, dragged onto its neighbour";
    EXPECT_DOUBLE_EQ(selectedPoint().gain, 3);
    EXPECT_EQ(t.editor.undoDepth(), 1);
    // Dragging below and beyond the plot holds the gain at 0 and the time at the clip's end.
    drag(plot, {QPointF(plot.width() - 4, 50), QPointF(plot.width() + 100, plot.height() + 100)});
    EXPECT_DOUBLE_EQ(selectedPoint().sourceTime, 4);
    EXPECT_DOUBLE_EQ(selectedPoint().gain, 0);
    EXPECT_EQ(automation.levelSlider()->label(), QStringLiteral("0%"));
    EXPECT_EQ(automation.timeSlider()->label(), QStringLiteral("4.000 s"));

    automation.removeButton()->click();
    // Only the selected point goes, leaving two, and nothing is selected afterwards. The button
    // hides with the selection, as it would have nothing to remove.
    EXPECT_EQ(t.clip(id).sound.volumePoints.size(), 2u);
    EXPECT_FALSE(automation.selectedPoint());
    EXPECT_FALSE(automation.removeButton()->isVisible());
    automation.resetButton()->click();
    EXPECT_TRUE(t.clip(id).sound.volumePoints.empty());
    const int depth = t.editor.undoDepth();
    // The plot is empty after the reset. A press here must not create a point, since adding is
    // left to the button.
    drag(plot, {QPointF(20, 20)});
    EXPECT_EQ(t.editor.undoDepth(), depth) << "a press without points changes nothing";

    // With 64 points there is no room for another.
    VideoEditorSound full = t.clip(id).sound;
    // The points are 0.05 seconds apart, so the last one is at 3.15 and all 64 fit in the clip's
    // four seconds.
    for (int i = 0; i < 64; ++i)
        full.volumePoints.push_back({Uuid::random(), i * 0.05, 1});
    t.editor.setSound(full, id);
    EXPECT_FALSE(automation.addButton()->isEnabled());
}

// --- pictures ---

namespace {

// The inspector in a scroll area as wide as the workbench's column, on the dashboard's dark ground.
struct PictureWindow {
    QWidget window;
    // Keeps the fixture by reference, so the Inspector must outlive this window; the child test
    // declares it first for that reason.
    Inspector& t;

    explicit PictureWindow(Inspector& inspector)
        : t(inspector)
    {
        window.setObjectName(QStringLiteral("inspectorWindow"));
        // The rule names the window by its object name, so the ground's colour is not passed on to
        // the widgets within it.
        window.setStyleSheet(QStringLiteral("QWidget#inspectorWindow { background: #1c1e22; }"));
        window.resize(300, 860);
        auto* frame = new QVBoxLayout(&window);
        frame->setContentsMargins(12, 12, 12, 12);
        auto* scroll = new QScrollArea(&window);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Keeps the scroll area from painting its own ground over the window's, which the column
        // is meant to let through.
        scroll->viewport()->setAutoFillBackground(false);
        t.view = std::make_unique<VideoEditorInspector>(*t.model, t.state);
        // The scroll area takes ownership of the widget it is given, so the pointer gives it up;
        // otherwise the inspector would be deleted twice. From here on it is reached through the
        // window, as t.view is empty.
        scroll->setWidget(t.view.release());
        frame->addWidget(scroll);
        window.show();
    }

    // One picture's turn. The events run first so that the widget is laid out and painted, then
    // its window id is printed for the parent to capture, and the child waits until the parent has
    // answered for this round. The rounds count up from 1, and the window must not change before
    // the wait is over.
    void announce(QWidget& shown, const std::string& handshake, int round)
    {
        testing::runEventsFor(300ms);
        // std::endl also flushes. Without that the line could stay in the buffer while the child
        // waits for a parent that never saw it.
        std::cout << "READY " << shown.winId() << std::endl;
        testing::waitForParent(handshake + "." + std::to_string(round));
    }
};

} // namespace

TEST(VideoEditorInspectorScreenshot, ChildShowsEachPage)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of EachPageOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    Inspector t;
    t.model->usesDarkDesktopAppearance = true;
    const Uuid movie = t.addClip(VideoEditorMediaKind::video, true, "Harbour at dusk.mov");
    const Uuid song = t.addClip(VideoEditorMediaKind::audio, true, "Waves.m4a");
    const Uuid title = t.addText(true);
    t.editor.duration = 14;
    // Gives the song an equaliser and a compression that differ from the defaults, so that the
    // pictures show sliders and a dial which have moved.
    t.editor.setEqualizerPosition(1, song, 5);
    t.editor.setEqualizerPosition(3, song, -7);
    t.editor.setCompression(VideoEditorCompression::balanced, song);
    t.editor.clearUndoHistory();
    // Declared after t and so destroyed before it: the window takes the inspector down with it
    // while the model is still alive.
    PictureWindow picture(t);
    const auto* view = picture.window.findChild<VideoEditorInspector*>();
    ASSERT_NE(view, nullptr);
    const std::string shake(handshake);
    EXPECT_FALSE(view->autoFillBackground()) << "the column lets the ground show through";

    ASSERT_NE(view->placeholder(), nullptr);
    picture.announce(picture.window, shake, 1);

    t.selectClip(movie);
    t.editor.previewScale = 1.5;
    t.editor.previewOffset = VideoEditorCropOffset{0.1, -0.25};
    ASSERT_NE(view->clipInspector(), nullptr);
    EXPECT_NE(view->clipInspector()->adjustment(2), nullptr);
    picture.announce(picture.window, shake, 2);

    view->clipInspector()->pageSwitch()->click();
    // The rebuild is given time by running events, as settle() needs the fixture's own view
    // pointer, which is empty here.
    testing::runEventsFor(50ms);
    ASSERT_NE(view->clipInspector()->audioProcessing(), nullptr);
    picture.announce(picture.window, shake, 3);

    t.selectText(title);
    ASSERT_NE(view->textInspector(), nullptr);
    picture.announce(picture.window, shake, 4);

    // The mode changes while the text is still selected; the song is selected next, since audio
    // mode shows sound clips only.
    t.editor.isAudioMode = true;
    t.selectClip(song);
    ASSERT_NE(view->clipInspector(), nullptr);
    ASSERT_NE(view->clipInspector()->levelSlider(), nullptr);
    picture.announce(picture.window, shake, 5);

    view->clipInspector()->audioProcessing()->graphButton()->click();
    QWidget* popover = view->clipInspector()->audioProcessing()->popover();
    ASSERT_NE(popover, nullptr);
    // The popover is a window of its own, so its own id is announced and not that of the column.
    picture.announce(*popover, shake, 6);
    popover->close();

    // The finishing inspectors, opened, in a taller column.
    picture.window.resize(300, 1250);
    VideoEditorSoundInspector* sound = view->clipInspector()->soundInspector();
    ASSERT_NE(sound, nullptr);
    t.editor.setSound(
        [&] {
            // Starts from the song's present settings and alters only four of them, so that
            // whatever else the clip's sound holds is kept.
            VideoEditorSound s = t.clip(song).sound;
            s.pan = -0.35;
            s.highPass = 80;
            s.humHz = 50;
            s.gateEnabled = true;
            return s;
        }(),
        song);
    // The playhead stands within the song, so the button adds a point at 1.5 seconds between the
    // two seeds, and the picture shows a curve with three points.
    t.editor.seek(1.5);
    sound->automation()->addButton()->click();
    sound->automationHeader()->click();
    sound->cleanupHeader()->click();
    picture.announce(picture.window, shake, 7);

    // The colour section on its own: the open section is longer than the screen's column.
    VideoEditorColor grade;
    grade.contrast = 1.2;
    grade.temperature = -800;
    grade.curves[2] = {0, 0.3, 0.62, 0.85, 1};
    // Stored in the movie before the section is made below, which is given the clip as it is then.
    // The movie need not be selected for this, as the section works on the clip it is handed.
    t.editor.setColor(grade, movie);
    // On the stack and declared after t, so it is destroyed first. The layout and the colour
    // section are its children and go with it.
    QWidget ground;
    ground.setObjectName(QStringLiteral("inspectorWindow"));
    ground.setStyleSheet(QStringLiteral("QWidget#inspectorWindow { background: #1c1e22; }"));
    auto* frame = new QVBoxLayout(&ground);
    frame->setContentsMargins(12, 12, 12, 12);
    auto* color = new VideoEditorColorInspector(
        VideoEditorInspectorContext{
            *t.model, t.editor, t.state, QColor(0xf2, 0xf2, 0xf2), QColor(0x3d, 0xa5, 0xf4), QColor(0x1c, 0x1e, 0x22)},
        t.clip(movie), &ground);
    frame->addWidget(color);
    // Takes up the height that is left, so that the closed section stays at the top and has room
    // to open downwards.
    frame->addStretch();
    ground.resize(300, 720);
    // Placed where it is asked, also off the screen's edge, as no window manager would place it.
    ground.setWindowFlags(ground.windowFlags() | Qt::X11BypassWindowManagerHint);
    // The flags are changed before the first show, as changing them on a window that is already
    // visible hides it again.
    ground.show();
    color->header()->click();
    color->chip(2)->click();
    picture.announce(ground, shake, 8);

    // The eyedropper 30 pixels above the screen's bottom edge: its popover opens above it, whole on the
    // screen.
    const QRect area = ground.screen()->availableGeometry();
    const QPoint dropper = color->eyedropper()->mapTo(&ground, QPoint(0, 0));
    // Works back from the screen's bottom to the window's top. With a bottom of 799, a button 24
    // high and 100 below the window's top, the window goes to 799 - 30 - 24 - 100 = 645 and the
    // button covers 745 to 768.
    const QPoint placed(area.left() + 40, area.bottom() - 30 - color->eyedropper()->height() - dropper.y());
    ground.move(placed);
    // Under X11 a move takes effect only later and may be overtaken by the window's first
    // placement. So the move is asked for again after each short wait until the position is the
    // wanted one.
    testing::runEventsWhile([&] {
        if (ground.pos() == placed)
            return false;
        ground.move(placed);
        testing::runEventsFor(50ms);
        return ground.pos() != placed;
    });
    testing::runEventsFor(300ms);
    // Checked after a further wait, so that a late move by the display is noticed here and not as
    // a puzzling failure of the popover checks.
    ASSERT_EQ(ground.pos(), placed);
    ASSERT_EQ(color->eyedropper()->mapToGlobal(QPoint(0, 0)).y(), placed.y() + dropper.y())
        << "the window stands where it was put";
    color->eyedropper()->click();
    QWidget* picker = color->framePicker();
    ASSERT_NE(picker, nullptr);
    testing::runEventsFor(300ms);
    const QRect frameOnScreen = picker->frameGeometry();
    const QRect button(color->eyedropper()->mapToGlobal(QPoint(0, 0)), color->eyedropper()->size());
    // Proves that the case is the one meant: if the popover did fit below the button, the checks
    // that follow would say nothing about opening above.
    EXPECT_GT(button.bottom() + frameOnScreen.height(), area.bottom()) << "no room below the eyedropper";
    EXPECT_TRUE(area.contains(frameOnScreen)) << frameOnScreen.bottom() << " below " << area.bottom();
    EXPECT_LE(frameOnScreen.bottom(), button.top()) << "above the eyedropper";
    picture.announce(*picker, shake, 9);
    // The frame arrives and the popover grows taller: it is placed again, still whole on the screen.
    auto* content = picker->findChild<VideoEditorWhiteBalancePicker*>();
    ASSERT_NE(content, nullptr);
    // Asks for 250 pixels more than the popover has, but never more than the screen's height less
    // 80, so that a popover which is placed well can still fit. Being above the button is checked
    // again after the growth, as one that merely grew downwards would cover it.
    content->setMinimumHeight(std::min(area.height() - 80, frameOnScreen.height() + 250));
    testing::runEventsFor(300ms);
    const QRect grown = picker->frameGeometry();
    EXPECT_GT(grown.height(), frameOnScreen.height()) << "the popover took its new size";
    EXPECT_TRUE(area.contains(grown)) << grown.bottom() << " below " << area.bottom();
    EXPECT_LE(grown.bottom(), button.top()) << "above the eyedropper";
    picker->close();
}

TEST(VideoEditorInspectorScreenshot, EachPageOnAVirtualDisplay)
{
    // Keeps a child process from starting children of its own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The names are in the order of the rounds announced by the child, 1 to 9. A page added or
    // moved there needs the same change here, or pictures would be kept under the wrong names.
    testing::captureChildPictures("VideoEditorInspectorScreenshot.ChildShowsEachPage", childVariable,
        {std::string("video-editor-inspector-no-selection.png"), std::string("video-editor-inspector-video-page.png"),
            std::string("video-editor-inspector-audio-page.png"), std::string("video-editor-inspector-text.png"),
            std::string("video-editor-inspector-audio-mode.png"),
            std::string("video-editor-inspector-equalizer-popover.png"),
            std::string("video-editor-inspector-sound.png"), std::string("video-editor-inspector-color.png"),
            std::string("video-editor-inspector-white-balance-near-the-bottom.png")},
        3000);
}

} // namespace quillfen::inspector_test
