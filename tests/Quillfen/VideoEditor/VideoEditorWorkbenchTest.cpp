// The media editor's workbench, card, panel and projects list driven as a user would: the header in each
// state of the editor, the export progress and its cancel confirmation, the file chooser, files dropped
// from the file manager, the panel's showing and hiding, and the projects list's open, new and delete.
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/VideoEditorCardText.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorModule.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportProgress.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProjectsView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "platform/Audio/SoundFiles.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/GeometryStrings.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace quillfen::videoeditor_workbench_test {

using namespace std::chrono_literals;
using testing::VideoEditorProjectBuilder;

namespace {

// Tests that need an editor build an AppModel on a manual clock and a temporary folder, drive the
// real widgets with synthetic clicks, drags and keys, and read the outcome from the model's fields
// and the widgets' properties. Widgets are looked up by object name through child(), so those
// names are part of what the tests hold fixed. A file chooser blocks the click that opens it, so
// an answering timer has to be started before that click. Imports finish in the background, and
// importedFiles() runs the event loop and moves the clock until they have. Layout passes and
// widget deletions are deferred as well, so events are run before such results are compared.
struct ModelFixture {
    ModelFixture()
    {
        // Comes before the model, since the widgets, timers and posted events of the tests need an
        // application object. "offscreen" is the Qt platform that needs no display.
        quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        // The clock and the folder are ready here although they are declared further down: members
        // are initialised before the constructor's body runs.
        model = std::make_unique<AppModel>(quillfen::testing::isolatedModelServices(clock, support.path()));
    }
    ~ModelFixture()
    {
        // The model is destroyed here by hand and the tasks are then drained. The members go after
        // this body, so the folder and the clock still exist while remaining work ends.
        model.reset();
        TaskHandle::drain(5s);
    }
    VideoEditorModel& editor() { return model->videoEditor(); }

    // Puts clips of these kinds on the editor's timeline, without undo steps.
    void setClips(const std::vector<VideoEditorMediaKind>& kinds)
    {
        std::vector<VideoEditorClip> clips;
        for (const VideoEditorMediaKind kind : kinds)
            clips.push_back(VideoEditorProjectBuilder::makeClip(3, {.kind = kind}));
        // One assignment replaces the whole timeline, so the header reacts to the finished list
        // and not to a clip at a time. An empty `kinds` empties the timeline, which the cases
        // without clips rely on.
        editor().clips = clips;
    }

    // A second of a 440 Hz tone as a WAV file in the support folder.
    std::string toneFile(const std::string& name)
    {
        const std::string path = support.file(name);
        auto writer = SoundFiles::system().create(path, SoundFileContainer::wav, 48000, 1);
        EXPECT_TRUE(writer);
        // 48000 samples at 48000 a second in one channel last one second. Sample i is 0.3 · sin(2π
        // · 440 · i / 48000), so a cycle takes about 109 samples and the peak stays well below
        // full scale.
        std::vector<float> samples(48000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000));
        EXPECT_TRUE(writer.value()->write(samples.data(), samples.size()));
        // Closed before the path is handed out, so that an import opens a finished file.
        EXPECT_TRUE(writer.value()->close());
        return path;
    }

    // Waits for the editor's imports to end and returns the files on its timeline.
    std::vector<std::string> importedFiles()
    {
        // The condition does two jobs at each check: it moves the manual clock by 50 ms, as that
        // clock does not run by itself, and then reports whether an import is still going. With no
        // import running it is false at once, which is how the test of a dismissed chooser gets
        // the unchanged timeline.
        quillfen::testing::runEventsWhile([&] {
            clock->advance(50ms);
            return editor().isImporting.peek();
        });
        std::vector<std::string> urls;
        // The paths come in timeline order, so callers that care about the order compare directly
        // and the others sort first.
        for (const VideoEditorClip& clip : editor().clips.peek())
            urls.push_back(clip.url);
        return urls;
    }

    quillfen::testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
};

