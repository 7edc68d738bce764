// The image editor's model: imports and restores through the worker, the debounced preview whose stale
// results are dropped, whole-recipe undo with one step per drag, the one-step edits and their
// annotations, paste and export.
#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "core/Uuid.h"

#include "tests/Quillfen/ImageEditor/ImageEditorTestSupport.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen {
namespace imageeditormodeltest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fileExists;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

// Encodes in memory, so no file is involved until a caller writes the bytes. The buffer must be
// open before the writer uses it. The picture is one flat colour, which matters where tests
// compare pictures.
std::string png(int width, int height, QColor color = Qt::gray)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes.toStdString();
}

using imageeditortesting::ScriptedClipboard;
using imageeditortesting::ScriptedPanels;

// Member order matters: `work` is built from `scratch`, and `model` from `work` and `clock`, in
// order of declaration. Destruction runs the other way, so the model is gone before its folder is.
struct Editor {
    Editor() { testing::ensureWidgetApplication("imageeditor_tests", "offscreen"); }

    TemporaryDirectory scratch;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::string work = scratch.file("ImageEditor");
    ImageEditorModel model{work, clock};

    // Lets the worker and the model's tasks run, after moving the clock by `advance`.
    void settle(std::chrono::milliseconds advance = 0ms)
    {
        // The clock moves before the wait, so work that falls due through the move is included in
        // it. With no advance, a delayed render stays pending, which lets tests look at the state
        // before it.
        if (advance > 0ms) {
            clock->advance(advance);
        }
        imageeditortesting::settle(model, *clock);
    }

    // Returns the full path, ready for load or a scripted panel. A name used twice in one test
    // replaces the earlier picture.
    std::string picture(const std::string& name, int width = 40, int height = 30)
    {
        writeFile(scratch.file(name), png(width, height));
        return scratch.file(name);
    }

    // The first wait finishes the import; the second passes the 60 ms delay, so nothing the import
    // left waiting can mix with the renders or session files a test looks at next.
    void load(const std::string& path)
    {
        model.load(path, false);
        settle();
        settle(60ms);
    }
};

TEST(ImageEditorModel, ImportShowsTheImageResetsTheEditAndTheSessionFollowsThePreview)
{
    Editor e;
    // Format, quality and an edit are set up before the import to tell apart what it keeps and
    // what it clears: the first two stay, while recipe and undo history start afresh.
    e.model.jpeg = true;
    e.model.quality = 0.5;
    e.model.setValue(2, ImageRecipeField::exposure);
    e.model.commitEdit();
    ASSERT_EQ(e.model.undoStack.peek().size(), 1u);

    e.model.load(e.picture("a.png", 40, 30), false);
    // The load returns before the picture has been read, and busy is already set by then.
    EXPECT_TRUE(e.model.busy.peek());
    e.settle();
    EXPECT_FALSE(e.model.busy.peek());
    ASSERT_TRUE(e.model.original.peek());
    EXPECT_EQ(e.model.original.peek()->size(), QSize(40, 30));
    // Until an edit is rendered, the preview is the original picture itself.
    EXPECT_EQ(e.model.preview.peek(), e.model.original.peek());
    EXPECT_EQ(e.model.sourceWidth.peek(), 40);
    EXPECT_EQ(e.model.sourceHeight.peek(), 30);
    EXPECT_EQ(e.model.exportWidth.peek(), 40);
    EXPECT_EQ(e.model.recipe.peek(), ImageEditRecipe());
    EXPECT_TRUE(e.model.undoStack.peek().empty());
    EXPECT_TRUE(e.model.jpeg.peek());
    EXPECT_EQ(e.model.quality.peek(), 0.5);
    EXPECT_EQ(e.model.error.peek(), std::nullopt);

    // An edit renders 60 ms later and the session file follows it.
    e.model.flipHorizontal();
    // 59 ms and then 1 ms test the delay at its edge: nothing is rendered at 59 ms, and the render
    // has happened at 60 ms.
    e.settle(59ms);
    EXPECT_EQ(e.model.preview.peek(), e.model.original.peek());
    e.settle(1ms);
    EXPECT_NE(e.model.preview.peek(), e.model.original.peek());
    // Read only after the render, because the session file is written following the preview and
    // not at the moment of the edit.
    const auto session = decodeImageEditorSession(readFile(e.work + "/session.json"));
    ASSERT_TRUE(session.ok());
    EXPECT_TRUE(session.value().recipe.flipX);

    // A failed import keeps everything.
    const ImageEditorPicture shown = e.model.preview.peek();
    // The import fails in the worker, so its effect can be checked only after the wait. The one
    // undo step found afterwards is the flip's; the successful import had cleared the earlier one.
    e.model.load(e.scratch.file("absent.png"), false);
    e.settle();
    EXPECT_TRUE(e.model.error.peek().has_value());
    EXPECT_EQ(e.model.preview.peek(), shown);
    EXPECT_TRUE(e.model.recipe.peek().flipX);
    EXPECT_EQ(e.model.undoStack.peek().size(), 1u);
}

