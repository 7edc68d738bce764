// The media editor's export control and export feedback banner: the control's form and enablement per
// project state, its resolution titles, the save panel starting an export through the export engine,
// what the banner shows, its reveal reaching a file manager on a private bus, and pictures of both
// under the build folder's test-artifacts.
#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"

#include "Quillfen/AIChatWindow/Views/FileManagerReveal.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportFeedback.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorExportEngine.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/FileDialogAnswers.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/RecordingFileManager.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::export_control_test {

using namespace std::chrono_literals;
using R = VideoEditorExportResolution;

namespace {

// Shared by the two screenshot tests at the end. When it is set, the process is the child and the
// value is a path prefix: the child waits on that prefix with .1 and then .2 added. When it is
// unset, the child test skips itself and the parent test runs.
constexpr const char* childVariable = "QUILLFEN_VIDEO_EXPORT_CONTROL_SCREENSHOT_CHILD";

// An editor on the fake export engine, with a video and an audio track.
struct ExportFixture {
    ExportFixture() { testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform()); }

    // Puts a 3 s clip on the track of its kind, index 0 for video and 1 for audio. Nothing is
    // rebuilt here, so a test that needs a composition calls build() afterwards.
    void addClip(VideoEditorMediaKind kind)
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = kind == VideoEditorMediaKind::video ? "/media/a.mov" : "/media/c.wav";
        clip.kind = kind;
        clip.hasAudio = true;
        clip.sourceDuration = 3;
        clip.trackID = editor.tracks.peek()[kind == VideoEditorMediaKind::video ? 0 : 1].id;
        clip.rebuildTimeMap();
        editor.clips.mutate([&](auto& list) { list.push_back(clip); });
    }
    // The rebuild waits on the manual clock, so scheduling it is not enough: time has to be moved
    // on, here by 60 ms, before the composition exists.
    void build()
    {
        editor.scheduleRebuild();
        clock->advance(60ms);
        ASSERT_NE(editor.composition(), nullptr);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<testing::FakeVideoEditorExportEngine> engine
        = std::make_shared<testing::FakeVideoEditorExportEngine>();
    // Declared after the clock and the engine because its initialiser reads both. The tests use
    // those two pointers to move time and to drive the export from outside the editor.
    VideoEditorModel editor{std::nullopt,
        {clock, std::make_shared<FakeVideoMedia>(), std::make_shared<testing::FakeVideoEditorPreviewEngine>(), engine}};
};

QStringList titles(const QMenu& menu)
{
    QStringList found;
    for (const QAction* item : menu.actions())
        found << item->text();
    return found;
}

// Finds an entry by the raw value of the resolution kept in the action's data, not by its text, so
// it goes on working when the titles change with the frame shape. The callers count on a match.
QAction* item(const QMenu& menu, R resolution)
{
    for (QAction* candidate : menu.actions())
        if (candidate->data().toString().toStdString() == rawValue(resolution))
            return candidate;
    return nullptr;
}

} // namespace

