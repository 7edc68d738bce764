// The captions' inspector and timeline lane: what they show, how their fields, buttons and pointer
// gestures change the editor's captions (and their undo steps), SubRip files read and written through
// them, and both pictured on a virtual X display, kept under the build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "tests/support/FileDialogAnswers.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace quillfen::caption_views_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_EDITOR_CAPTIONS_SCREENSHOT_CHILD";
constexpr const char* refusal = "Caption timing must be positive and cannot overlap another caption.";

void mouse(QWidget& widget, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    const QPointF at(x, widget.height() / 2.0);
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press at `from` and a release at `to`, with a move halfway.
void drag(QWidget& widget, double from, double to)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// An application model on a manual clock whose 20-second project holds captions at 1-3 s, 4-6 s and
// 10-12 s.
struct Captioned {
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorModel& editor = model->videoEditor();
    VideoEditorWorkbenchState state{false};

    Captioned()
    {
        editor.isRestoringProject = true;
        editor.duration = 20;
        editor.captions = std::vector<VideoEditorCaption>{{Uuid::random(), 1, 3, "Good morning"},
            {Uuid::random(), 4, 6, "Two\nlines"}, {Uuid::random(), 10, 12, "Later"}};
        editor.isRestoringProject = false;
        editor.clearUndoHistory();
    }
    const VideoEditorCaption& cue(std::size_t index) const { return editor.captions.peek().at(index); }
    std::string feedback() const { return editor.feedback.peek().value_or(""); }

    std::unique_ptr<VideoEditorCaptionInspector> inspector()
    {
        const DesktopDashboardPalette& palette = DesktopDashboardPalette::forDarkDesktopAppearance(true);
        auto view = std::make_unique<VideoEditorCaptionInspector>(VideoEditorInspectorContext{
            *model, editor, state, palette.ink, model->halvaneThemeColor.peek().color(), palette.surface, true, 1});
        view->resize(260, 300);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // A lane at 20 points per second.
    std::unique_ptr<VideoEditorCaptionLane> lane()
    {
        auto view = std::make_unique<VideoEditorCaptionLane>(*model, state);
        view->setPointsPerSecond(20);
        view->resize(400, VideoEditorCaptionLane::laneHeight);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
};

std::string writeFile(const testing::TemporaryDirectory& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(VideoEditorCaptionInspector, WithoutCaptionsOnlyTheHeaderShows)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Captioned t;
    t.editor.captions = std::vector<VideoEditorCaption>{};
    auto view = t.inspector();
    EXPECT_FALSE(view->body()->isVisible());
    EXPECT_TRUE(view->importAction()->isEnabled());
    EXPECT_FALSE(view->exportAction()->isEnabled());
    t.editor.captions = std::vector<VideoEditorCaption>{{Uuid::random(), 1, 2, "Hi"}};
    EXPECT_TRUE(view->body()->isVisible());
    EXPECT_TRUE(view->exportAction()->isEnabled());
    EXPECT_TRUE(view->selectHint()->isVisible()) << "nothing selected yet";
    EXPECT_FALSE(view->cueEditor()->isVisible());
}

// A cue holding no-break spaces and a CR LF (as an SRT file may give it), edited at its start: the rest
// of its text stays byte for byte, and the field's own undo and redo give back exactly what was there.
TEST(VideoEditorCaptionInspector, AnEditChangesOnlyWhatTheUserTyped)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Captioned t;
    const std::string original = "12,50\u00A0\u20AC\r\nle\u00A0reste";
    t.editor.captions.mutate([&](auto& cues) { cues[1].text = original; });
    t.editor.clearUndoHistory();
    auto view = t.inspector();
    t.editor.selectedCaptionID = t.cue(1).id;
    QPlainTextEdit& field = *view->textField();
    field.moveCursor(QTextCursor::Start);
    for (const char* c : {"P", "r", "i", "x", " "}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(c));
        QCoreApplication::sendEvent(&field, &press);
    }
    EXPECT_EQ(t.cue(1).text, "Prix " + original);
    EXPECT_EQ(field.textCursor().position(), 5) << "the cursor stays where the user typed";
    ASSERT_TRUE(field.document()->isUndoAvailable()) << "the field's history is kept";
    field.undo();
    EXPECT_EQ(t.cue(1).text, original);
    field.redo();
    EXPECT_EQ(t.cue(1).text, "Prix " + original);
}

TEST(VideoEditorCaptionInspector, EditsTheSelectedCueBurnInAndOffset)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Captioned t;
    auto view = t.inspector();
    const Uuid second = t.cue(1).id;
    t.editor.selectedCaptionID = second;
    ASSERT_TRUE(view->cueEditor()->isVisible());
    EXPECT_EQ(view->textField()->toPlainText(), QStringLiteral("Two\nlines"));
    EXPECT_EQ(view->startField()->text(), VideoEditorCaptionInspector::secondsText(4)); // "4.000", "4,000"
    EXPECT_EQ(view->endField()->text(), VideoEditorCaptionInspector::secondsText(6));

    // Typing within the model's merge window is one step.
    view->textField()->moveCursor(QTextCursor::End);
    for (const char* c : {"!", "?", "."}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(c));
        QCoreApplication::sendEvent(view->textField(), &press);
        t.clock->advance(200ms);
    }
    EXPECT_EQ(t.cue(1).text, "Two\nlines!?.");
    EXPECT_EQ(t.editor.undoDepth(), 1);
    view->textField()->setPlainText(QString(2500, QLatin1Char('w')));
    EXPECT_EQ(t.cue(1).text.size(), 2000u);
    EXPECT_EQ(view->textField()->toPlainText().size(), 2000) << "the field shows what the cue keeps";

    // Timing fields deliver on Return; an end not after the start is refused and the field restored. The
    // times are typed as the user writes them, with the locale's decimal separator.
    struct TimingCase {
        QLineEdit* field;
        const char* typed;
        double start;
        double end;
        bool refused;
    };
    for (const TimingCase& c :
        {TimingCase{view->endField(), "3.5", 4, 6, true}, TimingCase{view->endField(), "7.25", 4, 7.25, false},
            TimingCase{view->startField(), "2.5", 4, 7.25, true}, TimingCase{view->startField(), "3", 3, 7.25, false},
            TimingCase{view->endField(), "soon", 3, 7.25, false}}) {
        t.editor.feedback = std::nullopt;
        c.field->setText(QString::fromLatin1(c.typed).replace(QLatin1Char('.'), QLocale().decimalPoint()));
        emit c.field->editingFinished();
        const VideoEditorCaption* cue = VideoEditorCaption::caption(c.start, t.editor.captions.peek());
        ASSERT_NE(cue, nullptr) << c.typed;
        EXPECT_EQ(cue->id, second) << c.typed;
        EXPECT_DOUBLE_EQ(cue->start, c.start) << c.typed;
        EXPECT_DOUBLE_EQ(cue->end, c.end) << c.typed;
        EXPECT_EQ(t.feedback(), c.refused ? refusal : "") << c.typed;
        EXPECT_EQ(view->endField()->text(), VideoEditorCaptionInspector::secondsText(c.end)) << c.typed;
    }

    // Burn-in follows the switch as one step.
    const int before = t.editor.undoDepth();
    view->burnIn()->click();
    EXPECT_FALSE(t.editor.burnsCaptions.peek());
    EXPECT_EQ(t.editor.undoDepth(), before + 1);

    // An offset that would push the earliest cue before 0 moves every cue so that it lands at 0.
    view->offsetField()->setText(QStringLiteral("-5"));
    view->applyButton()->click();
    EXPECT_DOUBLE_EQ(t.cue(0).start, 0);
    EXPECT_DOUBLE_EQ(t.cue(1).start, 2);
    EXPECT_DOUBLE_EQ(t.cue(2).end, 11);
    EXPECT_EQ(view->offsetField()->text(), VideoEditorCaptionInspector::secondsText(0));
    view->offsetField()->setText(QStringLiteral("nonsense"));
    view->applyButton()->click();
    EXPECT_DOUBLE_EQ(t.cue(0).start, 0);
    EXPECT_EQ(view->offsetField()->text(), VideoEditorCaptionInspector::secondsText(0));

    // Deleting the cue leaves the hint.
    view->deleteButton()->click();
    EXPECT_EQ(t.editor.captions.peek().size(), 2u);
    EXPECT_TRUE(view->selectHint()->isVisible());
    EXPECT_FALSE(view->cueEditor()->isVisible());
}

