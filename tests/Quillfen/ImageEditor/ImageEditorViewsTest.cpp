// The image editor's views: the crop and markup drag with its limits, the display size, the expand
// button, the control panel's one-step drags and its settings, and the card and workspace on a virtual
// X display (the pictures are kept under the build folder's test-artifacts).
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/Views/DesktopImageEditorModule.h"
#include "Quillfen/ImageEditor/Views/ImageEditorControlPanel.h"
#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"
#include "Quillfen/ImageEditor/Views/ImageMarkupGesture.h"

#include "tests/Quillfen/ImageEditor/ImageEditorTestSupport.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTasks.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen {
namespace imageeditorviewstest {

using namespace std::chrono_literals;

// The value does two jobs: whether it is set tells the parent test from its child, since the
// parent skips when it is present and the child when it is absent, and the child builds the name
// it hands to waitForParent from it, as in value + ".1".
constexpr const char* childVariable = "QUILLFEN_IMAGE_EDITOR_SCREENSHOT_CHILD";

// Members are built in the order they are declared, and each later one leans on an earlier one:
// the model takes the clock and the support folder, and editor is bound to the model. Moving a
// line here changes what exists when the next initialiser runs.
struct Views {
    ~Views()
    {
        // The destructor's body runs before any member is destroyed, so without this reset the
        // model would still be alive while the tasks are drained. From here on, editor refers to
        // an object that is gone.
        model.reset();
        tasks.drain(5s);
    }

    // The application comes before the model, whose start-up tasks wait on its event loop.
    const bool application = [] {
        // The value is of no use in itself. Making the call a member initialiser fixes its place
        // ahead of the members below, which a call in a constructor body could not do.
        testing::ensureWidgetApplication("imageeditor_tests", testing::screenOrOffscreenPlatform());
        return true;
    }();
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::ModelTasks tasks;
    // The model gets the same clock that settle() inspects and the tests advance, so a delay in
    // the editor ends when a test moves the clock, not when real time passes.
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    ImageEditorModel& editor = model->imageEditor();

    // Imports a generated picture and lets its first preview render.
    void loadPicture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Integer arithmetic keeps the channels within 0 to 255. In a 640 by 420 picture
                // red runs from 40 to 219 and blue from 200 to 51 across, while green runs from 90
                // to 209 downwards.
                image.setPixelColor(x, y, QColor(40 + 180 * x / width, 90 + 120 * y / height, 200 - 150 * x / width));
            }
        }
        const std::string path = support.file("harbour.png");
        // A failed assertion returns from this function alone; the calling test carries on with no
        // picture loaded.
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        editor.load(path, false);
        // Two waits are needed. The first may return while the preview is still sleeping on its
        // debounce, so the clock is moved on by 60 ms and the second wait lets the woken preview
        // finish.
        settle();
        clock->advance(60ms);
        settle();
    }

    // The qualified name is required: inside the struct, a plain settle would find this member,
    // which takes no arguments, and not the shared helper.
    void settle() { imageeditortesting::settle(editor, *clock); }
};

// The points all lie on the same spot because the limit tests depend on how many there are, not
// where they are.
ImageMarkup penOf(int points)
{
    ImageMarkup mark;
    mark.kind = "Pen";
    mark.points.assign(static_cast<std::size_t>(points), {0.5, 0.5});
    return mark;
}

