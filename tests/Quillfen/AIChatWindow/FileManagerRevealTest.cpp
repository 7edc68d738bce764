// Revealing files over a private bus: a file manager there gets ShowItems with the items' URIs; with
// none, the folders holding them are opened instead.
#include "Quillfen/AIChatWindow/Views/FileManagerReveal.h"

#include "tests/support/RecordingFileManager.h"
#include "tests/support/TestSupport.h"

#include "AIChatComposerTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;

namespace file_manager_reveal_test {

using quillfen::testing::RecordingFileManager;

// Bases are built in the order listed and before the members, so the application base is ready
// before the bus and outlives it.
class FileManagerRevealOnAPrivateBus : private quillfen::aichatwindowtesting::WidgetApplicationFirst,
                                       public ::testing::Test {
protected:
    void reveal(const std::vector<std::filesystem::path>& paths)
    {
        FileManagerReveal revealer(bus.address(), [this](const QUrl& url) {
            opened.push_back(url);
            return folderOpens;
        });
        revealer.reveal(paths, [this] { ++notShown; });
        // The wait ends at the first sign of either outcome, or after ten seconds. It has to run
        // Qt's events itself, because the recording manager answers from this same process.
        quillfen::testing::waitUntil(
            [this] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return !opened.empty() || (manager && !manager->shown.empty());
            },
            10s);
        // One more pass for what may still be queued once the first folder has ended the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    quillfen::testing::PrivateBus bus;
    std::unique_ptr<RecordingFileManager> manager;
    // Calls to reveal() add to this list. A second call in one test needs it cleared first, or the
    // old entries would end the wait at once.
    std::vector<QUrl> opened;
    // What the desktop's handler answers for a folder, and how often the reveal said nothing showed.
    bool folderOpens = true;
    int notShown = 0;
};

TEST_F(FileManagerRevealOnAPrivateBus, AFileManagerShowsTheItems)
{
    ASSERT_TRUE(bus.ok());
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "file-manager");
    ASSERT_TRUE(service.isConnected());
    manager = std::make_unique<RecordingFileManager>();
    ASSERT_TRUE(manager->serveOn(service));

    // Both items travel in one call, in the order given, with spaces written as %20; a folder is
    // shown as an item itself.
    reveal({"/tmp/AI Workspace/Exports/report one.md", "/tmp/AI Workspace"});
    ASSERT_EQ(manager->shown.size(), 1u);
    EXPECT_EQ(manager->shown[0],
        (QStringList{"file:///tmp/AI%20Workspace/Exports/report%20one.md", "file:///tmp/AI%20Workspace"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(notShown, 0);

    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    // Qt keeps connections by name for the whole process, so the name is released here.
    QDBusConnection::disconnectFromBus("file-manager");
}

TEST_F(FileManagerRevealOnAPrivateBus, WithoutOneTheFoldersAreOpened)
{
    ASSERT_TRUE(bus.ok());
    // Three items give two folders: a.md and b.md share Exports, and Diagnostics is shown through
    // its parent, /tmp.
    reveal({"/tmp/AI Workspace/Exports/a.md", "/tmp/AI Workspace/Exports/b.md", "/tmp/Diagnostics"});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/AI Workspace/Exports"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile("/tmp"));
    EXPECT_EQ(notShown, 0);

    // Nothing opens a folder either: the caller is told, once.
    opened.clear();
    folderOpens = false;
    reveal({"/tmp/AI Workspace/Exports/a.md", "/tmp/Diagnostics"});
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(notShown, 1);
}

} // namespace file_manager_reveal_test
