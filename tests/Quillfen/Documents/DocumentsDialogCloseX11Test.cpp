// Each documents dialog closed by the window manager, as its title bar's close button closes it, on a
// virtual X server with openbox: in the expanded module panel and on the Dera Dovodov page, the view
// takes the next real click (XTest) and the dialog ended as its Cancel ends it.
#include "DocumentsTestSupport.h"

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DocumentPreviews.h"
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RealInput.h"
#include "tests/support/X11RootGeometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace quillfen {
namespace documentsdialogclosex11test {

using namespace std::chrono_literals;
using testing::Subprocess;

// Closes four documents dialogs through the window manager, in two hosts, and reports what became
// of each. The parent test starts a virtual display and runs this same binary again with the
// variable below set; the child then opens the expanded panel and after it the full page, and
// `closeEachDialog` takes every case of `dialogCases` through both. Results travel as text: the
// child prints one `CLOSED` line per dialog and a final `DONE`, and the parent compares those
// lines, in order, with the list it expects.
constexpr const char* childVariable = "QUILLFEN_DOCUMENTS_DIALOG_CLOSE_CHILD";

// The dialog of the workspace named `objectName` once it is shown and the window manager manages it.
QDialog* managedDialog(QWidget& host, const char* objectName)
{
    // Looked up anew on each turn of the wait, and a `QPointer` because the event loop may delete
    // the dialog meanwhile; the caller then gets null and not a dangling pointer.
    QPointer<QDialog> dialog;
    const bool shown = quillfen::testing::waitUntil(
        [&] {
            QApplication::processEvents();
            dialog = host.findChild<QDialog*>(QLatin1String(objectName));
            return dialog && dialog->isVisible() && dialog->windowHandle() != nullptr
                && dialog->windowHandle()->isExposed();
        },
        std::chrono::seconds(20));
    // Null is an answer the caller prints as `shown` 0, so one dialog that stays away does not end
    // the run for the others.
    if (!shown) {
        return nullptr;
    }
    // Openbox takes a window it maps into its client list; a close asked before that is not its client's.
    const std::map<std::string, std::string> env{{"DISPLAY", std::getenv("DISPLAY")}};
    // Under the xcb platform this is the X window's own id, which is why it can be looked for in
    // the window manager's list.
    const unsigned long id = dialog->winId();
    quillfen::testing::waitUntil(
        [&] {
            quillfen::testing::runEventsFor(50ms);
            const auto clients = testing::clientStackingOrder(env);
            return std::find(clients.begin(), clients.end(), id) != clients.end();
        },
        std::chrono::seconds(20));
    quillfen::testing::runEventsFor(300ms);
    return dialog;
}

// How a dialog ended is read from the model and not from the dialog, which may already be deleted
// by then.
struct DialogCase {
    const char* name;
    const char* objectName;
    // Opens the dialog in the workspace.
    std::function<void(DocumentsWorkspaceView&, DocumentsModel&)> open;
    // Whether it ended as its Cancel ends it.
    std::function<bool(DocumentsModel&)> cancelled;
};

// Called once for each host, so the panel and the page get records and facts with ids of their
// own. The lambdas capture `form` and `name` by value because they are called after this function
// has returned.
std::vector<DialogCase> dialogCases()
{
    DocumentRecord form;
    form.id = Uuid::random();
    form.filename = "Original-library-card-form.pdf";
    const DocumentFact name{Uuid::random(), "Full name", "Ada Lovelace", "User-provided", Date::fromReference(7.9e8)};
    return {
        {"fill-consent", "documentsFillAlert",
            [](DocumentsWorkspaceView& view, DocumentsModel&) { view.setFillSwitch(true); },
            [](DocumentsModel& documents) { return !documents.fillEnabled.peek(); }},
        {"fact-removal", "documentsRemovalAlert",
            [name](DocumentsWorkspaceView& view, DocumentsModel&) { view.askToRemove(name); },
            [](DocumentsModel& documents) { return !documents.isBusy.peek(); }},
        {"transmission-review", "documentTransmissionDisclosure",
            [form](DocumentsWorkspaceView&, DocumentsModel& documents) {
                // Setting `requestReview` is what brings the dialog up, so the review is filled in
                // by hand and no document has to be read first.
                DocumentRequestReview review;
                review.id = Uuid::random();
                review.record = form;
                review.extraction.text = "Library card application\nName: ____";
                review.extraction.notice = "All 1 page was read.";
                review.extraction.pageCount = 1;
                documents.requestReview = review;
            },
            [](DocumentsModel& documents) { return !documents.requestReview.peek().has_value(); }},
        {"draft-preview", "documentDraftPreview",
            [](DocumentsWorkspaceView&, DocumentsModel& documents) {
                // The test creates no file at this path; the case is about the dialog that a set
                // `previewURL` opens and about the value being empty again after the close.
                documents.previewURL = std::optional<std::string>("/nowhere/Draft-5A1C.pdf");
            },
            [](DocumentsModel& documents) { return !documents.previewURL.peek().has_value(); }},
    };
}

// Closes each dialog of the workspace in `host` by the window manager and clicks the workspace's refresh
// button after; one line "CLOSED <host> <dialog> <shown> <gone> <cancelled> <clicked>" each.
void closeEachDialog(const char* hostName, QWidget& host, DocumentsModel& documents)
{
    testing::X11RealPointer pointer(std::getenv("DISPLAY"));
    for (const DialogCase& c : dialogCases()) {
        // Found again for every case, so no pointer to the view or its button is kept from one
        // dialog to the next.
        auto* view = host.findChild<DocumentsWorkspaceView*>(QStringLiteral("documentsWorkspace"));
        auto* refresh
            = view == nullptr ? nullptr : view->findChild<QAbstractButton*>(QStringLiteral("documentsRefresh"));
        // A missing view leaves `refresh` null too, so one check covers both. The `no-view` line
        // matches no expected line, and the parent's comparison then names the host and the
        // dialog.
        if (refresh == nullptr) {
            std::cout << "CLOSED " << hostName << ' ' << c.name << " no-view" << std::endl;
            continue;
        }
        c.open(*view, documents);
        // Turns null if closing deletes the dialog, which the wait below counts as gone, just like
        // a dialog that is only hidden.
        QPointer<QDialog> dialog = managedDialog(host, c.objectName);
        // Noted before the close, because afterwards a null pointer could mean either case. A
        // dialog that never came up also passes the wait at once and prints `0 1`, so `gone` has a
        // meaning only together with `shown`.
        const bool shown = dialog != nullptr;
        if (shown) {
            testing::askWindowManagerToClose(dialog->windowHandle());
        }
        const bool gone = quillfen::testing::waitUntil(
            [&] {
                quillfen::testing::runEventsOnce();
                return dialog == nullptr || !dialog->isVisible();
            },
            std::chrono::seconds(20));
        quillfen::testing::runEventsFor(500ms);
        int clicks = 0;
        // The lambda refers to the local `clicks`, and the button outlives this turn of the loop,
        // so the connection has to be cut before `clicks` goes out of scope.
        const auto counting = QObject::connect(refresh, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // The real pointer works in coordinates of the X root window: the host window's corner
        // there plus the button's centre within that window. A window at (100, 50) with the centre
        // at (30, 20) is clicked at (130, 70).
        const QPoint at = testing::rootGeometry(host.windowHandle()).topLeft()
            + refresh->mapTo(host.window(), refresh->rect().center());
        pointer.click(at.x(), at.y());
        const bool clicked = quillfen::testing::waitUntil(
            [&] {
                quillfen::testing::runEventsOnce();
                return clicks > 0;
            },
            std::chrono::seconds(10));
        QObject::disconnect(counting);
        // The counted click also does the button's usual work. The next case should meet an idle
        // model, since a second operation is refused while one runs.
        quillfen::testing::runEventsWhile([&documents] { return documents.isBusy.peek(); });
        // The field order is the one the parent's expected strings use, and the flags print as 1
        // or 0. The flush lets finished cases reach the parent even if a later one hangs.
        std::cout << "CLOSED " << hostName << ' ' << c.name << ' ' << shown << ' ' << gone << ' '
                  << c.cancelled(documents) << ' ' << clicked << std::endl;
    }
}

TEST(DocumentsDialogCloseX11, ChildClosesEachDialogByTheWindowManager)
{
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of EveryDialogClosedByTheWindowManagerLeavesTheViewTakingClicks";
    }
    documentstesting::DocumentsTestModel fixture;
    AppModel& model = *fixture.model;
    DocumentsModel& documents = model.documents();
    QtScreenProvider screens;
    {
        // The block ends the panel's controller before the page's is made, so the two hosts, which
        // share one model, are not up together.
        DesktopExpandedModulePanelController panel(screens);
        panel.setDashboardIsVisible(true);
        panel.install(model);
        model.expandModule(DesktopModule::documents);
        // Besides the panel itself, this waits for the inbox's first listing to end, so that no
        // case starts during it. The page below needs no such condition, as it shows the same,
        // already loaded model.
        ASSERT_TRUE(quillfen::testing::waitUntil(
            [&] {
                QApplication::processEvents();
                return panel.panel() != nullptr && panel.panel()->isVisible() && documents.loaded()
                    && !documents.isBusy.peek();
            },
            std::chrono::seconds(20)));
        quillfen::testing::runEventsFor(1000ms);
        closeEachDialog("panel", *panel.panel(), documents);
        model.collapseModule(DesktopModule::documents);
        quillfen::testing::runEventsFor(300ms);
    }
    {
        DesktopFullDesktopPanelController page(screens, nullptr);
        page.installFullDesktopPanel(model);
        model.showFullDesktopModule(DesktopModule::documents);
        page.dashboardIsVisible = true;
        page.updateFullDesktopPanel();
        ASSERT_TRUE(quillfen::testing::waitUntil(
            [&] {
                QApplication::processEvents();
                return page.panel() != nullptr && page.panel()->isVisible();
            },
            std::chrono::seconds(20)));
        quillfen::testing::runEventsFor(1000ms);
        closeEachDialog("page", *page.panel(), documents);
        page.teardown();
    }
    // A failed `ASSERT` above returns from the test early, so this line tells the parent that both
    // hosts were gone through.
    std::cout << "DONE" << std::endl;
}

TEST(DocumentsDialogCloseX11, EveryDialogClosedByTheWindowManagerLeavesTheViewTakingClicks)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The display, the window manager and the tool that reads window properties are programs of
    // the system; the first one missing skips the test before anything is started.
    for (const char* tool : {"Xvfb", "openbox", "xprop"}) {
        if (testing::findProgram(tool).empty()) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    // The path names the running test binary itself, wherever it was built, and the filter limits
    // the child to its one test.
    Subprocess child(
        {"/proc/self/exe", "--gtest_filter=DocumentsDialogCloseX11.ChildClosesEachDialogByTheWindowManager"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, "1"}}, true);
    std::vector<std::string> closed;
    std::string output;
    bool done = false;
    while (auto line = child.readLine(120s)) {
        if (line->rfind("CLOSED ", 0) == 0) {
            // The prefix with its space is 7 characters long, so `CLOSED panel fill-consent 1 1 1
            // 1` is kept as `panel fill-consent 1 1 1 1`.
            closed.push_back(line->substr(7));
        } else if (*line == "DONE") {
            done = true;
        } else {
            // Other lines, such as the child's own test failures, are collected so that a failed
            // expectation below can show them.
            output += *line + "\n";
        }
    }
    EXPECT_TRUE(done) << output;
    // Each dialog came up, went at the window manager's close, ended as Cancel does, and the view took the
    // next click.
    const std::vector<std::string> expected{"panel fill-consent 1 1 1 1", "panel fact-removal 1 1 1 1",
        "panel transmission-review 1 1 1 1", "panel draft-preview 1 1 1 1", "page fill-consent 1 1 1 1",
        "page fact-removal 1 1 1 1", "page transmission-review 1 1 1 1", "page draft-preview 1 1 1 1"};
    // The whole list is compared, so a missing, repeated or reordered line fails as well as a flag
    // that is 0.
    EXPECT_EQ(closed, expected) << output;
    child.waitForExit(10s);
}

} // namespace documentsdialogclosex11test
} // namespace quillfen