// The gesture works on the state and the editor handed to it: change() gathers normalised points
// in state.points, and end() turns them into a mark or a crop in the editor's recipe. Each step
// below therefore starts from what the step before left in the state.
TEST(ImageMarkupGesture, TurnsDragsIntoCropsAndAnnotations)
{
    Views v;
    ImageEditorViewState state;
    ImageMarkupGesture gesture(state, v.editor, true);
    // The sides differ so that mixing up the axes would show: the point (50, 50) becomes 50/200 =
    // 0.25 across and 50/100 = 0.5 down.
    const QSizeF size(200, 100);

    // A click without movement: two equal points for the marking tools, nothing for a crop.
    for (const char* tool : {"Pen", "Arrow", "Rectangle", "Text"}) {
        state.tool = QString::fromLatin1(tool);
        gesture.change({50, 50}, {50, 50}, size);
        gesture.end();
        const ImageMarkup& added = v.editor.recipe.peek().marks.back();
        EXPECT_EQ(added.kind, tool);
        EXPECT_EQ(added.points, (std::vector<ImagePoint>{{0.25, 0.5}, {0.25, 0.5}})) << tool;
        EXPECT_EQ(added.text, "Text");
        EXPECT_EQ(added.width, 0.005);
        EXPECT_EQ(added.red, 1);
        EXPECT_EQ(added.green, 0);
    }
    // Four tools, four marks, four undo steps: a click counts as a complete edit for each marking
    // tool.
    EXPECT_EQ(v.editor.undoStack.peek().size(), 4u);
    state.tool = "Crop";
    gesture.change({50, 50}, {50, 50}, size);
    gesture.end();
    // Equal start and end points would make a crop with no area, so the recipe keeps the full
    // image, {0, 0, 1, 1}.
    EXPECT_EQ(v.editor.recipe.peek().crop, (ImageRect{0, 0, 1, 1}));

    // A drag that leaves the image is clamped to its edges; a crop returns the tool to View.
    gesture.change({100, 25}, {500, -40}, size);
    EXPECT_EQ(state.points, (std::vector<ImagePoint>{{0.5, 0.25}, {1, 0}}));
    // No end() came in between, so this continues the same drag and replaces its end point with
    // (1, 1). The crop then measures 1 - 0.5 = 0.5 by 1 - 0.25 = 0.75.
    gesture.change({100, 25}, {500, 140}, size);
    gesture.end();
    EXPECT_EQ(v.editor.recipe.peek().crop, (ImageRect{0.5, 0.25, 0.5, 0.75}));
    EXPECT_EQ(state.tool, "View");
    EXPECT_TRUE(state.points.empty());
    // The finished crop has just set the tool to View, so this drag tests that tool without
    // choosing it.
    gesture.change({0, 0}, {50, 50}, size);
    EXPECT_TRUE(state.points.empty()) << "the View tool draws nothing";

    // The same drag gives the same normalised points at zoom 1 and at zoom 4.
    state.tool = "Arrow";
    gesture.change({20, 10}, {60, 30}, size);
    const std::vector<ImagePoint> atOne = state.points;
    // Clearing by hand drops the drag without adding an arrow, as end() would. It also keeps the
    // comparison honest: if the second drag were ignored, the old points would otherwise still
    // match.
    state.points.clear();
    // At four times the size the positions are four times as large: 80/800 equals 20/200, and
    // 240/800 equals 60/200.
    gesture.change({80, 40}, {240, 120}, size * 4);
    EXPECT_EQ(state.points, atOne);
    state.points.clear();

    // Drags in the card form, with Before on or while busy collect nothing; Before switched on during
    // a drag discards it.
    ImageMarkupGesture card(state, v.editor, false);
    card.change({10, 10}, {20, 20}, size);
    EXPECT_TRUE(state.points.empty());
    state.before = true;
    gesture.change({10, 10}, {20, 20}, size);
    EXPECT_TRUE(state.points.empty());
    // Each flag is put back before the next is tried, so a refused drag has a single cause.
    state.before = false;
    v.editor.busy = true;
    gesture.change({10, 10}, {20, 20}, size);
    EXPECT_TRUE(state.points.empty());
    v.editor.busy = false;
    const std::size_t marks = v.editor.recipe.peek().marks.size();
    // Nothing blocks this drag, so it does collect points; the switch to Before comes while they
    // are held, and end() must throw them away without adding a mark.
    gesture.change({10, 10}, {20, 20}, size);
    state.before = true;
    gesture.end();
    EXPECT_EQ(v.editor.recipe.peek().marks.size(), marks);
    EXPECT_TRUE(state.points.empty());
}