TEST(ImageEditorModel, ADragIsOneUndoStepAndRendersOnce)
{
    Editor e;
    e.load(e.picture("a.png"));
    int renders = 0;
    // Observing starts after the picture is loaded, so changes of the preview during the import
    // are not counted.
    const ObserverConnection counting = e.model.preview.observe([&renders] { ++renders; });
    // Thirty changes, one each millisecond, take 30 ms and so end before the 60 ms delay has run
    // out even once. The last value is 30 × 2 / 30 = 2.
    for (int i = 1; i <= 30; ++i) {
        e.model.setValue(i * 2.0 / 30, ImageRecipeField::exposure);
        e.clock->advance(1ms);
    }
    e.model.commitEdit();
    e.settle(60ms);
    EXPECT_EQ(renders, 1);
    ASSERT_EQ(e.model.undoStack.peek().size(), 1u);
    EXPECT_EQ(e.model.recipe.peek().exposure, 2);
    // The step holds the recipe from before the drag, so undo goes straight to 0 and not to the
    // value before the last movement.
    e.model.undo();
    EXPECT_EQ(e.model.recipe.peek().exposure, 0);
    ASSERT_EQ(e.model.redoStack.peek().size(), 1u);

    // A drag back to where it started adds no step, keeps redo and still renders.
    e.settle(60ms);
    // The undo above scheduled a render of its own, which has finished by now and must not be
    // counted.
    renders = 0;
    e.model.setValue(1, ImageRecipeField::angle);
    e.model.setValue(0, ImageRecipeField::angle);
    e.model.commitEdit();
    e.settle(60ms);
    // The angle did change for a while, so a render is due, but the commit finds the recipe equal
    // to the one the drag began with and leaves both histories alone.
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(e.model.undoStack.peek().empty());
    EXPECT_EQ(e.model.redoStack.peek().size(), 1u);

    // A commit without a begun edit does nothing.
    e.model.commitEdit();
    // Had the commit scheduled a render or started a session write, work would be pending here.
    EXPECT_FALSE(e.model.hasPendingWork());

    // A new edit after an undo empties redo.
    e.model.flipVertical();
    EXPECT_TRUE(e.model.redoStack.peek().empty());
    // With redo emptied, this call has nothing to apply, and the flip stays the only undo step.
    e.model.redo();
    EXPECT_EQ(e.model.undoStack.peek().size(), 1u);
}

TEST(ImageEditorModel, KeepsTheNewest60StepsAndUndoRedoWalkThem)
{
    Editor e;
    // Both histories are empty at this point, and stepping through them must leave the recipe as
    // it is.
    e.model.undo();
    e.model.redo();
    EXPECT_EQ(e.model.recipe.peek(), ImageEditRecipe());
    // Each commit stores the recipe before it, so 61 commits store sharpness 0, 0.01 and so on up
    // to 0.60. That is one too many, and the oldest, 0, is dropped.
    for (int i = 1; i <= 61; ++i) {
        e.model.setValue(i / 100.0, ImageRecipeField::sharpness);
        e.model.commitEdit();
    }
    ASSERT_EQ(e.model.undoStack.peek().size(), 60u);
    EXPECT_EQ(e.model.undoStack.peek().front().sharpness, 0.01) << "the default recipe is gone";
    for (int i = 0; i < 60; ++i) {
        e.model.undo();
    }
    // Sixty undos end at the oldest step kept, 0.01; the default can no longer be reached. Each
    // undo moved a step to redo, so one redo gives 0.02.
    EXPECT_EQ(e.model.recipe.peek().sharpness, 0.01);
    EXPECT_EQ(e.model.redoStack.peek().size(), 60u);
    e.model.redo();
    EXPECT_EQ(e.model.recipe.peek().sharpness, 0.02);
}

