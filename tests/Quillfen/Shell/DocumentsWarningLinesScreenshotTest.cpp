// The documents' error line, where a user reads why a file was not imported, on a virtual X server with no
// compositing manager: in the documents page on the window's own white ground and in the card on the
// ground of a light wallpaper. A child run of this test program shows them with a three-line message; the
// parent takes a picture of the screen (kept under the build folder's test-artifacts) and measures the
// line against the ground it lies on: at least 4.5:1. The card shows every line of the message.
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace quillfen {
namespace documentswarninglinestest {

using namespace std::chrono_literals;
using testing::Subprocess;

// The shell's screenshot children draw on their parent's display; this one is marked besides.
constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
constexpr const char* markVariable = "QUILLFEN_DOCUMENTS_WARNING_LINES_CHILD";

// A message long enough for three lines of the card.
constexpr const char* message
    = "letter.doc: Word and RTF files cannot be read on this computer: their converter (catdoc) is not installed. "
      "Export a PDF or text copy of the letter and import that copy instead.";

// Tells the parent where the error line `name` lies on the screen, then waits for its picture. The line
// shows its whole message, in at least `lines` lines.
void announceErrorLine(QWidget& window, const char* name, int lines, const std::string& handshake, int round)
{
    window.show();
    testing::runEventsFor(800ms);
    const auto* line = window.findChild<QLabel*>(QLatin1String(name));
    ASSERT_NE(line, nullptr) << name;
    ASSERT_TRUE(line->isVisible()) << name;
    // Every line of the message shows: the label is as tall as its wrapped text.
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << name << " cuts its message";
    EXPECT_GE(line->height(), lines * line->fontMetrics().lineSpacing() - 2) << name << " shows too few lines";
    const QPoint origin = line->mapToGlobal(QPoint(0, 0));
    std::cout << "LINE " << origin.x() << ' ' << origin.y() << ' ' << line->width() << ' ' << line->height() << ' '
              << line->fontMetrics().lineSpacing() << std::endl;
    std::cout << "READY" << std::endl;
    testing::waitForParent(handshake + "." + std::to_string(round));
    window.hide();
}

// The words of a text in `area` of `picture`, on `ground`, its lines `lineHeight` apart from the area's
// top: on each line, each run of columns holding ink, apart from the next by more than two columns of
// none.
std::vector<QRect> wordBoxes(const QImage& picture, const QRect& area, QRgb ground, int lineHeight)
{
    std::vector<QRect> boxes;
    const QRect within = area.intersected(picture.rect());
    const QColor groundColour = QColor::fromRgb(ground);
    for (int top = within.top(); top + lineHeight / 2 <= within.bottom(); top += lineHeight) {
        const int bottom = std::min(top + lineHeight - 1, within.bottom());
        int start = -1;
        int lastInk = -1;
        const auto close = [&] {
            if (start >= 0) {
                boxes.emplace_back(QPoint(start, top), QPoint(lastInk, bottom));
            }
            start = -1;
        };
        for (int x = within.left(); x <= within.right(); ++x) {
            bool ink = false;
            for (int y = top; y <= bottom && !ink; ++y) {
                ink = contrastRatio(QColor::fromRgb(picture.pixel(x, y)), groundColour) > 1.5;
            }
            if (ink) {
                start = start < 0 ? x : start;
                lastInk = x;
            } else if (start >= 0 && x - lastInk > 2) {
                close();
            }
        }
        close();
    }
    return boxes;
}

TEST(DocumentsWarningLinesScreenshot, ChildShowsTheErrorLines)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr || std::getenv(markVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of TheErrorLineKeepsItsContrast";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    DocumentsModel& documents = model->documents();

    // 1. The documents page, in the window's own colours.
    DocumentsWorkspaceView workspace(*model, documents, false);
    workspace.resize(560, 420);
    workspace.show();
    testing::runEventsWhile([&documents] { return documents.isBusy.peek(); });
    documents.error = std::optional<std::string>(message);
    announceErrorLine(workspace, "documentsError", 2, handshake, 1);

    // 2. The card with dark ink, on a light wallpaper's ground as bare X shows a column there (the glass
    // whole).
    const DesktopDashboardPalette& palette = DesktopDashboardPalette::lightWallpaper();
    QWidget ground;
    QPalette colours = ground.palette();
    colours.setColor(QPalette::Window, palette.surface);
    ground.setPalette(colours);
    ground.setAutoFillBackground(true);
    auto* card = new DesktopDocumentsModule(*model, documents, false, false, palette, 1, &ground);
    card->setGeometry(12, 12, 300, 420);
    ground.resize(324, 444);
    ground.show();
    testing::runEventsWhile([&documents] { return documents.isBusy.peek(); });
    documents.error = std::optional<std::string>(message);
    announceErrorLine(ground, "documentsCardError", 3, handshake, 2);
}

TEST(DocumentsWarningLinesScreenshot, TheErrorLineKeepsItsContrast)
{
    if (std::getenv(markVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string import = testing::findProgram("import");
    if (import.empty()) {
        SKIP_WITHOUT_PEER() << "ImageMagick's import";
    }
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    testing::VirtualDisplaySetup setup;
    setup.screen = "1024x768x24";
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    Subprocess child({"/proc/self/exe", "--gtest_filter=DocumentsWarningLinesScreenshot.ChildShowsTheErrorLines"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake}, {markVariable, "1"},
            {"XDG_DATA_HOME", scratch.file("data")}, {"XDG_CONFIG_HOME", scratch.file("config")}},
        true);
    int round = 0;
    for (const char* shot : {"documents-error-line-on-the-page.png", "documents-error-line-on-the-card.png"}) {
        SCOPED_TRACE(shot);
        std::optional<QRect> area;
        int lineHeight = 0;
        bool ready = false;
        std::string output;
        while (auto line = child.readLine(120s)) {
            if (line->rfind("LINE ", 0) == 0) {
                std::istringstream in(line->substr(5));
                int x = 0, y = 0, width = 0, height = 0;
                in >> x >> y >> width >> height >> lineHeight;
                area = QRect(x, y, width, height);
            } else if (*line == "READY") {
                ready = true;
                break;
            } else {
                output += *line + "\n";
            }
        }
        ASSERT_TRUE(ready && area) << "the error line did not show:\n" << output;
        const QImage picture = testing::composedScreenPicture(display.environment(), (artifacts / shot).string());
        ASSERT_FALSE(picture.isNull());
        const testing::TextOnGround measured = testing::measureText(picture, *area, false);
        std::cout << shot << ": " << measured.contrast << ":1 on #" << std::hex << (measured.ground & 0xFFFFFF)
                  << std::dec << std::endl;
        EXPECT_GE(measured.contrast, 4.5) << "the error line is too faint on its ground";
        // Word by word: the thin strokes of small type reach less of their ink than the line's strongest.
        std::vector<double> words;
        for (const QRect& box : wordBoxes(picture, *area, measured.ground, lineHeight)) {
            words.push_back(testing::measureText(picture, box, false).contrast);
        }
        ASSERT_GE(words.size(), 10u) << "the words were not found";
        std::vector<double> sorted = words;
        std::sort(sorted.begin(), sorted.end());
        const auto faint = std::count_if(words.begin(), words.end(), [](double contrast) { return contrast < 4.5; });
        std::cout << shot << ": " << words.size() << " words, median " << sorted[sorted.size() / 2] << ":1, least "
                  << sorted.front() << ":1, " << faint << " under 4.5" << std::endl;
        EXPECT_EQ(faint, 0) << "words of the error line are too faint on their ground";
        testing::writeFile(handshake + "." + std::to_string(++round), "done");
    }
    EXPECT_EQ(child.waitForExit(120s), std::optional<int>(0)) << "the child's checks failed";
}

} // namespace documentswarninglinestest
} // namespace quillfen