// The limits are a stroke's own length, the number of annotations and the total number of points.
// The recipes are filled so that one limit is reached at a time.
TEST(ImageMarkupGesture, KeepsTheAnnotationLimits)
{
    Views v;
    ImageEditorViewState state;
    ImageMarkupGesture gesture(state, v.editor, true);
    const QSizeF size(100, 100);
    const std::string limitMessage = "Undo or clear markup before adding more annotations.";

    // A pen stroke stops growing at 2,000 points and is still added.
    state.tool = "Pen";
    for (int i = 0; i < 2500; ++i) {
        // The end point moves on every pass, so no two moves in a row are alike. Multiplying by
        // 1.0 makes the coordinate a double, as braces do not accept a narrowing conversion from
        // an int variable.
        gesture.change({0, 0}, {i % 100 * 1.0, 50}, size);
    }
    EXPECT_EQ(state.points.size(), 2000u);
    gesture.end();
    EXPECT_EQ(v.editor.recipe.peek().marks.back().points.size(), 2000u);

    // The 200th annotation is taken, the 201st refused with the message.
    ImageEditRecipe full;
    // One point per mark keeps the total near 200, far from the 10,000 point limit, so the refusal
    // below can come from the count alone.
    full.marks.assign(199, penOf(1));
    // Assigning the recipe directly bypasses the gesture, which is how a test can start one short
    // of the limit without 199 drags.
    v.editor.recipe = full;
    state.tool = "Rectangle";
    gesture.change({10, 10}, {20, 20}, size);
    gesture.end();
    EXPECT_EQ(v.editor.recipe.peek().marks.size(), 200u);
    gesture.change({10, 10}, {20, 20}, size);
    gesture.end();
    EXPECT_EQ(v.editor.recipe.peek().marks.size(), 200u);
    EXPECT_EQ(v.editor.error.peek(), limitMessage);

    // With 10,000 points already drawn a pen drag keeps only its start and ends with the message.
    v.editor.error = std::nullopt;
    // Two marks are far below the 200 allowed, so the total of 5,000 + 5,000 points is what stops
    // the stroke.
    full.marks = {penOf(5000), penOf(5000)};
    v.editor.recipe = full;
    state.tool = "Pen";
    gesture.change({0, 0}, {10, 10}, size);
    gesture.change({0, 0}, {20, 10}, size);
    EXPECT_EQ(state.points.size(), 1u);
    gesture.end();
    EXPECT_EQ(v.editor.recipe.peek().marks.size(), 2u);
    EXPECT_EQ(v.editor.error.peek(), limitMessage);
}

