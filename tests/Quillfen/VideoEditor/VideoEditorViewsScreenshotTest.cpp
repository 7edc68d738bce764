// The media editor's card, panel, Dera Dovodov page, projects list and export cancellation on a virtual X
// display, each picture kept under the build folder's test-artifacts; the card's states checked against
// its dashboard card's frame; and the panel's lanes with four tracks, reached by scrolling, and a track
// added from a header's menu coming into sight.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorModule.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportProgress.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProjectsView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/CardTitleCheck.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTasks.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QGridLayout>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>

namespace quillfen::videoeditor_views_screenshot_test {

using namespace std::chrono_literals;

namespace {

// The value is the path prefix of the handshake files. A run without it skips the child test, and
// a run with it skips the parent test, so a child does not start another child.
constexpr const char* childVariable = "QUILLFEN_MEDIA_EDITOR_SCREENSHOT_CHILD";
// A variable of its own, so that starting one child does not unlock the other child test.
constexpr const char* lanesChildVariable = "QUILLFEN_MEDIA_EDITOR_LANES_CHILD";

// One complete application model with its own manual clock and temporary support folder. The tests
// make one per state or per run, so that nothing carries over between them.
struct Editor {
    Editor()
    {
        // Built in the body, once the clock and the support folder it is handed exist.
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        // Both settings are written outright, so the pictures do not depend on what the defaults
        // are.
        model->usesDarkDesktopAppearance = true;
        model->showsVideoEditorModule = true;
    }
    // The body runs before the members are destroyed. The model goes first, then its remaining
    // tasks get up to five seconds to finish while the clock and the folder still exist.
    ~Editor()
    {
        model.reset();
        tasks.drain(5s);
    }
    // Declared first and so destroyed last: the folder outlives everything that may still write
    // into it.
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::ModelTasks tasks;
    // A pointer, because the destructor has to drop the model ahead of the other members.
    std::unique_ptr<AppModel> model;
};

// The card's states: empty, with clips, with clips and a message, in audio mode.
struct CardState {
    const char* name;
    // Writes the state straight into the model's fields. No import, export or rebuild is started.
    std::function<void(VideoEditorModel&)> apply;
};

std::vector<CardState> cardStates()
{
    // Shared by the later states. Each of them captures a copy, because this local is gone once
    // the function has returned.
    const auto clips = [](VideoEditorModel& editor) {
        using K = VideoEditorMediaKind;
        std::vector<VideoEditorClip> list;
        // One video clip at volume 1 and one muted at 0, then one audio clip at 1 and one raised
        // to 3, so both kinds appear with an ordinary and an unusual volume.
        for (const auto& [kind, volume] :
            std::vector<std::pair<K, double>>{{K::video, 1}, {K::video, 0}, {K::audio, 1}, {K::audio, 3}}) {
            VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(20, {.kind = kind});
            clip.volume = volume;
            list.push_back(clip);
        }
        editor.clips = list;
        // Set by hand rather than worked out from the clips. The current time of 31 lies inside
        // this length.
        editor.duration = 75.9;
        editor.currentTime = 31;
    };
    return {
        {"empty", [](VideoEditorModel&) {}},
        {"clips", clips},
        {"clips and a message",
            [clips](VideoEditorModel& editor) {
                clips(editor);
                // The long file name makes a message of about a hundred characters, which the card
                // still has to keep inside its frame.
                editor.feedback = "Could not add Harbour at dusk, a long evening walk along the quay.mov: the "
                                  "file could not be opened";
            }},
        {"after an export",
            [clips](VideoEditorModel& editor) {
                clips(editor);
                // Only the path's text matters here; no file is written there.
                editor.lastExportURL = std::string("/home/user/Videos/Zentrova-Edit.mp4");
                editor.exportResultMessage = std::string("Video exported.");
            }},
        {"audio mode",
            [clips](VideoEditorModel& editor) {
                clips(editor);
                // This state also has an import under way, so the audio card is checked while it
                // is busy.
                editor.isAudioMode = true;
                editor.isImporting = true;
            }},
    };
}

// A project of two movies and a title over them, imported from generated files and built.
void loadProject(Editor& editor, const testing::TemporaryDirectory& media)
{
    VideoEditorModel& video = editor.model->videoEditor();
    // Two files, so the checks at the end expect exactly two clips.
    video.importMedia({media.file("colours.mp4"), media.file("h264.mp4")}, std::nullopt);
    testing::runEventsWhile([&] {
        editor.clock->advance(50ms);
        return video.isImporting.peek();
    });
    // The title needs the built project's length.
    testing::runEventsWhile([&] {
        // The rebuild flag alone is not enough: it can still be false before the first rebuild has
        // begun. A positive length shows that one has finished, and the negated comparison also
        // keeps waiting on a NaN.
        editor.clock->advance(50ms);
        return video.isRebuilding.peek() || !(video.duration.peek() > 0);
    });
    video.seek(0.5);
    // A title goes over the selected video clip.
    ASSERT_FALSE(video.videoClips().empty()) << video.feedback.peek().value_or("");
    // A failed assertion above leaves only this helper; the calling test goes on. Past it there is
    // a front clip to select.
    video.selectClip(video.videoClips().front().id);
    video.addTextClip();
    // The length has been positive since the first build, so it can no longer tell when this one
    // is done and only the flag is watched. Each pass moves the manual clock, which would
    // otherwise stand still.
    testing::runEventsWhile([&] {
        editor.clock->advance(100ms);
        return video.isRebuilding.peek();
    });
    // The title is counted in its own list, so the clips stay at two.
    EXPECT_EQ(video.clips.peek().size(), 2u) << video.feedback.peek().value_or("");
    EXPECT_EQ(video.textClips.peek().size(), 1u);
}

// The child's half of the handshake: let the window settle, name it on standard output, then hold
// it until the parent has its picture.
void announce(const QWidget& window, const char* handshake, int round)
{
    testing::runEventsFor(400ms);
    // endl flushes the line. Left in a buffer, it would keep the parent waiting while the child
    // waits for the parent.
    std::cout << "READY " << window.winId() << std::endl;
    // The round is part of the file's name, as in "shot.1" and "shot.2", so the answer to one
    // picture cannot release the next.
    testing::waitForParent(std::string(handshake) + "." + std::to_string(round));
}

} // namespace

// Needs no display. Each state gets a card of its own, whose frame and title are checked, and then
// its mode is switched and the title checked again.
TEST(VideoEditorViewsScreenshot, EveryCardStateFitsTheCardsFrame)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    registerVideoEditorFullDesktopPage();
    for (const CardState& state : cardStates()) {
        Editor editor;
        // Applied before the column is built, so the card is created with the state already in
        // place.
        state.apply(editor.model->videoEditor());
        testing::SingleCardColumn shown(*editor.model, DesktopModule::videoEditor);
        DesktopModuleCard* card = shown.card();
        ASSERT_NE(card, nullptr) << state.name;
        const auto* content = card->findChild<DesktopVideoEditorModule*>();
        ASSERT_NE(content, nullptr) << state.name;
        for (const std::string& problem : testing::cardFrameProblems(card, content))
            ADD_FAILURE() << state.name << ": " << problem;
        // The title row names the editor after its mode's symbol, and follows a change of mode.
        VideoEditorModel& video = editor.model->videoEditor();
        // Reads the mode at the moment of the call, so the same lambda gives the expected symbol
        // both before and after the switch.
        const auto symbol = [&video] {
            return video.isAudioMode.peek() ? QStringLiteral("waveform") : QStringLiteral("movieclapper");
        };
        for (const std::string& problem : testing::cardTitleProblems(
                 card, QStringLiteral("MEDIA EDITOR"), symbol(), shown.column().palette(), shown.column().fontScale()))
            ADD_FAILURE() << state.name << ": " << problem;
        // Goes either way: the "audio mode" state turns to the movie symbol, the others to the
        // waveform.
        video.isAudioMode = !video.isAudioMode.peek();
        // Direct children only, so a title nested deeper in the card's content cannot be picked up
        // instead.
        const auto* title = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(title, nullptr);
        // The title follows the model through the event loop. Checked at once, it could still
        // carry the old symbol.
        testing::runEventsWhile([&] { return title->systemImage() != symbol(); });
        for (const std::string& problem : testing::cardTitleProblems(
                 card, QStringLiteral("MEDIA EDITOR"), symbol(), shown.column().palette(), shown.column().fontScale()))
            ADD_FAILURE() << state.name << " after the mode changed: " << problem;
    }
}

