// The media editor's views where a user meets them: the selected clip's settings in sight in the
// workbench's inspector, audio mode's inspector within its narrowest column, a title drawn once over the
// preview, the transport's symbols on a machine whose fonts lack them, the fullscreen preview's overlays
// and its hiding when another application comes to the front, and the dashboard column that grows with
// the editor's card. Pictures are kept under the build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorModule.h"
#include "Quillfen/VideoEditor/Views/VideoEditorClipInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportFeedback.h"
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProjectsView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextOverlay.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineToolbar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewer.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/LatinOnlyFonts.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>

#include <QPointer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

namespace quillfen::videoeditor_workbench_fit_test {

using namespace std::chrono_literals;
using testing::VideoEditorProjectBuilder;

namespace {

constexpr const char* fontlessChildVariable = "QUILLFEN_MEDIA_SYMBOLS_WITHOUT_FONTS_CHILD";
constexpr const char* projectsChildVariable = "QUILLFEN_MEDIA_PROJECTS_REAL_CLICK_CHILD";

struct Editor {
    Editor()
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        model->usesDarkDesktopAppearance = true;
    }
    ~Editor()
    {
        model.reset();
        TaskHandle::drain(5s);
    }
    VideoEditorModel& editor() { return model->videoEditor(); }

    // A video clip with sound and an audio clip on two tracks; the video clip is selected.
    Uuid project()
    {
        const VideoEditorTrack video{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
        const VideoEditorTrack audio{Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"};
        VideoEditorClip movie = VideoEditorProjectBuilder::makeClip(12, {.hasAudio = true});
        movie.trackID = video.id;
        movie.title = "Harbour at dusk.mov";
        VideoEditorClip sound = VideoEditorProjectBuilder::makeClip(8, {.kind = VideoEditorMediaKind::audio});
        sound.trackID = audio.id;
        sound.title = "Interview.m4a";
        editor().tracks = std::vector<VideoEditorTrack>{video, audio};
        editor().clips = std::vector<VideoEditorClip>{movie, sound};
        editor().duration = 12;
        return movie.id;
    }

    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
};

void keepPicture(QWidget& widget, const std::string& name)
{
    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()))) << name;
}

void settle()
{
    testing::runEventsFor(150ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing::runEventsFor(50ms);
}

// The part of `widget` that shows inside `viewport`, in the viewport's coordinates.
QRect within(const QWidget& widget, const QWidget& viewport)
{
    return QRect(widget.mapTo(&viewport, QPoint(0, 0)), widget.size());
}

QScrollArea* inspectorScroll(const QWidget& workbench)
{
    return workbench.findChild<QScrollArea*>(QStringLiteral("videoEditorInspectorScroll"));
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage& image, QColor colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

// A press and release of the first button at the middle of `target`, sent by the X server as a user's
// pointer would (xdotool's XTEST input), not delivered to the widget by the program itself.
bool clickWithThePointer(const QWidget& target)
{
    const QPoint at = target.mapToGlobal(target.rect().center());
    testing::Subprocess move({testing::findProgram("xdotool"), "mousemove", "--sync", std::to_string(at.x()),
        std::to_string(at.y()), "click", "1"});
    const auto status = move.waitForExit(20s);
    testing::runEventsFor(300ms);
    return status == 0;
}

} // namespace

// Selecting a clip in the panel's workbench brings its settings into the inspector's sight, and a column
// too short for them shows a scroll bar.
TEST(VideoEditorWorkbenchFit, SelectingAClipShowsItsSettingsInTheInspector)
{
    Editor f;
    const Uuid movie = f.project();
    VideoEditorWorkbench workbench(*f.model, false);
    workbench.resize(980, 640);
    workbench.show();
    settle();
    QScrollArea* scroll = inspectorScroll(workbench);
    ASSERT_NE(scroll, nullptr);

    f.editor().selectClip(movie);
    settle();
    const auto* inspector = workbench.findChild<VideoEditorInspector*>();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->clipInspector(), nullptr);
    const auto* title = inspector->clipInspector()->findChild<QLabel*>(QStringLiteral("clipTitle"));
    ASSERT_NE(title, nullptr);
    const QRect viewport = scroll->viewport()->rect();
    EXPECT_TRUE(viewport.contains(within(*title, *scroll->viewport())))
        << "the clip's title at " << within(*title, *scroll->viewport()).y() << " in a column " << viewport.height()
        << " high";
    // The settings go on below: the column scrolls, and says so.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    keepPicture(workbench, "media-editor-workbench-selected-clip.png");

    // Selecting the other clip shows its settings the same way, from wherever the column stood.
    scroll->verticalScrollBar()->setValue(0);
    f.editor().selectClip(f.editor().audioClips().front().id);
    settle();
    ASSERT_NE(inspector->clipInspector(), nullptr);
    const auto* audioTitle = inspector->clipInspector()->findChild<QLabel*>(QStringLiteral("clipTitle"));
    ASSERT_NE(audioTitle, nullptr);
    EXPECT_EQ(audioTitle->text(), QStringLiteral("Interview.m4a"));
    EXPECT_TRUE(viewport.contains(within(*audioTitle, *scroll->viewport())));
}

