// The clip editor's card and its timeline editor on a virtual X display, with two generated clips on two
// tracks (the picture is kept under the build folder's test-artifacts), and what the views show and do.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::clipeditor_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_CLIP_EDITOR_SCREENSHOT_CHILD";

// An application model whose clip editor holds a speech-like clip and a drum loop on two tracks, with
// their waveforms analysed.
struct EditorModel {
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000));
    std::unique_ptr<AppModel> model;

    EditorModel()
    {
        application();
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        model->usesDarkDesktopAppearance = true;
        writeSound(support.file("Interview.wav"), 44100, 1, 44100 * 6, [](std::size_t f, int) {
            const double envelope = 0.5 + 0.5 * std::sin(static_cast<double>(f) / 44100 * 5.3);
            return static_cast<float>(envelope) * sine(220, f, 44100, 0.6F);
        });
        writeSound(support.file("Drums.wav"), 44100, 2, 44100 * 4,
            [](std::size_t f, int) { return f % 11025 < 800 ? sine(90, f, 44100, 0.9F) : 0.0F; });
        AudioClipEditorModel& editor = model->audioClipEditor();
        EXPECT_TRUE(editor.importAudio({support.file("Interview.wav")}).ok());
        editor.addTrack();
        EXPECT_TRUE(editor.importAudio({support.file("Drums.wav")}).ok());
        editor.moveClip(editor.clips.peek()[1].id, 2.5);
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !editor.isAnalyzingWaveforms();
            },
            20s));
        const Uuid first = editor.clips.peek()[0].id;
        editor.selectClip(first);
        editor.setSelectionStart(0.8);
        editor.setSelectionEnd(5.2);
        editor.setGain(0.8F, first);
        editor.setUsesFadeIn(true);
        editor.seek(1.7);
    }
    ~EditorModel()
    {
        model.reset();
        TaskHandle::drain(5s);
    }
};

// Whether every character of `text` has a glyph in `font` or in a font Qt falls back to (a missing one
// shows as an empty box).
bool hasEveryGlyph(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                return false;
        }
    }
    return true;
}