// Searches all descendants and returns null when none has both this type and this name. Some tests
// use the null to show that a button is absent; the others must check it before they use the
// pointer.
template <typename T> T* child(const QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// A drag from the file manager: `urls` as text/uri-list.
std::unique_ptr<QMimeData> uriList(const QStringList& urls)
{
    auto data = std::make_unique<QMimeData>();
    // Sets the raw bytes instead of calling setUrls(), so the widget gets the format as another
    // program would send it. Each address ends in CR LF, the last one too: {a, b} becomes
    // "a\r\nb\r\n".
    data->setData(
        QStringLiteral("text/uri-list"), (urls.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return data;
}

// Sends a drag's entry and its drop onto `target`; returns whether the entry and the drop were taken.
std::pair<bool, bool> dragAndDrop(QWidget& target, const QMimeData& data)
{
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The entry has to be sent before the drop, because QApplication passes a drop on to the
    // widget that accepted the entry. A target that refuses the entry therefore does not get the
    // drop either.
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts the drop as refused, so a true result can come only from the target having taken it.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(&target, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// Answers the next file chooser with `path` (none: dismisses it), keeping the name filters it offered.
// The chooser's own accept waits for its folder listing, so the answer closes it as accepted directly.
void answerChooser(const QString& path, QStringList* filters)
{
    // The chooser does not exist yet when this is called, so a timer looks for it and fires inside
    // the chooser's own event loop. `filters` is written at that later moment and must still be
    // alive then.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, filters] {
        // Null while no modal window is open, and also when the open one is not a file chooser; in
        // both cases the timer tries again at its next tick.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        *filters = dialog->nameFilters();
        // The deletion is deferred because this lambda and the `path` it captured belong to the
        // timer's connection and are still in use below.
        poll->deleteLater();
        if (path.isEmpty()) {
            // The filters were stored above, so a dismissed chooser still reports what it offered.
            dialog->reject();
            return;
        }
        const QFileInfo file(path);
        dialog->setDirectory(file.absolutePath());
        dialog->selectFile(file.fileName());
        // QFileDialog redeclares done() as protected, hence the call through QDialog. The call is
        // virtual and still runs QFileDialog's version.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    poll->start(5);
}

// Answers the next chooser as a user who opens `folder` and picks every file its list shows, all at once
// (as Ctrl+A in the list does), once it shows `count` of them or after five seconds; `listed` gets their
// names.
void answerChooserWithEveryListedFile(const QString& folder, int count, QStringList* listed)
{
    auto* poll = new QTimer(qApp);
    // Shared, because the lambda outlives this function. The five seconds count from this call and
    // not from the moment the chooser opens.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, count, listed, waited] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // Compared first, so that the folder is set once and not again at each tick while its
        // listing is still loading.
        if (dialog->directory().absolutePath() != QDir(folder).absolutePath())
            dialog->setDirectory(folder);
        // The object name of the list inside Qt's own file dialog; a native dialog would have no
        // such child.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        // With `count` 4, three rows after one second mean another tick, while three rows after
        // five seconds go ahead. The caller's comparison of names then fails with the short list,
        // where an endless wait would hang the test.
        if (list == nullptr || (list->model()->rowCount(list->rootIndex()) < count && waited->elapsed() < 5000))
            return;
        poll->deleteLater();
        listed->clear();
        // The names come from the list's own model below its root index, so `listed` holds what
        // the chooser shows once its name filters have been applied.
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            *listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
        list->selectAll();
        // Called through QDialog for access, as accept() is protected in QFileDialog.
        static_cast<QDialog*>(dialog)->accept(); // the Open button, which reads the selection
    });
    poll->start(5);
}

} // namespace

TEST(VideoEditorCardText, DurationsPercentagesAndCardHeights)
{
    struct Duration {
        double seconds;
        const char* truncated;
        const char* rounded;
    };
    // The truncated text drops the fraction and the rounded one goes to the nearest second,
    // carrying into the minutes: 59.9 gives "0:59" and "1:00". Minutes do not roll over into
    // hours, so 3725 s, which is 62 · 60 + 5, reads "62:05". Negative, NaN and infinite durations
    // read "0:00".
    for (const Duration& c : {Duration{0, "0:00", "0:00"}, Duration{59.9, "0:59", "1:00"},
             Duration{59.5, "0:59", "1:00"}, Duration{75.9, "1:15", "1:16"}, Duration{125.4, "2:05", "2:05"},
             Duration{3600, "60:00", "60:00"}, Duration{3725, "62:05", "62:05"}, Duration{-4, "0:00", "0:00"},
             Duration{NAN, "0:00", "0:00"}, Duration{INFINITY, "0:00", "0:00"}}) {
        EXPECT_EQ(videoEditorDurationText(c.seconds), c.truncated) << c.seconds;
        EXPECT_EQ(videoEditorRoundedDurationText(c.seconds), c.rounded) << c.seconds;
    }
    // Percentages are cut and not rounded, so 0.999 gives 99 and 100 is kept for a finished
    // export. 0.29 is here because 0.29 · 100 comes out just under 29 in binary floating point,
    // where a plain cut would give 28. NaN gives 0.
    for (const auto& [progress, percent] :
        std::vector<std::pair<double, int>>{{0, 0}, {0.29, 29}, {0.5, 50}, {0.999, 99}, {1, 100}, {NAN, 0}}) {
        EXPECT_EQ(videoEditorExportPercent(progress), percent) << progress;
    }

    ModelFixture f;
    EXPECT_EQ(videoEditorCardHeight(f.editor()), 146) << "an empty project";
    f.editor().feedback = "Could not add a.mov";
    EXPECT_EQ(videoEditorCardHeight(f.editor()), 146) << "no message line without clips";
    // Cleared so that the next two heights, 157 and 134, are measured without a message line.
    f.editor().feedback = std::nullopt;
    f.setClips({VideoEditorMediaKind::video});
    EXPECT_EQ(videoEditorCardHeight(f.editor()), 157);
    f.editor().isAudioMode = true;
    EXPECT_EQ(videoEditorCardHeight(f.editor()), 134);
    f.editor().exportResultMessage = "Audio exported.";
    // A message line adds 17 in either mode: 134 + 17 = 151 here and 157 + 17 = 174 below. An
    // export result and a feedback text count alike.
    EXPECT_EQ(videoEditorCardHeight(f.editor()), 151);
    f.editor().isAudioMode = false;
    f.editor().exportResultMessage = std::nullopt;
    f.editor().feedback = "Could not add a.mov";
    EXPECT_EQ(videoEditorCardHeight(f.editor()), 174);
}

TEST(VideoEditorWorkbench, TheHeaderFollowsTheEditorsState)
{
    ModelFixture f;
    using K = VideoEditorMediaKind;
    // One row of the table below. The fields up to `rebuilding` are put into the model, and those
    // from `symbol` on are what the header must then show. The rows are filled by position, so a
    // new field has to go into each row at the same place.
    struct Case {
        const char* what;
        bool audioMode;
        std::vector<K> clips;
        bool exporting, importing, rebuilding;
        const char* symbol;
        const char* add;
        bool exportIsMenu, exportEnabled, busy;
    };
    // The rows fix these rules: export is a menu when the editor is not in audio mode and the
    // timeline has a video clip. It is enabled when there are clips and neither an export nor a
    // rebuild is running, so an import alone does not block it. Audio mode decides the symbol and
    // the add button's text whatever the clips are.
    const std::vector<Case> cases{
        {"no clips", false, {}, false, false, false, "movieclapper", "Add Media", false, false, false},
        {"only audio clips", false, {K::audio}, false, false, false, "movieclapper", "Add Media", false, true, false},
        {"a video clip", false, {K::video, K::audio}, false, false, false, "movieclapper", "Add Media", true, true,
            false},
        {"audio mode", true, {K::video}, false, false, false, "waveform", "Add Audio", false, true, false},
        {"audio mode, no clips", true, {}, false, false, false, "waveform", "Add Audio", false, false, false},
        {"exporting", false, {K::video}, true, false, false, "movieclapper", "Add Media", true, false, false},
        {"exporting audio", true, {K::audio}, true, false, false, "waveform", "Add Audio", false, false, false},
        {"importing", false, {K::video}, false, true, false, "movieclapper", "Add Media", true, true, true},
        {"rebuilding", false, {K::video}, false, false, true, "movieclapper", "Add Media", true, false, true},
    };
    for (const bool fullDesktop : {false, true}) {
        // Built once for all the cases, so the header has to follow each change of the model;
        // reading the state only at construction would fail from the second case on.
        VideoEditorWorkbench workbench(*f.model, fullDesktop);
        auto* title = child<QLabel>(workbench, "videoEditorTitle");
        auto* add = child<QToolButton>(workbench, "videoEditorAddMedia");
        auto* exporting = child<VideoEditorExportControl>(workbench, "videoEditorExport");
        auto* busy = child<QProgressBar>(workbench, "videoEditorBusy");
        auto* progress = child<VideoEditorExportProgress>(workbench, "videoEditorExportProgress");
        auto* stage = child<QWidget>(workbench, "videoEditorStage");
        ASSERT_TRUE(title && add && exporting && busy && progress && stage);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fullDesktop ? " on Dera Dovodov" : " in the panel"));
            f.editor().isAudioMode = c.audioMode;
            f.setClips(c.clips);
            f.editor().isExporting = c.exporting;
            f.editor().isImporting = c.importing;
            f.editor().isRebuilding = c.rebuilding;
            EXPECT_EQ(title->property("symbol").toString().toStdString(), c.symbol);
            EXPECT_TRUE(title->text().endsWith(QStringLiteral("MEDIA EDITOR")));
            EXPECT_TRUE(add->text().endsWith(QLatin1String(c.add))) << add->text().toStdString();
            EXPECT_TRUE(add->isEnabled()) << "adding files is always possible";
            EXPECT_EQ(workbench.exportControlIsMenu(), c.exportIsMenu);
            EXPECT_EQ(exporting->showsMenu(), c.exportIsMenu);
            EXPECT_EQ(exporting->button()->isEnabled(), c.exportEnabled);
            // isHidden() and not isVisible(): the workbench is not shown in this test, so
            // isVisible() would be false for its children whatever their own state.
            EXPECT_EQ(!busy->isHidden(), c.busy) << "the spinner shows for imports and rebuilds, not exports";
            EXPECT_EQ(!progress->isHidden(), c.exporting);
            // Parsed as (fullDesktop || audioMode) ? 0.98 : 0.8, so the lower opacity is left to
            // the panel outside audio mode.
            EXPECT_EQ(workbench.backdropOpacity(), fullDesktop || c.audioMode ? 0.98 : 0.8);
            EXPECT_EQ(child<QWidget>(workbench, "videoEditorAudioWorkspace")->isHidden(), !c.audioMode);
        }
        // The last case leaves isRebuilding set. Clearing the three flags lets the workbench of
        // the next round start from an idle editor.
        f.editor().isExporting = false;
        f.editor().isImporting = false;
        f.editor().isRebuilding = false;
        // The right end of the header: leaving Dera Dovodov there, going there and minimizing in the panel.
        EXPECT_EQ(child<QToolButton>(workbench, "videoEditorExitFullDesktop") != nullptr, fullDesktop);
        EXPECT_EQ(child<QToolButton>(workbench, "videoEditorFullDesktop") != nullptr, !fullDesktop);
        auto* minimize = child<QToolButton>(workbench, "videoEditorMinimize");
        ASSERT_EQ(minimize != nullptr, !fullDesktop);
        if (minimize != nullptr) {
            EXPECT_EQ(minimize->accessibleName(), QStringLiteral("Minimize media editor"));
            // Set first, so that the false read after the click is the button's doing.
            f.model->videoEditorIsExpanded = true;
            minimize->click();
            EXPECT_FALSE(f.model->videoEditorIsExpanded.peek());
        }
    }
}

