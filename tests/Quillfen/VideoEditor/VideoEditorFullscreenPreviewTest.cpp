// The fullscreen preview: its picture fitted to the screen, the transport's time text and buttons, the
// transport bar hiding a second after the pointer rests (on the manual clock), Escape, and the display-only
// text overlays.
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextOverlay.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfen::fullscreen_preview_test {

using namespace std::chrono_literals;

namespace {

// Opens the preview over an empty project. The constructor's body runs once the members are built,
// so the controller already has its model; being declared last, the controller is also destroyed
// first.
struct PreviewFixture {
    PreviewFixture() { controller.show(nullptr); }

    VideoEditorModel& editor() { return model->videoEditor(); }
    // Valid from the start, because the constructor has already shown the window.
    VideoEditorFullscreenPreview& window() { return *controller.window(); }
    void move(QPointF at)
    {
        // The event goes straight to the window, so no real pointer is involved and the test alone
        // decides when it moves.
        QMouseEvent event(QEvent::MouseMove, at, window().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &event);
    }

    // The application comes before the model and the views.
    bool application = (testing::ensureWidgetApplication("videoeditor_tests", "offscreen"), true);
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorFullscreenPreviewController controller{*model};
};

} // namespace

TEST(VideoEditorFullscreenPreview, PictureFitsTheScreenAndTimesReadInMinutes)
{
    struct FitCase {
        QSizeF screen;
        double ratio;
        QSizeF expected;
    };
    // 1920 by 1200 is narrower than 16:9, so the width is filled and the height is 1920 × 9/16 =
    // 1080. For 9:16 on 1920 by 1080 the height is filled and the width is 1080 × 9/16 = 607.5. A
    // screen without width gives an empty picture.
    for (const FitCase& c :
        {FitCase{{1920, 1200}, 16.0 / 9, {1920, 1080}}, FitCase{{1920, 1080}, 9.0 / 16, {607.5, 1080}},
            FitCase{{1920, 1080}, 16.0 / 9, {1920, 1080}}, FitCase{{0, 1080}, 1, {0, 0}}}) {
        EXPECT_EQ(VideoEditorFullscreenPreview::pictureSize(c.screen, c.ratio), c.expected)
            << c.screen.width() << "x" << c.screen.height() << " at " << c.ratio;
    }
    struct TimeCase {
        double seconds;
        const char* expected;
    };
    // Seconds are rounded before they are split into minutes: 59.5 becomes 60 and reads 1:00, 61.4
    // reads 1:01. Minutes run past 59 with no hour field, so 3725 = 62 × 60 + 5 reads 62:05.
    // Negative and non-finite times read as zero.
    for (const TimeCase& c : {TimeCase{0, "0:00"}, TimeCase{59.5, "1:00"}, TimeCase{61.4, "1:01"}, TimeCase{-3, "0:00"},
             TimeCase{3725, "62:05"}, TimeCase{std::numeric_limits<double>::quiet_NaN(), "0:00"},
             TimeCase{std::numeric_limits<double>::infinity(), "0:00"}}) {
        EXPECT_EQ(VideoEditorFullscreenPreview::timeText(c.seconds), c.expected) << c.seconds;
    }

    PreviewFixture f;
    const QRect picture = f.window().picture()->geometry();
    EXPECT_EQ(f.window().geometry().size(), f.window().screen()->geometry().size()) << "it covers the whole screen";
    EXPECT_EQ(picture.center(), f.window().rect().center());
    // The widget has whole-pixel sides, so its ratio can only come close to 16:9.
    EXPECT_NEAR(static_cast<double>(picture.width()) / picture.height(), 16.0 / 9, 0.01);
}

TEST(VideoEditorFullscreenPreview, TheTransportFollowsTheProject)
{
    PreviewFixture f;
    EXPECT_FALSE(f.window().playPauseButton()->isEnabled()) << "an empty project has nothing to play";
    EXPECT_EQ(f.window().timeLabel()->text(), "0:00 / 0:00");

    // Sound only: black, and playable.
    VideoEditorClip sound = testing::VideoEditorProjectBuilder::makeClip(75, {.kind = VideoEditorMediaKind::audio});
    // The label, button and surface are read right after each write to the editor, with no events
    // run in between, so the window has to follow the project at once.
    f.editor().clips = std::vector<VideoEditorClip>{sound};
    f.editor().duration = 75;
    f.editor().currentTime = 61.4;
    EXPECT_TRUE(f.window().playPauseButton()->isEnabled());
    EXPECT_EQ(f.window().timeLabel()->text(), "1:01 / 1:15");
    // The search goes through the picture's descendants and gives null when it finds none, hence
    // the assertion before use.
    auto* surface = f.window().picture()->findChild<VideoEditorPreviewView*>();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->isVisible()) << "no player surface without a video clip";
    VideoEditorClip movie = testing::VideoEditorProjectBuilder::makeClip(5);
    // The sound stays in the project: one video clip among the others is enough to bring the
    // surface up.
    f.editor().clips = std::vector<VideoEditorClip>{sound, movie};
    EXPECT_TRUE(surface->isVisible());
    f.editor().isRebuilding = true;
    EXPECT_FALSE(f.window().playPauseButton()->isEnabled()) << "not while the preview is rebuilt";
    f.editor().isRebuilding = false;
}