// Audio mode's inspector at the narrowest the column gets: no text, slider or button reaches past the
// column's right edge, every text shows whole, wraps or ends with an ellipsis inside its box, and the
// project's name shows in full.
TEST(VideoEditorWorkbenchFit, AudioModesInspectorFitsItsNarrowestColumn)
{
    Editor f;
    f.project();
    f.editor().projectName = "Untitled Project";
    // A file's name with no space in it to wrap at.
    auto clips = f.editor().clips.peek();
    clips.back().title = "Interview_with_the_harbour_master_take_3.m4a";
    f.editor().clips = clips;
    f.editor().setAudioMode(true);
    f.editor().selectClip(f.editor().audioClips().front().id);
    VideoEditorWorkbench workbench(*f.model, false);
    workbench.resize(900, 640);
    workbench.show();
    settle();
    auto* split = workbench.findChild<QSplitter*>(QStringLiteral("videoEditorSplit"));
    ASSERT_NE(split, nullptr);
    split->setSizes({2000, 1});
    settle();
    QWidget* column = workbench.findChild<QWidget*>(QStringLiteral("videoEditorInspectorColumn"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width(), column->minimumWidth());
    QScrollArea* scroll = inspectorScroll(workbench);
    ASSERT_NE(scroll, nullptr);
    const int right = scroll->viewport()->width();
    EXPECT_LE(scroll->widget()->width(), right) << "the inspector is wider than its column";
    int parts = 0;
    for (const QWidget* part : scroll->widget()->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(scroll->widget()) || part->width() <= 0)
            continue;
        const auto* label = qobject_cast<const QLabel*>(part);
        const bool shown
            = label || qobject_cast<const QAbstractButton*>(part) || part->objectName() == QStringLiteral("audioLevel");
        if (!shown)
            continue;
        ++parts;
        const std::string what = std::string(part->metaObject()->className()) + " " + part->objectName().toStdString()
            + " \"" + (label ? label->text().toStdString() : "") + "\"";
        EXPECT_LE(within(*part, *scroll->viewport()).right(), right - 1) << what;
        // What a text shows fits its box: a one-line text narrower than its words would be cut.
        if (label && !label->wordWrap()) {
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << what;
        } else if (part->minimumWidth() == 0) {
            EXPECT_GE(part->width(), part->minimumSizeHint().width()) << what;
        }
    }
    EXPECT_GT(parts, 20) << "the clip's settings are shown";
    const auto* name = scroll->widget()->findChild<QLineEdit*>(QStringLiteral("projectName"));
    ASSERT_NE(name, nullptr);
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()) + 6, name->contentsRect().width())
        << "the project's name is cut";
    EXPECT_LE(within(*name, *scroll->viewport()).right(), right - 1);

    const std::string picture = "media-editor-audio-inspector-narrowest";
    scroll->verticalScrollBar()->setValue(0);
    settle();
    keepPicture(workbench, picture + ".png");
    auto* level = scroll->widget()->findChild<QWidget*>(QStringLiteral("audioLevel"));
    ASSERT_NE(level, nullptr);
    scroll->ensureWidgetVisible(level);
    settle();
    keepPicture(workbench, picture + "-level.png");
}