TEST(VideoEditorWorkbench, ShortcutsAndGestureBaselinesFollowTheEditor)
{
    ModelFixture f;
    f.setClips({VideoEditorMediaKind::video, VideoEditorMediaKind::video});
    // The id is copied out because the clip list is replaced further down.
    const Uuid first = f.editor().clips.peek()[0].id;
    VideoEditorWorkbench workbench(*f.model, true);
    workbench.resize(1200, 800);
    workbench.show();
    VideoEditorWorkbenchState& state = workbench.state();
    EXPECT_TRUE(state.isFullDesktop);
    EXPECT_EQ(state.gestureStartScale, 1) << "a fresh workbench starts from the model's crop";

    // A new selection closes the audio page and the detailed equaliser and takes the crop as it shows.
    state.inspectorShowsAudio = true;
    state.showsDetailedEqualizer = true;
    // Selecting a clip shows its crop.
    auto clips = f.editor().clips.peek();
    clips[0].cropScale = 2;
    clips[0].cropOffset = VideoEditorCropOffset{0.2, -0.1};
    // The crop is edited in a copy and assigned back before the clip is selected. The selection
    // then finds scale 2 and offset 0.2, the model takes them into its preview, and the workbench
    // takes its baselines from there: the scale goes from 1 to 2.
    f.editor().clips = clips;
    f.editor().selectedClipID = first;
    EXPECT_EQ(f.editor().previewScale.peek(), 2);
    EXPECT_FALSE(state.inspectorShowsAudio);
    EXPECT_FALSE(state.showsDetailedEqualizer);
    EXPECT_EQ(state.gestureStartScale, 2);
    EXPECT_EQ(state.gestureStartOffset.x, 0.2);
    // The playhead: while playing the baselines stay; paused, only the offset follows.
    f.editor().previewScale = 3;
    // Moves the preview away from both baselines, scale 2 and offset 0.2, so the checks below can
    // tell a kept value from a newly taken one. The two assignments to currentTime are what
    // prompts the workbench to look.
    f.editor().previewOffset = VideoEditorCropOffset{0.5, 0.5};
    f.editor().isPlaying = true;
    f.editor().currentTime = 1;
    EXPECT_EQ(state.gestureStartOffset.x, 0.2);
    f.editor().isPlaying = false;
    f.editor().currentTime = 2;
    EXPECT_EQ(state.gestureStartOffset.x, 0.5);
    EXPECT_EQ(state.gestureStartScale, 2) << "seeking leaves the scale's baseline";

    // The selection above cleared this flag, so it is set again to show that losing the selection
    // clears it too.
    state.inspectorShowsAudio = true;
    f.editor().selectedClipID = std::nullopt;
    EXPECT_FALSE(state.inspectorShowsAudio) << "also when nothing is selected then";

    // Escape leaves Dera Dovodov through the header's button.
    f.model->showFullDesktopModule(DesktopModule::videoEditor);
    // Makes sure the page really opened; otherwise the empty value after the click would prove
    // nothing.
    ASSERT_EQ(f.model->fullDesktopModule.peek(), DesktopModule::videoEditor);
    child<QToolButton>(workbench, "videoEditorExitFullDesktop")->click();
    EXPECT_EQ(f.model->fullDesktopModule.peek(), std::nullopt);
}