// The expected values follow two rules. The menu form needs a video clip and audio mode off; the
// button is enabled when there is a clip and the editor is neither exporting nor rebuilding. Audio
// mode with a video clip therefore gives an enabled button without a menu.
TEST(VideoEditorExportControl, FormAndEnablementFollowTheProject)
{
    struct Case {
        const char* name;
        std::vector<VideoEditorMediaKind> clips;
        bool audioMode = false;
        bool exporting = false;
        bool rebuilding = false;
        bool menu;
        bool enabled;
    };
    using K = VideoEditorMediaKind;
    const std::vector<Case> cases{
        {"no clips", {}, false, false, false, false, false},
        {"only audio clips", {K::audio}, false, false, false, false, true},
        {"only audio clips, exporting", {K::audio}, false, true, false, false, false},
        {"video clips", {K::audio, K::video}, false, false, false, true, true},
        {"video clips, exporting", {K::video}, false, true, false, true, false},
        {"video clips, rebuilding", {K::video}, false, false, true, true, false},
        {"audio mode with a video clip", {K::video}, true, false, false, false, true},
        {"audio mode, rebuilding", {K::audio}, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportFixture fixture;
        // The control is made on an empty, idle editor and the state changes afterwards, so the
        // checks below need the control to follow changes and not just read the state when it is
        // built.
        VideoEditorExportControl control(fixture.editor, 1.0);
        for (const K kind : c.clips)
            fixture.addClip(kind);
        fixture.editor.isAudioMode = c.audioMode;
        fixture.editor.isExporting = c.exporting;
        fixture.editor.isRebuilding = c.rebuilding;
        EXPECT_EQ(control.showsMenu(), c.menu);
        // The button carries the control's menu in the menu form and not otherwise. Without it, a
        // click goes to the audio panel, as a later test shows.
        EXPECT_EQ(control.button()->menu() == control.menu(), c.menu);
        EXPECT_EQ(control.button()->isEnabled(), c.enabled);
        EXPECT_TRUE(control.button()->text().endsWith(QStringLiteral("Export")));
    }
}

// Reads the titles in the default widescreen shape, then switches the crop to vertical on the same
// control, so the titles have to change without a new control being made.
TEST(VideoEditorExportControl, MenuTitlesFollowTheFrameShape)
{
    ExportFixture fixture;
    VideoEditorExportControl control(fixture.editor, 1.0);
    fixture.addClip(VideoEditorMediaKind::video);
    const QStringList widescreen = titles(*control.menu());
    ASSERT_EQ(widescreen.size(), 4);
    EXPECT_EQ(widescreen[0], QString::fromUtf8("MP4 \u00b7 8K (HEVC) \u00b7 7680 \u00d7 4320"));
    EXPECT_EQ(widescreen[2], QString::fromUtf8("MP4 \u00b7 1080p \u00b7 1920 \u00d7 1080"));

    fixture.editor.cropAspect = VideoEditorCropAspect::vertical;
    QStringList expected;
    for (const R resolution : {R::uhd8K, R::uhd4K, R::fullHD, R::hd}) {
        const VideoEditorRenderSize size = renderSize(VideoEditorCropAspect::vertical, resolution);
        ASSERT_LT(size.width, size.height);
        expected << videoEditorExportResolutionTitle(resolution, size);
        EXPECT_EQ(item(*control.menu(), resolution)->text(), expected.back());
    }
    const QStringList names{"8K (HEVC)", "4K", "1080p", "720p"};
    // The expected titles were made by calling the title function, so the names are also compared
    // with literal text here. The dots on both sides keep 4K from matching inside a longer name.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(
            titles(*control.menu())[i].contains(QStringLiteral(" \u00b7 ") + names[i] + QStringLiteral(" \u00b7 ")))
            << titles(*control.menu())[i].toStdString();
    EXPECT_EQ(titles(*control.menu()), expected) << "menu order";
    EXPECT_NE(titles(*control.menu()), widescreen);
}