TEST(ImageEditorModel, OneStepEditsKeepTheSelectionAndTheAnnotationsOnTheirContent)
{
    Editor e;
    e.load(e.picture("a.png", 400, 300));
    ImageMarkup mark;
    mark.kind = "Arrow";
    mark.points = {{0.75, 0.5}, {0.9, 0.9}};
    mark.width = 0.01;
    e.model.addMark(mark);
    e.model.crop({0.5, 0, 0.5, 1});
    EXPECT_EQ(e.model.recipe.peek().crop, (ImageRect{0.5, 0, 0.5, 1}));
    // The first point was at 0.75 and the crop starts at 0.5 with width 0.5, so (0.75 - 0.5) / 0.5
    // = 0.5. The stroke width is divided by the same 0.5.
    EXPECT_NEAR(e.model.recipe.peek().marks[0].points[0].x, 0.5, 1e-9);
    EXPECT_NEAR(e.model.recipe.peek().marks[0].width, 0.02, 1e-9);
    // A crop inside the crop composes with it.
    e.model.crop({0.5, 0.5, 0.5, 0.5});
    // The new crop is measured within the old one: x is 0.5 + 0.5 × 0.5 = 0.75 and the width 0.5 ×
    // 0.5 = 0.25, while y and height are taken from the full height. These fractions are exact in
    // binary, so plain equality works.
    EXPECT_EQ(e.model.recipe.peek().crop, (ImageRect{0.75, 0.5, 0.25, 0.5}));
    e.model.resetCrop();
    // Annotations are recalculated by a crop and not cut off, so removing the crop brings the
    // original numbers back, apart from rounding.
    EXPECT_NEAR(e.model.recipe.peek().marks[0].points[0].x, 0.75, 1e-9);
    EXPECT_NEAR(e.model.recipe.peek().marks[0].points[1].y, 0.9, 1e-9);
    EXPECT_NEAR(e.model.recipe.peek().marks[0].width, 0.01, 1e-9);

    e.model.crop({0.1, 0.2, 0.3, 0.4});
    e.model.flipHorizontal();
    // A copy is needed here, since the turns below replace the live recipe.
    const ImageEditRecipe before = e.model.recipe.peek();
    const std::size_t steps = e.model.undoStack.peek().size();
    // Four quarter turns make a full circle. The count has to wrap to where it started, as 4 is
    // not a valid number of turns, and crop and annotations return with it. Each turn is still an
    // undo step of its own.
    for (int i = 0; i < 4; ++i) {
        e.model.rotateLeft();
    }
    const ImageEditRecipe& after = e.model.recipe.peek();
    EXPECT_EQ(after.turns, before.turns);
    EXPECT_EQ(after.flipX, before.flipX);
    EXPECT_EQ(after.flipY, before.flipY);
    EXPECT_NEAR(after.crop.x, before.crop.x, 1e-12);
    EXPECT_NEAR(after.crop.y, before.crop.y, 1e-12);
    EXPECT_NEAR(after.crop.width, before.crop.width, 1e-12);
    EXPECT_NEAR(after.marks[0].points[0].x, before.marks[0].points[0].x, 1e-9);
    EXPECT_EQ(e.model.undoStack.peek().size(), steps + 4);

    e.model.clearMarkup();
    EXPECT_TRUE(e.model.recipe.peek().marks.empty());
    e.model.resetAll();
    EXPECT_EQ(e.model.recipe.peek(), ImageEditRecipe());
    const std::size_t total = e.model.undoStack.peek().size();
    // The recipe is already the default, so this reset changes nothing and must not add a step
    // that undo would appear to ignore.
    e.model.resetAll();
    EXPECT_EQ(e.model.undoStack.peek().size(), total) << "nothing changed, no step";
}