TEST(ImageEditorViews, DisplaySizeFitsTheBoxAndZooms)
{
    struct Case {
        QSizeF box;
        QSizeF image;
        double zoom;
        QSizeF expected;
    };
    // The smaller of the two side ratios decides the fit: for 800 by 400 in 400 by 300 it is
    // min(0.5, 0.75) = 0.5, giving 400 by 200, and zoom 4 multiplies that to 1600 by 800. In the
    // last two rows a side below 1 counts as 1, so 0.5 by 0 is scaled by min(400, 300) = 300 to
    // 150 by 0.
    const std::vector<Case> cases = {
        {{400, 300}, {800, 400}, 1, {400, 200}},
        {{400, 300}, {100, 300}, 1, {100, 300}},
        {{400, 300}, {800, 400}, 4, {1600, 800}},
        {{400, 300}, {0.5, 0}, 1, {150, 0}},
        {{400, 300}, {0, 0}, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSizeF size = imageDisplaySize(c.box, c.image, c.zoom);
        // A zero side could turn into a division by zero, so infinity and NaN are ruled out
        // explicitly.
        EXPECT_TRUE(std::isfinite(size.width()) && std::isfinite(size.height()));
        EXPECT_EQ(size, c.expected) << c.image.width() << "x" << c.image.height();
    }
}

// The toggle is tried from three starting points: nothing open, the editor expanded, and the
// editor in the full module. From the last, a single call must both clear the full module and set
// the expanded one.
TEST(ImageEditorViews, TheExpandButtonTogglesAndLeavesDeraDovodov)
{
    Views v;
    AppModel& model = *v.model;
    toggleImageEditorExpansion(model);
    EXPECT_EQ(model.expandedDesktopModule.peek(), DesktopModule::imageEditor);
    toggleImageEditorExpansion(model);
    EXPECT_EQ(model.expandedDesktopModule.peek(), std::nullopt);
    model.showFullDesktopModule(DesktopModule::imageEditor);
    toggleImageEditorExpansion(model);
    EXPECT_EQ(model.fullDesktopModule.peek(), std::nullopt);
    EXPECT_EQ(model.expandedDesktopModule.peek(), DesktopModule::imageEditor);
}

TEST(ImageEditorViews, TheControlPanelMakesEachDragOneStepAndKeepsItsSettingsOutOfUndo)
{
    Views v;
    v.loadPicture(120, 80);
    DesktopImageEditorModule workspace(*v.model, v.editor, true);
    workspace.resize(900, 600);
    auto* panel = workspace.findChild<ImageEditorControlPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isEnabled());

    // Dragging "Exposure" from 0 to 2 in many moves is one step; undo brings back 0.
    ImageEditorSliderRow* exposure = panel->row(ImageRecipeField::exposure);
    QSlider* slider = exposure->slider();
    // Holding the slider down in code gives the signals of a mouse drag: pressed here, moved for
    // each position, released at the end. The release is what closes the undo step.
    slider->setSliderDown(true);
    for (int position = 5000; position <= 8334; position += 100) {
        slider->setSliderPosition(position);
    }
    slider->setSliderPosition(8334);
    slider->setSliderDown(false);
    // Exposure is 0 at position 5000 and about 2 at 8334, so one position is worth roughly 0.0006;
    // hence a tolerance and not an exact match.
    EXPECT_NEAR(v.editor.recipe.peek().exposure, 2, 0.001);
    EXPECT_EQ(v.editor.undoStack.peek().size(), 1u);
    v.editor.undo();
    EXPECT_EQ(v.editor.recipe.peek().exposure, 0);
    EXPECT_EQ(slider->value(), 5000) << "the slider follows the recipe";
    // Pressing and letting go without moving adds nothing.
    slider->setSliderDown(true);
    slider->setSliderDown(false);
    EXPECT_TRUE(v.editor.undoStack.peek().empty());

    // A curve point in any order, a curve that need not rise.
    panel->curvePoint(1, 3)->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(v.editor.recipe.peek().color.curves[1][3], 0);
    EXPECT_EQ(v.editor.undoStack.peek().size(), 1u);

    // "Reset all edits" brings every slider back as one step.
    panel->row(ImageRecipeField::temperature)->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(v.editor.recipe.peek().color.temperature, -4000);
    // The expected text is built with the default locale, so the test holds whatever digit
    // grouping and decimal mark the machine uses.
    EXPECT_EQ(panel->row(ImageRecipeField::temperature)->valueLabel()->text(), QLocale().toString(-4000.0, 'f', 2));
    const std::size_t steps = v.editor.undoStack.peek().size();
    v.editor.resetAll();
    // A curve point and the temperature are both reset, yet the stack grows by one.
    EXPECT_EQ(v.editor.undoStack.peek().size(), steps + 1);
    EXPECT_EQ(panel->row(ImageRecipeField::temperature)->slider()->value(), 5000);
    EXPECT_EQ(panel->curvePoint(1, 3)->value(), 0.75);

    // Format, width and quality are settings, not edits.
    const std::size_t before = v.editor.undoStack.peek().size();
    // The workspace is never shown here, so isVisible() would be false throughout;
    // isVisibleTo(panel) tells whether the row would appear with its panel.
    EXPECT_FALSE(panel->qualityRow()->isVisibleTo(panel));
    panel->format()->setCurrentIndex(1);
    // Changing the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it. The same goes for setText and textEdited on the width field.
    emit panel->format()->activated(1);
    EXPECT_TRUE(v.editor.jpeg.peek());
    EXPECT_TRUE(panel->qualityRow()->isVisibleTo(panel));
    panel->qualityRow()->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_NEAR(v.editor.quality.peek(), 0.1, 1e-9);
    panel->widthField()->setText(QStringLiteral("640"));
    emit panel->widthField()->textEdited(QStringLiteral("640"));
    EXPECT_EQ(v.editor.exportWidth.peek(), 640);
    emit panel->format()->activated(0);
    EXPECT_FALSE(panel->qualityRow()->isVisibleTo(panel));
    // Going back to PNG hides the quality row but leaves the chosen 0.1 in place for a later
    // return to JPEG.
    EXPECT_NEAR(v.editor.quality.peek(), 0.1, 1e-9);
    EXPECT_EQ(v.editor.undoStack.peek().size(), before);
    // Work may still be pending only if it is a preview asleep on the clock; with no sleeper there
    // must be nothing left to do.
    EXPECT_FALSE(v.editor.hasPendingWork() && v.clock->sleeperCount() == 0);

    // Text to place keeps 500 characters.
    panel->textField()->setText(QString(600, QLatin1Char('x')));
    EXPECT_EQ(panel->textField()->text().size(), 500);
    EXPECT_EQ(workspace.state().text.size(), 500);

    // The Before switch disables the panel.
    workspace.state().before = true;
    // Switching busy on and off gives the workspace a change to react to after the plain write to
    // before. It ends as false, so busy is not what keeps the panel disabled.
    v.editor.busy = true;
    v.editor.busy = false;
    // The widget tested is two levels above the panel; in Qt, disabling an ancestor disables its
    // children too.
    EXPECT_FALSE(panel->parentWidget()->parentWidget()->isEnabled());
}

