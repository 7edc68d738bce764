// The clip editor's card and its timeline editor on a virtual X display, with two generated clips on two
// tracks (the picture is kept under the build folder's test-artifacts), and what the views show and do.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTasks.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"
#include "tests/support/VisualTextOrder.h"

#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::clipeditor_test {

using namespace std::chrono_literals;

namespace {

// Its presence tells a process that it is the child that shows the window, and its value is the
// start of the name the child waits on. The two tests of the pair check it in opposite ways, so
// the child does not go on to start a child of its own.
constexpr const char* childVariable = "QUILLFEN_CLIP_EDITOR_SCREENSHOT_CHILD";

// An application model whose clip editor holds a speech-like clip and a drum loop on two tracks, with
// their waveforms analysed.
struct EditorModel {
    // Declared first and so destroyed last, after the model that may use files in it. It is
    // created even when the caller names another folder.
    testing::TemporaryDirectory ownFolder;
    // Stands still until a test advances it, so delays measured by the application's clock pass at
    // a chosen moment.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000));
    // Kept beside the model so that a test can hand the same settings to a second model after this
    // one is gone.
    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    testing::ModelTasks tasks;
    std::unique_ptr<AppModel> model;

    // With its files and support folder in `folder` (a folder of its own when empty).
    explicit EditorModel(std::string folder = {})
    {
        application();
        const std::string support = folder.empty() ? ownFolder.path() : folder;
        const auto file = [&support](const char* name) { return support + "/" + name; };
        AppModelServices services = testing::isolatedModelServices(clock, support);
        services.defaults = defaults;
        model = std::make_unique<AppModel>(std::move(services));
        model->usesDarkDesktopAppearance = true;
        writeSound(file("Interview.wav"), 44100, 1, 44100 * 6, [](std::size_t f, int) {
            // The envelope swings between 0 and 1 about every 1.2 s (2π / 5.3), so the clip has
            // loud and quiet stretches for its waveform to show.
            const double envelope = 0.5 + 0.5 * std::sin(static_cast<double>(f) / 44100 * 5.3);
            return static_cast<float>(envelope) * sine(220, f, 44100, 0.6F);
        });
        // A hit every 11025 frames, a quarter of a second, lasting 800 frames or about 18 ms, with
        // silence between: 16 hits in the 4 s.
        writeSound(file("Drums.wav"), 44100, 2, 44100 * 4,
            [](std::size_t f, int) { return f % 11025 < 800 ? sine(90, f, 44100, 0.9F) : 0.0F; });
        AudioClipEditorModel& editor = model->audioClipEditor();
        EXPECT_TRUE(editor.importAudio({file("Interview.wav")}).ok());
        // Adding a track between the two imports is what separates the clips; two imports without
        // it land on one track, as the short clip test below relies on.
        editor.addTrack();
        EXPECT_TRUE(editor.importAudio({file("Drums.wav")}).ok());
        // Starts the 4 s of drums at 2.5 s, so the timeline's content ends at 6.5 s.
        editor.moveClip(editor.clips.peek()[1].id, 2.5);
        // Importing returns before the waveforms are analysed. The events have to be processed
        // while waiting, since the results arrive through the event loop.
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !editor.isAnalyzingWaveforms();
            },
            20s));
        const Uuid first = editor.clips.peek()[0].id;
        // The selection has to be made first: the trim and fade calls below name no clip and act
        // on the selected one. Many expected texts in the tests come from these values, so
        // changing one here changes them too.
        editor.selectClip(first);
        editor.setSelectionStart(0.8);
        editor.setSelectionEnd(5.2);
        editor.setGain(0.8F, first);
        editor.setUsesFadeIn(true);
        editor.seek(1.7);
    }
    ~EditorModel()
    {
        // The model goes first, so that it starts no more work; what it left running then gets up
        // to 5 s to finish while the folder, the clock and the settings still exist.
        model.reset();
        tasks.drain(5s);
    }
};

// Whether every character of `text` has a glyph in `font` or in a font Qt falls back to (a missing one
// shows as an empty box).
bool hasEveryGlyph(const QString& text, const QFont& font)
{
    // Laying the text out makes Qt choose the fonts, fallbacks included, and the glyph runs then
    // tell which glyphs it settled on. Empty text has no runs and passes.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            // Index 0 is the glyph a font draws for a character it does not have.
            if (glyph == 0)
                return false;
        }
    }
    return true;
}