TEST(VideoEditorWorkbench, TheTimelineKeepsItsContentHeightAndTheSplitTakesTheRest)
{
    for (const bool fullDesktop : {false, true}) {
        SCOPED_TRACE(fullDesktop ? "on Dera Dovodov" : "in the panel");
        // A fixture for each round, because the tracks added below would otherwise be carried into
        // the next one.
        ModelFixture f;
        VideoEditorWorkbench workbench(*f.model, fullDesktop);
        auto* timeline = workbench.findChild<VideoEditorTimeline*>();
        auto* split = child<QSplitter>(workbench, "videoEditorSplit");
        ASSERT_TRUE(timeline && split);
        workbench.resize(1280, 900);
        workbench.show();
        // Lets the first layout pass finish, as the heights read below serve as the starting point
        // for the rest of the test.
        quillfen::testing::runEventsFor(50ms);
        // The rows and lanes, and below them the room of the horizontal scroll bar.
        const int scrollBarRoom = timeline->height() - timeline->contentHeight();
        EXPECT_GE(scrollBarRoom, 0);
        EXPECT_LE(scrollBarRoom, 24);
        // Later expectations are differences from these two heights, which keeps them free of the
        // font and style the test runs with.
        const int timelineHeight = timeline->height();
        const int splitHeight = split->height();

        // Layout passes are posted events: runs them until `settled` holds or 5 s pass.
        const auto settle = [](const std::function<bool()>& settled) {
            // 250 turns of 20 ms make the 5 s. Running out of time is not reported here; the
            // expectations after each call then fail and show which height is wrong.
            for (int i = 0; i < 250 && !settled(); ++i)
                quillfen::testing::runEventsFor(20ms);
        };

        // A taller window gives the split, not the timeline, the extra height.
        workbench.resize(1280, 1300);
        // 1300 - 900 = 400, and all of it has to arrive in the split.
        settle([&] { return split->height() == splitHeight + 400; });
        EXPECT_EQ(timeline->height(), timelineHeight);
        EXPECT_EQ(split->height(), splitHeight + 400);

        // Another track makes the timeline taller by its lane.
        const int content = timeline->contentHeight();
        ASSERT_TRUE(f.editor().addTrack(VideoEditorMediaKind::audio));
        // (The timeline takes its new minimum at once; the split follows in the layout pass.)
        settle([&] {
            // The window's height is unchanged, so what the lane adds to the timeline the split
            // must lose. If the new lane took 40, the split would end at splitHeight + 360.
            return timeline->height() == timeline->contentHeight() + scrollBarRoom
                && split->height() == splitHeight + 400 - (timeline->contentHeight() - content);
        });
        EXPECT_GT(timeline->contentHeight(), content);
        EXPECT_EQ(timeline->height(), timeline->contentHeight() + scrollBarRoom);
        EXPECT_EQ(split->height(), splitHeight + 400 - (timeline->contentHeight() - content));

        // A column too short for everything takes its height from the split first; below the split's
        // least the timeline gives up height too, down to one track's room, and its lanes scroll.
        ASSERT_TRUE(f.editor().addTrack(VideoEditorMediaKind::video));
        // Waits for the second lane before the next resize, which is worked out from the heights
        // current at that moment.
        settle([&] { return timeline->height() == timeline->contentHeight() + scrollBarRoom; });
        // Exactly short by what the split has past its least: the split alone gives it.
        workbench.resize(1280, workbench.height() - (split->height() - split->minimumSizeHint().height()));
        // For example, a split 500 high with a least height of 300 takes 200 off the window. The
        // split should land exactly on its least and the timeline keep its full height.
        settle([&] {
            return timeline->height() == timeline->contentHeight() + scrollBarRoom
                && split->height() == split->minimumSizeHint().height();
        });
        EXPECT_EQ(timeline->height(), timeline->contentHeight() + scrollBarRoom) << "the split gave first";
        EXPECT_EQ(split->height(), split->minimumSizeHint().height());
        // Too short for the split's least and the whole timeline together. The timeline now gives
        // way as well, though not below leastHeight(), and the content that no longer fits gives
        // its scroll bar a range above zero.
        workbench.resize(1280, 300);
        settle([&] { return timeline->height() < timeline->contentHeight(); });
        EXPECT_EQ(split->height(), split->minimumSizeHint().height());
        EXPECT_LT(timeline->height(), timeline->contentHeight());
        EXPECT_GE(timeline->height(), timeline->leastHeight());
        EXPECT_GT(timeline->laneScrollBar()->maximum(), 0) << "the lanes scroll";
    }
}

