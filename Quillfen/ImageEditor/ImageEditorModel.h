#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/ImageEditor/ImageEditRecipe.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QThreadPool;

namespace quillfen {

class Clock;
class ImageEditorWorker;

// A rendered or imported picture as the views see it; a new render is a new picture.
using ImageEditorPicture = std::shared_ptr<const QImage>;

// The editor's open and save panels: the application shows them as modal dialogs, tests script them.
class ImageEditorPanels {
public:
    virtual ~ImageEditorPanels() = default;
    // One image file to open; none when cancelled.
    virtual std::optional<std::string> chooseImage() = 0;
    // Where to export ("Edited Image.jpg" or "Edited Image.png" suggested); none when cancelled.
    virtual std::optional<std::string> chooseExportDestination(bool jpeg) = 0;
};

// What the general clipboard holds for a paste.
struct ImagePasteboardContents {
    std::vector<std::string> fileURLs; // in clipboard order
    std::optional<std::string> png;
    std::optional<std::string> tiff;
};

class ImagePasteboard {
public:
    virtual ~ImagePasteboard() = default;
    virtual ImagePasteboardContents read() = 0;
};

// The format an export file is written in, from its name as the user confirmed it: JPEG for ".jpg",
// ".jpeg" and ".jpe", PNG for ".png" (in any case), the editor's setting `jpeg` for a name without an
// extension; none for an extension naming a format the editor does not write.
std::optional<bool> imageExportIsJpeg(const std::string& path, bool jpeg);
// What the editor says when the confirmed name asks for a format it does not write.
inline constexpr const char* imageExportFormatMessage
    = "Zentrova exports PNG or JPEG images. Choose a file name ending in .png or .jpg.";

// The image editor as the views see it: the current recipe, the preview and the untouched import, the
// export settings, undo and redo of whole recipes, the busy flag and the last message. Every edit changes
// only the recipe and asks for a preview 60 ms later; a render that a newer one has overtaken shows
// nothing. All file and pixel work runs on one serialised worker queue. Main thread only.
class ImageEditorModel {
public:
    static constexpr int maximumUndoSteps = 60;
    static constexpr std::uintmax_t maximumPastedBytes = 100'000'000;

    ImageEditorModel(std::string directory, std::shared_ptr<Clock> clock);
    ~ImageEditorModel();
    ImageEditorModel(const ImageEditorModel&) = delete;
    ImageEditorModel& operator=(const ImageEditorModel&) = delete;

    Observable<ImageEditRecipe> recipe;
    Observable<ImageEditorPicture> preview;
    Observable<ImageEditorPicture> original;
    Observable<int> sourceWidth{0};
    Observable<int> sourceHeight{0};
    Observable<bool> busy{false};
    // What the editor is busy with, for the words beside its progress indicator ("Exporting PNG…").
    Observable<std::string> busyActivity;
    Observable<std::optional<std::string>> error;
    Observable<int> exportWidth{1600};
    Observable<bool> jpeg{false};
    Observable<double> quality{0.9};
    Observable<std::vector<ImageEditRecipe>> undoStack;
    Observable<std::vector<ImageEditRecipe>> redoStack;

    const std::string& directory() const { return m_directory; }
    void setPanels(std::shared_ptr<ImageEditorPanels> panels) { m_panels = std::move(panels); }
    void setPasteboard(std::shared_ptr<ImagePasteboard> pasteboard) { m_pasteboard = std::move(pasteboard); }

    void open();
    void paste();
    // Imports the image at `path`; a temporary file is deleted afterwards. Ignored while busy.
    void load(const std::string& path, bool temporary);
    // Restores the saved session the first time it is called, unless an import came first.
    void restoreIfNeeded();
    void exportImage();
    void undo();
    void redo();
    // `rect` is normalised to the displayed, already cropped image (origin top-left).
    void crop(const ImageRect& rect);
    void rotateLeft();
    void resetCrop();
    void flipHorizontal();
    void flipVertical();
    void clearMarkup();
    void resetAll();
    void addMark(const ImageMarkup& mark);
    void beginEdit();
    void setValue(double value, ImageRecipeField field);
    void scheduleRender();
    void commitEdit();
    // The export width the user typed: kept through later crops until the next import or restore.
    // Until then the export width follows the cropped picture's width, so that an export keeps the
    // crop's own size.
    void chooseExportWidth(int width);

    // True while an import, restore, export or preview render has not ended (a render waiting out its
    // debounce counts).
    bool hasPendingWork() const;

private:
    template <typename Change> void oneStepEdit(Change&& change);
    void followCropWidth();

    std::string m_directory;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ImageEditorWorker> m_worker;
    std::unique_ptr<QThreadPool> m_queue;
    std::shared_ptr<ImageEditorPanels> m_panels;
    std::shared_ptr<ImagePasteboard> m_pasteboard;
    TaskHandle m_renderTask;
    std::vector<TaskHandle> m_tasks;
    std::optional<ImageEditRecipe> m_beforeGesture;
    int m_generation = 0;
    bool m_didRestore = false;
    bool m_exportWidthChosen = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