TEST(VideoEditorCaptionInspector, ImportsAndExportsSubRipFiles)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Captioned t;
    t.editor.burnsCaptions = false;
    auto view = t.inspector();
    const auto old = t.editor.captions.peek();
    const std::string valid = writeFile(t.support, "valid.srt",
        "1\n00:00:01,000 --> 00:00:02,000\nFirst\n\n2\n00:00:03,000 --> 00:00:04,500\nSecond\n");
    const auto importAndWait = [&](const std::string& path) {
        t.editor.feedback = std::nullopt;
        view->importSRT(QString::fromStdString(path));
        testing::runEventsWhile([&] { return !t.editor.feedback.peek(); });
    };

    // The chooser says what an import does in its title and in the panel, its folder list keeping its caption.
    testing::ShownFileDialog shown;
    testing::answerNextFileDialog(QString::fromStdString(valid), &shown);
    t.editor.feedback = std::nullopt;
    view->importSRT();
    testing::runEventsWhile([&] { return !t.editor.feedback.peek(); });
    const QString message
        = QStringLiteral("Import SRT subtitles. This replaces the current caption lane; Undo restores it.");
    EXPECT_EQ(shown.title, message);
    EXPECT_EQ(shown.lookIn, QStringLiteral("Look in:"));
    EXPECT_TRUE(shown.labels.contains(message)) << shown.labels.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(t.feedback(), "Imported 2 captions.");
    t.editor.undo();

    importAndWait(valid);
    EXPECT_EQ(t.feedback(), "Imported 2 captions.");
    ASSERT_EQ(t.editor.captions.peek().size(), 2u);
    EXPECT_EQ(t.editor.selectedCaptionID.peek(), t.cue(0).id);
    EXPECT_TRUE(t.editor.burnsCaptions.peek());
    EXPECT_TRUE(view->burnIn()->isChecked());
    EXPECT_EQ(view->textField()->toPlainText(), QStringLiteral("First"));
    t.editor.undo();
    EXPECT_EQ(t.editor.captions.peek(), old);
    EXPECT_FALSE(t.editor.burnsCaptions.peek());

    // Refusals: the reader's messages, and the system's for a file that cannot be read; nothing changes.
    struct Refused {
        std::string path;
        std::string message;
    };
    for (const Refused& c :
        {Refused{writeFile(t.support, "bad.srt", "no cues here"),
             VideoEditorSRT::message(VideoEditorSRT::Failure::invalid) + " Cue 1, line 1, cannot be read."},
            Refused{writeFile(t.support, "big.srt", std::string(3'000'000, 'a')),
                VideoEditorSRT::message(VideoEditorSRT::Failure::tooLarge)},
            Refused{t.support.file("missing.srt"), ""}}) {
        importAndWait(c.path);
        if (c.message.empty())
            EXPECT_FALSE(t.feedback().empty());
        else
            EXPECT_EQ(t.feedback(), c.message);
        EXPECT_EQ(t.editor.captions.peek(), old) << c.path;
    }

    // Bytes that arrive after another project was opened are dropped without a word.
    t.editor.feedback = std::nullopt;
    view->importSRT(QString::fromStdString(valid));
    t.editor.currentProjectID = Uuid::random();
    testing::runEventsFor(300ms);
    EXPECT_EQ(t.editor.captions.peek(), old);
    EXPECT_FALSE(t.editor.feedback.peek());
    // A file that could not be read says so all the same.
    view->importSRT(QString::fromStdString(t.support.file("gone.srt")));
    t.editor.currentProjectID = Uuid::random();
    testing::runEventsWhile([&] { return !t.editor.feedback.peek(); });
    EXPECT_FALSE(t.feedback().empty());
    EXPECT_EQ(t.editor.captions.peek(), old);
    t.editor.feedback = std::nullopt;

    // Export writes the captions as SubRip; a folder that is not there leaves a message and no file.
    const std::string exported = t.support.file("out.srt");
    view->exportSRT(QString::fromStdString(exported));
    std::ifstream in(exported, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, VideoEditorSRT::format(old));
    EXPECT_FALSE(t.editor.feedback.peek());
    const std::string nowhere = t.support.file("no-such-folder/out.srt");
    view->exportSRT(QString::fromStdString(nowhere));
    EXPECT_FALSE(t.feedback().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(nowhere)));
}