// Shows six windows one after another. The rounds passed to announce() must keep the order of the
// file names in TheEditorOnAVirtualDisplay.
TEST(VideoEditorViewsScreenshot, ChildShowsTheEditor)
{
    // Unset in an ordinary run, where there is no parent to answer and the waits would have no end
    // to wait for.
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of TheEditorOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", "xcb");
    registerVideoEditorFullDesktopPage();
    // Declared ahead of the editor, so the imported files outlast the model that uses them.
    testing::TemporaryDirectory media;
    testing::makeTestMediaFiles(media);

    // 1. The card in each state, in dashboard columns.
    {
        // Declared before the columns, so each model outlives the column that shows it.
        std::vector<std::unique_ptr<Editor>> editors;
        std::vector<std::unique_ptr<testing::SingleCardColumn>> columns;
        QWidget window;
        QGridLayout* grid
            = testing::showStatesWindow(window, QStringLiteral("Media editor card states"), QSize(1800, 420));
        const auto states = cardStates();
        for (std::size_t i = 0; i < states.size(); ++i) {
            editors.push_back(std::make_unique<Editor>());
            states[i].apply(editors.back()->model->videoEditor());
            columns.push_back(std::make_unique<testing::SingleCardColumn>(
                *editors.back()->model, DesktopModule::videoEditor, &window));
            // The state's index is also its grid column, which puts all states side by side in one
            // row.
            grid->addWidget(&columns.back()->column(), 0, static_cast<int>(i), Qt::AlignTop);
        }
        announce(window, handshake, 1);
    }

    // The states' window and its models went with the block above. This one editor serves every
    // later picture, so each step starts from what the step before left in the model.
    Editor editor;
    loadProject(editor, media);
    VideoEditorModel& video = editor.model->videoEditor();

    // 2. The panel with the project.
    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 800})});
    DesktopVideoEditorPanelController controller(screens);
    controller.install(*editor.model);
    // The panel is expected to show once the controller is installed, the dashboard counts as
    // visible and the module is expanded.
    controller.setDashboardIsVisible(true);
    editor.model->expandModule(DesktopModule::videoEditor);
    ASSERT_TRUE(controller.panel()->isVisible());
    announce(*controller.panel(), handshake, 2);
    // Collapsed again before the page below opens on the same model.
    editor.model->collapseModule(DesktopModule::videoEditor);

    // 3. The Dera Dovodov page with the project.
    FullDesktopVideoEditorView page(*editor.model);
    page.setWindowTitle(QStringLiteral("Media editor on Dera Dovodov"));
    page.resize(1280, 800);
    page.show();
    announce(page, handshake, 3);

    // 4. The projects list from the entry below the inspector.
    ASSERT_TRUE(video.newProject());
    // Named first and stored second, so the saved project in the list carries this name.
    video.projectName = "Ferry crossing";
    video.updateCurrentSavedProject();
    auto* entry = page.findChild<VideoEditorProjectsEntry*>();
    ASSERT_NE(entry, nullptr);
    // click() runs its handlers before it returns, so the popover is checked without waiting for
    // events.
    entry->click();
    ASSERT_NE(entry->popover(), nullptr);
    EXPECT_TRUE(page.workbench()->state().showsAllProjects);
    announce(*entry->popover(), handshake, 4);
    entry->popover()->close();
    // Closing has to clear the flag in the workbench state as well, and the event loop gets a
    // moment to do it.
    testing::runEventsFor(100ms);
    EXPECT_FALSE(page.workbench()->state().showsAllProjects);

    // 5. An export under way with the pointer over its progress, and 6. the question the click asks.
    video.isExporting = true;
    // No export runs. The flag and the progress are set by hand, which holds the picture still at
    // 0.42.
    video.exportProgress = 0.42;
    VideoEditorWorkbenchState& state = page.workbench()->state();
    // The pointer is not moved either: the hover flag is set directly, and notify() passes the
    // change on.
    state.exportProgressIsHovered = true;
    state.notify();
    announce(page, handshake, 5);
    // This only asks. The export still counts as running while the question is open.
    page.workbench()->requestExportCancel();
    ASSERT_NE(page.workbench()->cancelExportConfirmation(), nullptr);
    announce(*page.workbench()->cancelExportConfirmation(), handshake, 6);
    // The export ends with its question unanswered. The question must then go away by itself,
    // which the null pointer below confirms.
    video.isExporting = false;
    testing::runEventsFor(100ms);
    EXPECT_EQ(page.workbench()->cancelExportConfirmation(), nullptr);
}

