// The media editor's frame-step keys: which arrow presses step the playhead one frame and are taken, and
// which go on unchanged to the widget with the keyboard focus.
#include "Quillfen/VideoEditor/Views/VideoEditorFrameKeyboardHandler.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillfen::frame_keys_test {

namespace {

// A focusable widget that counts the key presses that reach it.
class KeySink final : public QWidget {
public:
    // Focus is set from code here, and the policy also lets a click or Tab give it.
    KeySink() { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        // An accepted key press stops here; an ignored one would travel on to the parent widget.
        event->accept();
    }
};

// A two-second project with one clip at 30 frames a second, and a window holding the handler, a text
// field and a focusable sink.
struct FrameKeys {
    // Members are built in this order and destroyed in reverse: the window takes the handler with
    // it before the model that the handler was given goes, and the directory goes last.
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorModel& editor = model->videoEditor();
    QWidget window;
    VideoEditorFrameKeyboardHandler* handler = new VideoEditorFrameKeyboardHandler(*model, &window);
    QLineEdit* field = new QLineEdit(QStringLiteral("12.500"), &window);
    // It starts without a parent; adding it to the window's layout gives it one, so the window
    // frees it.
    KeySink* sink = new KeySink;

    FrameKeys()
    {
        editor.isRestoringProject = true;
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = support.file("clip.mov");
        clip.sourceDuration = 2;
        clip.rebuildTimeMap();
        editor.clips = std::vector<VideoEditorClip>{clip};
        editor.duration = 2;
        // Two seconds at 30 frames a second make frames 0 to 59, so the last one starts at 59/30,
        // about 1.967 s.
        editor.frameRate = VideoEditorFrameRate::fps30;
        editor.isRestoringProject = false;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(handler);
        column->addWidget(field);
        column->addWidget(sink);
        window.resize(200, 120);
        window.show();
        // QApplication::focusWidget() answers for the active window, so the window is activated
        // before the sink asks for the focus.
        QApplication::setActiveWindow(&window);
        sink->setFocus();
        QCoreApplication::processEvents();
    }

    // Sends the key to the focus widget as the window system would.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the results can be read on the next line. The handler is a sibling of the
        // focus widget, not its parent, so an ignored press would not climb to it.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
    }
};

} // namespace

TEST(VideoEditorFrameKeyboardHandler, ArrowsStepFramesOnlyWhenNothingElseWantsThem)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    constexpr double frame = 1.0 / 30;
    struct Case {
        const char* name;
        // Changes the fixture before the press; left empty where the plain project will do.
        std::function<void(FrameKeys&)> arrange;
        int key;
        Qt::KeyboardModifiers modifiers;
        double startTime;
        // From 0.5 s, which is frame 15, Right gives 16/30 and Left gives 14/30. At either end of
        // the project the time stays put.
        double expectedTime;
        // Separate from the time, because a press at the first or last frame moves nothing and
        // must still be kept from the sink.
        bool taken;
    };
    const Case cases[] = {
        {"right", {}, Qt::Key_Right, Qt::NoModifier, 0.5, 0.5 + frame, true},
        {"left", {}, Qt::Key_Left, Qt::NoModifier, 0.5, 0.5 - frame, true},
        {"left at the start is held and taken", {}, Qt::Key_Left, Qt::NoModifier, 0, 0, true},
        {"right at the last frame is held and taken", {}, Qt::Key_Right, Qt::NoModifier, 59 * frame, 59 * frame, true},
        {"keypad arrows count", {}, Qt::Key_Right, Qt::KeypadModifier, 0.5, 0.5 + frame, true},
        {"other keys pass", {}, Qt::Key_Up, Qt::NoModifier, 0.5, 0.5, false},
        {"shift", {}, Qt::Key_Right, Qt::ShiftModifier, 0.5, 0.5, false},
        {"control", {}, Qt::Key_Left, Qt::ControlModifier, 0.5, 0.5, false},
        {"alt", {}, Qt::Key_Right, Qt::AltModifier, 0.5, 0.5, false},
        {"meta", {}, Qt::Key_Right, Qt::MetaModifier, 0.5, 0.5, false},
        {"text field", [](FrameKeys& f) { f.field->setFocus(); }, Qt::Key_Left, Qt::NoModifier, 0.5, 0.5, false},
        {"audio mode", [](FrameKeys& f) { f.editor.isAudioMode = true; }, Qt::Key_Right, Qt::NoModifier, 0.5, 0.5,
            false},
        {"rebuilding", [](FrameKeys& f) { f.editor.isRebuilding = true; }, Qt::Key_Right, Qt::NoModifier, 0.5, 0.5,
            false},
        {"no clips", [](FrameKeys& f) { f.editor.clips = std::vector<VideoEditorClip>{}; }, Qt::Key_Right,
            Qt::NoModifier, 0.5, 0.5, false},
        {"another window is active",
            [](FrameKeys& f) {
                auto* other = new KeySink;
                // This window has no parent, so closing it at the end of the case is what frees
                // it.
                other->setAttribute(Qt::WA_DeleteOnClose);
                other->show();
                QApplication::setActiveWindow(other);
                other->setFocus();
                QCoreApplication::processEvents();
                // The press now goes to the other window, so its presses are the ones to count;
                // the first sink stays with its own window.
                f.sink = other;
            },
            Qt::Key_Right, Qt::NoModifier, 0.5, 0.5, false},
        {"workbench gone from the screen", [](FrameKeys& f) { f.handler->hide(); }, Qt::Key_Right, Qt::NoModifier, 0.5,
            0.5, false},
        {"handler removed", [](FrameKeys& f) { delete f.handler; }, Qt::Key_Right, Qt::NoModifier, 0.5, 0.5, false},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps a raised flag, an emptied clip list or a deleted
        // handler out of the next one.
        FrameKeys f;
        // The playhead is placed before the arrangement, while the project still has its clip and
        // neither mode flag is raised.
        f.editor.seek(c.startTime);
        if (c.arrange)
            c.arrange(f);
        // Read after the arrangement, which may have moved the focus. Without a focus widget there
        // would be nowhere to send the press.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << c.name;
        const int sinkBefore = f.sink->presses;
        const QString text = f.field->text();
        const int caret = f.field->cursorPosition();
        f.press(c.key, c.modifiers);
        EXPECT_NEAR(f.editor.currentTime.peek(), c.expectedTime, 1e-9) << c.name;
        // With the focus in the field the sink sees nothing either way, so the caret is the
        // evidence. It starts at the end of "12.500", position 6, and Left takes it to 5; Right
        // would have had no room to move.
        if (focus == f.field)
            EXPECT_NE(f.field->cursorPosition(), caret) << c.name << ": the caret moved";
        else
            EXPECT_EQ(f.sink->presses - sinkBefore, c.taken ? 0 : 1) << c.name;
        EXPECT_EQ(f.field->text(), text) << c.name;
        if (f.sink->window() != &f.window)
            f.sink->close();
    }
}

} // namespace quillfen::frame_keys_test