TEST(VideoEditorCaptionLane, PressesSelectAndDragsMoveCues)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Captioned t;
    auto lane = t.lane();
    const Uuid first = t.cue(0).id;
    const Uuid second = t.cue(1).id;

    // A click, or a drag of 2 points or less, selects the cue and seeks to its start without moving it.
    for (const double distance : {0.0, 2.0, -2.0}) {
        t.editor.selectedCaptionID = std::nullopt;
        t.editor.seek(15);
        drag(*lane, 100, 100 + distance); // 5 s: the cue at 4-6 s
        EXPECT_EQ(t.editor.selectedCaptionID.peek(), second) << distance;
        EXPECT_DOUBLE_EQ(t.editor.currentTime.peek(), 4) << distance;
        EXPECT_DOUBLE_EQ(t.cue(1).start, 4) << distance;
    }
    EXPECT_EQ(t.editor.undoDepth(), 0) << "selecting is no edit";
    drag(*lane, 170, 170); // 8.5 s: between cues
    EXPECT_EQ(t.editor.selectedCaptionID.peek(), second) << "a press on empty lane keeps the selection";

    struct MoveCase {
        double from;
        double to;
        std::size_t index;
        double start;
        double end;
        const char* feedback;
    };
    // Cue 4-6 s at 20 points per second: 30 points right would overlap 10-12 only past 8 s, so -30 points
    // (-1.5 s) overlaps 1-3 s; +80 points puts its end on 10 s, touching the next cue.
    for (const MoveCase& c :
        {MoveCase{100, 70, 1, 4, 6, refusal}, MoveCase{100, 180, 1, 8, 10, ""}, MoveCase{30, -200, 0, 0, 2, ""}}) {
        t.editor.feedback = std::nullopt;
        drag(*lane, c.from, c.to);
        EXPECT_DOUBLE_EQ(t.cue(c.index).start, c.start) << c.from << " to " << c.to;
        EXPECT_DOUBLE_EQ(t.cue(c.index).end, c.end) << c.from << " to " << c.to;
        EXPECT_EQ(t.feedback(), c.feedback) << c.from << " to " << c.to;
    }
    EXPECT_EQ(t.cue(0).id, first);
    // Two quick drags of one cue are two steps: the release closes the merging.
    t.editor.clearUndoHistory();
    drag(*lane, 170, 150);
    t.clock->advance(100ms);
    drag(*lane, 150, 130);
    EXPECT_DOUBLE_EQ(t.cue(1).start, 6);
    EXPECT_EQ(t.editor.undoDepth(), 2);
}

