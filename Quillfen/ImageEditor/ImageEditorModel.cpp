/*
 * Turns edits and file actions into recipe changes on the caller's thread and into jobs on a
 * one-thread pool, whose results reach the observables through coroutines. An edit takes a
 * snapshot in beginEdit, goes onto the undo stack in commitEdit and asks scheduleRender for a
 * preview, which waits, renders the worker's thumbnail, shows it and then saves the session.
 * Import, restore and export are tasks in m_tasks during which `busy` is set, while the render has
 * a handle of its own so that a newer one can replace it. m_generation tells a late render that it
 * was overtaken, and m_alive tells a resumed coroutine that the model is gone.
 */
#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "core/Uuid.h"

#include <QCoroFuture>
#include <QImage>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace quillfen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs `work` on the worker's queue; the result comes back through a shared pointer, so results need
// no default value. Callers keep the future in a named variable before awaiting it: GCC 12 destroys a
// temporary inside a co_await expression twice.
template <typename Work> auto onWorker(QThreadPool* queue, const std::shared_ptr<ImageEditorWorker>& worker, Work work)
{
    using R = decltype(work(*worker));
    // The job holds its own reference to the worker, so the worker outlives a job still using it.
    return QtConcurrent::run(queue, [worker, work = std::move(work)] { return std::make_shared<R>(work(*worker)); });
}

// Copying a QImage shares its pixels, so this costs one small allocation. The pointer is new on
// each call, so two pictures differ as pointers even when their pixels are equal.
ImageEditorPicture pictureOf(const QImage& image)
{
    return std::make_shared<const QImage>(image);
}

} // namespace

// The worker is built from m_directory, not from the parameter, which has been moved from by then.
// This relies on m_directory being declared before m_worker in the class.
ImageEditorModel::ImageEditorModel(std::string directory, std::shared_ptr<Clock> clock)
    : m_directory(std::move(directory))
    , m_clock(std::move(clock))
    , m_worker(std::make_shared<ImageEditorWorker>(m_directory))
    , m_queue(std::make_unique<QThreadPool>())
{
    // One thread: the worker's operations run one at a time, in the order they were asked for.
    m_queue->setMaxThreadCount(1);
}

ImageEditorModel::~ImageEditorModel()
{
    // Import, restore and export do not look at their cancellation token. What keeps them off a
    // destroyed model is the m_alive check after each await; m_alive is the last member declared,
    // so it is the first to go.
    m_renderTask.cancel();
    for (const TaskHandle& task : m_tasks) {
        task.cancel();
    }
    // Blocks until the pool's jobs have ended, so that a session or export being written is not
    // cut off halfway.
    m_queue->waitForDone();
}

bool ImageEditorModel::hasPendingWork() const
{
    // m_renderTask holds no task before the first scheduleRender, hence isValid is asked first.
    if (m_renderTask.isValid() && !m_renderTask.isFinished()) {
        return true;
    }
    return std::any_of(m_tasks.begin(), m_tasks.end(), [](const TaskHandle& task) { return !task.isFinished(); });
}

void ImageEditorModel::open()
{
    // `busy` is tested before the panel opens, so the user is not asked for a file that load would
    // then ignore.
    if (!m_panels || busy.peek()) {
        return;
    }
    if (const auto chosen = m_panels->chooseImage()) {
        load(*chosen, false);
    }
}

void ImageEditorModel::paste()
{
    if (!m_pasteboard) {
        error = std::optional<std::string>("Copy an image first.");
        return;
    }
    const ImagePasteboardContents contents = m_pasteboard->read();
    // A copied file wins over pixel data, and only the first one in clipboard order is opened.
    if (!contents.fileURLs.empty()) {
        load(pathFromFileURL(contents.fileURLs.front()), false);
        return;
    }
    // PNG wins over TIFF when both are there. Both branches name members of `contents`, so the
    // reference binds to one of them and no image bytes are copied.
    const std::optional<std::string>& data = contents.png ? contents.png : contents.tiff;
    if (!data) {
        error = std::optional<std::string>("Copy an image first.");
        return;
    }
    // Exactly 100,000,000 bytes still pass; anything larger is refused before a byte reaches the
    // disk.
    if (data->size() > maximumPastedBytes) {
        error = std::optional<std::string>(message(ImageEditorFailure::tooLarge));
        return;
    }
    // The worker opens paths, not bytes, so the pasted data goes through a file with a random
    // name, which load is told to delete.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const std::string path = (fs::path(folder.toStdString()) / Uuid::random().toString()).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data->data(), static_cast<std::streamsize>(data->size()));
    out.close();
    // Tested only after close, which flushes: the one check covers a file that could not be
    // created, a failed write and a disk that fills up at the last moment.
    if (!out) {
        std::error_code ignored;
        fs::remove(path, ignored);
        error = std::optional<std::string>(std::string("The pasted image could not be written: ") + path);
        return;
    }
    load(path, true);
}

