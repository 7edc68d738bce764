// The mouse wheel in the Settings window, on a virtual X display with real wheel turns (XTest): over
// every picker, slider and stepper of every page the wheel scrolls the page and changes nothing, and the
// settings files stay as they were.
#include "SettingsTestSupport.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Vocabulary/Views/VocabularySettingsSection.h"
#include "Quillfen/XFeed/Views/XFeedSettingsSection.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11RealInput.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace quillfen {
namespace settingswheeltest {

using namespace std::chrono_literals;

// Set only for the child process. Its value is also the path prefix of the handshake: the child
// adds ".1" to it for the point where it waits for the parent.
constexpr const char* childVariable = "QUILLFEN_SETTINGS_WHEEL_CHILD";
constexpr const char* folderVariable = "QUILLFEN_SETTINGS_WHEEL_FOLDER";

// Every file under `folder` with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder)
{
    // Keyed by path, so comparing two of these maps notices a file added or removed as well as one
    // whose bytes changed.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            files[entry.path().string()] = bytes.str();
        }
    }
    return files;
}

// What a control shows as its value.
QString valueOf(QWidget* control)
{
    // Index and text together, so that a move between two entries with the same text still counts
    // as a change.
    if (auto* picker = qobject_cast<QComboBox*>(control))
        return QString::number(picker->currentIndex()) + QStringLiteral(" ") + picker->currentText();
    if (auto* stepper = qobject_cast<QAbstractSpinBox*>(control))
        return stepper->text();
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        return QString::number(slider->value());
    return {};
}

// The value controls the page shown in `window` has on screen.
std::vector<QWidget*> shownValueControls(QWidget& window)
{
    std::vector<QWidget*> controls;
    for (QWidget* each : window.findChildren<QWidget*>()) {
        // A scroll bar is a QAbstractSlider too and has to be left out: its value is meant to
        // change under the wheel.
        const bool valued = qobject_cast<QComboBox*>(each) != nullptr
            || qobject_cast<QAbstractSpinBox*>(each) != nullptr
            || (qobject_cast<QAbstractSlider*>(each) != nullptr && qobject_cast<QScrollBar*>(each) == nullptr);
        // Controls on a tab that is not current are not visible and drop out. One that is merely
        // scrolled out of view still counts as visible, which is why the caller scrolls to each
        // control first.
        if (valued && each->isVisible() && each->isEnabled())
            controls.push_back(each);
    }
    return controls;
}

QScrollArea* scrollAreaOf(QWidget* control)
{
    // Climbs from the parent, so the nearest enclosing area wins; null means the control sits in
    // no scroll area, and callers check for it.
    for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    }
    return nullptr;
}

