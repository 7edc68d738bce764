// The Dera Dovodov pages of the documents and the two editors on a virtual X display: the documents page
// (light) while an operation runs and a second one was refused, the image editor's workspace and the
// video editor's page (dark) after dropped files; each picture is kept under the build folder's test-artifacts.
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/Views/FullDesktopDocumentsView.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/Views/FullDesktopImageEditorView.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace quillfen {
namespace fulldesktoppagesscreenshottest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_DOCUMENTS_SCREENSHOT_CHILD";

bool shows(const QWidget& page, const char* label, const QString& text)
{
    const auto* found = page.findChild<QLabel*>(QString::fromLatin1(label));
    return found != nullptr && found->isVisible() && found->text() == text;
}

TEST(FullDesktopPagesScreenshot, ChildShowsThePages)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of PagesOnAVirtualDisplay";
    }
    documentstesting::DocumentsTestModel fixture;
    AppModel& model = *fixture.model;
    DocumentsModel& documents = model.documents();

    FullDesktopDocumentsView documentsPage(model);
    documentsPage.setWindowTitle(QStringLiteral("Documents on Dera Dovodov"));
    documentsPage.resize(960, 600);
    documentsPage.show();
    // Showing the page lists the inbox once.
    EXPECT_TRUE(quillfen::testing::waitUntil(
        [&documents] {
            QCoreApplication::processEvents();
            return documents.loaded() && !documents.isBusy.peek();
        },
        std::chrono::seconds(20)));
    documents.perform("Filing originals and extracting text locally — nothing sent",
        [&fixture](CancellationToken token) -> QCoro::Task<DocumentsModel::OperationResult> {
            co_await fixture.clock->sleep(1s, token);
            co_return DocumentsModel::OperationResult();
        });
    documents.perform(
        "Refreshing local records", [](CancellationToken) -> QCoro::Task<DocumentsModel::OperationResult> {
            co_return DocumentsModel::OperationResult();
        });
    quillfen::testing::runEventsFor(1000ms);
    EXPECT_TRUE(shows(documentsPage, "documentsActivity",
        QStringLiteral("Filing originals and extracting text locally — nothing sent")));
    EXPECT_TRUE(shows(documentsPage, "documentsError",
        QStringLiteral("Wait for the current document operation to finish cancelling or complete.")));
    std::cout << "READY " << documentsPage.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");
    fixture.clock->advance(1s);
    quillfen::testing::runEventsFor(100ms);
    EXPECT_FALSE(documentsPage.findChild<QLabel*>(QStringLiteral("documentsActivity"))->isVisible());
    documentsPage.hide();

    model.usesDarkDesktopAppearance = true;
    FullDesktopImageEditorView editorPage(model);
    editorPage.setWindowTitle(QStringLiteral("Image editor on Dera Dovodov"));
    editorPage.resize(960, 600);
    editorPage.show();
    // The editor's workspace, empty (showing it restored nothing): a drop of a file that is not there
    // only shows the editor's message, in an alert of its own; once dismissed, the workspace is empty
    // again. (The alert is a window of its own, which a picture of the page cannot show.)
    EXPECT_TRUE(quillfen::testing::waitUntil(
        [&model] {
            QCoreApplication::processEvents();
            return !model.imageEditor().busy.peek();
        },
        std::chrono::seconds(20)));
    model.imageEditor().load("/home/user/Pictures/Harbour at dusk.png", false);
    quillfen::testing::runEventsFor(1000ms);
    EXPECT_EQ(model.imageEditor().error.peek(),
        std::optional<std::string>(std::make_error_code(std::errc::no_such_file_or_directory).message()));
    EXPECT_NE(editorPage.findChild<QWidget*>(QStringLiteral("desktopImageEditorModule")), nullptr);
    auto* alert = editorPage.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text().toStdString(), model.imageEditor().error.peek().value_or(""));
    alert->button(QMessageBox::Ok)->click();
    quillfen::testing::runEventsFor(300ms);
    EXPECT_EQ(model.imageEditor().error.peek(), std::nullopt);
    EXPECT_EQ(editorPage.findChild<QMessageBox*>(), nullptr);
    std::cout << "READY " << editorPage.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".2");
    editorPage.hide();

    FullDesktopVideoEditorView videoPage(model);
    videoPage.setWindowTitle(QStringLiteral("Media editor on Dera Dovodov"));
    videoPage.resize(960, 600);
    videoPage.show();
    model.videoEditor().importMedia({"/home/user/Movies/Ferry.mov", "/home/user/Music/Gulls.wav"}, std::nullopt);
    testing::runEventsWhile([&] { return model.videoEditor().isImporting.peek(); });
    quillfen::testing::runEventsFor(1000ms);
    // Every file it could not add is named: the whole message in the line's tip, its start on the line.
    const QString missing
        = QStringLiteral(": The file could not be opened: ") + QString::fromLocal8Bit(std::strerror(ENOENT));
    const auto* feedback = videoPage.findChild<QLabel*>(QStringLiteral("exportFeedbackMessage"));
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->toolTip(),
        QStringLiteral("Could not add Ferry.mov") + missing + QStringLiteral("\nCould not add Gulls.wav") + missing);
    EXPECT_TRUE(feedback->text().startsWith(QStringLiteral("Could not add Ferry.mov")))
        << feedback->text().toStdString();
    std::cout << "READY " << videoPage.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".3");
}

TEST(FullDesktopPagesScreenshot, PagesOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    std::vector<bool> light{true, true, false};
    int shown = 0;
    testing::captureChildPictures("FullDesktopPagesScreenshot.ChildShowsThePages", childVariable,
        {std::string("dera-dovodov-documents.png"), std::string("dera-dovodov-image-editor.png"),
            std::string("dera-dovodov-video-editor.png")},
        3000, {}, [&light, &shown](const std::filesystem::path& screenshot) {
            // The documents and image editor pages on the light window ground, the video editor's on the dark one.
            const QImage picture(QString::fromStdString(screenshot.string()));
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(qGray(picture.pixel(picture.width() / 2, picture.height() - 8)) > 128, light.front())
                << screenshot;
            light.erase(light.begin());
            if (++shown == 2) {
                // The image editor's empty canvas above its hint: nothing dark over it.
                for (int y = 160; y < 310; y += 10) {
                    for (int x = 40; x < 690; x += 10) {
                        ASSERT_GT(qGray(picture.pixel(x, y)), 96) << "at " << x << ", " << y;
                    }
                }
            }
        });
}

} // namespace fulldesktoppagesscreenshottest
} // namespace quillfen