// A title over a movie at 1:1 in the viewer: the preview's frames hold only the picture, and the title
// is drawn once, by its overlay.
TEST(VideoEditorWorkbenchFit, ATitleIsDrawnOnceOverThePreview)
{
    Editor f;
    testing::TemporaryDirectory media;
    testing::makeTestMediaFiles(media);
    VideoEditorModel& editor = f.editor();
    editor.importMedia({media.file("colours.mp4")}, std::nullopt);
    testing::runEventsWhile([&] {
        f.clock->advance(50ms);
        return editor.isImporting.peek() || editor.isRebuilding.peek() || !(editor.duration.peek() > 0);
    });
    ASSERT_EQ(editor.videoClips().size(), 1u) << editor.feedback.peek().value_or("");
    editor.seek(0.5);
    editor.selectClip(editor.videoClips().front().id);
    editor.addTextClip();
    ASSERT_EQ(editor.textClips.peek().size(), 1u);
    const Uuid title = editor.textClips.peek().front().id;
    const QColor magenta(255, 0, 255);
    editor.setText("ZENTROVA", title);
    editor.setTextColor("#FF00FF", title);
    editor.setTextDropShadow(false, title);
    editor.setTextFontSize(160, title);

    VideoEditorWorkbenchState state(false);
    VideoEditorViewer viewer(*f.model, state);
    // The movie is 64 × 48: a viewer of its own size shows it 1:1.
    viewer.resize(viewer.sizeHint());
    viewer.show();
    editor.setPreviewPresented(true);
    testing::runEventsWhile([&] {
        f.clock->advance(50ms);
        return editor.isRebuilding.peek() || f.model->videoEditorPreviewFrames.peek() == nullptr;
    });
    editor.seek(0.5);
    settle();
    auto* surface = viewer.findChild<VideoEditorPreviewView*>();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(f.model->videoEditorPreviewFrames.peek(), nullptr);
    const QImage frame = surface->grab().toImage();
    const QImage shown = viewer.grab().toImage();
    EXPECT_GT(pixelsNear(frame, QColor(255, 0, 0), 40), 20) << "the movie's red frame shows";
    EXPECT_EQ(pixelsNear(frame, magenta, 40), 0) << "the preview's frames must not hold the title";
    EXPECT_GT(pixelsNear(shown, magenta, 40), 10) << "the overlay draws the title";
    keepPicture(viewer, "media-editor-title-over-preview.png");
}

// The fullscreen preview keeps its overlays while the playhead moves through a title, and makes or
// drops them only as titles come and go.
TEST(VideoEditorWorkbenchFit, TheFullscreenPreviewKeepsItsOverlaysAsThePlayheadMoves)
{
    Editor f;
    f.project();
    VideoEditorTextClip first;
    first.id = Uuid::random();
    first.text = "One";
    first.timelineStart = 0;
    first.duration = 6;
    VideoEditorTextClip second = first;
    second.id = Uuid::random();
    second.text = "Two";
    second.timelineStart = 4;
    f.editor().textClips = std::vector<VideoEditorTextClip>{first, second};
    f.editor().currentTime = 1;
    VideoEditorFullscreenPreview preview(*f.model, [] {});
    preview.resize(640, 400);
    ASSERT_EQ(preview.overlays().size(), 1);
    VideoEditorTextOverlay* shown = preview.overlays().front();
    for (const double t : {1.5, 2.0, 2.5, 3.9}) {
        f.editor().currentTime = t;
        ASSERT_EQ(preview.overlays().size(), 1) << t;
        EXPECT_EQ(preview.overlays().front(), shown) << "the overlay was made again at " << t;
    }
    f.editor().currentTime = 5;
    ASSERT_EQ(preview.overlays().size(), 2);
    EXPECT_EQ(preview.overlays().front(), shown);
    EXPECT_EQ(preview.overlays().back()->clip().text, "Two");
    f.editor().currentTime = 7;
    ASSERT_EQ(preview.overlays().size(), 1);
    EXPECT_EQ(preview.overlays().front()->clip().text, "Two");
}