// The first and last pixel columns of `widget` drawn alone that hold visible ink.
std::pair<int, int> inkedColumns(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(ClipEditorViewsScreenshot, ChildShowsTheCardAndTheTimeline)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of CardAndTimelineOnAVirtualDisplay";
    EditorModel editor;
    EditorModel empty;
    empty.model->audioClipEditor().removeAllClips();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Audio clip editor"));
    window.setObjectName(QStringLiteral("clipEditorWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#clipEditorWindow { background: #1d2b3a; }"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* cards = new QVBoxLayout;
    cards->setSpacing(16);
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    auto* card = new DesktopAudioClipEditorModule(*editor.model, palette, 1.0);
    auto* emptyCard = new DesktopAudioClipEditorModule(*empty.model, palette, 1.0);
    for (QWidget* each : {static_cast<QWidget*>(card), static_cast<QWidget*>(emptyCard)}) {
        each->setFixedWidth(300);
        cards->addWidget(each);
    }
    cards->addStretch(1);
    row->addLayout(cards);
    auto* timeline = new ExpandedAudioClipEditorRoot(*editor.model);
    timeline->setFixedSize(860, 560);
    row->addWidget(timeline);
    window.resize(300 + 860 + 48, 560 + 32);
    window.show();
    testing::runEventsFor(800ms);

    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("audioClipEditorTitle"))->text(),
        QStringLiteral("Interview · 2 clips"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("audioClipEditorStatus"))->text(), QStringLiteral("0:04.4"));
    EXPECT_NE(emptyCard->findChild<QPushButton*>(QStringLiteral("audioClipEditorDropArea")), nullptr);
    EXPECT_EQ(
        timeline->findChild<QLabel*>(QStringLiteral("audioClipEditorClipCount"))->text(), QStringLiteral("2 CLIPS"));
    EXPECT_EQ(
        timeline->findChild<QLabel*>(QStringLiteral("audioClipEditorPlayheadTime"))->text(), QStringLiteral("0:01.7"));
    EXPECT_EQ(
        timeline->findChild<QLabel*>(QStringLiteral("audioClipEditorLevel"))->text(), QStringLiteral("LEVEL 80%"));

    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(ClipEditorViewsScreenshot, CardAndTimelineOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("ClipEditorViewsScreenshot.ChildShowsTheCardAndTheTimeline", childVariable,
        {std::string("clip-editor-card-and-timeline.png")}, 5000);
}

TEST(ClipEditorViews, EveryTextOfTheEditorShowsWhole)
{
    EditorModel editor;
    AudioClipTimelineEditorView view(*editor.model, false);
    view.resize(824, 524);
    view.show();
    QCoreApplication::processEvents();
    for (const QAbstractButton* button : view.findChildren<QAbstractButton*>())
        EXPECT_TRUE(hasEveryGlyph(button->text(), button->font())) << button->text().toStdString();
    for (const QLabel* label : view.findChildren<QLabel*>())
        EXPECT_TRUE(hasEveryGlyph(label->text(), label->font())) << label->text().toStdString();
    const auto* remove = view.findChild<QPushButton*>(QStringLiteral("audioClipEditorRemoveButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Remove"));
    EXPECT_FALSE(remove->icon().isNull()) << "the trash can is drawn";

    // The track menu's arrow stands right of its title: drawn alone (no title), the arrow begins after
    // the last column the title alone (no menu) inks.
    auto* tracks = view.findChild<QToolButton*>(QStringLiteral("audioClipEditorTrackMenu"));
    ASSERT_NE(tracks, nullptr);
    const QString title = tracks->text();
    QMenu* menu = tracks->menu();
    tracks->setText(QString());
    const auto [arrowLeft, arrowRight] = inkedColumns(*tracks);
    tracks->setText(title);
    tracks->setMenu(nullptr);
    const auto [titleLeft, titleRight] = inkedColumns(*tracks);
    tracks->setMenu(menu);
    ASSERT_LE(arrowLeft, arrowRight);
    ASSERT_LE(titleLeft, titleRight);
    EXPECT_LT(titleRight, arrowLeft);

    // Every ruler label lies inside the ruler, the last one too, at every zoom.
    AudioTimelineCanvas* canvas = view.canvas();
    ASSERT_NE(canvas, nullptr);
    const std::pair<double, const char*> zooms[] = {{18, "0:10.0"}, {54, "0:12.0"}, {90, "0:12.0"}, {140, "0:12.0"}};
    for (const auto& [zoom, last] : zooms) {
        canvas->setPointsPerSecond(zoom);
        const auto labels = canvas->rulerLabels();
        ASSERT_FALSE(labels.empty());
        const double end = AudioTimelineCanvas::padding + canvas->timelineWidth();
        for (const auto& [box, label] : labels) {
            EXPECT_GE(box.left(), AudioTimelineCanvas::padding) << zoom << " " << label.toStdString();
            EXPECT_LE(box.right(), end + 1e-9) << zoom << " " << label.toStdString();
        }
        EXPECT_EQ(labels.back().second, QLatin1String(last)) << zoom;
        if (labels.size() >= 2) {
            EXPECT_LT(labels[labels.size() - 2].first.right(), labels.back().first.left()) << "no overlap at " << zoom;
        }
    }
}

TEST(ClipEditorViews, TheTimelineFollowsTheModelAndReadsDetailedPeaks)
{
    EditorModel editor;
    AudioClipEditorModel& model = editor.model->audioClipEditor();
    EXPECT_EQ(clipeditorviews::proposedExportName(model), QStringLiteral("Timeline-mix.wav"));
    AudioClipTimelineEditorView view(*editor.model, true);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
    AudioTimelineCanvas* canvas = view.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->timelineWidth(), 12 * 54) << "the clips end at 6.5 s: the timeline shows 12 s";
    canvas->repaint();
    const Uuid drums = model.clips.peek()[1].id;
    EXPECT_TRUE(canvas->detailedPeaks(drums).empty()) << "not before the delay";
    editor.clock->advance(150ms);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !canvas->detailedPeaks(drums).empty();
        },
        20s));
    const auto peaks = canvas->detailedPeaks(drums);
    EXPECT_EQ(*std::max_element(peaks.begin(), peaks.end()), 1.0F);

    model.removeClip(drums);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("audioClipEditorClipCount"))->text(), QStringLiteral("1 CLIP"));
    EXPECT_EQ(clipeditorviews::proposedExportName(model), QStringLiteral("Interview-trimmed.wav"));
}

} // namespace quillfen::clipeditor_test
