// The module documentation views: the list grouped by category with one row per page, one window per
// module that comes forward when opened again, window titles from the page, the vocabulary page
// without bullet rows; and a picture of the list and of a page on a virtual display.
#include "Quillfen/Dashboard/Views/ModuleDocumentationViews.h"
#include "Quillfen/Dashboard/ModuleDocumentation.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace quillfen {
namespace moduledocumentationviewstest {

using namespace std::chrono_literals;

// The child tests read a path prefix from this variable and append ".1" or ".2" to it. The parent
// test only looks at whether it is set, and skips if so.
constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
// Blue (0xd8) lies far above red (0x2f) here; the accent test compares these two channels, so a
// replacement colour has to keep that gap.
const QColor accent(0x2f, 0xa8, 0xd8);

// Collects the text of every label with this object name at any depth under the root, hidden ones
// included. A name that no label bears gives an empty list, not a failure.
QStringList texts(QWidget* root, const char* name)
{
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>(QString::fromLatin1(name))) {
        found << label->text();
    }
    return found;
}

TEST(ModuleDocumentationViews, ListGroupsThePagesByCategory)
{
    testing::ensureShellTestApplication();
    std::vector<DesktopModule> opened;
    ModuleDocumentationSettingsView list(accent, [&opened](DesktopModule module) { opened.push_back(module); });
    // Compares the order of the headings as well as their words, so moving a category fails here
    // too.
    EXPECT_EQ(texts(list.widget(), "documentationCategory"),
        (QStringList{"System", "Environment", "Productivity", "Media", "AI"}));
    const auto rows = list.widget()->findChildren<QPushButton*>();
    // Counts every push button under the list, so a button that is not a module's row would break
    // the count.
    EXPECT_EQ(rows.size(), static_cast<qsizetype>(desktopModuleCount));
    auto* metrics = list.widget()->findChild<QPushButton*>("documentationRow-systemMetrics");
    ASSERT_NE(metrics, nullptr);
    EXPECT_EQ(metrics->toolTip(), "Open System Metrics documentation");
    metrics->click();
    // Equality with a one-element vector shows that one click calls back once, with the row's own
    // module.
    EXPECT_EQ(opened, std::vector<DesktopModule>{DesktopModule::systemMetrics});
}

TEST(ModuleDocumentationViews, OneWindowPerModule)
{
    testing::ensureShellTestApplication();
    ModuleDocumentationWindows windows([] { return accent; });
    windows.open(DesktopModule::systemMetrics);
    auto* first = windows.window(DesktopModule::systemMetrics);
    ASSERT_NE(first, nullptr);
    // Opening the same module again has to give the same pointer. With the clock opened next,
    // three calls to open leave two windows.
    windows.open(DesktopModule::systemMetrics);
    EXPECT_EQ(windows.window(DesktopModule::systemMetrics), first);
    windows.open(DesktopModule::clock);
    EXPECT_EQ(windows.openCount(), 2);
    EXPECT_EQ(first->windowTitle(), "System Metrics Documentation");
    EXPECT_EQ(first->size(), QSize(760, 720));
    EXPECT_EQ(first->minimumSize(), QSize(560, 480));

    // Every section of the page is there; the vocabulary page has no bullet rows.
    const auto page = ModuleDocumentation::documentation(DesktopModule::systemMetrics);
    // The expected count comes from the page's own data, so a section added there needs no change
    // here; the vocabulary page's four sections are a fixed number.
    EXPECT_EQ(texts(first->widget(), "documentationSectionTitle").size(), static_cast<qsizetype>(page.sections.size()));
    ModuleDocumentationView vocabulary(DesktopModule::vocabularyStudy, accent);
    EXPECT_EQ(texts(vocabulary.widget(), "documentationSectionTitle").size(), 4);
    EXPECT_TRUE(texts(vocabulary.widget(), "documentationBullet").isEmpty());
}