// Shows `widget` at `size` as the window with the keyboard.
void showActive(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    widget.activateWindow();
    // Key presses and focusWidget depend on the window being active. The assertion leaves only
    // this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// The first and last pixel columns of `widget` drawn alone that hold visible ink.
std::pair<int, int> inkedColumns(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so the
    // transparent image receives just what the widget and its children paint.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // With no ink at all the result is {width, -1}, a left beyond its right, which callers must
    // rule out before comparing columns.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // An alpha above 40 of 255 counts as ink, which leaves out the faintest edge pixels of
            // smoothed shapes.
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
    // In an ordinary run nobody waits for this window, so the test steps aside.
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of CardAndTimelineOnAVirtualDisplay";
    // Two separate models, because both cards are on screen together and a card shows the state of
    // its model.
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
    // The extra 48 is the left margin, the gap between the columns and the right margin, 16 each;
    // the extra 32 is the top and bottom margins.
    window.resize(300 + 860 + 48, 560 + 32);
    window.show();
    // Gives layout, painting and posted updates time to settle before the texts are checked and
    // the picture is taken.
    testing::runEventsFor(800ms);

    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("audioClipEditorTitle"))->text(),
        QStringLiteral("Interview · 2 clips"));
    // The trim from 0.8 s to 5.2 s leaves 4.4 s, which the status shows while there is no feedback
    // to show in its place.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("audioClipEditorStatus"))->text(), QStringLiteral("0:04.4"));
    EXPECT_NE(emptyCard->findChild<QPushButton*>(QStringLiteral("audioClipEditorDropArea")), nullptr);
    EXPECT_EQ(
        timeline->findChild<QLabel*>(QStringLiteral("audioClipEditorClipCount"))->text(), QStringLiteral("2 CLIPS"));
    EXPECT_EQ(
        timeline->findChild<QLabel*>(QStringLiteral("audioClipEditorPlayheadTime"))->text(), QStringLiteral("0:01.7"));
    EXPECT_EQ(
        timeline->findChild<QLabel*>(QStringLiteral("audioClipEditorLevel"))->text(), QStringLiteral("LEVEL 80%"));

    // The line carries the window's id. std::endl flushes it, so that it leaves the process before
    // the child blocks in the wait below with its window still open.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(ClipEditorViewsScreenshot, CardAndTimelineOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The child is picked by its full test name, so renaming that test means changing this string
    // as well.
    testing::captureChildPictures("ClipEditorViewsScreenshot.ChildShowsTheCardAndTheTimeline", childVariable,
        {std::string("clip-editor-card-and-timeline.png")}, 5000);
}

namespace {

// The card's states as a user meets them: no clips, clips to edit, an export running, an export that
// failed with a long message.
struct CardState {
    const char* name;
    // Applied to a freshly built EditorModel, so a state describes its difference from two clips
    // with the first one trimmed and selected, and states do not build on one another.
    std::function<void(AudioClipEditorModel&)> apply;
};

std::vector<CardState> cardStates()
{
    return {
        {"no clips", [](AudioClipEditorModel& editor) { editor.removeAllClips(); }},
        {"two clips", [](AudioClipEditorModel&) {}},
        {"exporting", [](AudioClipEditorModel& editor) { editor.exporting = true; }},
        {"a failed export",
            [](AudioClipEditorModel& editor) {
                editor.feedback
                    = std::string("Export failed: Choose an export destination different from the source audio files.");
            }},
        {"no clips, a failed import",
            [](AudioClipEditorModel& editor) {
                // The clips go first and the message is set last, so that removing them cannot
                // replace it.
                editor.removeAllClips();
                editor.feedback = std::string("Could not open audio: The file is not in a format Zentrova can read.");
            }},
    };
}

// Separate from childVariable, so that starting the child of one pair does not make the tests of
// the other pair take themselves for children.
constexpr const char* statesChildVariable = "QUILLFEN_CLIP_EDITOR_STATES_SCREENSHOT_CHILD";

} // namespace