TEST(ImageEditorViewsScreenshot, ChildShowsTheCardAndTheWorkspace)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardAndWorkspaceOnAVirtualDisplay";
    }
    Views v;
    // The empty card shows an editor of its own that has never opened anything.
    ImageEditorModel emptyEditor(v.support.file("Empty"), v.clock);
    v.loadPicture(640, 420);
    ImageMarkup arrow;
    arrow.kind = "Arrow";
    arrow.points = {{0.2, 0.8}, {0.55, 0.45}};
    arrow.width = 0.008;
    v.editor.addMark(arrow);
    ImageMarkup label;
    label.kind = "Text";
    label.text = "Harbour";
    label.points = {{0.58, 0.3}};
    label.width = 0.008;
    label.red = 1;
    label.green = 1;
    label.blue = 1;
    v.editor.addMark(label);
    v.editor.setValue(0.4, ImageRecipeField::exposure);
    // Setting the value alone leaves the edit open; committing closes it before the clock is moved
    // and the preview rendered.
    v.editor.commitEdit();
    v.clock->advance(60ms);
    v.settle();

    // Declared after both editors, the window is destroyed before them, along with the cards its
    // layouts gave it as children.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Image editor"));
    auto* row = new QHBoxLayout(&window);
    auto* cards = new QVBoxLayout;
    auto* emptyCard = new DesktopImageEditorModule(*v.model, emptyEditor, false);
    auto* card = new DesktopImageEditorModule(*v.model, v.editor, false);
    for (QWidget* each : {static_cast<QWidget*>(emptyCard), static_cast<QWidget*>(card)}) {
        each->setFixedWidth(300);
        cards->addWidget(each);
    }
    cards->addStretch(1);
    row->addLayout(cards);
    // The workspace and the second card show the same editor, so the picture must look alike in
    // both forms.
    auto* workspace = new DesktopImageEditorModule(*v.model, v.editor, true);
    workspace->setFixedSize(900, 640);
    row->addWidget(workspace);
    window.resize(1240, 660);
    window.show();
    // A drag under way with the rectangle tool shows its outline.
    workspace->state().tool = QStringLiteral("Rectangle");
    workspace->stateChanged();
    testing::runEventsFor(600ms);
    // The drag is left without end() so the outline stays on screen. It comes after the event loop
    // has run because the content's size, which scales the points, is settled by then.
    workspace->gesture().change({60, 40}, {220, 160}, QSizeF(workspace->canvas()->content()->size()));
    workspace->canvas()->content()->update();
    testing::runEventsFor(400ms);
    EXPECT_EQ(emptyCard->findChild<QLabel*>(QStringLiteral("imageEditorEmptyText"))->text(),
        QStringLiteral("Drop an image, open a file, or paste"));
    EXPECT_FALSE(workspace->findChild<QPushButton*>(QStringLiteral("imageEditorExport"))->isHidden());
    // The line gives the parent the window to capture. std::endl flushes it; left in a buffer, it
    // could stay unseen while this process waits.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(ImageEditorViewsScreenshot, CardAndWorkspaceOnAVirtualDisplay)
{
    // Skipping when the variable is set keeps a child process from starting children of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The child is chosen by its full test name as text, so renaming that test means changing this
    // string as well.
    testing::captureChildPictures("ImageEditorViewsScreenshot.ChildShowsTheCardAndTheWorkspace", childVariable,
        {std::string("image-editor-card-and-workspace.png")}, 5000);
}

// A variable of its own keeps this pair apart from the others, so starting this child does not
// wake the card test's child.
constexpr const char* expandedChildVariable = "QUILLFEN_IMAGE_EDITOR_EXPANDED_CHILD";