// The pages and the list take the text size of the window they are in, and follow it when it changes;
// the program prepares each new window once.
TEST(ModuleDocumentationViews, TextFollowsTheTextSizeOfItsWindow)
{
    testing::ensureShellTestApplication();
    ModuleDocumentationWindows windows([] { return accent; });
    int prepared = 0;
    // Set before the first open, since the hook runs when a window is made. It applies the Extra
    // Large size, which the title's 35 pixels below then show.
    windows.prepareWindow = [&prepared](QWidget& window) {
        ++prepared;
        applyAppFontSize(window, AppFontSize::extraLarge);
    };
    windows.open(DesktopModule::clock);
    windows.open(DesktopModule::clock);
    EXPECT_EQ(prepared, 1) << "a window brought forward is not prepared again";
    ModuleDocumentationView* page = windows.window(DesktopModule::clock);
    ASSERT_NE(page, nullptr);
    auto* title = page->widget()->findChild<QLabel*>(QStringLiteral("documentationTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->fontInfo().pixelSize(), 35); // 26 at the standard size
    // The size is applied straight to the open page, without going through the hook, to show that
    // existing labels follow a later change.
    applyAppFontSize(*page, AppFontSize::standard);
    EXPECT_EQ(title->fontInfo().pixelSize(), 26);

    // The size is set on this plain parent, not on the list, so the heading going from 13 to 15
    // pixels shows that the list follows the window around it.
    QWidget settings;
    auto* layout = new QVBoxLayout(&settings);
    auto* list = new ModuleDocumentationSettingsView(accent, nullptr, &settings);
    layout->addWidget(list);
    auto* heading = list->widget()->findChild<QLabel*>(QStringLiteral("documentationCategory"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->fontInfo().pixelSize(), 13);
    applyAppFontSize(settings, AppFontSize::large);
    EXPECT_EQ(heading->fontInfo().pixelSize(), 15);
}

// A page that is open when the accent (the program's theme colour) changes shows the new one at once,
// on the very widgets it has: the ground of the icon badge is read from the window's picture.
TEST(ModuleDocumentationViews, AnOpenPageTakesANewAccentInPlace)
{
    testing::ensureShellTestApplication();
    QColor current = accent;
    // The function returns the variable as it stands at each call, so a colour assigned later is
    // what the windows get when they ask again.
    ModuleDocumentationWindows windows([&current] { return current; });
    windows.open(DesktopModule::systemMetrics);
    ModuleDocumentationView* page = windows.window(DesktopModule::systemMetrics);
    ASSERT_NE(page, nullptr);
    // A QPointer turns null when its label is deleted, so a badge made anew could not pass for the
    // old one, even at the same address.
    const QPointer<QLabel> badge = page->widget()->findChild<QLabel*>(QStringLiteral("documentationBadge"));
    ASSERT_FALSE(badge.isNull());
    // Lets pending events run, draws the page into an image and reads one pixel 4 units in from
    // the badge's left edge at half its height. The image is in device pixels, hence the
    // multiplication: at a ratio of 2, the page point (30, 40) is read at (60, 80).
    const auto badgeGround = [&] {
        QApplication::processEvents();
        const QImage picture = page->grab().toImage();
        const QPoint at = badge->mapTo(page, QPoint(4, badge->height() / 2));
        return picture.pixelColor(at * picture.devicePixelRatio());
    };
    const QColor before = badgeGround();
    // Compares channels instead of an exact colour, so a tint of the accent passes; the margin of
    // 8 keeps a near-grey ground from passing.
    EXPECT_GT(before.blue(), before.red() + 8) << before.name().toStdString();

    current = QColor(0xd8, 0x2f, 0x2f);
    // Called after the variable has its new value, because the windows fetch the accent through
    // the function they were given.
    windows.accentChanged();
    const QColor after = badgeGround();
    EXPECT_GT(after.red(), after.blue() + 8) << after.name().toStdString();
    EXPECT_EQ(page->widget()->findChild<QLabel*>(QStringLiteral("documentationBadge")), badge.data())
        << "the page is restyled, not made anew";
    const auto dots = page->widget()->findChildren<QLabel*>(QStringLiteral("documentationBulletDot"));
    ASSERT_FALSE(dots.isEmpty());
    for (const QLabel* dot : dots) {
        EXPECT_EQ(dot->palette().color(QPalette::WindowText), current);
    }
}

TEST(ModuleDocumentationScreenshot, ChildShowsTheWindows)
{
    const char* handshake = std::getenv(childVariable);
    // Both variables are needed: the first has the same name as the one the main window's picture
    // tests use, and the second is set only for this child.
    if (handshake == nullptr || std::getenv("QUILLFEN_DOCUMENTATION_CHILD") == nullptr) {
        GTEST_SKIP() << "runs as the child of WindowsOnAVirtualDisplay";
    }
    testing::ensureShellTestApplication();
    ModuleDocumentationSettingsView list(accent, nullptr);
    list.setWindowTitle(QStringLiteral("Module Documentation"));
    list.resize(620, 700);
    list.show();
    // A second of events lets the window be shown and painted before the READY line announces it.
    // The line ends with endl, which flushes it, so the parent is not left waiting on a buffer.
    quillfen::testing::runEventsFor(1000ms);
    std::cout << "READY " << list.winId() << std::endl;
    QElapsedTimer timer;
    timer.start();
    // Waits for the file that ends in ".1", running events so that the window keeps painting.
    // After 30 seconds it goes on regardless, so a child whose parent has gone still ends.
    while (!testing::fileExists(std::string(handshake) + ".1") && timer.elapsed() < 30000) {
        quillfen::testing::runEventsFor(20ms);
    }
    // The second window opens only after the first wait, so the READY lines come in the order of
    // the parent's picture names.
    ModuleDocumentationWindows windows([] { return accent; });
    windows.open(DesktopModule::temperature);
    quillfen::testing::runEventsFor(1000ms);
    std::cout << "READY " << windows.window(DesktopModule::temperature)->winId() << std::endl;
    // Restarting the timer gives the second picture its own full 30 seconds.
    timer.restart();
    while (!testing::fileExists(std::string(handshake) + ".2") && timer.elapsed() < 30000) {
        quillfen::testing::runEventsFor(20ms);
    }
}

TEST(ModuleDocumentationScreenshot, WindowsOnAVirtualDisplay)
{
    // Without this skip, a child that ran this test would start a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The first argument has to match the child test's suite and name exactly, so renaming that
    // test means changing it here. The list's picture is named first because the child shows the
    // list first.
    testing::captureChildPictures("ModuleDocumentationScreenshot.ChildShowsTheWindows", childVariable,
        {std::string("module-documentation-list.png"), std::string("module-documentation-temperature.png")}, 5000,
        {{"QUILLFEN_DOCUMENTATION_CHILD", "1"}});
}

} // namespace moduledocumentationviewstest
} // namespace quillfen