// In a dashboard column sized by the height estimates, the card shows every control and text whole in
// each state.
TEST(ClipEditorViewsScreenshot, EveryStateFitsTheCardsFrame)
{
    // Comes before any column is built: the column is told only which module to show and needs the
    // card for it to be registered.
    registerAudioClipEditorCards();
    for (const CardState& state : cardStates()) {
        EditorModel editor;
        editor.model->usesDarkDesktopAppearance = true;
        state.apply(editor.model->audioClipEditor());
        // Declared after the editor, so the widgets are destroyed before the model they show.
        testing::SingleCardColumn shown(*editor.model, DesktopModule::audioClipEditor);
        DesktopModuleCard* card = shown.card();
        ASSERT_NE(card, nullptr) << state.name;
        const auto* content = card->findChild<DesktopAudioClipEditorModule*>();
        ASSERT_NE(content, nullptr) << state.name;
        // Problems are added as non-fatal failures, so one run lists them for all the states
        // instead of stopping at the first.
        for (const std::string& problem : testing::cardFrameProblems(card, content))
            ADD_FAILURE() << state.name << ": " << problem;
        // The title row reads "CLIP EDITOR" after the scissors, a symbol of its own that takes room.
        const auto* title = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(title, nullptr) << state.name;
        EXPECT_EQ(title->title(), QStringLiteral("CLIP EDITOR")) << state.name;
        EXPECT_EQ(title->systemImage().value_or(QString()), QStringLiteral("scissors")) << state.name;
        EXPECT_EQ(systemSymbolGlyph(QStringLiteral("scissors")), QStringLiteral("\u2702"));
        // The same text, palette and font scale without a symbol, as a measure: if the symbol took
        // no room, both titles would ask for the same width.
        const DesktopModuleTitle bare(
            QStringLiteral("CLIP EDITOR"), std::nullopt, shown.column().palette(), shown.column().fontScale());
        EXPECT_GT(title->sizeHint().width(), bare.sizeHint().width()) << state.name << ": the symbol before the title";
    }
}

TEST(ClipEditorViewsScreenshot, ChildShowsTheCardStates)
{
    const char* done = std::getenv(statesChildVariable);
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of CardStatesOnAVirtualDisplay";
    // Needed here because the window below is created before the first EditorModel, whose
    // constructor would otherwise set up the application.
    application();
    registerAudioClipEditorCards();
    const auto states = cardStates();
    // Declared before the columns and the window, so the models are destroyed last, after the
    // widgets that show them.
    std::vector<std::unique_ptr<EditorModel>> editors;
    std::vector<std::unique_ptr<testing::SingleCardColumn>> columns;
    QWidget window;
    QGridLayout* grid = testing::showStatesWindow(window, QStringLiteral("Clip editor card states"), QSize(1180, 560));
    for (std::size_t i = 0; i < states.size(); ++i) {
        editors.push_back(std::make_unique<EditorModel>());
        states[i].apply(editors.back()->model->audioClipEditor());
        columns.push_back(std::make_unique<testing::SingleCardColumn>(
            *editors.back()->model, DesktopModule::audioClipEditor, &window));
        // Fills rows of three: the fifth state, index 4, goes to row 1, column 1. Top alignment
        // lets a card keep its own height instead of stretching to its row's tallest.
        grid->addWidget(&columns.back()->column(), static_cast<int>(i / 3), static_cast<int>(i % 3), Qt::AlignTop);
    }
    testing::runEventsFor(500ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(done) + ".1");
}

TEST(ClipEditorViewsScreenshot, CardStatesOnAVirtualDisplay)
{
    if (std::getenv(statesChildVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("ClipEditorViewsScreenshot.ChildShowsTheCardStates", statesChildVariable,
        {std::string("clip-editor-card-states.png")});
}

// The editing session outlives an update relaunch: the next model puts back the clips with their
// places, tracks, trims, gains and fades, the selection and the playhead.
TEST(ClipEditorRestart, AnUpdateRelaunchKeepsTheEditingSession)
{
    // Outlives both models, because the second one has to find the sound files and the support
    // folder where the first one left them.
    testing::TemporaryDirectory folder;
    std::shared_ptr<SettingsStore> defaults;
    AudioEditorRestartState saved;
    {
        EditorModel editor(folder.path());
        AudioClipEditorModel& clips = editor.model->audioClipEditor();
        // The helper gave the first clip a fade in; a fade out on the second, unselected clip
        // makes the saved state cover both flags and more than the selected clip.
        clips.setUsesFadeOut(true, clips.clips.peek()[1].id);
        saved = clips.restartState();
        ASSERT_EQ(saved.clips.size(), 2U);
        std::optional<Result<void, std::string>> written;
        // waitFor runs the event loop until the coroutine ends, and the result comes out through
        // the optional. The lambda captures by reference, which works because the temporary lambda
        // lives until waitFor has returned.
        QCoro::waitFor([&]() -> QCoro::Task<> { written.emplace(co_await editor.model->saveUpdateRestartState()); }());
        ASSERT_TRUE(written && written->ok()) << (written && !written->ok() ? written->error() : "");
        // Shares ownership of the settings store, so it survives the end of the scope that
        // destroys the first model.
        defaults = editor.defaults;
        // The first model is told to end and is destroyed with this scope before the second is
        // built, so the two do not overlap, just as in a relaunch.
        editor.model->prepareForTermination();
    }
    // Thirty seconds after the first model's clock.
    auto clock = std::make_shared<ManualClock>(Date::fromUnix(1772640030));
    AppModelServices services = testing::isolatedModelServices(clock, folder.path());
    services.defaults = defaults;
    auto model = std::make_unique<AppModel>(std::move(services));
    QCoro::waitFor(model->restoreUpdateRestartState());
    AudioClipEditorModel& restored = model->audioClipEditor();
    // The restored clips have their waveforms analysed again, so wait for that before comparing
    // and closing.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !restored.isAnalyzingWaveforms();
        },
        20s));
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
    const AudioEditorRestartState now = restored.restartState();
    ASSERT_EQ(now.clips.size(), saved.clips.size());
    for (std::size_t i = 0; i < now.clips.size(); ++i) {
        const AudioTimelineClip& a = now.clips[i];
        const AudioTimelineClip& b = saved.clips[i];
        // Ids are compared too, since the selection is stored as a clip id and would point at
        // nothing if restored clips received new ones.
        EXPECT_EQ(a.id, b.id) << i;
        EXPECT_EQ(a.sourceURL, b.sourceURL) << i;
        // Times and gains are compared exactly, not within a tolerance: values such as 2.5 and 0.8
        // have to come back from the saved state unchanged.
        EXPECT_EQ(a.timelineStart, b.timelineStart) << i;
        EXPECT_EQ(a.selection, b.selection) << i;
        EXPECT_EQ(a.gain, b.gain) << i;
        EXPECT_EQ(a.usesFadeIn, b.usesFadeIn) << i;
        EXPECT_EQ(a.usesFadeOut, b.usesFadeOut) << i;
        EXPECT_EQ(a.trackIndex, b.trackIndex) << i;
    }
    EXPECT_EQ(now.selectedClipID, saved.selectedClipID);
    EXPECT_EQ(now.trackCount, saved.trackCount);
    EXPECT_EQ(now.selectedTrack, saved.selectedTrack);
    EXPECT_DOUBLE_EQ(now.playhead, saved.playhead);
    model->prepareForTermination();
    model.reset();
    TaskHandle::drain(5s);
}