TEST(VideoEditorWorkbench, TheExportProgressAsksBeforeItCancels)
{
    ModelFixture f;
    f.setClips({VideoEditorMediaKind::video});
    VideoEditorWorkbench workbench(*f.model, false);
    workbench.show();
    auto* progress = child<VideoEditorExportProgress>(workbench, "videoEditorExportProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isHidden()) << "no control, so no alert, while nothing exports";
    VideoEditorWorkbenchState& state = workbench.state();

    f.editor().isExporting = true;
    // The values end with a fall back to 0, so the text must follow the progress downwards too.
    // 0.999 stays at 99 percent.
    for (const auto& [fraction, text] : std::vector<std::pair<double, const char*>>{
             {0.5, "50 percent complete"}, {0.999, "99 percent complete"}, {0, "0 percent complete"}}) {
        f.editor().exportProgress = fraction;
        EXPECT_EQ(progress->accessibleValueText().toStdString(), text);
        EXPECT_EQ(progress->accessibleDescription().toStdString(), text);
    }
    EXPECT_EQ(progress->toolTip(), QStringLiteral("Cancel export"));
    // The second round shows that hovering works again after the pointer has left once.
    for (int round = 0; round < 2; ++round) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), progress->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(progress, &enter);
        EXPECT_TRUE(state.exportProgressIsHovered);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(progress, &leave);
        EXPECT_FALSE(state.exportProgressIsHovered);
    }

    // Press and release are sent straight to the control, so no real pointer is needed. The
    // release lists no button as held, since that argument describes the state after the button
    // went up.
    const auto click = [&] {
        const QPointF at(26, 10);
        QMouseEvent press(
            QEvent::MouseButtonPress, at, progress->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(progress, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, progress->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(progress, &release);
    };
    // "Keep Exporting" closes the question and the export goes on.
    click();
    // The question is already open when click() returns, so it does not block the way the file
    // chooser does, and the test can press its buttons directly.
    QMessageBox* alert = workbench.cancelExportConfirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(state.showsCancelExportConfirmation);
    EXPECT_EQ(alert->text(), QStringLiteral("Cancel export?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The current export will be stopped."));
    child<QPushButton>(*alert, "videoEditorKeepExporting")->click();
    // Closing the question is finished in the event loop; only after that does the workbench
    // report that it has none.
    quillfen::testing::runEventsFor(50ms);
    EXPECT_FALSE(state.showsCancelExportConfirmation);
    EXPECT_EQ(workbench.cancelExportConfirmation(), nullptr);
    EXPECT_FALSE(f.editor().exportCancellationRequested());

    // An export that ends while the question is open closes it without cancelling.
    click();
    ASSERT_NE(workbench.cancelExportConfirmation(), nullptr);
    // Set by hand and not followed by a leave event, so only the end of the export can clear it.
    state.exportProgressIsHovered = true;
    f.editor().isExporting = false;
    quillfen::testing::runEventsFor(50ms);
    EXPECT_EQ(workbench.cancelExportConfirmation(), nullptr);
    EXPECT_FALSE(state.showsCancelExportConfirmation);
    EXPECT_FALSE(state.exportProgressIsHovered) << "the next export starts unhovered";
    EXPECT_FALSE(f.editor().exportCancellationRequested());

    // "Cancel Export" cancels through the model.
    f.editor().isExporting = true;
    click();
    ASSERT_NE(workbench.cancelExportConfirmation(), nullptr);
    // Fetched anew for this question, as the earlier one is gone and its pointer must not be used
    // again.
    child<QPushButton>(*workbench.cancelExportConfirmation(), "videoEditorCancelExport")->click();
    quillfen::testing::runEventsFor(50ms);
    // Cancelling is a request: the flag and the message appear while isExporting is still true.
    EXPECT_TRUE(f.editor().exportCancellationRequested());
    EXPECT_EQ(f.editor().feedback.peek(), std::optional<std::string>("Cancelling export…"));
    EXPECT_FALSE(state.showsCancelExportConfirmation);
    // No real export runs in this test, so the flag that was set by hand is also put back by hand.
    f.editor().isExporting = false;
}

TEST(VideoEditorWorkbench, ChosenFilesAreImportedThroughTheModel)
{
    ModelFixture f;
    const std::string tone = f.toneFile("tone.wav");
    VideoEditorWorkbench workbench(*f.model, false);
    QStringList filters;
    // Has to come before the click, which does not return until the chooser is answered.
    answerChooser(QString::fromStdString(tone), &filters);
    child<QToolButton>(workbench, "videoEditorAddMedia")->click();
    EXPECT_FALSE(workbench.state().isChoosingFiles) << "the chooser resets the flag when it closes";
    ASSERT_FALSE(filters.isEmpty());
    // The first filter holds video, sound and picture patterns together, so a user sees mixed
    // media without switching filters.
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.mov")) && filters.front().contains(QStringLiteral("*.wav"))
        && filters.front().contains(QStringLiteral("*.png")))
        << filters.front().toStdString();
    EXPECT_EQ(f.importedFiles(), std::vector<std::string>{tone});

    // In audio mode the chooser offers audio files only; a dismissed chooser imports nothing.
    f.editor().isAudioMode = true;
    answerChooser(QString(), &filters);
    workbench.chooseFiles();
    // A single filter means there is no second entry through which other files could be picked.
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.wav")));
    EXPECT_FALSE(filters.front().contains(QStringLiteral("*.mov")));
    // Still the one file from the first chooser, so the dismissed one neither added nor removed a
    // clip.
    EXPECT_EQ(f.importedFiles(), std::vector<std::string>{tone});

    // The application menu's "Add Media…" on Dera Dovodov opens the same chooser.
    registerVideoEditorFullDesktopPage();
    QWidget host;
    host.setLayout(new QVBoxLayout);
    UnavailableFullDesktopSynthesizer synthesizer;
    FullDesktopMenuCoordinator menus(*f.model, synthesizer, &host);
    // The action is looked up after this call, once the menu belongs to the editor's page.
    menus.activate(DesktopModule::videoEditor);
    QAction* addMedia = menus.mainMenu()->findChild<QAction*>(QStringLiteral("addVideoMedia"));
    ASSERT_NE(addMedia, nullptr);
    EXPECT_TRUE(addMedia->isEnabled());
    const std::string second = f.toneFile("second.wav");
    answerChooser(QString::fromStdString(second), &filters);
    addMedia->trigger();
    // The new file is appended after the first. Audio mode is still on from the step above, and a
    // WAV file is accepted in it.
    EXPECT_EQ(f.importedFiles(), (std::vector<std::string>{tone, second}));
}

