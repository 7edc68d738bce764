// The image editor's items of the Dera Dovodov menu: when each is enabled and what it does to the editor,
// with scripted open and save panels and clipboard.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"

#include "tests/Quillfen/ImageEditor/ImageEditorTestSupport.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QImage>
#include <QMenuBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillfen {
namespace imageeditormenutest {

using namespace std::chrono_literals;

using imageeditortesting::ScriptedClipboard;
using imageeditortesting::ScriptedPanels;

struct WidgetApplication {
    WidgetApplication() { testing::ensureWidgetApplication("imageeditor_tests", "offscreen"); }
};

struct Menu {
    Menu()
    {
        host.setLayout(new QVBoxLayout); // the menu bar goes into the host's layout
        editor.setPanels(panels);
        editor.setPasteboard(clipboard);
        menus.activate(DesktopModule::imageEditor);
    }
    ~Menu()
    {
        menus.restore();
        model.reset();
        TaskHandle::drain(5s);
    }

    QAction* item(const char* action) const
    {
        QAction* found = menus.mainMenu()->findChild<QAction*>(QLatin1String(action));
        EXPECT_NE(found, nullptr) << action;
        return found;
    }
    // The items as they stand, without their menu being opened (their shortcuts need that).
    std::vector<bool> enabled() const
    {
        std::vector<bool> states;
        for (const char* action : {"openImage:", "pasteImage:", "exportImage:", "undoImage:", "redoImage:"}) {
            states.push_back(item(action)->isEnabled());
        }
        return states;
    }
    std::string picture(const char* name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(QColor(30, 120, 200));
        const std::string path = support.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    void settle() { imageeditortesting::settle(editor, *clock); }

    WidgetApplication application; // before any widget
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    ImageEditorModel& editor = model->imageEditor();
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
    QWidget host;
    UnavailableFullDesktopSynthesizer synthesizer;
    FullDesktopMenuCoordinator menus{*model, synthesizer, &host};
};

TEST(ImageEditorMenu, ItemsFollowTheEditorAndDriveIt)
{
    Menu m;
    using States = std::vector<bool>; // open, paste, export, undo, redo
    EXPECT_EQ(m.enabled(), (States{true, true, false, false, false})) << "nothing to export or undo yet";
    m.editor.busy = true;
    EXPECT_EQ(m.enabled(), (States{false, false, false, false, false})) << "nothing while busy";
    m.editor.busy = false;

    // A cancelled open panel changes nothing; a chosen file is imported.
    m.item("openImage:")->trigger();
    EXPECT_EQ(m.panels->imageAsked, 1);
    EXPECT_EQ(m.editor.original.peek(), nullptr);
    m.panels->image = m.picture("Harbour.png", 64, 48);
    m.item("openImage:")->trigger();
    EXPECT_TRUE(m.editor.busy.peek());
    EXPECT_EQ(m.enabled(), (States{false, false, false, false, false}));
    m.settle();
    EXPECT_EQ(m.editor.sourceWidth.peek(), 64);
    EXPECT_EQ(m.enabled(), (States{true, true, true, false, false}));

    // Undo and redo step through whole edits.
    m.editor.rotateLeft();
    EXPECT_EQ(m.enabled(), (States{true, true, true, true, false}));
    m.item("undoImage:")->trigger();
    EXPECT_EQ(m.editor.recipe.peek().turns, 0);
    EXPECT_EQ(m.enabled(), (States{true, true, true, false, true}));
    m.item("redoImage:")->trigger();
    EXPECT_EQ(m.editor.recipe.peek().turns, 1);
    EXPECT_EQ(m.enabled(), (States{true, true, true, true, false}));
    m.clock->advance(60ms);
    m.settle();

    // Export asks where and writes the edited picture there.
    const std::string destination = m.support.file("Edited Image.png");
    m.panels->destination = destination;
    m.item("exportImage:")->trigger();
    EXPECT_EQ(m.enabled(), (States{false, false, false, false, false})) << "nothing while it exports";
    m.settle();
    EXPECT_EQ(m.editor.error.peek(), std::nullopt);
    const QImage exported(QString::fromStdString(destination));
    ASSERT_FALSE(exported.isNull());
    EXPECT_LT(exported.width(), exported.height()) << "turned a quarter";

    // Paste opens the file the clipboard holds; an empty clipboard only says what to do.
    m.clipboard->contents.fileURLs = {fileURLFromPath(m.picture("Gulls.png", 30, 20))};
    m.item("pasteImage:")->trigger();
    m.settle();
    EXPECT_EQ(m.editor.sourceWidth.peek(), 30);
    EXPECT_EQ(m.enabled(), (States{true, true, true, false, false})) << "a new picture starts a new history";
    m.clipboard->contents = {};
    m.item("pasteImage:")->trigger();
    EXPECT_EQ(m.editor.error.peek(), std::optional<std::string>("Copy an image first."));
    EXPECT_EQ(m.editor.sourceWidth.peek(), 30);
}

} // namespace imageeditormenutest
} // namespace quillfen