TEST(VideoEditorCaptionLane, CueRectangles)
{
    struct Case {
        double start;
        double end;
        double pointsPerSecond;
        QRectF rect;
    };
    for (const Case& c : {Case{1, 3, 20, QRectF(20, 3, 39, 24)}, Case{5, 5.01, 20, QRectF(100, 3, 2, 24)},
             Case{0, 1.45, 20, QRectF(0, 3, 28, 24)}})
        EXPECT_EQ(VideoEditorCaptionLane::cueRect({Uuid::random(), c.start, c.end, "x"}, c.pointsPerSecond), c.rect)
            << c.start;
}

TEST(VideoEditorCaptionsScreenshot, ChildShowsInspectorAndLane)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of InspectorAndLaneOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    Captioned t;
    t.editor.isRestoringProject = true;
    t.editor.captions.mutate([](auto& list) {
        list.push_back({Uuid::random(), 14, 14.8, "Short one that is cut off"});
        list.push_back({Uuid::random(), 16, 16.05, "Tiny"});
    });
    t.editor.isRestoringProject = false;
    t.editor.selectedCaptionID = t.cue(1).id;
    QWidget window;
    window.setObjectName(QStringLiteral("ground"));
    window.setStyleSheet(QStringLiteral("QWidget#ground { background: #1c1e22; }"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    auto* lane = new VideoEditorCaptionLane(*t.model, t.state, &window);
    lane->setPointsPerSecond(24);
    column->addWidget(lane);
    const DesktopDashboardPalette& palette = DesktopDashboardPalette::forDarkDesktopAppearance(true);
    auto* inspector = new VideoEditorCaptionInspector(VideoEditorInspectorContext{
        *t.model, t.editor, t.state, palette.ink, t.model->halvaneThemeColor.peek().color(), palette.surface, true, 1});
    inspector->setFixedWidth(260);
    column->addWidget(inspector);
    column->addStretch();
    window.resize(460, 340);
    window.show();
    testing::runEventsFor(300ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VideoEditorCaptionsScreenshot, InspectorAndLaneOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorCaptionsScreenshot.ChildShowsInspectorAndLane", childVariable,
        {std::string("video-editor-captions.png")}, 3000);
}

} // namespace quillfen::caption_views_test