// The expanded module panel gives the editor its whole height: the canvas takes what the tool, zoom and
// size rows leave, the zoom row sits below the picture, and the picture is drawn at a size one can edit.
TEST(ImageEditorViewsScreenshot, ChildShowsTheExpandedPanel)
{
    const char* handshake = std::getenv(expandedChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheExpandedPanelUsesItsWholeWindow";
    }
    // At Standard text, then at Large: the panel's text follows the application's text size.
    double standardPointSize = 0;
    // Standard must come first, as its font size is the base for the Large check. The step numbers
    // the waits, ".1" and ".2", in the order of the parent's two picture names.
    for (const auto& [size, step] : {std::pair{AppFontSize::standard, 1}, std::pair{AppFontSize::large, 2}}) {
        // A new model for each size keeps the first pass's settings and picture out of the second.
        // The root below is declared later, so it is destroyed before the model it shows.
        Views v;
        registerImageEditorCards();
        v.model->usesDarkDesktopAppearance.set(true);
        v.model->appFontSize = size;
        v.loadPicture(640, 420);
        v.model->expandedDesktopModule.set(DesktopModule::imageEditor);
        DesktopExpandedModuleRoot root(*v.model);
        root.setWindowTitle(QStringLiteral("Expanded image editor"));
        root.resize(1100, 780);
        root.show();
        testing::runEventsFor(600ms);
        auto* canvas = root.findChild<ImageEditorCanvas*>(QStringLiteral("imageEditorCanvas"));
        auto* zoom = root.findChild<QSlider*>(QStringLiteral("imageEditorZoom"));
        auto* module = root.findChild<DesktopImageEditorModule*>();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(zoom, nullptr);
        ASSERT_NE(module, nullptr);
        // The canvas and the zoom slider sit in different parents, so both are mapped to the root
        // before their positions are compared.
        const QRect canvasFrame(canvas->mapTo(&root, QPoint(0, 0)), canvas->size());
        EXPECT_GE(canvasFrame.height(), 450) << "the canvas takes the panel's height";
        EXPECT_GE(zoom->mapTo(&root, QPoint(0, 0)).y(), canvasFrame.bottom()) << "the zoom row is below the picture";
        EXPECT_GE(canvas->content()->width(), 500) << "the picture fits the canvas, not a thumbnail";
        // The first pass records the size and the second compares with it, so the test checks the
        // ratio between the two settings and does not depend on the machine's base font.
        if (size == AppFontSize::standard)
            standardPointSize = module->font().pointSizeF();
        else
            EXPECT_NEAR(module->font().pointSizeF(), standardPointSize * scale(AppFontSize::large), 0.01)
                << "the panel's text at Large";
        std::cout << "READY " << root.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(step));
    }
}