// Another application coming to the front hides the fullscreen preview (it is not closed); coming back
// shows the same window again, and a preview the user closed stays closed.
TEST(VideoEditorWorkbenchFit, TheFullscreenPreviewHidesWhileAnotherApplicationIsInFront)
{
    Editor f;
    f.project();
    VideoEditorFullscreenPreviewController controller(*f.model);
    controller.show(nullptr);
    VideoEditorFullscreenPreview* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    controller.applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(controller.window(), window);
    controller.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(window->isVisible());
    controller.orderOut();
    controller.applicationStateChanged(Qt::ApplicationInactive);
    controller.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(window->isVisible()) << "a closed preview came back";
}

// After an export the card's message line offers the file in the file manager, in its compact form.
TEST(VideoEditorWorkbenchFit, TheCardOffersTheExportedFile)
{
    Editor f;
    f.project();
    f.editor().lastExportURL = f.support.file("Zentrova-Edit.mp4");
    f.editor().exportResultMessage = std::string("Video exported.");
    DesktopVideoEditorModule card(*f.model, DesktopDashboardPalette::forDarkDesktopAppearance(true), 1);
    card.resize(330, 220);
    card.show();
    settle();
    const auto* feedback = card.findChild<VideoEditorExportFeedback*>();
    ASSERT_NE(feedback, nullptr);
    ASSERT_NE(feedback->revealButton(), nullptr);
    EXPECT_TRUE(feedback->revealButton()->isVisible());
    EXPECT_TRUE(feedback->revealButton()->text().endsWith(QStringLiteral("Show in file manager")));
    EXPECT_FALSE(feedback->fileLabel()->isVisible()) << "the compact form leaves the file's name out";
    EXPECT_EQ(feedback->message(), QStringLiteral("Video exported."));
}