void ImageEditorModel::load(const std::string& path, bool temporary)
{
    if (busy.peek()) {
        return;
    }
    // Set before the import has succeeded, so that a later restoreIfNeeded cannot put the last
    // session over the picture being opened.
    m_didRestore = true;
    busyActivity = std::string("Opening the image\u2026");
    busy = true;
    // Makes a render that is already on the queue stale, so the old picture's preview cannot
    // appear over the new one.
    ++m_generation;
    m_renderTask.cancel();
    // Finished handles are dropped here and in exportImage, so the list does not grow with every
    // picture opened.
    std::erase_if(m_tasks, [](const TaskHandle& task) { return task.isFinished(); });
    std::weak_ptr<bool> alive = m_alive;
    m_tasks.push_back(TaskHandle::start([this, alive, path, temporary](CancellationToken) -> QCoro::Task<> {
        auto openedWork
            = onWorker(m_queue.get(), m_worker, [path](ImageEditorWorker& worker) { return worker.open(path, true); });
        const auto opened = co_await openedWork;
        // Comes before the m_alive check, so the temporary file goes even when the model no longer
        // exists, and also when opening failed. After a success the worker has its own copy.
        if (temporary) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        if (alive.expired()) {
            co_return;
        }
        // On failure the earlier picture, its recipe and its undo steps stay as they were.
        if (!*opened) {
            error = std::optional<std::string>(opened->error().description());
            busy = false;
            co_return;
        }
        const ImageEditorOpened& image = opened->value();
        // The untouched thumbnail serves as the preview until the first render arrives.
        original = pictureOf(image.thumbnail);
        preview = original.peek();
        sourceWidth = image.width;
        sourceHeight = image.height;
        exportWidth = image.width;
        m_exportWidthChosen = false;
        recipe = ImageEditRecipe();
        // The old steps describe edits of another picture, so they are dropped rather than carried
        // over.
        undoStack = std::vector<ImageEditRecipe>();
        redoStack = std::vector<ImageEditRecipe>();
        // Without this, a commitEdit arriving after the import would push the old picture's recipe
        // onto the new undo stack.
        m_beforeGesture.reset();
        const ImageEditRecipe fresh = recipe.peek();
        auto savedWork = onWorker(
            m_queue.get(), m_worker, [fresh](ImageEditorWorker& worker) { return worker.saveSession(fresh); });
        const auto saved = co_await savedWork;
        if (alive.expired()) {
            co_return;
        }
        if (!*saved) {
            error = std::optional<std::string>(saved->error().description());
        } else {
            scheduleRender();
        }
        busy = false;
    }));
}