// Several pictures and a sound chosen at once in Add Media: an AVIF picture is listed and imported like the
// others, a file that cannot be read is named with the reason, and a file of no media type is not offered.
TEST(VideoEditorWorkbench, SeveralChosenFilesWithAnAvifAreImportedAndARefusedOneIsNamed)
{
    ModelFixture f;
    quillfen::testing::TemporaryDirectory chosen;
    // The picture is encoded in this folder and only the result is copied, so the chooser's folder
    // holds just the files the test names.
    quillfen::testing::TemporaryDirectory made;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(chosen.file("picture.png"))));
    quillfen::testing::writeHeifPicture(picture, made.file("photo.avif"));
    std::filesystem::copy_file(made.file("photo.avif"), chosen.file("photo.avif"));
    // The chooser filters by name, so this file is offered like a real picture and is refused only
    // when the import reads it.
    quillfen::testing::writeFile(chosen.file("broken.avif"), "not a picture at all");
    quillfen::testing::writeFile(chosen.file("notes.txt"), "a shopping list");
    std::filesystem::copy_file(f.toneFile("tone.wav"), chosen.file("tone.wav"));

    VideoEditorWorkbench workbench(*f.model, false);
    QStringList listed;
    // Four of the five files in the folder: notes.txt has no media extension and must not be
    // counted or listed.
    answerChooserWithEveryListedFile(QString::fromStdString(chosen.path()), 4, &listed);
    child<QToolButton>(workbench, "videoEditorAddMedia")->click();
    // Sorted because the test is about which files are offered, not about how the chooser orders
    // them. The imported paths are sorted below for the same reason.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"broken.avif", "photo.avif", "picture.png", "tone.wav"}));

    std::vector<std::string> imported = f.importedFiles();
    std::sort(imported.begin(), imported.end());
    EXPECT_EQ(imported,
        (std::vector<std::string>{chosen.file("photo.avif"), chosen.file("picture.png"), chosen.file("tone.wav")}));
    const auto& clips = f.editor().clips.peek();
    for (const VideoEditorClip& clip : clips) {
        // The clip of tone.wav has the title "tone", the name without its extension. The remaining
        // clips are the two pictures, and each must have a rendered still.
        if (clip.title != "tone") {
            EXPECT_TRUE(clip.renderedURL) << clip.title << " is not a still";
        }
    }
    const std::optional<std::string> feedback = f.editor().feedback.peek();
    ASSERT_TRUE(feedback);
    // rfind() with position 0 can match only at the very start, so this tests for a prefix. The
    // reason follows the colon and is checked separately.
    EXPECT_EQ(feedback->rfind("Could not add broken.avif: ", 0), 0u) << *feedback;
    EXPECT_NE(feedback->find("isn’t in the correct format"), std::string::npos) << *feedback;
}

TEST(VideoEditorDrops, FilesDroppedOnTheCardAndThePanelAreImported)
{
    ModelFixture f;
    const std::string tone = f.toneFile("tone.wav");
    const std::string other = f.toneFile("other.wav");
    // A drag carries file addresses, while the imported clips report plain paths; the test
    // therefore keeps both forms of each name.
    const QString toneUrl = QUrl::fromLocalFile(QString::fromStdString(tone)).toString();
    const QString otherUrl = QUrl::fromLocalFile(QString::fromStdString(other)).toString();

    DesktopVideoEditorModule card(*f.model, DesktopDashboardPalette::darkWallpaper(), 1);
    card.resize(330, 160);
    EXPECT_FALSE(card.importDroppedFiles({})) << "an empty drop reports failure";
    {
        // An inner scope, because the name `text` is used again for the panel below.
        auto text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("some words"));
        EXPECT_EQ(dragAndDrop(card, *text), std::make_pair(false, false)) << "a text drag is refused";
    }
    // A web address among the files is left out; the files are imported in drag order.
    auto files = uriList({toneUrl, QStringLiteral("https://example.com/clip.mov")});
    EXPECT_EQ(dragAndDrop(card, *files), std::make_pair(true, true));
    EXPECT_EQ(f.importedFiles(), std::vector<std::string>{tone});

    // A made-up screen, so the panel's placement does not depend on the machine.
    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 800})});
    DesktopVideoEditorPanelController controller(screens);
    controller.install(*f.model);
    TopEdgeMovableDesktopPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("some words"));
    EXPECT_EQ(dragAndDrop(*panel, *text), std::make_pair(false, false));
    auto panelFiles = uriList({otherUrl});
    EXPECT_EQ(dragAndDrop(*panel, *panelFiles), std::make_pair(true, true));
    // The card and the panel feed the same model, so the second drop adds to the first. The panel
    // was not shown here; the drop is sent to it directly.
    EXPECT_EQ(f.importedFiles(), (std::vector<std::string>{tone, other}));
}