// A press on the card's position groove jumps there, a drag follows the pointer, and the playhead's own
// moves show on the slider without seeking.
TEST(VideoEditorWorkbenchFit, APressOnTheCardsGrooveJumpsToThePlacePressed)
{
    Editor f;
    f.project();
    DesktopVideoEditorModule card(*f.model, DesktopDashboardPalette::forDarkDesktopAppearance(true), 1);
    card.resize(330, 220);
    card.show();
    settle();
    auto* slider = card.findChild<QSlider*>(QStringLiteral("videoEditorCardSlider"));
    ASSERT_NE(slider, nullptr);
    const auto mouse = [slider](QEvent::Type type, double share, Qt::MouseButtons buttons) {
        const QPointF at(slider->width() * share, slider->height() / 2.0);
        QMouseEvent event(type, at, slider->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    };
    const struct {
        double share;
        QEvent::Type type;
        Qt::MouseButtons buttons;
    } steps[] = {{0.75, QEvent::MouseButtonPress, Qt::LeftButton}, {0.25, QEvent::MouseMove, Qt::LeftButton},
        {0.5, QEvent::MouseMove, Qt::LeftButton}, {0.5, QEvent::MouseButtonRelease, Qt::NoButton}};
    for (const auto& step : steps) {
        mouse(step.type, step.share, step.buttons);
        // Within the handle's half width of the place pressed (12 s over about 300 px).
        EXPECT_NEAR(f.editor().currentTime.peek(), 12 * step.share, 0.6) << "at " << step.share;
    }
    keepPicture(card, "media-editor-card-after-a-groove-press.png");

    // The playhead moves the slider; the slider does not seek back.
    f.editor().seek(3);
    settle();
    EXPECT_NEAR(f.editor().currentTime.peek(), 3, 1e-9);
    const int quarter = slider->value();
    f.editor().seek(9);
    settle();
    EXPECT_GT(slider->value(), quarter);
    EXPECT_NEAR(f.editor().currentTime.peek(), 9, 1e-9);
}

// The card shows each change of the editor in the widgets it has: a drag on its slider goes on when a
// message arrives or playback stops, and the counts, the strips and the play button follow the editor.
TEST(VideoEditorWorkbenchFit, TheCardKeepsItsWidgetsAsTheEditorChanges)
{
    Editor f;
    f.project();
    DesktopVideoEditorModule card(*f.model, DesktopDashboardPalette::forDarkDesktopAppearance(true), 1);
    card.resize(330, 220);
    card.show();
    settle();
    const QPointer<QSlider> slider = card.findChild<QSlider*>(QStringLiteral("videoEditorCardSlider"));
    const QPointer<QWidget> feedback = card.findChild<VideoEditorExportFeedback*>();
    const QPointer<QWidget> play = card.findChild<QPushButton*>(QStringLiteral("videoEditorCardPlay"));
    ASSERT_TRUE(slider && feedback && play);
    const auto mouse = [&slider](QEvent::Type type, double share) {
        const QPointF at(slider->width() * share, slider->height() / 2.0);
        QMouseEvent event(type, at, slider->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    };
    mouse(QEvent::MouseButtonPress, 0.25);
    f.editor().feedback = std::string("Could not add notes.txt: not a media file");
    f.editor().isPlaying = true;
    VideoEditorClip third = VideoEditorProjectBuilder::makeClip(4, {.kind = VideoEditorMediaKind::audio});
    third.volume = 2;
    f.editor().clips.mutate([&](std::vector<VideoEditorClip>& clips) { clips.push_back(third); });
    settle();
    ASSERT_TRUE(slider && feedback && play) << "the card made its widgets anew";
    mouse(QEvent::MouseMove, 0.75);
    EXPECT_NEAR(f.editor().currentTime.peek(), 12 * 0.75, 0.6) << "the drag goes on";
    mouse(QEvent::MouseButtonRelease, 0.75);
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("videoEditorCardClipCount"))->text(), QStringLiteral("3 clips"));
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("videoEditorCardKinds"))->text(), QStringLiteral("1V · 2A"));
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("videoEditorCardAudioStrip"))->property("blocks").toInt(), 2);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));

    // Emptied, the card shows its drop area; in audio mode it speaks of audio files.
    f.editor().clips = std::vector<VideoEditorClip>{};
    f.editor().isAudioMode = true;
    settle();
    const auto* drop = card.findChild<QWidget*>(QStringLiteral("videoEditorDropArea"));
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->isVisible());
    EXPECT_EQ(drop->accessibleName(), QStringLiteral("Drop audio files"));
    EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("videoEditorSummary"))->isVisible());
    EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("videoEditorCardAdd"))->isVisible());
}