TEST(ImageEditorModel, OnlyTheLatestRenderReports)
{
    Editor e;
    // Without an image a render fails with the editor's message.
    e.model.scheduleRender();
    e.settle(60ms);
    EXPECT_EQ(e.model.error.peek(), std::optional<std::string>(message(ImageEditorFailure::invalid)));
    // Cleared so that the check at the end can only see an error from the renders that follow.
    e.model.error = std::nullopt;

    // A render that would fail but is overtaken says nothing; the newer one shows its picture.
    e.load(e.picture("a.png"));
    const ImageEditorPicture shown = e.model.preview.peek();
    ImageEditRecipe broken;
    broken.turns = 4;
    // Setting the recipe directly makes no undo step, and the test schedules the render itself.
    // Four turns are outside the valid range of 0 to 3, so this render would fail if it ran to its
    // end.
    e.model.recipe = broken;
    e.model.scheduleRender();
    // Half of the delay has passed, so the failing render is still waiting when the flip schedules
    // the newer one.
    e.clock->advance(30ms);
    e.model.recipe = ImageEditRecipe();
    e.model.flipVertical();
    e.settle(60ms);
    // The test picture has one flat colour, so a flip leaves its pixels looking alike; what
    // differs is the picture object the preview holds.
    EXPECT_NE(e.model.preview.peek(), shown);
    EXPECT_EQ(e.model.error.peek(), std::nullopt);
}