TEST(ClipEditorViews, EveryTextOfTheEditorShowsWhole)
{
    EditorModel editor;
    // False builds the timeline of the expanded dashboard panel and true the full one; the
    // activity test below shows how they differ.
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
    // Title and menu are taken off in turn so that each picture holds one of them. The button does
    // not own its menu, so it survives being removed and is put back afterwards.
    tracks->setText(QString());
    const auto [arrowLeft, arrowRight] = inkedColumns(*tracks);
    tracks->setText(title);
    tracks->setMenu(nullptr);
    const auto [titleLeft, titleRight] = inkedColumns(*tracks);
    tracks->setMenu(menu);
    // Without these two checks an arrow that was not drawn would pass: its left would be the full
    // width, right of any title.
    ASSERT_LE(arrowLeft, arrowRight);
    ASSERT_LE(titleLeft, titleRight);
    EXPECT_LT(titleRight, arrowLeft);

    // Every ruler label lies inside the ruler, the last one too, at every zoom.
    AudioTimelineCanvas* canvas = view.canvas();
    ASSERT_NE(canvas, nullptr);
    // By the tick intervals, 18 points per second marks every 5 s, so 10 s is the last mark within
    // the 12 s shown; 54 marks every 2 s and 90 every second, and both reach 12 s.
    const std::pair<double, const char*> zooms[] = {{18, "0:10.0"}, {54, "0:12.0"}, {90, "0:12.0"}, {140, "0:12.0"}};
    for (const auto& [zoom, last] : zooms) {
        canvas->setPointsPerSecond(zoom);
        const auto labels = canvas->rulerLabels();
        ASSERT_FALSE(labels.empty());
        const double end = AudioTimelineCanvas::padding + canvas->timelineWidth();
        for (const auto& [box, label] : labels) {
            EXPECT_GE(box.left(), AudioTimelineCanvas::padding) << zoom << " " << label.toStdString();
            // The tolerance absorbs floating-point rounding where a label ends exactly at the
            // timeline's end.
            EXPECT_LE(box.right(), end + 1e-9) << zoom << " " << label.toStdString();
        }
        EXPECT_EQ(labels.back().second, QLatin1String(last)) << zoom;
        if (labels.size() >= 2) {
            // A last label held inside the ruler's end is the one most likely to run into its
            // neighbour.
            EXPECT_LT(labels[labels.size() - 2].first.right(), labels.back().first.left()) << "no overlap at " << zoom;
        }
    }
}