TEST(VideoEditorViewsScreenshot, TheEditorOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The names are matched to the child's rounds by position, from the card states in round 1 to
    // the cancel question in round 6.
    testing::captureChildPictures("VideoEditorViewsScreenshot.ChildShowsTheEditor", childVariable,
        {"media-editor-card-states.png", "media-editor-panel.png", "media-editor-dera-dovodov.png",
            "media-editor-projects.png", "media-editor-exporting.png", "media-editor-cancel-export.png"},
        2000);
}

namespace {

// Whether the whole lane shows: not cut by the lanes' view, and inside the panel's window.
bool laneInSight(const VideoEditorTimelineLane& lane, const QWidget& panel)
{
    // The visible region leaves out what the surrounding view clips. A lane 60 high with 40
    // showing gives a height of 40 and fails, and a lane scrolled right out gives an empty
    // rectangle of height 0.
    const QRect shown = lane.visibleRegion().boundingRect();
    const QPoint top = lane.mapTo(&panel, shown.topLeft());
    // Only the height is compared with the lane's own, so a lane wider than its view still counts
    // as in sight.
    return shown.height() == lane.size().height() && panel.rect().contains(QRect(top, shown.size()));
}

// One line of what the child found: each lane in sight (1) or not (0), and the scroll's range.
std::string laneReport(const VideoEditorTimeline& timeline, const QWidget& panel)
{
    std::ostringstream line;
    // A bool prints as 1 or 0, so four lanes with the last one hidden could read "1110 scrolls".
    // With no space between the digits, the parent reads them as one word.
    for (const VideoEditorTimelineLane* lane : timeline.lanes())
        line << laneInSight(*lane, panel);
    // A scroll bar whose maximum is above 0 has somewhere to go, so the lanes are higher than
    // their view.
    line << ' ' << (timeline.laneScrollBar()->maximum() > 0 ? "scrolls" : "fits");
    return line.str();
}

} // namespace

