// The world clock card (digital, analog, with the converter running) and the zone picker drawn on a
// virtual X display by a child run of this test program; each is kept as a picture under the build
// folder's test-artifacts for people to look at.
#include "ClockModelFixture.h"

#include "Quillfen/SystemCards/Views/DesktopClockTimeZonePicker.h"
#include "Quillfen/SystemCards/Views/WorldClockCard.h"
#include "tests/support/TestSkips.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <clocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

// Its presence, not its value, tells the two tests which process they run in. The parent puts it
// only into the child's environment, so in an ordinary run the drawing test skips, and in the
// child the launching test does.
constexpr const char* clockChildVariable = "QUILLFEN_CLOCK_CARDS_CHILD";
// Each name must equal one saved by the child: the parent deletes these files first and looks for
// them afterwards, so a new picture needs an entry here to be checked.
const std::vector<std::string> clockPictures = {"clock-card-digital.png", "clock-card-digital-converter.png",
    "clock-card-analog.png", "clock-card-analog-fitted.png", "clock-card-analog-grid.png",
    "clock-card-analog-compact.png", "clock-time-zone-picker.png"};

std::filesystem::path clockArtifacts()
{
    return std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
}

// The card on a wallpaper-like backdrop, at the dashboard's column width.
// `height`, when given, is the room the dashboard leaves below the card's title row.
void saveCard(AppModel& model, const std::string& name, bool dark, int height = 0)
{
    model.usesDarkDesktopAppearance.set(dark);
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette colours = backdrop.palette();
    colours.setColor(QPalette::Window, dark ? QColor(38, 48, 66) : QColor(214, 222, 232));
    backdrop.setPalette(colours);
    // Layout and card are owned by the backdrop, which lives on the stack and deletes both when
    // this function returns.
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* card = new WorldClockCard(model, 1.0, &backdrop);
    layout->addWidget(card);
    if (height > 0) {
        card->setFixedHeight(height);
    }
    // The 24 covers the 12 pixel margin on both sides, so a card 144 high gets a backdrop of 354
    // by 168.
    const auto fit = [&] { backdrop.resize(330 + 24, (height > 0 ? height : card->sizeHint().height()) + 24); };
    fit();
    backdrop.show();
    QApplication::processEvents();
    // Measured a second time because the card's size hint can change once it has been shown and
    // laid out.
    fit();
    QApplication::processEvents();
    // A failed save prints 0 and does not fail the child; the parent notices it by the missing
    // file.
    const bool saved = backdrop.grab().save(QString::fromStdString((clockArtifacts() / name).string()));
    std::cout << "SAVED " << name << ' ' << saved << std::endl;
}