// A clip's title is its file's name, which may turn itself around ("Invoice \u202Efdp.exe" reading as
// "Invoice exe.pdf") or hold tags: the timeline editor's inspector reads it as it is written.
TEST(ClipEditorViews, AClipsTitleReadsAsWritten)
{
    EditorModel editor;
    // U+202E turns the direction of the characters after it. The title is put straight into the
    // clip list before the view is built, so no file of that name is needed.
    editor.model->audioClipEditor().clips.mutate(
        [](std::vector<AudioTimelineClip>& clips) { clips[0].title = "Invoice \u202Efdp.exe <b>x</b>"; });
    AudioClipTimelineEditorView view(*editor.model, false);
    view.resize(824, 524);
    view.show();
    QCoreApplication::processEvents();
    const auto* title = view.findChild<QLabel*>(QStringLiteral("audioClipEditorClipTitle"));
    ASSERT_NE(title, nullptr);
    // The override is gone and "fdp.exe" keeps its written order, while the tags stay visible as
    // plain characters instead of making the x bold.
    EXPECT_EQ(testing::labelAsRead(*title), "Invoice fdp.exe <b>x</b>");
}

// The expanded timeline reads detailed waveforms only while its panel can be seen: the dashboard shown,
// nothing in Dera Dovodov, the editor expanded and in the layout; the Dera Dovodov timeline always.
TEST(ClipEditorViews, TheTimelineIsActiveOnlyWhileItsPanelCanBeSeen)
{
    EditorModel editor;
    AppModel& model = *editor.model;
    model.showsDesktopTemperaturePanel = true;
    model.showsAudioClipEditorModule = true;
    model.audioClipEditorIsExpanded = true;
    // A precondition: the steps below switch conditions off one by one, which proves something
    // only if the panel is active to begin with.
    ASSERT_TRUE(isModulePanelActive(model, DesktopModule::audioClipEditor));
    // Neither view is shown as a window here, so what changes between the checks is the model's
    // state, not the widgets' visibility.
    AudioClipTimelineEditorView expanded(model, false);
    AudioClipTimelineEditorView full(model, true);
    const auto active = [](AudioClipTimelineEditorView& view) {
        // The canvas follows the model through the event loop, so a change is visible in isActive
        // only after events are processed.
        QCoreApplication::processEvents();
        return view.canvas() != nullptr && view.canvas()->isActive();
    };
    EXPECT_TRUE(active(expanded));

    model.showsDesktopTemperaturePanel = false; // the dashboard hidden
    EXPECT_FALSE(active(expanded));
    EXPECT_TRUE(active(full)) << "the Dera Dovodov timeline is seen";
    model.showsDesktopTemperaturePanel = true;
    EXPECT_TRUE(active(expanded));

    // Opening another module in full covers the dashboard, so the expanded timeline goes inactive
    // although its own three settings are still on.
    model.showFullDesktopModule(DesktopModule::weather);
    EXPECT_FALSE(active(expanded));
    EXPECT_TRUE(active(full));
}

// The card keeps its controls while the editor changes under them: a fade button switched from the
// keyboard keeps the keyboard and switches again, and the status, the title and the bodies follow the
// editor in the widgets that show them.
TEST(ClipEditorViews, TheCardKeepsItsControlsAsTheEditorChanges)
{
    EditorModel editor;
    AudioClipEditorModel& clips = editor.model->audioClipEditor();
    DesktopAudioClipEditorModule card(*editor.model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    ASSERT_NO_FATAL_FAILURE(showActive(card, QSize(340, 136)));
    // A QPointer turns null when its widget is deleted. The later checks of these pointers
    // therefore fail if the card rebuilds its controls instead of updating them, which would also
    // lose the keyboard focus.
    QPointer<QPushButton> fadeIn = card.findChild<QPushButton*>(QStringLiteral("audioClipEditorFadeInButton"));
    QPointer<QLabel> status = card.findChild<QLabel*>(QStringLiteral("audioClipEditorStatus"));
    QPointer<QWidget> waveform = card.findChild<AudioClipCardWaveform*>();
    ASSERT_TRUE(fadeIn && status && waveform);
    ASSERT_TRUE(clips.selectedClip()->usesFadeIn);
    EXPECT_EQ(fadeIn->accessibleDescription(), QStringLiteral("On"));
    QAccessibleInterface* trim = QAccessible::queryAccessibleInterface(waveform.data());
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->text(QAccessible::Name), QStringLiteral("Audio waveform and trim selection"));
    // The waveform's accessible value is the trim range itself, 0.8 s to 5.2 s, not the length
    // between.
    EXPECT_EQ(trim->text(QAccessible::Value), QStringLiteral("0:00.8 to 0:05.2"));

    fadeIn->setFocus();
    // The clip starts with its fade in on, so the first press turns it off and the second turns it
    // on again.
    for (const bool expected : {false, true}) {
        ASSERT_TRUE(fadeIn) << "the button is the one the user pressed";
        ASSERT_EQ(QApplication::focusWidget(), fadeIn.data()) << "it keeps the keyboard";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Several rounds, because handling one event may post others that update the card further.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(clips.selectedClip()->usesFadeIn, expected);
        ASSERT_TRUE(fadeIn);
        EXPECT_EQ(fadeIn->accessibleDescription(), expected ? QStringLiteral("On") : QStringLiteral("Off"));
    }

    // Feedback takes the status line's place, while the title goes on naming the selected clip and
    // the number of clips.
    clips.feedback = std::string("Timeline exported.");
    QCoreApplication::processEvents();
    ASSERT_TRUE(status && waveform);
    EXPECT_EQ(status->text(), QStringLiteral("Timeline exported."));
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("audioClipEditorTitle"))->text(),
        QStringLiteral("Interview \u00b7 2 clips"));

    // Without clips the drop area shows, and the editor's body comes back, the same, with the next clip.
    const std::string source = clips.clips.peek()[0].sourceURL;
    clips.removeAllClips();
    QCoreApplication::processEvents();
    auto* dropArea = card.findChild<QPushButton*>(QStringLiteral("audioClipEditorDropArea"));
    ASSERT_NE(dropArea, nullptr);
    EXPECT_TRUE(dropArea->isVisible());
    // At this point a hidden waveform and a deleted one both pass; the check after the import is
    // the one that insists on the same widget.
    EXPECT_FALSE(waveform && waveform->isVisible());
    ASSERT_TRUE(clips.importAudio({audioClipLocalPath(source)}).ok());
    QCoreApplication::processEvents();
    ASSERT_TRUE(waveform) << "the same waveform shows the new clip";
    EXPECT_TRUE(waveform->isVisible());
    EXPECT_FALSE(dropArea->isVisible());
    // A single clip shows its title alone, without the count.
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("audioClipEditorTitle"))->text(), QStringLiteral("Interview"));
}