// The panel at its first size over a project of four tracks (two video, two audio): the lanes past the
// room scroll into sight; then, down to three tracks and scrolled back to the top, "+ Add Audio Track"
// from a header's menu adds a lane that is brought into sight.
TEST(VideoEditorViewsScreenshot, ChildShowsThePanelsLanes)
{
    const char* handshake = std::getenv(lanesChildVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of ThePanelsLanesOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", "xcb");
    registerVideoEditorFullDesktopPage();
    Editor editor;
    VideoEditorModel& video = editor.model->videoEditor();
    std::vector<VideoEditorTrack> tracks;
    std::vector<VideoEditorClip> clips;
    // One clip per track, with the tracks in the order their lanes are later addressed by index.
    for (const auto& [kind, name] : std::vector<std::pair<VideoEditorMediaKind, std::string>>{
             {VideoEditorMediaKind::video, "VIDEO 1"}, {VideoEditorMediaKind::video, "VIDEO 2"},
             {VideoEditorMediaKind::audio, "AUDIO 1"}, {VideoEditorMediaKind::audio, "AUDIO 2"}}) {
        tracks.push_back({Uuid::random(), kind, name});
        VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(8, {.kind = kind});
        clip.title = name + " clip";
        // Ties the clip to the track just added; the random id is known only from there.
        clip.trackID = tracks.back().id;
        clips.push_back(clip);
    }
    video.tracks = tracks;
    video.clips = clips;
    // Nothing is imported or built here, so the extent and the length are given by hand. The
    // length equals that of the clips, and the extent leaves a little room after them.
    video.timelineExtent = 10;
    video.duration = 8;

    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 800})});
    DesktopVideoEditorPanelController controller(screens);
    controller.install(*editor.model);
    controller.setDashboardIsVisible(true);
    editor.model->expandModule(DesktopModule::videoEditor);
    QWidget* panel = controller.panel();
    ASSERT_TRUE(panel->isVisible());
    // Lanes and scroll range are measured only after the layout has had time to settle.
    testing::runEventsFor(600ms);
    auto* timeline = panel->findChild<VideoEditorTimeline*>();
    ASSERT_NE(timeline, nullptr);
    // Also guards the access to lane 3 further down.
    ASSERT_EQ(timeline->lanes().size(), 4u);
    // Four words for the parent to split, such as "OPENED 920x650 1100 scrolls".
    std::cout << "OPENED " << panel->width() << 'x' << panel->height() << ' ' << laneReport(*timeline, *panel)
              << std::endl;
    QScrollBar* bar = timeline->laneScrollBar();
    bar->setValue(bar->maximum());
    testing::runEventsFor(300ms);
    // The last lane's header scrolled with it: level with the lane.
    const QRect header = timeline->trackHeaderRect(3).toAlignedRect();
    // Header and lane sit in different widgets, so both tops are turned into screen coordinates
    // before they are compared as whole pixels.
    const int headerTop = timeline->headerColumn()->mapToGlobal(header.topLeft()).y();
    const int laneTop = timeline->lanes()[3]->mapToGlobal(QPoint(0, 0)).y();
    // The last word is 1 when both tops are equal and 0 otherwise.
    std::cout << "SCROLLED " << laneReport(*timeline, *panel) << ' ' << (headerTop == laneTop) << std::endl;
    announce(*panel, handshake, 1);

    // The local list still holds all four tracks, so the last one's id can be taken from it.
    video.deleteTrack(tracks[3].id);
    testing::runEventsFor(300ms);
    // Back to the top after the lanes have been laid out anew. From here the added lane can only
    // come into sight if the timeline scrolls to it.
    bar->setValue(0);
    testing::runEventsFor(300ms);
    std::cout << "THREE " << laneReport(*timeline, *panel) << std::endl;
    auto menu = timeline->trackHeaderMenu(0);
    ASSERT_TRUE(menu);
    QAction* add = nullptr;
    for (QAction* action : menu->actions()) {
        // Matches part of the text, so a leading "+" or other decoration does not matter.
        if (action->text().contains(QStringLiteral("Add Audio Track")))
            add = action;
    }
    ASSERT_NE(add, nullptr);
    // Fires the action without the menu ever being opened on the screen.
    add->trigger();
    // The menu is let go before events run again and the lanes change.
    menu.reset();
    testing::runEventsFor(600ms);
    ASSERT_EQ(timeline->lanes().size(), 4u);
    std::cout << "ADDED " << laneReport(*timeline, *panel) << std::endl;
    announce(*panel, handshake, 2);
    editor.model->collapseModule(DesktopModule::videoEditor);
}

