// The video-inspection question as the desktop asks it, on a virtual X display (the picture is kept
// under the build folder's test-artifacts), and the answer each button gives.
#include "Quillfen/VideoEditor/Views/AIVideoInspectionDialog.h"

#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// Environment variable that tells the two screenshot tests apart: when it is set, the process is
// the child, and its value is the path prefix of the handshake.
constexpr const char* inspectionQuestionChild = "QUILLFEN_VIDEO_INSPECTION_QUESTION_CHILD";

TEST(AIVideoInspectionDialog, ButtonsGiveTheirAnswers)
{
    testing::ensureWidgetApplication("videoeditor_tests");
    const std::pair<const char*, AIVideoInspectionChoice> buttons[] = {
        {"allowOnce", AIVideoInspectionChoice::allowOnce},
        {"alwaysAllow", AIVideoInspectionChoice::alwaysAllow},
        {"deny", AIVideoInspectionChoice::deny},
    };
    for (const auto& [name, choice] : buttons) {
        // A new box for each button, since a box remembers which button was clicked. It is never
        // shown: click() alone is enough for the answer to be read.
        QMessageBox box;
        prepareAIVideoInspectionQuestion(box, "Check the cut.");
        // Buttons are looked up by object name, so these three names are part of what the dialog
        // must keep, apart from the visible titles.
        QAbstractButton* button = box.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        EXPECT_EQ(aiVideoInspectionChoice(box), choice) << name;
    }
    QMessageBox closed;
    prepareAIVideoInspectionQuestion(closed, "Check the cut.");
    EXPECT_EQ(closed.text(), QStringLiteral("Allow Zentrova AI to view video frames?"));
    EXPECT_TRUE(closed.informativeText().startsWith(QStringLiteral("Check the cut.\n\nZentrova will create")));
    // No button was clicked on this box, and that counts as a refusal.
    EXPECT_EQ(aiVideoInspectionChoice(closed), AIVideoInspectionChoice::deny);
    const QStringList titles = [&] {
        QStringList list;
        for (QAbstractButton* button : closed.buttons())
            list << button->text();
        return list;
    }();
    EXPECT_TRUE(titles.contains(QStringLiteral("Always Allow Video Inspection")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Don\u2019t Allow")));
}

// A reason with markup in it reads as written, and the explanation after it still wraps inside the box.
TEST(AIVideoInspectionDialog, AReasonWithMarkupLeavesTheExplanationWrapped)
{
    testing::ensureWidgetApplication("videoeditor_tests");
    QMessageBox box;
    prepareAIVideoInspectionQuestion(box, "Check the <b>cut</b>.");
    box.show();
    // Lets the shown box lay itself out, because the label's width is measured below.
    QCoreApplication::processEvents();
    // This is the object name Qt itself gives the label of the informative text.
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->textFormat(), Qt::AutoText);
    // With AutoText the label decides by this same test, so its text is shown as HTML. The tags in
    // the reason must therefore be escaped to appear as typed.
    ASSERT_TRUE(Qt::mightBeRichText(label->text()));
    EXPECT_TRUE(QTextDocumentFragment::fromHtml(label->text())
                    .toPlainText()
                    .startsWith(QStringLiteral("Check the <b>cut</b>.\n\nZentrova will create")));
    // Repeats the label's layout with its own font and width. idealWidth() is the width the text
    // really uses, so a line that cannot wrap shows up as wider than the label; the extra 1 allows
    // for rounding.
    QTextDocument laidOut;
    laidOut.setDefaultFont(label->font());
    laidOut.setHtml(label->text());
    laidOut.setTextWidth(label->contentsRect().width());
    EXPECT_LE(laidOut.idealWidth(), label->contentsRect().width() + 1) << "no line runs past the box's edge";
}

TEST(AIVideoInspectionDialogScreenshot, ChildShowsTheQuestion)
{
    const char* handshake = std::getenv(inspectionQuestionChild);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of QuestionOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests");
    QMessageBox box;
    prepareAIVideoInspectionQuestion(
        box, "I want to check whether the cuts land on the beat and the title is readable over the first shot.");
    box.show();
    testing::runEventsFor(500ms);
    // std::endl flushes, so the line gets out while this process still waits with the box on
    // screen.
    std::cout << "READY " << box.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(AIVideoInspectionDialogScreenshot, QuestionOnAVirtualDisplay)
{
    // The child has the variable set and must not start a child of its own.
    if (std::getenv(inspectionQuestionChild) != nullptr)
        GTEST_SKIP();
    // The first argument is the suite and name of the test above, so renaming that test means
    // changing this string too.
    testing::captureChildPictures("AIVideoInspectionDialogScreenshot.ChildShowsTheQuestion", inspectionQuestionChild,
        {std::string("video-inspection-question.png")});
}

} // namespace
} // namespace quillfen