// Drives one export from the menu entry to the finished file: dismiss the panel, choose a file,
// open the gate of the video step, let the session complete. The editor's flags and the engine's
// records are checked between the steps.
TEST(VideoEditorExportControl, TheSavePanelStartsTheMovieExportAtTheChosenResolution)
{
    ExportFixture fixture;
    fixture.addClip(VideoEditorMediaKind::video);
    fixture.build();
    VideoEditorExportControl control(fixture.editor, 1.0);
    testing::TemporaryDirectory folder;

    // A dismissed panel starts nothing.
    testing::ShownFileDialog shown;
    // The answer is queued before the trigger, because the panel opens and is answered inside
    // trigger(). An empty answer stands for dismissing it, and shown records what the panel
    // proposed.
    testing::answerNextFileDialog({}, &shown);
    item(*control.menu(), R::uhd4K)->trigger();
    EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp4"));
    EXPECT_FALSE(fixture.editor.isExporting.peek());
    EXPECT_TRUE(fixture.engine->copiedSnapshots.empty());

    const std::string destination = folder.file("Holiday.mp4");
    testing::answerNextFileDialog(QString::fromStdString(destination), &shown);
    item(*control.menu(), R::hd)->trigger();
    EXPECT_TRUE(fixture.editor.isExporting.peek());
    EXPECT_FALSE(control.button()->isEnabled()) << "disabled while the export runs";
    EXPECT_EQ(fixture.engine->copiedSoundOnly, std::vector<bool>{false});
    EXPECT_EQ(fixture.engine->composition->videoSize, renderSize(VideoEditorCropAspect::widescreen, R::hd));
    // The fake holds the video composition step at a gate. The session gets its output after that
    // step, so with the gate closed the wait below would not be met.
    fixture.engine->composition->video.open();
    testing::runEventsWhile([&] { return fixture.engine->sessions.empty() || !fixture.engine->session(0).output; });
    EXPECT_EQ(fixture.engine->session(0).preset, "1280x720");
    EXPECT_EQ(fixture.engine->session(0).output->path, destination);
    fixture.engine->session(0).complete();
    testing::runEventsWhile([&] { return fixture.editor.isExporting.peek(); });
    EXPECT_EQ(fixture.editor.lastExportURL.peek(), destination);
    EXPECT_TRUE(control.button()->isEnabled());
}

// Covers both ways to be without the menu: a project with sound alone, and audio mode over a
// project that does have a video clip. Either way a click has to open the audio panel directly.
TEST(VideoEditorExportControl, WithoutVideoTheButtonOpensTheAudioPanel)
{
    for (const bool audioMode : {false, true}) {
        SCOPED_TRACE(audioMode ? "audio mode" : "only audio clips");
        ExportFixture fixture;
        fixture.addClip(audioMode ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio);
        fixture.editor.isAudioMode = audioMode;
        VideoEditorExportControl control(fixture.editor, 1.0);
        testing::ShownFileDialog shown;
        testing::answerNextFileDialog({}, &shown);
        control.button()->click();
        EXPECT_EQ(shown.title, QStringLiteral("Export Audio"));
        EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp3"));
        EXPECT_FALSE(fixture.editor.isExporting.peek());
    }
}

// A message makes the banner visible; a file alone does not. Feedback wins over the export result,
// the file name is left out of the compact form, and the reveal button stays in both forms while
// there is a file to show.
TEST(VideoEditorExportFeedback, ShowsTheMessageOrTheResultWithTheExportedFile)
{
    struct Case {
        const char* name;
        std::optional<std::string> feedback;
        std::optional<std::string> result;
        std::optional<std::string> file;
        bool compact;
        bool shown;
        QString message;
        bool fileShown;
        bool revealShown;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}, {}, false, false, {}, false, false},
        {"a file without a message", {}, {}, "/out/Trip.mp4", false, false, {}, false, false},
        {"a result", {}, "Video exported.", "/out/Trip.mp4", false, true, "Video exported.", true, true},
        {"a result, compact", {}, "Video exported.", "/out/Trip.mp4", true, true, "Video exported.", false, true},
        {"a failure", {}, "Export failed: disk full", {}, false, true, "Export failed: disk full", false, false},
        {"a message over a result", "Clip split.", "Video exported.", "/out/Trip.mp4", false, true, "Clip split.", true,
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportFixture fixture;
        QWidget window;
        auto* banner = new VideoEditorExportFeedback(fixture.editor, c.compact, 1.0, {}, &window);
        banner->resize(500, 40);
        fixture.editor.feedback = c.feedback;
        fixture.editor.exportResultMessage = c.result;
        fixture.editor.lastExportURL = c.file;
        // The window itself is not shown, so isVisible() would be false for everything;
        // isVisibleTo() asks whether the widget would appear if the window did.
        EXPECT_EQ(banner->isVisibleTo(&window), c.shown);
        EXPECT_EQ(banner->message(), c.message);
        EXPECT_EQ(banner->messageLabel()->toolTip(), c.message);
        EXPECT_EQ(banner->fileLabel()->isVisibleTo(&window), c.fileShown);
        EXPECT_EQ(banner->revealButton()->isVisibleTo(&window), c.revealShown);
        if (c.file) {
            EXPECT_EQ(banner->revealButton()->toolTip(), QString::fromStdString(*c.file));
        }
        EXPECT_DOUBLE_EQ(banner->messageLabel()->font().pointSizeF(), c.compact ? 7 : 10);
    }
}

