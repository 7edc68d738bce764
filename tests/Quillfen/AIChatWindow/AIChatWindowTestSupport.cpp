/*
 * Helpers for the chat window tests: they start the widget application, write PNG pictures into a
 * fixture's workspace, build attachments and messages that refer to files by relative path, and
 * drain the event queue.
 */
#include "AIChatWindowTestSupport.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>
#include <QColor>

#include <cstdlib>

namespace quillfen::testing {

void ensureAIChatWindowApplication()
{
    quillfen::testing::ensureWidgetApplication("aichatwindow_tests", "offscreen");
}

std::string AIChatWindowFixture::writeImage(const std::string& relativePath, int width, int height) const
{
    const std::filesystem::path file = workspaceFile(relativePath);
    std::filesystem::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The hue gains at most 299 across and 39 down, so it stays below 360 and the picture
            // is a gradient, not one flat colour.
            image.setPixelColor(x, y, QColor::fromHsv((x * 300 / width + y * 40 / height) % 360, 150, 230));
        }
    }
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return relativePath;
}

AIChatAttachment attachment(AIChatAttachment::Kind kind, std::string relativePath, std::string displayName)
{
    AIChatAttachment shown;
    shown.kind = kind;
    shown.relativePath = std::move(relativePath);
    shown.displayName = std::move(displayName);
    // Any kind other than image gets the Markdown type, whatever the file's extension.
    shown.mimeType = kind == AIChatAttachment::Kind::image ? "image/png" : "text/markdown";
    return shown;
}

AIChatMessage messageWith(AIChatMessage::Role role, std::string text, std::vector<AIChatAttachment> attachments)
{
    AIChatMessage shown = message(role, std::move(text));
    shown.attachments = std::move(attachments);
    return shown;
}

void flushEvents()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace quillfen::testing