// The timeline editor keeps its controls while the editor changes: a trim slider moved from the
// keyboard trims the clip and keeps the keyboard, and selecting another clip shows it in the same
// inspector beside the same timeline.
TEST(ClipEditorViews, TheTimelineEditorKeepsItsControlsAsTheEditorChanges)
{
    EditorModel editor;
    AudioClipEditorModel& clips = editor.model->audioClipEditor();
    AudioClipTimelineEditorView view(*editor.model, false);
    ASSERT_NO_FATAL_FAILURE(showActive(view, QSize(824, 524)));
    QPointer<QSlider> in = view.findChild<QSlider*>(QStringLiteral("audioClipEditorInSlider"));
    QPointer<AudioTimelineCanvas> canvas = view.canvas();
    ASSERT_TRUE(in && canvas);
    ASSERT_NEAR(clips.selectedClip()->selection.start, 0.8, 1e-9);

    in->setFocus();
    // One Page Up moves the trim by 0.01 s, so two presses lead from 0.8 to 0.82. The focus is
    // checked before both, because a rebuilt slider would lose it after the first.
    for (const double expected : {0.81, 0.82}) {
        ASSERT_TRUE(in) << "the slider is the one the user moves";
        ASSERT_EQ(QApplication::focusWidget(), in.data()) << "it keeps the keyboard";
        QTest::keyClick(in.data(), Qt::Key_PageUp);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_NEAR(clips.selectedClip()->selection.start, expected, 1e-9) << "the keys trim the clip";
    }
    ASSERT_TRUE(in);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("audioClipEditorClipTitle"))->text(), QStringLiteral("Interview"));

    // Showing another clip moves the slider from code, from 0.82 s back to 0. If that counted as a
    // trim by the user, it would write into a clip, which the last check of this test guards
    // against.
    clips.selectClip(clips.clips.peek()[1].id);
    QCoreApplication::processEvents();
    ASSERT_TRUE(in && canvas) << "the same inspector and timeline show the other clip";
    EXPECT_EQ(view.canvas(), canvas.data());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("audioClipEditorClipTitle"))->text(), QStringLiteral("Drums"));
    EXPECT_EQ(in->value(), 0) << "the drums start where their file does";
    EXPECT_NEAR(clips.clips.peek()[0].selection.start, 0.82, 1e-9) << "showing the drums trims nothing";
}