// Runs the child itself, because besides taking two pictures it reads the lines the child printed
// and checks the lanes' positions from them.
TEST(VideoEditorViewsScreenshot, ThePanelsLanesOnAVirtualDisplay)
{
    if (std::getenv(lanesChildVariable) != nullptr)
        GTEST_SKIP();
    const std::string import = testing::findProgram("import");
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed for the screenshot";
    // Declared before the child, so the display is still there when the child is torn down.
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    // Starts this same test program again, limited to the one child test and pointed at the
    // virtual display.
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=VideoEditorViewsScreenshot.ChildShowsThePanelsLanes"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {lanesChildVariable, handshake}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::string output;
    int round = 0;
    for (const char* name : {"media-editor-panel-four-tracks.png", "media-editor-panel-added-track.png"}) {
        // Waits up to a minute for the next READY. The child's text gathers in `output`, which the
        // checks below take apart.
        ASSERT_FALSE(testing::readyWindow(child, 60s, &output).empty())
            << "nothing came up for " << name << testing::childReport(output);
        // The whole screen, as the user sees it.
        const auto shot = artifacts / name;
        // Removes the picture of an earlier run, so that its existence afterwards proves this run
        // took one.
        std::filesystem::remove(shot);
        testing::commandOutput({import, "-window", "root", shot.string()}, display.environment());
        EXPECT_TRUE(std::filesystem::exists(shot)) << name;
        // Written only after the picture is taken, since it lets the child go on and change the
        // window. The count is raised first, so the first file ends in ".1" as the child expects.
        testing::writeFile(handshake + "." + std::to_string(++round), "done");
    }
    const auto status = child.waitForExit(60s);
    EXPECT_EQ(status, 0) << testing::childReport(output);
    // The words of the child's line that starts with `word` (the word itself first).
    const auto line = [&](const std::string& word) {
        // A missing line gives an empty list, which the size checks below catch. "THREE 111 fits"
        // would give three words.
        std::vector<std::string> words;
        const auto at = output.find(word + ' ');
        if (at != std::string::npos) {
            // Should the line have no end, the count becomes huge and substr simply stops at the
            // end of the text.
            std::istringstream read(output.substr(at, output.find('\n', at) - at));
            for (std::string each; read >> each;)
                words.push_back(each);
        }
        return words;
    };
    // At 920 x 650 the four lanes do not all fit: the view scrolls, and scrolled down the last lane and
    // its header show, level with each other.
    const auto opened = line("OPENED");
    ASSERT_EQ(opened.size(), 4u) << output;
    EXPECT_EQ(opened[1], "920x650");
    EXPECT_EQ(opened[3], "scrolls");
    EXPECT_EQ(opened[2].substr(0, 1), "1") << "the first lane shows";
    EXPECT_EQ(opened[2].back(), '0') << "the last lane lies past the room before the view scrolls";
    const auto scrolled = line("SCROLLED");
    ASSERT_EQ(scrolled.size(), 4u) << output;
    EXPECT_EQ(scrolled[1].back(), '1') << "scrolled down, the last lane shows";
    EXPECT_EQ(scrolled[3], "1") << "the header follows its lane";
    // Back at the top with three tracks, the lane added from the menu is brought into sight.
    const auto three = line("THREE");
    ASSERT_EQ(three.size(), 3u) << output;
    // The first lane shows, so the view really is at the top before the track is added.
    EXPECT_EQ(three[1].substr(0, 1), "1");
    const auto added = line("ADDED");
    ASSERT_EQ(added.size(), 3u) << output;
    // Four digits mean four lanes. OPENED showed the fourth out of sight from the top, so a final
    // 1 here means that the view scrolled.
    EXPECT_EQ(added[1].size(), 4u);
    EXPECT_EQ(added[1].back(), '1') << "the added lane shows";
}

} // namespace quillfen::videoeditor_views_screenshot_test