void ImageEditorModel::restoreIfNeeded()
{
    if (m_didRestore) {
        return;
    }
    // Set before the work starts, so a second call during a running restore does nothing.
    m_didRestore = true;
    busyActivity = std::string("Opening the last image\u2026");
    busy = true;
    std::weak_ptr<bool> alive = m_alive;
    m_tasks.push_back(TaskHandle::start([this, alive](CancellationToken) -> QCoro::Task<> {
        const Date now = m_clock->now();
        // Restoring and setting aside share one job: between two separate jobs another one could
        // run and write the session file.
        auto restoredWork = onWorker(m_queue.get(), m_worker, [now](ImageEditorWorker& worker) {
            auto restored = worker.restoreSession();
            // One that does not restore is set aside before any later save could replace it.
            std::optional<Result<std::string, std::string>> setAside;
            if (!restored) {
                setAside = worker.setAsideSession(now);
            }
            return std::make_pair(std::move(restored), std::move(setAside));
        });
        const auto outcome = co_await restoredWork;
        if (alive.expired()) {
            co_return;
        }
        const auto& [restored, setAside] = *outcome;
        // A missing session leaves the editor empty, without a message; an unreadable one says where
        // it was set aside.
        // A picture that did not open is no damage of the session: the sentence says what was refused (a
        // picture over the bounds, how large it is).
        const bool picture = !restored && restored.error().concernsPicture;
        std::string unread = "The editing session of the last run could not be read";
        // Here systemMessage holds the size text from the worker, for instance "48.0 megapixels
        // (8000 × 6000)". A session file that is itself too large has concernsPicture unset and
        // keeps the general sentence.
        if (picture && restored.error().failure == ImageEditorFailure::tooLarge) {
            unread = "The picture of the last editing session is too large to open: " + restored.error().systemMessage
                + ", over the 40 megapixels and 100 MB the editor opens";
        } else if (picture) {
            // The sentences below add their own punctuation, so the reason's final full stops are
            // removed to avoid "..".
            std::string reason = restored.error().description();
            while (!reason.empty() && reason.back() == '.') {
                reason.pop_back();
            }
            unread = "The picture of the last editing session could not be opened: " + reason;
        }
        const std::string setAsideWhat = picture ? "The session" : "It";
        // `setAside` is empty when the session was restored and also when there was no session
        // file. Neither branch runs then, and `unread` is never shown.
        if (setAside && setAside->ok()) {
            error = std::optional<std::string>(
                unread + ". " + setAsideWhat + " was set aside, as it was, in “" + setAside->value() + "”.");
        } else if (setAside) {
            error = std::optional<std::string>(unread + (picture ? ". The session" : ", and it")
                + " could not be set aside: " + setAside->error() + " It was left as it was.");
        }
        if (restored) {
            const ImageEditorRestored& session = restored.value();
            // Unlike load, this does not show the thumbnail as the preview: the restored recipe
            // may hold edits, so the first preview is the rendered one.
            original = pictureOf(session.image.thumbnail);
            sourceWidth = session.image.width;
            sourceHeight = session.image.height;
            // The session does not store a typed width, so scheduleRender takes the export width
            // from the restored crop.
            m_exportWidthChosen = false;
            recipe = session.recipe;
            scheduleRender();
        }
        busy = false;
    }));
}

std::optional<bool> imageExportIsJpeg(const std::string& path, bool jpeg)
{
    // A name that only starts with a dot has no extension for std::filesystem, so ".png" alone
    // follows `jpeg`, as "photo" does. "photo.v2" has the extension ".v2" and gives none.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char character) { return char(std::tolower(character)); });
    if (extension.empty()) {
        return jpeg;
    }
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe") {
        return true;
    }
    if (extension == ".png") {
        return false;
    }
    return std::nullopt;
}

void ImageEditorModel::exportImage()
{
    if (!m_panels) {
        return;
    }
    const auto destination = m_panels->chooseExportDestination(jpeg.peek());
    if (!destination) {
        return;
    }
    // The name the user confirmed decides the format, so that "photo.jpg" never holds PNG data.
    const std::optional<bool> format = imageExportIsJpeg(*destination, jpeg.peek());
    if (!format) {
        error = std::optional<std::string>(imageExportFormatMessage);
        return;
    }
    const bool asJpeg = *format;
    busyActivity = std::string(asJpeg ? "Exporting JPEG\u2026" : "Exporting PNG\u2026");
    busy = true;
    // Recipe, width and quality are read once, here, so edits made while the export runs do not
    // reach the file.
    const ImageEditRecipe captured = recipe.peek();
    const int width = exportWidth.peek();
    const double chosenQuality = quality.peek();
    std::weak_ptr<bool> alive = m_alive;
    std::erase_if(m_tasks, [](const TaskHandle& task) { return task.isFinished(); });
    m_tasks.push_back(TaskHandle::start(
        [this, alive, captured, width, asJpeg, chosenQuality, destination](CancellationToken) -> QCoro::Task<> {
            auto exportedWork = onWorker(m_queue.get(), m_worker, [=](ImageEditorWorker& worker) {
                return worker.exportImage(captured, *destination, width, asJpeg, chosenQuality);
            });
            const auto exported = co_await exportedWork;
            if (alive.expired()) {
                co_return;
            }
            if (!*exported) {
                error = std::optional<std::string>(exported->error().description());
            }
            busy = false;
        }));
}

void ImageEditorModel::beginEdit()
{
    // Only the first call of a gesture takes the snapshot. A slider that passes 0.1, 0.2 and 0.3
    // through setValue before commitEdit thus gives one undo step, back to the value before 0.1.
    if (!m_beforeGesture) {
        m_beforeGesture = recipe.peek();
    }
}