// Each clip on the timeline is an element of its own to assistive technology (its title, where it
// starts and its level; pressing it selects it), and its waveform lies between its title and its level,
// 18 points in from the clip's top and bottom.
TEST(ClipEditorViews, EveryClipOnTheTimelineIsReadAndDrawnWithItsWaveformBetweenItsTexts)
{
    EditorModel editor;
    AudioClipEditorModel& clips = editor.model->audioClipEditor();
    AudioClipTimelineEditorView view(*editor.model, false);
    ASSERT_NO_FATAL_FAILURE(showActive(view, QSize(824, 524)));
    AudioTimelineCanvas* canvas = view.canvas();
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* timeline = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(timeline, nullptr);
    // The children come in the order of the clip list: the interview first, then the drums.
    ASSERT_EQ(timeline->childCount(), 2);
    QAccessibleInterface* interview = timeline->child(0);
    QAccessibleInterface* drums = timeline->child(1);
    EXPECT_EQ(interview->text(QAccessible::Name), QStringLiteral("Interview"));
    EXPECT_EQ(interview->text(QAccessible::Value), QStringLiteral("Starts at 0:00.0, level 80 percent"));
    EXPECT_EQ(drums->text(QAccessible::Name), QStringLiteral("Drums"));
    EXPECT_EQ(drums->text(QAccessible::Value), QStringLiteral("Starts at 0:02.5, level 100 percent"));
    // Pressing selects the drums, so the interview is no longer the selected clip when it is drawn
    // below.
    drums->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clips.selectedClipID.peek(), clips.clips.peek()[1].id);
    QCoreApplication::processEvents();

    // The Interview clip as drawn: right of its title, only its fill lies within 18 points of its top and
    // bottom edges (and inside its border); the waveform's bars stand between.
    const QRect clip(canvas->mapFromGlobal(interview->rect().topLeft()), interview->rect().size());
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    canvas->render(&image);
    // Gives the strongest alpha in a band of rows. It looks at the clip's right half only, to miss
    // the title at the left, and stops 8 pixels short of the right edge, to miss the border.
    const auto inkIn = [&](int top, int bottom) {
        int most = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = clip.left() + clip.width() / 2; x < clip.right() - 8; ++x)
                most = std::max(most, qAlpha(image.pixel(x, y)));
        return most;
    };
    // The clip's plain fill, sampled 4 pixels below its top, above where the bars may begin. The
    // bands are judged against it: at most 2 more means fill alone, over 40 more means bars.
    const int fill = qAlpha(image.pixel(clip.center().x(), clip.top() + 4));
    EXPECT_LE(inkIn(clip.top() + 3, clip.top() + 17), fill + 2) << "nothing above the waveform";
    EXPECT_LE(inkIn(clip.bottom() - 17, clip.bottom() - 3), fill + 2) << "nothing below it";
    EXPECT_GT(inkIn(clip.top() + 18, clip.bottom() - 18), fill + 40) << "the bars between";
}

// Delete removes the selected clip, as its Remove button does, and so does Backspace.
TEST(ClipEditorViews, TheDeleteKeyRemovesTheSelectedClip)
{
    EditorModel editor;
    AudioClipEditorModel& clips = editor.model->audioClipEditor();
    AudioClipTimelineEditorView view(*editor.model, false);
    ASSERT_NO_FATAL_FAILURE(showActive(view, QSize(824, 524)));
    ASSERT_EQ(clips.clips.peek().size(), 2u);
    const Uuid interview = clips.clips.peek()[0].id;
    const Uuid drums = clips.clips.peek()[1].id;
    ASSERT_EQ(clips.selectedClipID.peek(), interview);
    // The key goes to the view itself, not to a child widget, so the view has to handle it
    // wherever its focus lies.
    QTest::keyClick(&view, Qt::Key_Delete);
    ASSERT_EQ(clips.clips.peek().size(), 1u);
    EXPECT_EQ(clips.clips.peek()[0].id, drums);

    // Selected explicitly, so the Backspace step does not depend on what is selected after a
    // removal.
    clips.selectClip(drums);
    QCoreApplication::processEvents();
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(clips.clips.peek().empty());
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_TRUE(clips.clips.peek().empty()) << "an empty timeline has nothing to remove";
}

