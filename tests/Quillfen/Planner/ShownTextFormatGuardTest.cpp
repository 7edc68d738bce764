// The widget suites' check that no label, message box or tool tip is left to guess its format: it fails
// the test that shows one, and lets through what is told its format or made markup-proof.
#include "PlannerTestSupport.h"

#include "Quillfen/Foundation/DisplayText.h"
#include "tests/support/VisualTextOrder.h"

#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace quillfen::shownformatguardtest {

TEST(ShownTextFormatGuard, FailsWhatIsLeftToGuessItsFormat)
{
    plannertesting::ensureWidgetApplication();
    EXPECT_NONFATAL_FAILURE(
        {
            QLabel guessed(QStringLiteral("<h1>Oslo</h1>"));
            guessed.show();
        },
        "A label is shown with its text format left for Qt to guess");
    EXPECT_NONFATAL_FAILURE(
        {
            QLabel empty;
            empty.show(); // its text comes later
        },
        "A label is shown with its text format left for Qt to guess");
    EXPECT_NONFATAL_FAILURE(
        {
            QWidget widget;
            widget.setToolTip(QStringLiteral("<h1>Oslo</h1>"));
        },
        "A tool tip would be read as markup");
    EXPECT_NONFATAL_FAILURE(
        {
            QMessageBox box;
            box.setText(QStringLiteral("Could not open the file."));
            box.show();
        },
        "A message box is shown with its text format left for Qt to guess");
    EXPECT_NONFATAL_FAILURE(
        {
            QMessageBox box;
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(QStringLiteral("<b>tags.txt</b>"));
            box.show();
        },
        "A message box's informative text would be read as markup");
}

TEST(ShownTextFormatGuard, LetsThroughWhatIsToldItsFormatOrMadeMarkupProof)
{
    plannertesting::ensureWidgetApplication();
    QLabel plain(QStringLiteral("<h1>Oslo</h1>"));
    plain.setTextFormat(Qt::PlainText);
    plain.show();
    QLabel rich(QStringLiteral("<b>Bold</b>"));
    rich.setTextFormat(Qt::RichText);
    rich.show();
    EXPECT_EQ(testing::labelAsRead(plain), "<h1>Oslo</h1>");
    EXPECT_EQ(testing::labelAsRead(rich), "Bold");

    // A tool tip of outside text reads as it is written, its lines and spaces kept.
    QWidget widget;
    for (const QString& written : {QStringLiteral("<h1>Oslo</h1> & <b>more</b>"), QStringLiteral("a <i>b</i>\n  c")}) {
        widget.setToolTip(displayTextForAutoFormat(written));
        EXPECT_EQ(testing::toolTipAsRead(widget.toolTip(), widget.font()), written);
    }
    widget.setToolTip(displayTextForAutoFormat(QStringLiteral("Pay \u202ESSEN 0001\u202C")));
    EXPECT_EQ(testing::toolTipAsRead(widget.toolTip(), widget.font()), "Pay SSEN 0001");
}

} // namespace quillfen::shownformatguardtest