TEST(ImageEditorModel, RestoresOnceUnlessAnImportCameFirstAndFailsQuietly)
{
    Editor first;
    // The work folder holds no session yet, and that is not an error: nothing is shown and nothing
    // is reported.
    first.model.restoreIfNeeded();
    first.settle();
    EXPECT_EQ(first.model.error.peek(), std::nullopt);
    EXPECT_FALSE(first.model.original.peek());
    first.load(first.picture("a.png", 50, 20));
    first.model.setValue(1.5, ImageRecipeField::exposure);
    first.model.commitEdit();
    first.settle(60ms);

    // A second model on the same work folder stands for the next start of the program. The 7 put
    // into its export width shows that a restore overwrites it with the picture's own width.
    ImageEditorModel second(first.work, first.clock);
    second.exportWidth = 7;
    second.restoreIfNeeded();
    // The repeated call must neither start a second restore nor disturb the one that is running.
    second.restoreIfNeeded();
    QElapsedTimer timer;
    timer.start();
    // The fixture waits only for its own model, so this loop handles events for the second one.
    // The limit of 20 s of real time makes a stuck restore fail the test instead of hanging it.
    while (second.busy.peek() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(second.recipe.peek().exposure, 1.5);
    EXPECT_EQ(second.sourceWidth.peek(), 50);
    EXPECT_EQ(second.exportWidth.peek(), 50);
    ASSERT_TRUE(second.original.peek());

    // An import first: the later restore does nothing.
    Editor third;
    third.load(third.picture("b.png", 10, 10));
    third.model.recipe = ImageEditRecipe();
    third.model.restoreIfNeeded();
    // A restore sets busy at once, so finding it unset right after the call shows that none was
    // started.
    EXPECT_FALSE(third.model.busy.peek());
}

TEST(ImageEditorModel, AnUnreadableSessionIsSetAsideAndTheEditorSaysWhere)
{
    Editor first;
    first.load(first.picture("a.png", 50, 20));
    first.settle(60ms);
    // Written only after the import has settled; a session write still to come would replace this
    // cut-off text with a readable session.
    testing::writeFile(first.work + "/session.json", "{\"recipe\":");

    ImageEditorModel second(first.work, first.clock);
    second.restoreIfNeeded();
    QElapsedTimer timer;
    timer.start();
    while (second.busy.peek() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(second.original.peek());
    std::vector<std::filesystem::path> kept;
    for (const auto& item : std::filesystem::directory_iterator(first.work + "/Unreadable")) {
        kept.push_back(item.path());
    }
    // The session file is the one item set aside, with its bytes unchanged, and it was moved, so
    // the next start will not meet it again.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].extension(), ".json");
    EXPECT_EQ(testing::readFile(kept[0]), "{\"recipe\":");
    EXPECT_FALSE(testing::fileExists(first.work + "/session.json"));
    EXPECT_EQ(second.error.peek(),
        "The editing session of the last run could not be read. It was set aside, as it was, in “" + kept[0].string()
            + "”.");
}

// A small JPEG whose header claims `width` x `height`: the size is read from the header, before any
// pixel is decoded, so the claim is what a reader bounds.
std::string jpegClaiming(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    std::string data = bytes.toStdString();
    // The walk starts behind the two-byte start marker. A segment is 0xFF, a marker byte and a
    // big-endian length, and the loop condition keeps the writes up to at + 8 inside the data.
    for (std::size_t at = 2; at + 9 < data.size();) {
        const auto marker = static_cast<unsigned char>(data[at + 1]);
        const std::size_t length
            = (static_cast<unsigned char>(data[at + 2]) << 8) | static_cast<unsigned char>(data[at + 3]);
        // These two markers are the frame headers of baseline and progressive JPEG; the other
        // segments passed on the way do not carry the picture's size.
        if (marker == 0xC0 || marker == 0xC2) {
            // After marker, length and one precision byte come height and then width, high byte
            // first: 5000 is written as 0x13 0x88 and 9000 as 0x23 0x28.
            data[at + 5] = char(height >> 8);
            data[at + 6] = char(height & 0xFF);
            data[at + 7] = char(width >> 8);
            data[at + 8] = char(width & 0xFF);
            break;
        }
        // The length counts its own two bytes but not the two of the marker, hence the extra 2.
        at += 2 + length;
    }
    return data;
}

// The restored session's picture, grown past the bounds since: the editor says that the picture is too
// large and how large, not that the session is damaged.
TEST(ImageEditorModel, ARestoredPictureOverTheBoundsIsSaidToBeTooLarge)
{
    Editor first;
    first.load(first.picture("a.png", 50, 20));
    first.settle(60ms);
    std::vector<std::filesystem::path> pictures;
    // The model chooses the name of its stored picture, so the test finds it as the one regular
    // file that is not the session.
    for (const auto& item : std::filesystem::directory_iterator(first.work)) {
        if (item.is_regular_file() && item.path().filename() != "session.json") {
            pictures.push_back(item.path());
        }
    }
    ASSERT_EQ(pictures.size(), 1u);
    // The file keeps its name, so the session still leads to it. Its header claims 9000 × 5000 =
    // 45,000,000 pixels, over the limit of 40 megapixels, while the file itself is tiny, so the
    // pixel limit is the one that applies.
    testing::writeFile(pictures[0].string(), jpegClaiming(9000, 5000));

    ImageEditorModel second(first.work, first.clock);
    second.restoreIfNeeded();
    QElapsedTimer timer;
    timer.start();
    while (second.busy.peek() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::vector<std::filesystem::path> kept;
    for (const auto& item : std::filesystem::directory_iterator(first.work + "/Unreadable")) {
        kept.push_back(item.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(second.error.peek(),
        "The picture of the last editing session is too large to open: 45.0 megapixels (9000 × 5000), over the 40 "
        "megapixels and 100 MB the editor opens. The session was set aside, as it was, in “"
            + kept[0].string() + "”.");
}

TEST(ImageEditorModel, LoadIsIgnoredWhileBusy)
{
    Editor e;
    e.model.load(e.picture("a.png", 30, 30), false);
    e.model.load(e.picture("b.png", 20, 10), false);
    e.settle();
    // The second load is dropped and not queued: even after everything has settled, the first
    // picture is shown.
    EXPECT_EQ(e.model.sourceWidth.peek(), 30);
}

TEST(ImageEditorModel, PastesAFileItselfOrImageDataThroughATemporaryFile)
{
    Editor e;
    auto clipboard = std::make_shared<ScriptedClipboard>();
    e.model.setPasteboard(clipboard);
    e.model.paste();
    EXPECT_EQ(e.model.error.peek(), std::optional<std::string>("Copy an image first."));

    const std::string file = e.picture("copied.png", 12, 8);
    // With several files on the clipboard the first is taken: the width becomes 12, not 5.
    clipboard->contents.fileURLs = {fileURLFromPath(file), fileURLFromPath(e.picture("second.png", 5, 5))};
    e.model.paste();
    e.settle();
    EXPECT_EQ(e.model.sourceWidth.peek(), 12);
    EXPECT_TRUE(fileExists(file)) << "the copied file itself, kept";

    // Image data goes through a temporary file, which is gone once imported.
    clipboard->contents = {};
    // The bytes in this field are a PNG; the import succeeds all the same.
    clipboard->contents.tiff = png(9, 6);
    e.model.paste();
    e.settle();
    EXPECT_EQ(e.model.sourceWidth.peek(), 9);
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        // The temporary folder is shared with other programs, so only files named with a UUID are
        // looked at, and only content equal to the clipboard's counts as left behind.
        if (entry.is_regular_file() && Uuid::fromString(entry.path().filename().string())) {
            EXPECT_NE(readFile(entry.path().string()), *clipboard->contents.tiff) << "left behind: " << entry.path();
        }
    }

    e.model.error = std::nullopt;
    // One byte over 100,000,000. The small picture from before is still in the tiff field, so the
    // refusal has to come from this one. It is checked without waiting, since the error is set
    // before paste returns.
    clipboard->contents.png = std::string(100'000'001, 'x');
    e.model.paste();
    EXPECT_EQ(e.model.error.peek(), std::optional<std::string>(message(ImageEditorFailure::tooLarge)));
}

TEST(ImageEditorModel, ExportsTheRecipeOfTheConfirmationAndShowsRefusals)
{
    Editor e;
    auto panels = std::make_shared<ScriptedPanels>();
    e.model.setPanels(panels);
    e.model.exportImage();
    // The scripted panel has no destination yet, which counts as cancelling, so no export starts.
    EXPECT_FALSE(e.model.busy.peek()) << "cancelled";

    panels->image = e.picture("a.png", 40, 20);
    e.model.open();
    e.settle();
    EXPECT_EQ(e.model.sourceWidth.peek(), 40);
    e.model.exportWidth = 20;
    e.model.jpeg = true;
    panels->destination = e.scratch.file("edited.jpg");
    e.model.exportImage();
    EXPECT_TRUE(e.model.busy.peek());
    e.model.flipHorizontal(); // after the confirmation: not exported
    e.settle();
    // One entry for each time the export panel was shown, with the JPEG setting of that moment;
    // the cancelled attempt is the first.
    EXPECT_EQ(panels->exportAsked, std::vector<bool>({false, true}));
    // The height follows the chosen width in the picture's proportions: 40 × 20 at width 20 gives
    // 20 × 10.
    EXPECT_EQ(QImage(QString::fromStdString(*panels->destination)).size(), QSize(20, 10));
    EXPECT_EQ(e.model.error.peek(), std::nullopt);

    // The destination is now the very file that was opened, and the export is refused so that the
    // source is not overwritten.
    panels->destination = *panels->image;
    e.model.exportImage();
    e.settle();
    EXPECT_EQ(e.model.error.peek(), std::optional<std::string>(message(ImageEditorFailure::invalid)));
}

// The confirmed name decides the format: a ".jpg" name holds JPEG data whatever the picker says, a
// name the editor cannot write is refused with a message and nothing is written.
TEST(ImageEditorModel, TheExportFormatFollowsTheFileName)
{
    struct Case {
        const char* name;
        bool setting;
        std::optional<bool> jpeg;
    };
    // The last extension of the file name decides, whatever its case: "a.jpg.gif" is refused as a
    // GIF. Without an extension the setting applies, and a dot in a folder's name is not an
    // extension, as "folder.png/a" shows.
    for (const Case& c : {Case{"a.jpg", false, true}, Case{"a.JPEG", false, true}, Case{"a.jpe", false, true},
             Case{"a.png", true, false}, Case{"a.PNG", true, false}, Case{"a", true, true}, Case{"a", false, false},
             Case{"a.webp", true, std::nullopt}, Case{"a.jpg.gif", false, std::nullopt},
             Case{"folder.png/a", true, true}}) {
        EXPECT_EQ(imageExportIsJpeg(c.name, c.setting), c.jpeg) << c.name << " " << c.setting;
    }

    Editor e;
    auto panels = std::make_shared<ScriptedPanels>();
    e.model.setPanels(panels);
    e.load(e.picture("source.png", 40, 20));
    const auto signature = [](const std::string& path) { return readFile(path).substr(0, 4); };
    // Here and in the PNG export below, the setting contradicts the name, so a correct result can
    // only come from the name.
    e.model.jpeg = false;
    panels->destination = e.scratch.file("photo.jpg");
    e.model.exportImage();
    e.settle();
    EXPECT_EQ(e.model.error.peek(), std::nullopt);
    EXPECT_EQ(signature(*panels->destination).substr(0, 2), std::string("\xFF\xD8")) << "JPEG data";
    // The text stays after the export has finished, so it can still be read here although busy is
    // over.
    EXPECT_EQ(e.model.busyActivity.peek(), "Exporting JPEG\u2026") << "the indicator said what was written";

    e.model.jpeg = true;
    panels->destination = e.scratch.file("photo.png");
    e.model.exportImage();
    e.settle();
    EXPECT_EQ(signature(*panels->destination), std::string("\x89PNG")) << "PNG data";
    EXPECT_EQ(e.model.busyActivity.peek(), "Exporting PNG\u2026");

    panels->destination = e.scratch.file("photo.webp");
    e.model.exportImage();
    e.settle();
    // The refusal leaves no file behind and does not leave the editor busy.
    EXPECT_EQ(e.model.error.peek(), std::optional<std::string>(imageExportFormatMessage));
    EXPECT_FALSE(fs::exists(*panels->destination));
    EXPECT_FALSE(e.model.busy.peek());
}

// A crop exports at its own size; a width the user types holds over later crops until the next
// import.
TEST(ImageEditorModel, ACropExportsAtItsOwnSizeUnlessAnotherWidthWasChosen)
{
    Editor e;
    auto panels = std::make_shared<ScriptedPanels>();
    e.model.setPanels(panels);
    e.load(e.picture("wide.png", 1280, 1184));
    ASSERT_EQ(e.model.exportWidth.peek(), 1280);
    // Fractions that binary numbers hold exactly: 520 × 444 pixels.
    e.model.crop(ImageRect{0.125, 0.25, 13.0 / 32, 3.0 / 8});
    e.settle(60ms);
    // The export width follows the crop by itself: 1280 × 13/32 = 520, and the height is 1184 ×
    // 3/8 = 444.
    EXPECT_EQ(e.model.exportWidth.peek(), 520);
    // Runs a complete export and takes the size from the written file, so the result does not rest
    // on what the model says about itself.
    const auto exported = [&](const std::string& name) {
        panels->destination = e.scratch.file(name);
        e.model.exportImage();
        e.settle();
        EXPECT_EQ(e.model.error.peek(), std::nullopt);
        return QImage(QString::fromStdString(*panels->destination)).size();
    };
    EXPECT_EQ(exported("crop.png"), QSize(520, 444));

    // From here the width is the user's choice and no longer follows the crop. After the quarter
    // turn the crop is 444 pixels wide, yet 254 remains.
    e.model.chooseExportWidth(254);
    e.model.rotateLeft();
    e.settle(60ms);
    EXPECT_EQ(e.model.exportWidth.peek(), 254);
    EXPECT_EQ(exported("chosen.png").width(), 254);

    // The import forgets the chosen 254, so half of 300 × 200 is exported at its own 150 × 100.
    e.load(e.picture("next.png", 300, 200));
    e.model.crop(ImageRect{0, 0, 0.5, 0.5});
    e.settle(60ms);
    EXPECT_EQ(exported("next-crop.png"), QSize(150, 100));
}

} // namespace imageeditormodeltest
} // namespace quillfen