// A 0.3-s clip is drawn wider than its time and the next clip on its track starts 0.3 s in: the short
// clip's title ends before that clip, so that the timeline from there on looks the same whatever the
// short clip is called.
TEST(ClipEditorViews, AShortClipsTitleStaysInsideTheClip)
{
    // The test builds its models by hand, without EditorModel, so it has to set up the application
    // itself.
    application();
    // Builds folder, settings, model and view anew for each name, with the same clock time, so
    // that the file name is the one thing that differs between the two pictures. It returns an
    // image, so it uses EXPECT rather than ASSERT.
    const auto drawn = [](const char* name) {
        testing::TemporaryDirectory folder;
        const auto clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000));
        AppModelServices services = testing::isolatedModelServices(clock, folder.path());
        services.defaults = SettingsStore::inMemory();
        auto model = std::make_unique<AppModel>(std::move(services));
        model->usesDarkDesktopAppearance = true;
        const std::string path = folder.file(name);
        // 44100 * 3 / 10 is 13230 frames, exactly 0.3 s.
        writeSound(path, 44100, 1, 44100 * 3 / 10, [](std::size_t f, int) { return sine(220, f, 44100, 0.6F); });
        const std::string next = folder.file("Next.wav");
        writeSound(next, 44100, 1, 44100 * 2, [](std::size_t f, int) { return sine(330, f, 44100, 0.6F); });
        AudioClipEditorModel& editor = model->audioClipEditor();
        EXPECT_TRUE(editor.importAudio({path}).ok());
        const Uuid shortClip = editor.clips.peek().back().id;
        EXPECT_TRUE(editor.importAudio({next}).ok());
        EXPECT_EQ(editor.clips.peek().size(), 2u);
        const Uuid nextClip = editor.clips.peek().back().id;
        // The starts are set outright, so that the second clip begins right where the first one's
        // time ends, wherever the imports placed them.
        editor.moveClip(shortClip, 0);
        editor.moveClip(nextClip, 0.3);
        for (const auto& clip : editor.clips.peek())
            EXPECT_EQ(audioClipEffectiveTrack(clip), 0) << "one track";
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !editor.isAnalyzingWaveforms();
            },
            20s));
        QImage image;
        {
            AudioClipTimelineEditorView view(*model, false);
            view.resize(824, 524);
            view.show();
            QCoreApplication::processEvents();
            AudioTimelineCanvas* canvas = view.canvas();
            EXPECT_NE(canvas, nullptr);
            if (canvas != nullptr) {
                image = QImage(canvas->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                // The x where the short clip's time ends. At 54 points per second 0.3 s covers
                // 16.2 points; rounding up leaves out the pixel column the two clips may share.
                const int right
                    = static_cast<int>(std::ceil(AudioTimelineCanvas::padding + 0.3 * canvas->pointsPerSecond()));
                // Keeps only what lies right of that edge. Inside the short clip the two titles
                // are allowed to look different.
                image = image.copy(right, 0, image.width() - right, image.height());
            }
        }
        model.reset();
        TaskHandle::drain(5s);
        return image;
    };
    const QImage shortTitle = drawn("A.wav");
    const QImage longTitle = drawn("An interview recorded on the harbour wall at dawn.wav");
    // Two null images have equal sizes and no differing pixels, so without this check a missing
    // canvas would pass.
    ASSERT_FALSE(shortTitle.isNull());
    ASSERT_EQ(shortTitle.size(), longTitle.size());
    int differing = 0;
    for (int y = 0; y < shortTitle.height(); ++y)
        for (int x = 0; x < shortTitle.width(); ++x)
            differing += shortTitle.pixel(x, y) != longTitle.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the title ran past the clip";
}

TEST(ClipEditorViews, TheTimelineFollowsTheModelAndReadsDetailedPeaks)
{
    EditorModel editor;
    AudioClipEditorModel& model = editor.model->audioClipEditor();
    // With several clips the proposed name is a general one; at the end of the test, with a single
    // clip left, it is made from that clip's title.
    EXPECT_EQ(clipeditorviews::proposedExportName(model), QStringLiteral("Timeline-mix.wav"));
    AudioClipTimelineEditorView view(*editor.model, true);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
    AudioTimelineCanvas* canvas = view.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->timelineWidth(), 12 * 54) << "the clips end at 6.5 s: the timeline shows 12 s";
    // Paints at once instead of at the next event, so the canvas has drawn its clips before the
    // clock moves.
    canvas->repaint();
    const Uuid drums = model.clips.peek()[1].id;
    EXPECT_TRUE(canvas->detailedPeaks(drums).empty()) << "not before the delay";
    // Moves the application's clock past the delay. The reading itself then runs in real time,
    // hence the wait with its own limit.
    editor.clock->advance(150ms);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !canvas->detailedPeaks(drums).empty();
        },
        20s));
    const auto peaks = canvas->detailedPeaks(drums);
    // The drums were written at an amplitude of 0.9, so a highest peak of exactly 1 shows that
    // detailed peaks are scaled to the loudest.
    EXPECT_EQ(*std::max_element(peaks.begin(), peaks.end()), 1.0F);

    model.removeClip(drums);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The count is written in the singular for one clip.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("audioClipEditorClipCount"))->text(), QStringLiteral("1 CLIP"));
    EXPECT_EQ(clipeditorviews::proposedExportName(model), QStringLiteral("Interview-trimmed.wav"));
}

} // namespace quillfen::clipeditor_test