TEST(VideoEditorPanel, ShowsWhileExpandedOnTheDashboardAndKeepsItsFrame)
{
    ModelFixture f;
    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 800})});
    // A remembered frame smaller than the least is widened, at its origin.
    f.model->defaults().setValue(videoEditorPanelFrameKey, stringFromRect(ScreenRect{100, 80, 300, 200}));
    DesktopVideoEditorPanelController controller(screens);
    // The stored frame has to be in the defaults before this call, which makes the panel and
    // applies it.
    controller.install(*f.model);
    TopEdgeMovableDesktopPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    // The width grows from 300 to 720 and the height from 200 to 520, while the corner stays at
    // 100, 80. The result ends at 820 and 600, still inside the 1280 by 800 screen.
    EXPECT_EQ(panel->dashboardFrame(), (ScreenRect{100, 80, 720, 520}));
    controller.install(*f.model);
    EXPECT_EQ(controller.panel(), panel) << "a second installation changes nothing";
    EXPECT_FALSE(panel->isVisible()) << "hidden until the dashboard shows";
    // The workbench is made when the panel is shown and destroyed when it hides, so a hidden panel
    // holds none.
    EXPECT_EQ(panel->findChildren<VideoEditorWorkbench*>().size(), 0);

    f.model->showsVideoEditorModule = true;
    controller.setDashboardIsVisible(true);
    f.model->expandModule(DesktopModule::videoEditor);
    ASSERT_TRUE(f.model->videoEditorIsExpanded.peek());
    // No updateVisibility() is needed here: expanding the editor in the model is enough once the
    // dashboard is visible.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->findChildren<VideoEditorWorkbench*>().size(), 1);

    // To Dera Dovodov: the panel hides and its workbench goes; playback goes on in the page.
    f.editor().isPlaying = true;
    f.model->showFullDesktopModule(DesktopModule::videoEditor);
    controller.setDashboardIsVisible(false);
    controller.updateVisibility();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->findChildren<VideoEditorWorkbench*>().size(), 0);
    // The reason for a hide matters: moving to the full page must leave playback alone, whereas
    // collapsing the editor, tested next, pauses it.
    EXPECT_TRUE(f.editor().isPlaying.peek());
    f.model->exitFullDesktopModule();
    controller.setDashboardIsVisible(true);
    controller.updateVisibility();
    ASSERT_TRUE(panel->isVisible());
    VideoEditorWorkbench* fresh = panel->findChild<VideoEditorWorkbench*>();
    ASSERT_NE(fresh, nullptr);
    // A new workbench, made for the panel; the one from before the move was destroyed when the
    // panel hid.
    EXPECT_FALSE(fresh->state().isFullDesktop);

    // Escape collapses the editor, which hides the panel and pauses.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &escape);
    EXPECT_FALSE(f.model->videoEditorIsExpanded.peek());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(f.editor().isPlaying.peek());

    // Closing the panel by hand collapses too, and leaves it to be shown again.
    f.model->expandModule(DesktopModule::videoEditor);
    ASSERT_TRUE(panel->isVisible());
    // False means that the close event was refused. The panel disappears because the model's flag
    // changes, and the window stays usable for the next expansion.
    EXPECT_FALSE(panel->close());
    EXPECT_FALSE(f.model->videoEditorIsExpanded.peek());

    // The frame is remembered on every move and put back on screen when its screen went.
    f.model->expandModule(DesktopModule::videoEditor);
    ASSERT_TRUE(panel->isVisible());
    panel->setDashboardFrame(ScreenRect{200, 100, 800, 600});
    // Read right after the move without running events, so the frame must be stored at once and
    // not on a delay.
    EXPECT_EQ(f.model->defaults().stringValue(videoEditorPanelFrameKey),
        std::optional(stringFromRect(ScreenRect{200, 100, 800, 600})));
    screens.screenList = {FakeScreenProvider::screen("Other", ScreenRect{3000, 0, 1000, 800})};
    controller.keepPanelOnScreen();
    // The old screen is gone, and the result agrees with centring on the new one: 3000 + (1000 -
    // 800) / 2 = 3100 across and (800 - 600) / 2 = 100 down. The size is kept.
    EXPECT_EQ(panel->dashboardFrame(), (ScreenRect{3100, 100, 800, 600}));
}