TEST(ClockCardsX11, ChildDrawsTheCards)
{
    if (std::getenv(clockChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsAreDrawnOnAVirtualDisplay";
    }
    // Static because QApplication keeps references to argc and argv for its whole life. The
    // application is made before the fixture, which then finds an instance and does not create a
    // second one.
    static int argc = 1;
    static char name[] = "systemcards_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    // Must follow the QApplication, whose constructor takes the locale from the environment.
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    {
        // The inner block destroys the model and the widgets while the application still exists,
        // and before "DONE" is printed, so a crash during teardown also shows up in the parent.
        testing::ClockModelFixture f("Europe/Berlin");
        AppModel& m = *f.model;
        f.setNow(localInstant("Europe/Berlin", "2026-03-02T10:08:27"));
        m.clockTimeZoneIdentifiers.set({"Europe/Berlin"});
        saveCard(m, "clock-card-digital.png", true);

        m.clockTimeZoneIdentifiers.set({"Europe/Berlin", "America/New_York", "Asia/Tokyo"});
        m.showsTimeZoneConverter.set(true);
        m.toggleTimeZoneConverter();
        // Set after the toggle, which picks the anchor: 10:08:27 in Berlin gives 10:00.
        m.timeZoneConverterOffsetMinutes.set(90);
        saveCard(m, "clock-card-digital-converter.png", true);
        // Switching off clears anchor and offset, so the next picture starts from the model's
        // `now` again.
        m.toggleTimeZoneConverter();

        m.clockStyle.set(DesktopClockStyle::analog);
        m.clockTimeZoneIdentifiers.set({"Asia/Kolkata"});
        saveCard(m, "clock-card-analog.png", false);
        saveCard(m, "clock-card-analog-fitted.png", false, 144);
        m.analogClockFace.set(DesktopAnalogClockFace::roman);
        m.clockTimeZoneIdentifiers.set({"America/Argentina/Buenos_Aires", "Asia/Tokyo"});
        // The anchor now follows Buenos Aires, the first clock: 10:08:27 in Berlin is 06:08:27
        // there, which gives 06:00.
        m.toggleTimeZoneConverter();
        m.timeZoneConverterOffsetMinutes.set(-150);
        saveCard(m, "clock-card-analog-grid.png", true);
        m.toggleTimeZoneConverter();
        m.analogClockFace.set(DesktopAnalogClockFace::bauhaus);
        m.clockTimeZoneIdentifiers.set({"UTC", "Europe/London", "Australia/Sydney", "America/Los_Angeles"});
        saveCard(m, "clock-card-analog-compact.png", true);

        DesktopClockTimeZonePicker picker(DesktopDashboardPalette::darkWallpaper(), 1.0, "Asia/Kolkata", {});
        picker.searchField().setText(QStringLiteral("asia k"));
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette colours = backdrop.palette();
        colours.setColor(QPalette::Window, QColor(38, 48, 66));
        backdrop.setPalette(colours);
        picker.setParent(&backdrop);
        picker.move(10, 10);
        backdrop.resize(330, 390);
        backdrop.show();
        QApplication::processEvents();
        std::cout << "SAVED clock-time-zone-picker.png "
                  << backdrop.grab().save(
                         QString::fromStdString((clockArtifacts() / "clock-time-zone-picker.png").string()))
                  << std::endl;
        // The backdrop is declared after the picker and so destroyed first, and a widget deletes
        // its children. Without this line it would delete the picker, a stack object.
        picker.setParent(nullptr);
    }
    std::cout << "DONE" << std::endl;
}

TEST(ClockCardsX11, CardsAreDrawnOnAVirtualDisplay)
{
    if (std::getenv(clockChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    if (testing::findProgram("Xvfb").empty() || testing::findProgram("openbox").empty()) {
        SKIP_WITHOUT_PEER() << "Xvfb and openbox are needed";
    }
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    std::filesystem::create_directories(clockArtifacts());
    for (const std::string& picture : clockPictures) {
        // Pictures left from an earlier run would satisfy the checks below even if this child drew
        // nothing.
        std::filesystem::remove(clockArtifacts() / picture);
    }
    // The program starts itself again, limited to the drawing test. The platform is set to xcb so
    // the child draws on the virtual display even when the parent runs on another Qt platform.
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=ClockCardsX11.ChildDrawsTheCards"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {clockChildVariable, "1"}}, true);
    std::string output;
    // The output is read to its end before the wait, so the child cannot stall on output nobody
    // collects, and the text is at hand for the failure messages.
    while (auto line = child.readLine(60s)) {
        output += *line + "\n";
    }
    EXPECT_EQ(child.waitForExit(30s), 0) << output;
    // A skipped test also exits with 0, so the exit code alone would not show that the drawing ran
    // to its end.
    EXPECT_NE(output.find("DONE"), std::string::npos) << output;
    for (const std::string& picture : clockPictures) {
        const auto path = clockArtifacts() / picture;
        ASSERT_TRUE(std::filesystem::exists(path)) << picture << '\n' << output;
        // Only a lower bound on the size: it catches an almost empty file, while the look of the
        // card is left to people.
        EXPECT_GT(std::filesystem::file_size(path), 2000U) << picture;
    }
}

} // namespace
} // namespace quillfen