// The media editor's card grows when the project gets clips and a message: its column takes the new
// height at once, and the card under it stays whole inside the column.
TEST(VideoEditorWorkbenchFit, TheDashboardColumnGrowsWithTheEditorsCard)
{
    Editor f;
    registerVideoEditorCard();
    f.model->showsDesktopTemperaturePanel = true;
    f.model->applyDesktopLayout(DesktopLayoutPreset::normalizing({DesktopModule::videoEditor, DesktopModule::notepad},
        {{DesktopModule::videoEditor, DesktopSide::left}, {DesktopModule::notepad, DesktopSide::left}},
        {DesktopModule::videoEditor, DesktopModule::notepad}));
    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 900})});
    DesktopDashboardPanels panels(*f.model, screens);
    panels.setVisible(true);
    panels.updatePanels();
    settle();
    const auto leftKey = [&] {
        for (const DesktopPanelKey& key : panels.keys()) {
            if (key.side == DesktopSide::left)
                return key;
        }
        return panels.keys().front();
    }();
    TopEdgeMovableDesktopPanel* panel = panels.panel(leftKey);
    ASSERT_NE(panel, nullptr);
    const int before = panel->height();

    f.project();
    f.editor().feedback = std::string("Added 2 clips.");
    settle();
    EXPECT_EQ(panel->height() - before, 157 + 17 - 146) << "the column kept its height";
    const auto* notes = panel->findChild<DesktopModuleCard*>(QStringLiteral("card-notepad"));
    ASSERT_NE(notes, nullptr);
    const QRect inPanel(notes->mapTo(panel, QPoint(0, 0)), notes->size());
    EXPECT_LE(inPanel.bottom(), panel->height() - 1) << "the card under the editor's is cut off";
    keepPicture(*panel, "dashboard-column-after-the-editor-card-grows.png");
}

// The transport's play and pause symbols are painted: on a machine whose fonts have no media symbols
// the pause button still shows two bars (a child run with only a Latin typeface).
TEST(VideoEditorWorkbenchFit, ChildPaintsTheTransportWithoutMediaFonts)
{
    const char* picture = std::getenv(fontlessChildVariable);
    if (picture == nullptr)
        GTEST_SKIP() << "runs as the child of TheTransportNeedsNoMediaSymbolFont";
    Editor f;
    f.project();
    f.editor().isPlaying = true;
    VideoEditorWorkbenchState state(false);
    VideoEditorTimelineToolbar toolbar(*f.model, state);
    toolbar.resize(toolbar.sizeHint().expandedTo(QSize(700, 40)));
    toolbar.show();
    settle();
    QAbstractButton* play = toolbar.button(QStringLiteral("playPause"));
    ASSERT_NE(play, nullptr);
    // Drawn over the workbench's dark ground, as in the program (alone, the button's ground would be the
    // style's light window colour, as light as the ink).
    QImage image(play->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    play->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_TRUE(image.save(QString::fromLatin1(picture)));
    // Across the middle row: two solid bars of the ink, each a few pixels wide, with a gap between.
    const int y = image.height() / 2;
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.lightness() > 180 && pixel.alpha() > 100) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    ASSERT_EQ(runs.size(), 2u) << "the pause symbol is not two bars";
    EXPECT_GE(runs[0], 2);
    EXPECT_GE(runs[1], 2);
    // The fullscreen preview's button carries the painted symbol too, as an icon rather than text.
    VideoEditorFullscreenPreview preview(*f.model, [] {});
    EXPECT_FALSE(preview.playPauseButton()->icon().isNull());
    EXPECT_TRUE(preview.playPauseButton()->text().isEmpty());
}

TEST(VideoEditorWorkbenchFit, TheTransportNeedsNoMediaSymbolFont)
{
    if (std::getenv(fontlessChildVariable) != nullptr)
        GTEST_SKIP();
    if (!std::filesystem::exists(testing::latinOnlyFontFolder()))
        GTEST_SKIP() << "the Quicksand typeface (fonts-quicksand) is needed as the only font";
    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "media-editor-transport-without-media-fonts.png").string();
    const auto status = testing::runWithALatinFontOnly(
        "VideoEditorWorkbenchFit.ChildPaintsTheTransportWithoutMediaFonts", {{fontlessChildVariable, picture}});
    ASSERT_TRUE(status.has_value()) << "the child did not end";
    EXPECT_EQ(*status, 0) << "the child's checks failed (see its output above)";
    EXPECT_TRUE(std::filesystem::exists(picture));
}