void ImageEditorModel::commitEdit()
{
    if (!m_beforeGesture) {
        return;
    }
    const ImageEditRecipe old = std::move(*m_beforeGesture);
    m_beforeGesture.reset();
    // A gesture that ends where it began adds no undo step and leaves the redo steps usable.
    if (!(old == recipe.peek())) {
        std::vector<ImageEditRecipe> stack = undoStack.peek();
        stack.push_back(old);
        // Drops the oldest steps: with 61 entries, `end - 60` points at the second, so only the
        // first is erased.
        if (stack.size() > static_cast<std::size_t>(maximumUndoSteps)) {
            stack.erase(stack.begin(), stack.end() - maximumUndoSteps);
        }
        undoStack = std::move(stack);
        redoStack = std::vector<ImageEditRecipe>();
    }
    scheduleRender();
}

// Runs `change` on a copy and assigns the recipe once, as a complete edit with its own undo step.
// If a gesture is still open, beginEdit keeps the earlier snapshot and both changes become one
// step.
template <typename Change> void ImageEditorModel::oneStepEdit(Change&& change)
{
    beginEdit();
    const ImageEditRecipe before = recipe.peek();
    ImageEditRecipe next = before;
    change(next);
    // Marks that the change left alone are remapped from the old recipe to the new one. When the
    // change itself touched them, as addMark does, they stay as it set them.
    if (next.marks == before.marks) {
        next.remapMarks(before, sourceWidth.peek(), sourceHeight.peek());
    }
    recipe = std::move(next);
    commitEdit();
}

// `r` is relative to the present crop, so the two are combined. With a crop of {0.5, 0, 0.5, 1}
// and `r` = {0.5, 0.25, 0.5, 0.5}, the new crop is {0.75, 0.25, 0.25, 0.5}.
void ImageEditorModel::crop(const ImageRect& r)
{
    oneStepEdit([&r](ImageEditRecipe& next) {
        const ImageRect c = next.crop;
        next.crop = {c.x + r.x * c.width, c.y + r.y * c.height, r.width * c.width, r.height * c.height};
    });
}

// The crop is held in the coordinates of the turned picture and must turn along: {0.1, 0.2, 0.3,
// 0.4} becomes {0.2, 0.6, 0.4, 0.3}, its old right edge at 0.4 being the new top edge. The axes
// trade places, so the flips are swapped too. Four calls give back the first recipe.
void ImageEditorModel::rotateLeft()
{
    oneStepEdit([](ImageEditRecipe& next) {
        next.turns = (next.turns + 1) % 4;
        std::swap(next.flipX, next.flipY);
        const ImageRect c = next.crop;
        next.crop = {c.y, 1 - (c.x + c.width), c.height, c.width};
    });
}

void ImageEditorModel::resetCrop()
{
    oneStepEdit([](ImageEditRecipe& next) { next.crop = {0, 0, 1, 1}; });
}

void ImageEditorModel::flipHorizontal()
{
    oneStepEdit([](ImageEditRecipe& next) {
        next.flipX = !next.flipX;
        next.crop.x = 1 - (next.crop.x + next.crop.width);
    });
}

void ImageEditorModel::flipVertical()
{
    oneStepEdit([](ImageEditRecipe& next) {
        next.flipY = !next.flipY;
        next.crop.y = 1 - (next.crop.y + next.crop.height);
    });
}

void ImageEditorModel::clearMarkup()
{
    // With no marks to clear, the recipe stays equal and commitEdit adds no undo step.
    oneStepEdit([](ImageEditRecipe& next) { next.marks.clear(); });
}

void ImageEditorModel::resetAll()
{
    // Goes through the usual edit, so a reset can be undone; load, by contrast, empties the undo
    // stack.
    oneStepEdit([](ImageEditRecipe& next) { next = ImageEditRecipe(); });
}

void ImageEditorModel::addMark(const ImageMarkup& mark)
{
    oneStepEdit([&mark](ImageEditRecipe& next) { next.marks.push_back(mark); });
}

