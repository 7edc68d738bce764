// Files dropped on Dera Dovodov reach the documents, the image editor or the video editor by the module
// shown: the drop test and the router through the panel's controller, with what the models and the page
// show after.
#include "DocumentsTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {
namespace fulldesktopdroptest {

// The progress text expected while a drop of documents is being filed. In the cases below an empty
// text follows it, since the activity is cleared when the operation ends.
constexpr const char* filing = "Filing originals and extracting text locally — nothing sent";

// Numbers the paths from 1, so files(2, ".pdf") gives /home/user/Drop/file1.pdf and
// /home/user/Drop/file2.pdf. The files are never created: the expected messages below depend on
// their being absent.
std::vector<std::string> files(int count, const std::string& extension)
{
    std::vector<std::string> paths;
    for (int index = 1; index <= count; ++index) {
        paths.push_back("/home/user/Drop/file" + std::to_string(index) + extension);
    }
    return paths;
}

// The documents' message for these paths, none of which exists: one line per file, in drag order.
std::string notFiledLines(const std::vector<std::string>& paths)
{
    // A line break goes in front of every line except the first, so one path gives a single line
    // and no paths give an empty string. The reason in brackets comes from strerror, which follows
    // the locale in force at the time of the call; build this text only once the application
    // exists.
    std::string lines;
    for (const auto& path : paths) {
        const std::string name = path.substr(path.rfind('/') + 1);
        lines += (lines.empty() ? "" : "\n") + name + ": The file “" + name + "” couldn’t be opened. ("
            + std::strerror(ENOENT) + ")";
    }
    return lines;
}

// One row of the table below. The rows are filled by position, so a new field belongs at the end
// with a default, as videoError has, or every row must change. The two answers are kept apart:
// accepts is what the controller says before it knows the paths, taken is what it returns once it
// has been given them.
struct DropCase {
    const char* name;
    DesktopModule module;
    bool documentsBusy = false;
    bool editorBusy = false;
    std::vector<std::string> paths;
    bool accepts = false;
    bool taken = false;
    std::vector<std::string> activities; // the documents' progress texts, in the order shown
    std::optional<std::string> documentsError;
    std::optional<std::string> editorError;
    std::optional<std::string> videoError = std::nullopt;
};

// Every row gets its own model, screens and controller, so a message or busy flag left by one drop
// cannot reach the next. The nine documents show that a refused drop still counts as taken: the
// module answers it with an error, but no progress text appears.
TEST(FullDesktopDrop, TheModuleShownDecidesWhatADropDoes)
{
    // The application first: making it takes the user's locale, in which the system's errors read.
    documentstesting::ensureWidgetApplication();
    const auto eight = files(8, ".pdf");
    const std::vector<DropCase> cases = {
        {"nine documents are refused with the message", DesktopModule::documents, false, false, files(9, ".pdf"), true,
            true, {}, "Drop up to eight documents at once.", std::nullopt},
        {"eight documents are filed, in drag order", DesktopModule::documents, false, false, eight, true, true,
            {filing, ""}, notFiledLines(eight), std::nullopt},
        {"one document", DesktopModule::documents, false, false, files(1, ".pdf"), true, true, {filing, ""},
            notFiledLines(files(1, ".pdf")), std::nullopt},
        {"busy documents take nothing", DesktopModule::documents, true, false, files(2, ".pdf"), false, false, {},
            std::nullopt, std::nullopt},
        {"the image editor opens the first of three", DesktopModule::imageEditor, false, false, files(3, ".png"), true,
            true, {}, std::nullopt, std::nullopt},
        {"a busy image editor takes nothing", DesktopModule::imageEditor, false, true, files(1, ".png"), false, false,
            {}, std::nullopt, std::nullopt},
        {"the video editor takes every file, in drag order", DesktopModule::videoEditor, false, false,
            {"/home/user/Drop/b.mov", "/home/user/Drop/a.wav"}, true, true, {}, std::nullopt, std::nullopt,
            // Every file it could not add is named, in drag order.
            std::string("Could not add b.mov: The file could not be opened: ") + std::strerror(ENOENT)
                + "\nCould not add a.wav: The file could not be opened: " + std::strerror(ENOENT)},
        {"another module takes nothing", DesktopModule::clock, false, false, files(2, ".pdf"), false, false, {},
            std::nullopt, std::nullopt},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        documentstesting::DocumentsTestModel fixture;
        AppModel& model = *fixture.model;
        DocumentsModel& documents = model.documents();
        // The inbox is listed first, so that the page shows without loading it.
        documents.perform(
            "Opening local inbox", [&documents](CancellationToken token) { return documents.load(token); });
        // The condition processes Qt events itself each time it is asked, so that work depending
        // on the event loop can finish while the test waits. Without that, the busy flag could
        // stay set until the 20 seconds are over.
        EXPECT_TRUE(quillfen::testing::waitUntil(
            [&documents] {
                QApplication::processEvents();
                return !documents.isBusy.peek();
            },
            std::chrono::seconds(20)));
        ASSERT_TRUE(documents.loaded());
        // Set by hand only after the listing has ended, because the wait above needs the flag to
        // fall. No operation stands behind a true value here, so nothing clears it later.
        documents.isBusy = c.documentsBusy;
        if (c.documentsBusy) {
            // Written before the observer is attached, so this text is not recorded and the busy
            // case still expects an empty list of activities.
            documents.activity = std::string("Refreshing local records");
        }
        // The editor's page restores the saved image when it is shown: done first (there is none), so
        // that the busy flag below is the case's own.
        model.imageEditor().restoreIfNeeded();
        EXPECT_TRUE(quillfen::testing::waitUntil(
            [&model] {
                QApplication::processEvents();
                return !model.imageEditor().busy.peek();
            },
            std::chrono::seconds(20)));
        model.imageEditor().busy = c.editorBusy;
        std::vector<std::string> activities;
        // Attached after the inbox was listed and just before the drop, so the list holds the
        // drop's own texts, such as the filing text and then the empty one. The connection is
        // declared after the vector it writes to and is therefore destroyed before it.
        const ObserverConnection watch
            = documents.activity.observe([&] { activities.push_back(documents.activity.peek()); });

        FakeScreenProvider screens({FakeScreenProvider::builtInScreen()});
        DesktopFullDesktopPanelController controller(screens, nullptr);
        controller.installFullDesktopPanel(model);
        // The module is chosen before the panel is updated, so that the update already finds the
        // one that the drop is meant for.
        model.fullDesktopModule.set(c.module);
        controller.dashboardIsVisible = true;
        controller.updateFullDesktopPanel();
        QApplication::processEvents();

        // Asked first, while the state is still the one the case set up: routing the drop may
        // start an operation and make the module busy.
        EXPECT_EQ(controller.acceptsFileDrop(), c.accepts);
        EXPECT_EQ(controller.routeFileDrop(c.paths), c.taken);
        // The video import goes on after the routing call has returned, and its feedback is
        // compared below, so it has to end first. For other modules the flag is not expected to be
        // set.
        testing::runEventsWhile([&] { return model.videoEditor().isImporting.peek(); });
        // A busy flag set by hand would never fall, so waiting for it would use up the whole limit
        // and fail the case.
        if (!c.documentsBusy) {
            EXPECT_TRUE(quillfen::testing::waitUntil(
                [&documents] {
                    QApplication::processEvents();
                    return !documents.isBusy.peek();
                },
                std::chrono::seconds(20)));
        }
        QApplication::processEvents();
        EXPECT_EQ(activities, c.activities);
        EXPECT_EQ(documents.isBusy.peek(), c.documentsBusy);
        EXPECT_EQ(documents.error.peek(), c.documentsError);
        if (c.module == DesktopModule::imageEditor && c.taken) {
            // A drop the image editor takes starts its import of the first file (not there: its message).
            const std::string missing = std::make_error_code(std::errc::no_such_file_or_directory).message();
            // The editor's import is not waited for, so both moments are accepted: still busy, or
            // finished with the message for the missing file.
            EXPECT_TRUE(model.imageEditor().busy.peek() || model.imageEditor().error.peek() == missing);
        } else {
            EXPECT_EQ(model.imageEditor().error.peek(), c.editorError);
        }
        EXPECT_EQ(model.videoEditor().feedback.peek(), c.videoError);
        EXPECT_FALSE(std::filesystem::exists(documents.archive().root())) << "nothing is filed";

        // The page shows the module's message.
        const std::optional<std::string> shown = c.module == DesktopModule::documents ? c.documentsError
            : c.module == DesktopModule::videoEditor                                  ? c.videoError
                                                                                      : std::nullopt;
        // The image editor and clock cases look for the feedback label too, and there the check
        // further down expects to find none.
        auto* message = controller.root()->findChild<QLabel*>(
            QLatin1String(c.module == DesktopModule::documents ? "documentsError" : "exportFeedbackMessage"));
        if (c.module == DesktopModule::documents || c.module == DesktopModule::videoEditor) {
            ASSERT_NE(message, nullptr);
            // The message may be hidden through its own widget or through its parent, so both are
            // asked. isHidden() tells a widget's own state, while isVisible() would also depend on
            // every ancestor being shown.
            EXPECT_EQ(!message->parentWidget()->isHidden() && !message->isHidden(), shown.has_value());
            EXPECT_EQ(message->text().toStdString(), shown.value_or(""));
        } else {
            EXPECT_EQ(message, nullptr);
        }
    }
}

// Calls each module's content directly, without the controller. An idle module accepts drops in
// general, yet must return false for an empty list.
TEST(FullDesktopDrop, AnEmptyDropIsNotTaken)
{
    documentstesting::DocumentsTestModel fixture;
    for (const DesktopModule module :
        {DesktopModule::documents, DesktopModule::imageEditor, DesktopModule::videoEditor}) {
        const FullDesktopModuleContent* content = fullDesktopModuleContent(module);
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->acceptsFileDrop(*fixture.model));
        EXPECT_FALSE(content->onFileDrop(*fixture.model, {}));
    }
    // The three modules share one model, so these checks after the loop cover all the empty drops:
    // none may have started an operation or left a message.
    EXPECT_FALSE(fixture.model->documents().isBusy.peek());
    EXPECT_EQ(fixture.model->documents().error.peek(), std::nullopt);
    EXPECT_EQ(fixture.model->imageEditor().error.peek(), std::nullopt);
    EXPECT_EQ(fixture.model->videoEditor().feedback.peek(), std::nullopt);
}

TEST(FullDesktopDrop, ThePagesTitlesDrawTheirModulesSymbols)
{
    // The glyph given for an unknown name is the one to differ from. A check for an empty glyph
    // alone would miss a page symbol that had fallen back to it.
    const QString bullet = systemSymbolGlyph(QStringLiteral("an unknown symbol"));
    for (const char* symbol : {"doc.text", "photo", "movieclapper"}) {
        SCOPED_TRACE(symbol);
        const QString glyph = systemSymbolGlyph(QString::fromLatin1(symbol));
        EXPECT_FALSE(glyph.isEmpty());
        EXPECT_NE(glyph, bullet);
    }
}

} // namespace fulldesktopdroptest
} // namespace quillfen