TEST(VideoEditorFullscreenPreview, TheTransportBarHidesASecondAfterThePointerRests)
{
    PreviewFixture f;
    EXPECT_TRUE(f.window().controlsAreVisible()) << "visible when the preview opens";
    // 999 ms and then 1 ms pin the delay to exactly one second.
    f.clock->advance(999ms);
    EXPECT_TRUE(f.window().controlsAreVisible());
    f.clock->advance(1ms);
    EXPECT_FALSE(f.window().controlsAreVisible());
    EXPECT_TRUE(f.window().transportBar()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "hidden, the bar ignores clicks";

    // Moving brings it back; moving on keeps it.
    f.move(QPointF(200, 200));
    EXPECT_TRUE(f.window().controlsAreVisible());
    EXPECT_FALSE(f.window().transportBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // After the second 700 ms the first move is 1400 ms old but the latest only 700 ms, so the bar
    // stays only if each move restarts the delay. The last 300 ms complete its second.
    f.clock->advance(700ms);
    f.move(QPointF(210, 200));
    f.clock->advance(700ms);
    EXPECT_TRUE(f.window().controlsAreVisible());
    f.clock->advance(300ms);
    EXPECT_FALSE(f.window().controlsAreVisible());

    // Leaving with the bar hidden leaves it hidden; leaving with it shown hides it a second later.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&f.window(), &leave);
    EXPECT_FALSE(f.window().controlsAreVisible());
    f.move(QPointF(200, 200));
    // The same event object can be sent again, since sendEvent leaves it with the caller.
    QCoreApplication::sendEvent(&f.window(), &leave);
    EXPECT_TRUE(f.window().controlsAreVisible());
    f.clock->advance(1s);
    EXPECT_FALSE(f.window().controlsAreVisible());

    // Escape closes the preview whether the bar shows or not; the window is kept for the next show.
    VideoEditorFullscreenPreview* window = &f.window();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The bar is hidden at this point, so Escape has to work without it; the exit button below
    // closes the preview with the bar showing.
    QCoreApplication::sendEvent(window, &escape);
    EXPECT_FALSE(window->isVisible());
    f.controller.show(nullptr);
    EXPECT_EQ(f.controller.window(), window);
    EXPECT_TRUE(window->controlsAreVisible());
    f.window().exitButton()->click();
    EXPECT_FALSE(window->isVisible());
    // Carries the clock past the second that began on reopening, so a hide still pending would
    // come due with the window closed.
    f.clock->advance(2s);
}

TEST(VideoEditorFullscreenPreview, TextOverlaysShowAtTheirOpacityAndCannotBeEdited)
{
    PreviewFixture f;
    VideoEditorTextClip fading;
    fading.id = Uuid::random();
    fading.text = "Fading";
    fading.duration = 4;
    fading.fadeIn = 2;
    // A copy keeps the text, the 4 s duration and the 2 s fade, so it needs an id of its own.
    VideoEditorTextClip later = fading;
    later.id = Uuid::random();
    later.timelineStart = 3;
    f.editor().textClips = std::vector<VideoEditorTextClip>{fading, later};
    // Selected in the editor on purpose, to show that the preview does not pass the selection on
    // to its overlay.
    f.editor().selectedTextClipID = fading.id;
    f.editor().currentTime = 0.5;
    // At 0.5 s only the first text is on, as the second starts at 3 s. The size is asserted
    // because front() needs an entry.
    ASSERT_EQ(f.window().overlays().size(), 1);
    VideoEditorTextOverlay* overlay = f.window().overlays().front();
    // 0.5 s into a 2 s fade-in is a quarter of full opacity.
    EXPECT_DOUBLE_EQ(overlay->opacity(), 0.25);
    EXPECT_FALSE(overlay->isSelected());
    EXPECT_EQ(overlay->size(), f.window().picture()->size());
    // In Qt this attribute also keeps mouse events from a widget's children, so the overlays
    // inside the picture cannot be clicked.
    EXPECT_TRUE(f.window().picture()->testAttribute(Qt::WA_TransparentForMouseEvents));
    f.editor().currentTime = 3.5;
    // The first text runs until 4 s and the second from 3 s, so both are on at 3.5 s.
    EXPECT_EQ(f.window().overlays().size(), 2);
}

} // namespace quillfen::fullscreen_preview_test