// The projects list opens from its entry, its trash button asks, and the confirmation's "Delete Project"
// deletes, all pressed with the pointer on a virtual display (the list is a popup, the question a
// popup of its own over it).
TEST(VideoEditorWorkbenchFit, ChildDeletesAProjectWithThePointer)
{
    const char* handshake = std::getenv(projectsChildVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of ThePointerDeletesAProject";
    Editor f;
    VideoEditorModel& editor = f.editor();
    ASSERT_TRUE(editor.newProject());
    editor.projectName = "Ferry crossing";
    editor.updateCurrentSavedProject();
    const Uuid ferry = editor.currentProjectID.peek();
    ASSERT_TRUE(editor.newProject());
    editor.projectName = "Quay at night";
    editor.updateCurrentSavedProject();
    const auto listed = [&](const Uuid& id) {
        const auto summaries = editor.projectSummaries();
        return std::any_of(
            summaries.begin(), summaries.end(), [&](const VideoEditorProjectSummary& s) { return s.id == id; });
    };
    ASSERT_TRUE(listed(ferry));

    VideoEditorWorkbenchState state(false);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Projects entry"));
    auto* entry = new VideoEditorProjectsEntry(*f.model, state, &window);
    entry->move(600, 500);
    window.resize(900, 600);
    window.show();
    testing::runEventsFor(500ms);
    ASSERT_TRUE(clickWithThePointer(*entry));
    testing::runEventsWhile([&] { return entry->popover() == nullptr || !entry->popover()->isVisible(); });
    ASSERT_NE(entry->popover(), nullptr);
    auto* list = qobject_cast<VideoEditorProjectsView*>(entry->popover());
    ASSERT_NE(list, nullptr);
    QToolButton* trash = nullptr;
    for (auto* button : list->findChildren<QToolButton*>(QStringLiteral("videoEditorDeleteProject"))) {
        if (button->accessibleName().contains(QStringLiteral("Ferry crossing")))
            trash = button;
    }
    ASSERT_NE(trash, nullptr);
    ASSERT_TRUE(clickWithThePointer(*trash));
    testing::runEventsWhile([&] { return list->deleteConfirmation() == nullptr; });
    QMessageBox* question = list->deleteConfirmation();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(list->deleteCandidate().has_value());
    testing::runEventsFor(400ms);
    std::cout << "READY " << question->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");

    auto* remove = question->findChild<QPushButton*>(QStringLiteral("videoEditorConfirmDelete"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(clickWithThePointer(*remove));
    testing::runEventsFor(300ms);
    EXPECT_FALSE(listed(ferry)) << "the real click on Delete Project deleted nothing";
    // The list stays open, without the row, and still takes the pointer's presses.
    ASSERT_EQ(entry->popover(), list) << "the list closed";
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->deleteConfirmation(), nullptr);
    EXPECT_FALSE(list->deleteCandidate().has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QToolButton* quay = nullptr;
    for (auto* button : list->findChildren<QToolButton*>(QStringLiteral("videoEditorDeleteProject"))) {
        EXPECT_FALSE(button->accessibleName().contains(QStringLiteral("Ferry crossing"))) << "the row stays";
        if (button->accessibleName().contains(QStringLiteral("Quay at night")))
            quay = button;
    }
    ASSERT_NE(quay, nullptr);
    ASSERT_TRUE(clickWithThePointer(*quay));
    testing::runEventsWhile([&] { return list->deleteConfirmation() == nullptr; });
    EXPECT_NE(list->deleteConfirmation(), nullptr) << "a second press on a trash button did not ask";
}

TEST(VideoEditorWorkbenchFit, ThePointerDeletesAProject)
{
    if (std::getenv(projectsChildVariable) != nullptr)
        GTEST_SKIP();
    if (testing::findProgram("xdotool").empty())
        GTEST_SKIP() << "xdotool is needed to press with the pointer";
    testing::captureChildPictures("VideoEditorWorkbenchFit.ChildDeletesAProjectWithThePointer", projectsChildVariable,
        {"media-editor-delete-project-question.png"}, 2000);
}

} // namespace quillfen::videoeditor_workbench_fit_test