// Delivers what the X server has sent this program so far: the wheel's events are in the server once the
// pointer's own connection has synchronised, and a round trip on the program's connection brings in every
// event sent before its reply.
void deliverWhatXSent()
{
    QGuiApplication::sync();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(SettingsWheel, ChildTurnsTheWheelOverEveryControl)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheWheelScrollsThePageAndChangesNoSetting";
    }
    const std::string folder = std::getenv(folderVariable);
    testing::ensureSettingsTestApplication();
    registerVocabularySettingsSection();
    registerXFeedSettingsSection();
    testing::X11RealPointer pointer(std::getenv("DISPLAY"));
    ASSERT_TRUE(pointer.ready());
    auto clock = std::make_shared<ManualClock>();
    AppModelServices services = testing::isolatedModelServices(clock, folder + "/data");
    // A store with files on disk, unlike the fixture's in-memory one, because the test compares
    // those files before and after.
    auto store = SettingsStore::open(SettingsStore::standardDomain, folder + "/config");
    ASSERT_TRUE(store.ok());
    services.defaults = std::shared_ptr<SettingsStore>(std::move(store.value()));
    services.keychain = std::make_shared<FakeKeychainItems>();
    auto model = std::make_unique<AppModel>(std::move(services));
    // Two clocks, so that the world clock's zones show.
    model->addClockTimeZone();
    model->defaults().synchronize();
    {
        // The inner block destroys the window before model.reset() below, since the window was
        // built on that model.
        SettingsView window(*model, {});
        window.resize(SettingsView::contentWidth + 40, 520);
        window.show();
        window.raise();
        window.activateWindow();
        testing::runEventsFor(800ms);
        // Written out after the window has opened, so anything that opening it stored belongs to
        // the picture taken before the wheel turns.
        model->defaults().synchronize();
        const auto before = filesUnder(folder + "/config");

        std::set<QString> wheeled;
        int scrolled = 0;
        // Visits the controls of the page now shown. A failed ASSERT in here leaves just this
        // lambda, so the failure is recorded and the loops below go on to the next page.
        const auto wheelOverPage = [&](const QString& page) {
            testing::runEventsFor(400ms);
            for (QWidget* control : shownValueControls(window)) {
                QScrollArea* area = scrollAreaOf(control);
                if (area != nullptr)
                    area->ensureWidgetVisible(control, 0, 60);
                // Lets the scrolling done by ensureWidgetVisible settle, so that it isn't mistaken
                // for the wheel's work and the pointer goes to the control's final place.
                deliverWhatXSent();
                const QString value = valueOf(control);
                const int scrollBefore = area != nullptr ? area->verticalScrollBar()->value() : 0;
                // At the end of the page there is nothing left to scroll: with the bar at 300 of
                // 300 only the value and the focus are checked, not the movement.
                const bool canScroll = area != nullptr && scrollBefore < area->verticalScrollBar()->maximum();
                const QPoint at = control->mapToGlobal(control->rect().center());
                ASSERT_TRUE(pointer.wheel(at.x(), at.y(), 3));
                deliverWhatXSent();
                // The page may move later than the event arrives, so this waits for the bar to
                // leave its old value; the check further down decides whether it did.
                if (canScroll)
                    testing::runEventsWhile([&] { return area->verticalScrollBar()->value() == scrollBefore; });
                EXPECT_EQ(valueOf(control), value) << page.toStdString() << ": " << control->objectName().toStdString()
                                                   << " (" << control->metaObject()->className() << ")";
                // A control whose focus policy includes the wheel would take the focus from a turn
                // alone, even with its value unchanged.
                EXPECT_FALSE(control->hasFocus()) << control->objectName().toStdString() << " took focus";
                if (canScroll) {
                    EXPECT_GT(area->verticalScrollBar()->value(), scrollBefore)
                        << page.toStdString() << ": the page did not scroll over "
                        << control->objectName().toStdString();
                    ++scrolled;
                }
                wheeled.insert(control->objectName());
            }
        };
        for (int tab = 0; tab < window.tabs()->count(); ++tab) {
            window.tabs()->setCurrentIndex(tab);
            // The second tab holds the desktop categories, which replace one another inside it, so
            // each is selected and wheeled over in turn.
            if (tab != 1) {
                wheelOverPage(window.tabs()->tabText(tab));
                continue;
            }
            for (const auto category : allDesktopSettingsCategories) {
                window.state().desktopSettingsCategory.set(category);
                wheelOverPage(QString::fromLatin1(rawValue(category).data()));
                if (category == DesktopSettingsCategory::modules) {
                    // Announces the window's id and then blocks, so the modules page stays on
                    // screen until the parent has dealt with it. endl flushes the line, which
                    // could otherwise sit in the buffer during the wait.
                    std::cout << "READY " << window.winId() << std::endl;
                    testing::waitForParent(std::string(handshake) + ".1");
                }
            }
        }
        // Keeps the test from passing on too little: a control that was hidden or disabled was
        // skipped above, and its name would be missing here.
        for (const char* name :
            {"clockFont", "zone", "aiProvider", "aiModel", "aiReasoningLevel", "xFeedRefresh", "displayMode"}) {
            EXPECT_TRUE(wheeled.count(QString::fromLatin1(name)) == 1) << name << " was not under the wheel";
        }
        // The scroll check is skipped wherever a page can't move, so this count makes sure that it
        // ran for more than five controls.
        EXPECT_GT(scrolled, 5) << "the wheel scrolled the pages";
        model->defaults().synchronize();
        // Compared inside EXPECT_TRUE so that a failure prints the message and not the contents of
        // every settings file. The synchronize just before brings a change still held in memory
        // into the files.
        EXPECT_TRUE(filesUnder(folder + "/config") == before) << "the wheel changed a setting";
        window.close();
    }
    model.reset();
    TaskHandle::drain(5s);
}

TEST(SettingsWheel, TheWheelScrollsThePageAndChangesNoSetting)
{
    // The child has the variable set and skips here, so it can't start a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    const testing::TemporaryDirectory home;
    // The first argument has to match the suite and test name of the child above; renaming that
    // test means changing it here too. The temporary folder lives until this call is over, so the
    // child's settings and data stay in place while it runs.
    testing::captureChildPictures("SettingsWheel.ChildTurnsTheWheelOverEveryControl", childVariable,
        {std::string("settings-wheel-modules.png")}, 3000, {{folderVariable, home.path()}});
}

} // namespace settingswheeltest
} // namespace quillfen