TEST(ImageEditorViewsScreenshot, TheExpandedPanelUsesItsWholeWindow)
{
    if (std::getenv(expandedChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("ImageEditorViewsScreenshot.ChildShowsTheExpandedPanel", expandedChildVariable,
        {std::string("image-editor-expanded-panel.png"), std::string("image-editor-expanded-panel-large.png")}, 5000);
}

// The card's states as a user meets them: no image, an image being edited, an export running.
struct CardState {
    // A state is a name for failure messages and a function that brings new Views into that state
    // before the card is built.
    const char* name;
    std::function<void(Views&)> apply;
};

std::vector<CardState> cardStates()
{
    return {
        {"no image", [](Views&) {}},
        {"an image", [](Views& v) { v.loadPicture(640, 420); }},
        {"working on an image",
            [](Views& v) {
                // The picture must be loaded before busy is set: settle() waits for busy to be
                // false, so in the other order it would run out its 20 seconds and report a
                // failure.
                v.loadPicture(640, 420);
                // The text is set before the flag, so it is already there when busy turns true.
                v.editor.busyActivity = std::string("Exporting PNG\u2026");
                v.editor.busy = true;
            }},
    };
}

// The caller owns the result, which refers to the model in v and so must be destroyed before v.
std::unique_ptr<testing::SingleCardColumn> showState(Views& v, const CardState& state, QWidget* parent = nullptr)
{
    registerImageEditorCards();
    v.model->usesDarkDesktopAppearance.set(true);
    // The state is applied before the column exists, so the card is first built and measured in
    // the state under test.
    state.apply(v);
    auto shown = std::make_unique<testing::SingleCardColumn>(*v.model, DesktopModule::imageEditor, parent);
    shown->settle();
    return shown;
}

constexpr const char* statesChildVariable = "QUILLFEN_IMAGE_EDITOR_STATES_CHILD";

// In a dashboard column sized by the height estimates, the card keeps every control and text within its
// frame in each state.
TEST(ImageEditorViewsScreenshot, EveryStateFitsTheCardsFrame)
{
    for (const CardState& state : cardStates()) {
        Views v;
        const auto shown = showState(v, state);
        DesktopModuleCard* card = shown->card();
        ASSERT_NE(card, nullptr) << state.name;
        const auto* content = card->findChild<DesktopImageEditorModule*>();
        ASSERT_NE(content, nullptr) << state.name;
        for (const std::string& problem : testing::cardFrameProblems(card, content))
            ADD_FAILURE() << state.name << ": " << problem;
        // While it works, the indicator says what it is doing, in words beside it and in its name.
        const auto* progress = card->findChild<QWidget*>(QStringLiteral("imageEditorProgress"));
        const auto* busyText = card->findChild<QLabel*>(QStringLiteral("imageEditorBusyText"));
        ASSERT_TRUE(progress != nullptr && busyText != nullptr) << state.name;
        const bool working = v.editor.busy.peek();
        // Comparing with working covers both directions: the text must show while busy and must be
        // hidden in the two idle states.
        EXPECT_EQ(busyText->isVisibleTo(card), working) << state.name;
        if (working) {
            EXPECT_EQ(busyText->text(), QStringLiteral("Exporting PNG\u2026"));
            EXPECT_EQ(progress->accessibleName(), QStringLiteral("Exporting PNG\u2026"));
        }
        // The card's title row names the editor; the editor's buttons share that row.
        for (const auto* label : card->findChildren<QLabel*>()) {
            if (label->isVisibleTo(card) && label->text().contains(QStringLiteral("Image Editor")))
                ADD_FAILURE() << state.name << ": the card repeats its title in " << label->text().toStdString();
        }
        for (const char* name : {"imageEditorExpand", "imageEditorFullDesktop"}) {
            const auto* button = card->findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << state.name << ": " << name;
            EXPECT_TRUE(button->isVisibleTo(card)) << state.name << ": " << name;
            // The point (0, height) is the button's lower edge, so the whole button has to lie
            // within the top 20 pixels of the card.
            EXPECT_LE(button->mapTo(card, QPoint(0, button->height())).y(), 20) << state.name << ": " << name;
        }
    }
}

TEST(ImageEditorViewsScreenshot, TheCardsTitleRowButtonsExpandAndOpenDeraDovodov)
{
    Views v;
    const auto shown = showState(v, cardStates().front());
    ASSERT_NE(shown->card(), nullptr);
    auto* expand = shown->card()->findChild<QToolButton*>(QStringLiteral("imageEditorExpand"));
    auto* full = shown->card()->findChild<QToolButton*>(QStringLiteral("imageEditorFullDesktop"));
    ASSERT_NE(expand, nullptr);
    ASSERT_NE(full, nullptr);
    expand->click();
    EXPECT_EQ(v.model->expandedDesktopModule.peek(), DesktopModule::imageEditor);
    // The module is already expanded at this point, so the second button is tested from that state
    // and not from a fresh card.
    full->click();
    EXPECT_EQ(v.model->fullDesktopModule.peek(), DesktopModule::imageEditor);
}

TEST(ImageEditorViewsScreenshot, ChildShowsTheCardStates)
{
    const char* done = std::getenv(statesChildVariable);
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of CardStatesOnAVirtualDisplay";
    const auto states = cardStates();
    std::vector<std::unique_ptr<Views>> views;
    // Declared after views, the columns are destroyed first, so none outlives the model it shows.
    std::vector<std::unique_ptr<testing::SingleCardColumn>> columns;
    // The first Views is made ahead of the window because it brings up the application, which Qt
    // needs before any widget. The loop therefore adds a new one from the second state on.
    views.push_back(std::make_unique<Views>());
    QWidget window;
    QGridLayout* grid = testing::showStatesWindow(window, QStringLiteral("Image editor card states"), QSize(1180, 420));
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (i > 0)
            views.push_back(std::make_unique<Views>());
        columns.push_back(showState(*views.back(), states[i], &window));
        // The states stand side by side in one row, in the order cardStates() lists them, so a
        // single picture holds all three.
        grid->addWidget(&columns.back()->column(), 0, static_cast<int>(i), Qt::AlignTop);
    }
    testing::runEventsFor(500ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(done) + ".1");
}

// One picture name matches the child's single wait, ".1".
TEST(ImageEditorViewsScreenshot, CardStatesOnAVirtualDisplay)
{
    if (std::getenv(statesChildVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("ImageEditorViewsScreenshot.ChildShowsTheCardStates", statesChildVariable,
        {std::string("image-editor-card-states.png")});
}

} // namespace imageeditorviewstest
} // namespace quillfen