// The text is 476 characters, with runs of 60 and 400 letters that offer no space to break at. The
// compact form keeps one line and the full form three, both ending in an ellipsis, while the
// tooltip holds the whole message.
TEST(VideoEditorExportFeedback, LongMessagesAreCutToTheFormsLines)
{
    const std::string message = "Export failed: " + std::string(60, 'x') + " " + std::string(400, 'y');
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        ExportFixture fixture;
        QWidget window;
        window.resize(260, 120);
        auto* layout = new QVBoxLayout(&window);
        auto* banner = new VideoEditorExportFeedback(fixture.editor, compact, 1.0, {}, &window);
        layout->addWidget(banner);
        fixture.editor.exportResultMessage = message;
        window.show();
        // How much fits depends on the label's width, which comes from the layout, so events run
        // until the label has one.
        testing::runEventsWhile([&] { return banner->messageLabel()->width() <= 0; });
        const QString shown = banner->messageLabel()->text();
        EXPECT_EQ(shown.count(QLatin1Char('\n')) + 1, compact ? 1 : 3) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Export failed")));
        EXPECT_EQ(banner->messageLabel()->toolTip().toStdString(), message);
    }
}

// Plays both sides on a private bus: a recording file manager is served on one connection, and the
// button's click goes through FileManagerReveal to the same address. The folder opener must stay
// unused when the file manager answers.
TEST(VideoEditorExportFeedback, ShowInFileManagerReachesAFileManagerOnTheBus)
{
    ExportFixture fixture;
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "file-manager");
    ASSERT_TRUE(service.isConnected());
    testing::RecordingFileManager manager;
    ASSERT_TRUE(manager.serveOn(service));
    std::vector<QUrl> opened;
    {
        FileManagerReveal revealer(bus.address(), [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // The handler keeps a reference to revealer, so the banner is declared after it and
        // destroyed before it. Both end with this block, ahead of the service being taken off the
        // bus.
        VideoEditorExportFeedback banner(fixture.editor, true, 1.0,
            [&](const std::vector<std::filesystem::path>& paths, std::function<void()> notShown) {
                revealer.reveal(paths, std::move(notShown));
            });
        fixture.editor.exportResultMessage = "Video exported.";
        fixture.editor.lastExportURL = "/tmp/My Exports/Zentrova-Edit.mp4";
        banner.revealButton()->click();
        // Ends on either outcome, so a click that wrongly takes the folder route ends the wait too
        // and is caught by the checks below.
        testing::runEventsWhile([&] { return manager.shown.empty() && opened.empty(); });
    }
    ASSERT_EQ(manager.shown.size(), 1u);
    EXPECT_EQ(manager.shown[0], QStringList{"file:///tmp/My%20Exports/Zentrova-Edit.mp4"});
    EXPECT_TRUE(opened.empty());
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus("file-manager");
}

// On a desktop where no file manager answers and no folder can be opened, the banner says where the
// exported file is.
TEST(VideoEditorExportFeedback, WithoutAFileManagerTheBannerSaysWhereTheFileIs)
{
    ExportFixture fixture;
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    std::vector<QUrl> tried;
    FileManagerReveal revealer(bus.address(), [&](const QUrl& url) {
        tried.push_back(url);
        // Refusing the folder as well leaves no way to show the file, which makes the revealer
        // call notShown, and the editor's feedback gets the message.
        return false;
    });
    VideoEditorExportFeedback banner(fixture.editor, false, 1.0,
        [&](const std::vector<std::filesystem::path>& paths, std::function<void()> notShown) {
            revealer.reveal(paths, std::move(notShown));
        });
    fixture.editor.exportResultMessage = "Video exported.";
    fixture.editor.lastExportURL = "/tmp/My Exports/Zentrova-Edit.mp4";
    banner.revealButton()->click();
    testing::runEventsWhile([&] { return !fixture.editor.feedback.peek(); });
    EXPECT_EQ(tried, std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/My Exports"))});
    const QString expected
        = QStringLiteral("No file manager could show “Zentrova-Edit.mp4”. It is in “/tmp/My Exports”.");
    EXPECT_EQ(fixture.editor.feedback.peek(), expected.toStdString());
    EXPECT_EQ(banner.message(), expected) << "the banner shows it";
    EXPECT_TRUE(banner.revealButton()->isVisibleTo(&banner)) << "the file can still be asked for again";
}

// Uses the constructors that take the application model instead of an editor. A fresh model has no
// clip and no message, so the button starts disabled and the banner hidden; a message in the
// model's own editor has to bring the banner out.
TEST(VideoEditorExportControl, TheApplicationsEditorIsFollowed)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory support;
    auto model
        = std::make_unique<AppModel>(testing::isolatedModelServices(std::make_shared<ManualClock>(), support.path()));
    VideoEditorExportControl control(*model);
    VideoEditorExportFeedback banner(*model, false);
    EXPECT_FALSE(control.button()->isEnabled());
    EXPECT_TRUE(banner.isHidden());
    model->videoEditor().feedback = "Hello";
    EXPECT_FALSE(banner.isHidden());
}

// Shows the widgets and pauses twice for a picture: it prints READY with a window id, then waits
// for the parent's signal. It skips itself in an ordinary run, since no handshake path is set.
TEST(VideoEditorExportScreenshot, ChildShowsBannersAndMenu)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of BannersAndMenuOnAVirtualDisplay";
    ExportFixture fixture;
    fixture.addClip(VideoEditorMediaKind::video);

    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("banners"));
        window.setObjectName(QStringLiteral("bannerWindow"));
        window.setStyleSheet(
            QStringLiteral("QWidget#bannerWindow { background: #1f2630; } QLabel, QToolButton { color: #e6ecf2; }"));
        auto* layout = new QVBoxLayout(&window);
        VideoEditorModel failed{std::nullopt,
            {fixture.clock, std::make_shared<FakeVideoMedia>(),
                std::make_shared<testing::FakeVideoEditorPreviewEngine>(), fixture.engine}};
        fixture.editor.exportResultMessage = "Video exported.";
        fixture.editor.lastExportURL = "/home/user/Movies/Zentrova-Edit from the long summer holiday.mp4";
        failed.exportResultMessage = "Export failed: The disk is full. Free some space and export the project again.";
        layout->addWidget(new VideoEditorExportFeedback(fixture.editor, false, 1.0, {}, &window));
        layout->addWidget(new VideoEditorExportFeedback(fixture.editor, true, 1.0, {}, &window));
        layout->addWidget(new VideoEditorExportFeedback(failed, false, 1.0, {}, &window));
        auto* control = new VideoEditorExportControl(fixture.editor, 1.0, &window);
        layout->addWidget(control, 0, Qt::AlignRight);
        window.resize(520, 170);
        window.show();
        testing::runEventsFor(300ms);
        // endl flushes, so the parent sees the line at once instead of when a buffer fills.
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");

        QMenu* menu = control->menu();
        // popup() returns at once, where exec() would block until the menu closed and the second
        // READY would come too late.
        menu->popup(control->mapToGlobal(QPoint(0, control->height())));
        testing::runEventsFor(300ms);
        std::cout << "READY " << menu->winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".2");
        menu->hide();
    }
}

TEST(VideoEditorExportScreenshot, BannersAndMenuOnAVirtualDisplay)
{
    // In the child process this test must not run, or it would start a child of its own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorExportScreenshot.ChildShowsBannersAndMenu", childVariable,
        {std::string("video-editor-export-feedback.png"), std::string("video-editor-export-menu.png")}, 2000);
}

} // namespace quillfen::export_control_test