TEST(VideoEditorProjects, TheListOpensCreatesAndDeletesThroughTheModel)
{
    ModelFixture f;
    VideoEditorModel& editor = f.editor();
    // The clock moves between saves, so the projects get different times of change and the order
    // of the list is settled.
    f.clock->advance(60s);
    ASSERT_TRUE(editor.newProject());
    editor.projectName = "Second";
    editor.updateCurrentSavedProject();
    f.clock->advance(60s);
    ASSERT_TRUE(editor.newProject());
    editor.projectName = "Third";
    f.clock->advance(60s);
    // Saving writes the name into the list and stamps the project with the time now, which makes
    // "Third" the newest.
    editor.updateCurrentSavedProject();
    const Uuid open = editor.currentProjectID.peek();
    // Two projects were made here; the one the editor already had is the third.
    ASSERT_EQ(editor.projectSummaries().size(), 3u);

    VideoEditorProjectsView list(editor, DesktopDashboardPalette::darkWallpaper());
    // The list does not close itself. It asks through this signal, so the count tells which
    // actions want it closed.
    int dismissed = 0;
    QObject::connect(&list, &VideoEditorProjectsView::dismissRequested, [&] { ++dismissed; });
    const auto rows = [&] {
        quillfen::testing::runEventsFor(20ms);
        // Rows removed with deleteLater() would still be found as children. This destroys them
        // now, so the count covers living rows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // In the list's order: the order of the rows' layout.
        std::vector<QWidget*> found;
        for (QWidget* row : list.findChildren<QWidget*>(QStringLiteral("videoEditorProjectRow")))
            found.push_back(row);
        // findChildren() does not follow the layout's order, so each row is ranked by its index in
        // the layout that holds it.
        const auto place = [](QWidget* row) { return row->parentWidget()->layout()->indexOf(row); };
        std::sort(found.begin(), found.end(), [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
        return found;
    };
    list.resize(440, 360);
    list.show();
    quillfen::testing::runEventsFor(20ms);
    auto shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(child<QLabel>(*shown[0], "videoEditorProjectName")->text(), QStringLiteral("Third"))
        << "the most recently changed first";
    EXPECT_TRUE(shown[0]->property("isCurrent").toBool());
    EXPECT_NE(child<QLabel>(*shown[0], "checkmark.circle.fill"), nullptr);
    EXPECT_FALSE(shown[1]->property("isCurrent").toBool());
    // Only the beginning is compared, as the date that follows depends on the locale.
    EXPECT_TRUE(
        child<QLabel>(*shown[0], "videoEditorProjectDetails")->text().startsWith(QStringLiteral("0 clips  ·  0:00")));
    // This pointer is clicked twice further down, after a rename and after a cancelled question,
    // so the row of "Second" has to survive both.
    auto* trash = child<QToolButton>(*shown[1], "videoEditorDeleteProject");
    EXPECT_EQ(trash->accessibleName(), QStringLiteral("Delete Second"));

    // A change of the projects shows in the rows the list has: renamed, the open project's row keeps its
    // widgets and reads the new name.
    const QPointer<QWidget> openRow = shown[0];
    editor.projectName = "Third, cut";
    editor.updateCurrentSavedProject();
    shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    // openRow is a QPointer and turns null when its widget is destroyed, so a new row that
    // happened to get the same address could not pass for the old one.
    EXPECT_EQ(shown[0], openRow.data()) << "the row was made anew";
    EXPECT_EQ(child<QLabel>(*shown[0], "videoEditorProjectName")->text(), QStringLiteral("Third, cut"));
    EXPECT_EQ(child<QToolButton>(*shown[0], "videoEditorDeleteProject")->accessibleName(),
        QStringLiteral("Delete Third, cut"));

    // Cancel keeps every row; "Delete Project" removes the row and keeps the list open.
    trash->click();
    ASSERT_NE(list.deleteConfirmation(), nullptr);
    EXPECT_EQ(list.deleteConfirmation()->text(), QStringLiteral("Delete this project?"));
    EXPECT_EQ(
        list.deleteConfirmation()->informativeText(), QStringLiteral("The original media files will not be deleted."));
    child<QPushButton>(*list.deleteConfirmation(), "videoEditorCancelDelete")->click();
    // Cancelling must also forget which project was to be deleted, not just close the question.
    EXPECT_FALSE(list.deleteCandidate());
    EXPECT_EQ(rows().size(), 3u);
    trash->click();
    child<QPushButton>(*list.deleteConfirmation(), "videoEditorConfirmDelete")->click();
    EXPECT_FALSE(list.deleteCandidate());
    shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    // Neither cancelling nor deleting asks for the list to be closed.
    EXPECT_EQ(dismissed, 0);

    // A row opens its project and closes the list, also the open one's own row.
    const auto clickRow = [](QWidget* row) {
        QWidget* button = child<QWidget>(*row, "videoEditorOpenProject");
        const QPointF at(5, 5);
        // The release alone is enough to open a row; no press is sent.
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
    };
    clickRow(shown[1]);
    EXPECT_NE(editor.currentProjectID.peek(), open);
    EXPECT_EQ(dismissed, 1);
    // The rows are fetched again because opening a project may have changed them, and an old
    // pointer could be stale.
    shown = rows();
    clickRow(shown[0]);
    EXPECT_EQ(dismissed, 2);

    child<QPushButton>(list, "videoEditorNewProject")->click();
    EXPECT_EQ(dismissed, 3);
    // Two rows were left after the deletion, and the new project makes three again.
    EXPECT_EQ(rows().size(), 3u);
}

// The detail line dates a project in the locale's abbreviated date style and short time style, not in a
// numeric form the locale does not use for it.
TEST(VideoEditorProjects, TheDetailLineDatesTheProjectInTheLocalesAbbreviatedStyle)
{
    // A default-constructed QLocale holds the current default, kept here to be restored at the
    // end. The loop uses EXPECT and not ASSERT, so a mismatch does not skip that restoring.
    const QLocale previous;
    VideoEditorSavedProject project = VideoEditorSavedProject::empty("Harbour", Date::fromUnix(1767787200));
    // Noon UTC is 7 January in zones from UTC-12 to just short of UTC+12. The patterns can
    // therefore fix the day, while they leave the hour open.
    project.updatedAt = Date::fromUnix(1767787200); // 2026-01-07 12:00 UTC
    const VideoEditorProjectSummary summary(project);
    // Both patterns are anchored at each end, so nothing may follow the time. Before AM or PM an
    // ordinary space, the narrow no-break space U+202F or nothing is accepted, since versions of
    // the locale data differ there.
    const std::pair<const char*, const char*> locales[] = {
        {"en_US", "^0 clips  ·  0:00  ·  Jan 7, 2026 \\d{1,2}:\\d\\d[\\s\\x{202F}]?(AM|PM)$"},
        {"de_DE", "^0 clips  ·  0:00  ·  7\\. Jan\\. 2026 \\d\\d:\\d\\d$"},
    };
    for (const auto& [name, pattern] : locales) {
        // Set before detailText() is called, because the default applies to locales created after
        // the change.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QString text = VideoEditorProjectsView::detailText(summary);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(text).hasMatch())
            << name << ": " << text.toStdString();
    }
    QLocale::setDefault(previous);
}

} // namespace quillfen::videoeditor_workbench_test