// Opens a gesture but does not close it: the caller must end with commitEdit, or the change never
// becomes an undo step.
void ImageEditorModel::setValue(double value, ImageRecipeField field)
{
    beginEdit();
    const ImageEditRecipe before = recipe.peek();
    ImageEditRecipe next = before;
    recipeField(next, field) = value;
    // Remapped from the previous value, not from the start of the gesture, because earlier calls
    // have already moved the marks that far.
    next.remapMarks(before, sourceWidth.peek(), sourceHeight.peek());
    recipe = std::move(next);
    scheduleRender();
}

// Moves one recipe from the undo stack to the redo stack, as redo does the other way. The two
// together keep their number of steps, so neither method needs the cap that commitEdit applies.
void ImageEditorModel::undo()
{
    if (undoStack.peek().empty()) {
        return;
    }
    std::vector<ImageEditRecipe> undos = undoStack.peek();
    ImageEditRecipe r = std::move(undos.back());
    undos.pop_back();
    std::vector<ImageEditRecipe> redos = redoStack.peek();
    redos.push_back(recipe.peek());
    // The stacks are assigned before the recipe, so both already fit it when it changes.
    undoStack = std::move(undos);
    redoStack = std::move(redos);
    recipe = std::move(r);
    scheduleRender();
}

void ImageEditorModel::redo()
{
    if (redoStack.peek().empty()) {
        return;
    }
    std::vector<ImageEditRecipe> redos = redoStack.peek();
    ImageEditRecipe r = std::move(redos.back());
    redos.pop_back();
    std::vector<ImageEditRecipe> undos = undoStack.peek();
    undos.push_back(recipe.peek());
    redoStack = std::move(redos);
    undoStack = std::move(undos);
    recipe = std::move(r);
    scheduleRender();
}

void ImageEditorModel::chooseExportWidth(int width)
{
    // The width is not checked here; the worker's exportImage refuses one below 1 or above its
    // maximum.
    m_exportWidthChosen = true;
    exportWidth = width;
}

void ImageEditorModel::followCropWidth()
{
    // The source size is 0 until a picture is opened, and there is no crop to measure then.
    if (m_exportWidthChosen || sourceWidth.peek() < 1 || sourceHeight.peek() < 1) {
        return;
    }
    const ImageRect crop = recipe.peek().geometry(sourceWidth.peek(), sourceHeight.peek()).crop;
    // Rounds down, so 1333.7 gives 1333. A crop narrower than one pixel, or a width that is no
    // finite number, leaves the export width as it was.
    if (std::isfinite(crop.width) && crop.width >= 1) {
        exportWidth = static_cast<int>(std::floor(crop.width));
    }
}

void ImageEditorModel::scheduleRender()
{
    // Every change of the recipe ends here, with the preview it asks for.
    followCropWidth();
    const int generation = ++m_generation;
    const ImageEditRecipe requested = recipe.peek();
    m_renderTask.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_renderTask = TaskHandle::start([this, alive, generation, requested](CancellationToken token) -> QCoro::Task<> {
        // A change within these 60 ms cancels this task and starts another, so a quick drag
        // renders its last state, not every step.
        if (!co_await m_clock->sleep(60ms, token)) {
            co_return;
        }
        if (alive.expired()) {
            co_return;
        }
        auto renderedWork = onWorker(m_queue.get(), m_worker, [requested](ImageEditorWorker& worker) {
            // Asked inside the job, since the thumbnail belongs to the worker and an import queued
            // earlier may just have replaced it.
            if (worker.thumbnail().isNull()) {
                return Result<QImage, ImageEditorFailure>(Failure(ImageEditorFailure::invalid));
            }
            return worker.render(worker.thumbnail(), requested, 0, true, false);
        });
        const auto rendered = co_await renderedWork;
        // m_alive comes first because m_generation is read through `this`. The result is dropped
        // when a newer change or an import has raised the generation since.
        if (alive.expired() || token.isCancelled() || generation != m_generation) {
            co_return;
        }
        if (!*rendered) {
            error = std::optional<std::string>(message(rendered->error()));
            co_return;
        }
        preview = pictureOf(rendered->value());
        // The session follows the last shown preview.
        auto savedWork = onWorker(
            m_queue.get(), m_worker, [requested](ImageEditorWorker& worker) { return worker.saveSession(requested); });
        const auto saved = co_await savedWork;
        if (alive.expired()) {
            co_return;
        }
        // A failed save is reported only while this recipe is the latest; otherwise the newer
        // render makes its own save and its own report.
        if (!*saved && generation == m_generation) {
            error = std::optional<std::string>(saved->error().description());
        }
    });
}

} // namespace quillfen
