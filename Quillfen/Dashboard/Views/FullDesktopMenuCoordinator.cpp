/*
 * Swaps the host window's menu bar for one that fits the open module, and puts the former bar back
 * afterwards. activate() builds and installs a bar through makeMainMenu(), and restore() undoes
 * both the bar and the taskbar listing. Menu items carry no code of their own: the action's object
 * name says what to do and its data holds an argument, such as "fullHD" for a video export.
 * validateMenuItem() turns that name into an enabled state, check mark or title, and perform()
 * validates once more before it dispatches on the same name. A name must therefore be spelled
 * alike in makeMainMenu(), validateMenuItem() and perform().
 */
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <array>

namespace quillfen {

namespace {

// Looks the English text up under the context "FullDesktopMenu"; with no translation installed, Qt
// returns the English itself. Placeholders such as %1 are filled in by the caller after the
// lookup.
QString text(const char* english)
{
    return QCoreApplication::translate("FullDesktopMenu", english);
}

// The selector-style name of an item's action is its object name; its represented object its data.
QString actionName(const QAction* item)
{
    return item->objectName();
}

// Gives text only when the data really holds a QString. QVariant could convert a number to text as
// well, but that counts as none here, as does the empty data of an item made without an argument.
std::optional<QString> representedText(const QAction* item)
{
    const QVariant data = item->data();
    if (data.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return data.toString();
}

// The video editor's registered export, or none.
const std::function<void(AppModel&, QWidget*, const QString&)>* videoExport()
{
    // The result points at the function inside the module's content rather than at a copy, so
    // callers look it up and use it at once instead of keeping it. An unset std::function is
    // reported as null, because calling one would throw.
    const FullDesktopModuleContent* content = fullDesktopModuleContent(DesktopModule::videoEditor);
    return content != nullptr && content->exportVideo ? &content->exportVideo : nullptr;
}

// A module's registered file chooser or save panel (`which`), or none.
const std::function<void(AppModel&, QWidget*)>* editorPanel(
    DesktopModule module, std::function<void(AppModel&, QWidget*)> FullDesktopModuleContent::*which)
{
    // `which` is a pointer to member, so one lookup serves several callbacks:
    // &FullDesktopModuleContent::chooseFiles picks the file chooser,
    // &FullDesktopModuleContent::exportWithSavePanel the save panel. Neither a module without
    // content nor an unset callback yields a pointer.
    const FullDesktopModuleContent* content = fullDesktopModuleContent(module);
    return content != nullptr && content->*which ? &(content->*which) : nullptr;
}

const std::function<void(AppModel&, QWidget*)>* clipEditorPanel(
    std::function<void(AppModel&, QWidget*)> FullDesktopModuleContent::*which)
{
    return editorPanel(DesktopModule::audioClipEditor, which);
}

} // namespace

// Leaves the host's menu bar as it is until activate() is called. As a QObject child of `host`,
// the coordinator is deleted along with it.
FullDesktopMenuCoordinator::FullDesktopMenuCoordinator(
    AppModel& model, FullDesktopSynthesizer& synthesizer, QWidget* host)
    : QObject(host)
    , m_model(&model)
    , m_synthesizer(synthesizer)
    , m_host(host)
{
}

FullDesktopMenuCoordinator::~FullDesktopMenuCoordinator() = default;

// The bar that activate() installed last; null before the first activate() and again after
// restore().
QMenuBar* FullDesktopMenuCoordinator::mainMenu() const
{
    return m_installed.data();
}

// Switches to the module's menus. The host's own bar and taskbar listing are saved only on the way
// in from idle, so going from the synthesizer to the video editor does not record the
// synthesizer's bar as the one to restore. A repeated call for the active module changes nothing.
void FullDesktopMenuCoordinator::activate(DesktopModule module)
{
    if (!m_host || !m_host->layout()) {
        return;
    }
    const bool wasIdle = !m_activeModule.has_value();
    if (wasIdle) {
        // Marks that the layout's bar has been recorded, even when the host had none and the
        // recorded pointer is null.
        m_hasPreviousMainMenu = true;
        m_previousMainMenu = m_host->layout()->menuBar();
        // Only a host of this panel type has a taskbar listing to change. For other hosts the
        // saved policy stays empty, which tells restore() to leave the listing alone.
        if (auto* panel = qobject_cast<TopEdgeMovableDesktopPanel*>(m_host.data())) {
            m_previousActivationPolicy
                = panel->isListedInTaskbar() ? ActivationPolicy::regular : ActivationPolicy::accessory;
            panel->setListedInTaskbar(true);
        }
    }
    // `wasIdle` is tested first because m_activeModule holds no value then and must not be
    // dereferenced.
    if (wasIdle || *m_activeModule != module) {
        QMenuBar* menu = makeMainMenu(module);
        // The old bar has to be fetched before setMenuBar() replaces it in the layout, which does
        // not delete it. What happens to it next depends on whose it is.
        QWidget* old = m_host->layout()->menuBar();
        m_host->layout()->setMenuBar(menu);
        menu->show();
        // A bar from an earlier activate() is finished with and gets deleted; the host's own bar
        // is merely hidden, since restore() needs it again. The deletion is deferred so that a bar
        // whose action is still being handled survives until control returns to the event loop.
        if (old != nullptr && old != m_previousMainMenu) {
            old->deleteLater();
        } else if (old != nullptr) {
            old->hide();
        }
        m_installed = menu;
        m_activeModule = module;
    }
    // The window is brought forward on entry only; a change of module while active leaves the
    // focus where it is.
    if (wasIdle) {
        m_host->activateWindow();
    }
}

// Puts back what the first activate() saved and returns to idle. Without an active module it does
// nothing, so a second call in a row is harmless.
void FullDesktopMenuCoordinator::restore()
{
    if (!m_activeModule || !m_host || !m_host->layout()) {
        return;
    }
    QWidget* current = m_host->layout()->menuBar();
    m_host->layout()->setMenuBar(m_hasPreviousMainMenu ? m_previousMainMenu.data() : nullptr);
    // activate() hid this bar, and placing it in the layout again does not undo an explicit hide,
    // hence the show(). The pointer is null if the host had no bar.
    if (m_previousMainMenu) {
        m_previousMainMenu->show();
    }
    // The comparison keeps the host's own bar from being deleted should it already be the one in
    // the layout. It needs m_previousMainMenu, which is why the fields are cleared at the very
    // end.
    if (current != nullptr && current != m_previousMainMenu) {
        current->hide();
        current->deleteLater();
    }
    if (m_previousActivationPolicy) {
        if (auto* panel = qobject_cast<TopEdgeMovableDesktopPanel*>(m_host.data())) {
            panel->setListedInTaskbar(*m_previousActivationPolicy == ActivationPolicy::regular);
        }
    }
    // With m_activeModule empty, the next activate() counts as an entry from idle and saves the
    // host's state afresh.
    m_installed = nullptr;
    m_activeModule.reset();
    m_previousActivationPolicy.reset();
    m_hasPreviousMainMenu = false;
    m_previousMainMenu = nullptr;
}

// Builds a bar owned by the host: the application menu first, the module's own menus next, and the
// View menu last. A module without a case in the switch gets just the first and last. The caller
// installs and shows the bar.
QMenuBar* FullDesktopMenuCoordinator::makeMainMenu(DesktopModule module)
{
    auto* bar = new QMenuBar(m_host);
    bar->setObjectName(QStringLiteral("fullDesktopMainMenu"));
    bar->setWindowTitle(QStringLiteral("Zentrova"));
    // Keeps the bar inside the window, where the host's layout places it, instead of in a menu bar
    // supplied by the platform.
    bar->setNativeMenuBar(false);

    const auto addMenu = [this, bar](const QString& title) {
        auto* menu = bar->addMenu(title);
        menu->setObjectName(title);
        // Brings the menu's direct items up to date just before it opens. Separators and a
        // submenu's own action have no object name and so simply stay enabled.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction* item : menu->actions()) {
                validateMenuItem(item);
            }
        });
        return menu;
    };
    const auto addItem = [this](QMenu* menu, const QString& title, const char* action, const QKeySequence& key,
                             const QVariant& represented = {}) {
        auto* item = menu->addAction(title);
        // Name and data must be set before validateMenuItem() is called below, since it reads
        // both. An empty key sequence leaves the item without a shortcut.
        item->setObjectName(QLatin1String(action));
        item->setData(represented);
        item->setShortcut(key);
        item->setShortcutContext(Qt::WindowShortcut);
        // Holding a key down triggers the item once: a held Up arrow raises the octave by one
        // step, not by one per key repeat.
        item->setAutoRepeat(false);
        connect(item, &QAction::triggered, this, [this, item] { perform(item); });
        validateMenuItem(item);
        return item;
    };

    // A disabled item's shortcut does nothing, so the items of an editor follow it at once, not only when
    // their menu opens.
    const auto revalidate = [this, bar] {
        // The search is recursive, so it also reaches the items of the menus and of a submenu such
        // as Crop Aspect.
        for (QAction* item : bar->findChildren<QAction*>()) {
            validateMenuItem(item);
        }
    };

    QMenu* application = addMenu(QStringLiteral("Zentrova"));
    addItem(application, text("About Zentrova"), "showAbout", {});
    application->addSeparator();
    addItem(application, text("Exit Dera Dovodov"), "exitFullDesktop", QKeySequence(Qt::Key_Escape));
    application->addSeparator();
    addItem(application, text("Quit Zentrova"), "quitHalvane", QKeySequence(Qt::CTRL | Qt::Key_Q));

    switch (module) {
    case DesktopModule::synthesizer: {
        QMenu* instruments = addMenu(text("Instrument"));
        // One item per instrument: the title shows the name, while the data carries the identifier
        // that validateMenuItem() compares and perform() passes on. This case registers no
        // observers, so marks and enabled states are refreshed when the menu opens and when an
        // item is performed.
        for (const auto& [identifier, name] : m_synthesizer.instruments()) {
            auto* item = addItem(instruments, QString::fromStdString(name), "selectSynthInstrument:", {},
                QString::fromStdString(identifier));
            // addItem() validated the item before it was checkable; the second pass sets the mark
            // now that it is.
            item->setCheckable(true);
            validateMenuItem(item);
        }
        QMenu* octave = addMenu(text("Octave"));
        addItem(octave, text("Octave Up"), "synthOctaveUp", QKeySequence(Qt::Key_Up));
        addItem(octave, text("Octave Down"), "synthOctaveDown", QKeySequence(Qt::Key_Down));
        QMenu* performance = addMenu(text("Performance"));
        addItem(performance, text("All Notes Off"), "allSynthNotesOff", QKeySequence(Qt::CTRL | Qt::Key_Period));
        break;
    }
    case DesktopModule::audioClipEditor: {
        QMenu* file = addMenu(text("File"));
        addItem(file, text("Add Audio…"), "addAudio", QKeySequence(Qt::CTRL | Qt::Key_O));
        addItem(file, text("Export Mix…"), "exportAudio", QKeySequence(Qt::CTRL | Qt::Key_E));
        QMenu* transport = addMenu(text("Transport"));
        addItem(transport, text("Play"), "toggleAudioPlayback", QKeySequence(Qt::Key_Space));
        addItem(transport, text("Stop"), "stopAudioPlayback", QKeySequence(Qt::CTRL | Qt::Key_Period));
        QMenu* timeline = addMenu(text("Timeline"));
        addItem(timeline, text("Remove Selected Clip"), "removeSelectedAudioClip",
            QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        // The observed values are those that validateMenuItem() reads for these items. A condition
        // added there on another value needs an observer here too, or the item and its shortcut
        // lag behind until the menu is opened.
        if (m_model) {
            const AudioClipEditorModel& editor = m_model->audioClipEditor();
            editor.clips.observe(bar, revalidate);
            editor.selectedClipID.observe(bar, revalidate);
            editor.isPlaying.observe(bar, revalidate);
            editor.exporting.observe(bar, revalidate);
        }
        break;
    }
    case DesktopModule::videoEditor: {
        QMenu* file = addMenu(text("File"));
        addItem(file, text("New Project"), "newVideoProject", QKeySequence(Qt::CTRL | Qt::Key_N));
        file->addSeparator();
        addItem(file, text("Add Media…"), "addVideoMedia", QKeySequence(Qt::CTRL | Qt::Key_O));
        file->addSeparator();
        addItem(file, QStringLiteral("Export Audio…"), "exportVideo:", {}, QStringLiteral("audio"));
        const std::array<std::pair<const char*, const char*>, 4> resolutions
            = {{{"8K (HEVC)", "uhd8K"}, {"4K", "uhd4K"}, {"1080p", "fullHD"}, {"720p", "hd"}}};
        // The label goes into the title and the raw name into the data: "1080p" gives "Export
        // 1080p…" carrying "fullHD". QVariant stores the Latin-1 text as a QString, which
        // representedText() insists on.
        for (const auto& [label, raw] : resolutions) {
            addItem(file, text("Export %1…").arg(QLatin1String(label)), "exportVideo:", {}, QLatin1String(raw));
        }
        QMenu* edit = addMenu(text("Edit"));
        addItem(edit, text("Copy Selected Clip"), "copySelectedVideoClip", QKeySequence(Qt::CTRL | Qt::Key_C));
        addItem(edit, text("Paste Clip"), "pasteVideoClip", QKeySequence(Qt::CTRL | Qt::Key_V));
        addItem(
            edit, text("Remove Selected Clip"), "removeSelectedVideoClip", QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        QMenu* playback = addMenu(text("Playback"));
        addItem(playback, text("Play"), "toggleVideoPlayback", {});
        QMenu* tools = addMenu(text("Tools"));
        addItem(tools, text("Select Tool"), "selectVideoTool:", {}, QStringLiteral("select"))->setCheckable(true);
        addItem(tools, text("Split Tool"), "selectVideoTool:", {}, QStringLiteral("split"))->setCheckable(true);
        tools->addSeparator();
        addItem(tools, text("Reset Preview Crop"), "resetVideoCrop", QKeySequence(Qt::CTRL | Qt::Key_0));
        // This submenu is created directly on `tools`, not through addMenu(), so it has no refresh
        // on opening. Its marks follow the observers below, cropAspect and isAudioMode among them.
        QMenu* aspect = tools->addMenu(text("Crop Aspect"));
        aspect->setObjectName(QStringLiteral("Crop Aspect"));
        for (const char* raw : {"21:9", "16:9", "3:2", "4:3", "5:4", "1:1", "4:5", "9:16"}) {
            addItem(aspect, QLatin1String(raw), "selectVideoCropAspect:", {}, QLatin1String(raw))->setCheckable(true);
        }
        if (m_model) {
            const VideoEditorModel& editor = m_model->videoEditor();
            editor.isPlaying.observe(bar, revalidate);
            editor.clips.observe(bar, revalidate);
            editor.isRebuilding.observe(bar, revalidate);
            editor.isExporting.observe(bar, revalidate);
            editor.selectedClipID.observe(bar, revalidate);
            editor.tool.observe(bar, revalidate);
            editor.cropAspect.observe(bar, revalidate);
            editor.isAudioMode.observe(bar, revalidate);
        }
        break;
    }
    case DesktopModule::imageEditor: {
        QMenu* file = addMenu(text("File"));
        addItem(file, text("Open…"), "openImage:", QKeySequence(Qt::CTRL | Qt::Key_O));
        addItem(file, text("Export…"), "exportImage:", QKeySequence(Qt::CTRL | Qt::Key_E));
        QMenu* edit = addMenu(text("Edit"));
        addItem(edit, text("Undo"), "undoImage:", QKeySequence(Qt::CTRL | Qt::Key_Z));
        addItem(edit, text("Redo"), "redoImage:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        addItem(edit, text("Paste"), "pasteImage:", QKeySequence(Qt::CTRL | Qt::Key_V));
        if (m_model) {
            const ImageEditorModel& editor = m_model->imageEditor();
            editor.busy.observe(bar, revalidate);
            editor.original.observe(bar, revalidate);
            editor.undoStack.observe(bar, revalidate);
            editor.redoStack.observe(bar, revalidate);
        }
        break;
    }
    default:
        break;
    }

    QMenu* view = addMenu(text("View"));
    addItem(view, text("Exit Dera Dovodov"), "exitFullDesktop", QKeySequence(Qt::Key_Escape));
    return bar;
}

// Sets the item's enabled state from the current model and returns it; for some names it also sets
// the title or the check mark. Names without a branch, such as "showAbout" or "newVideoProject",
// stay enabled. Without a model even the exit and quit items are disabled.
bool FullDesktopMenuCoordinator::validateMenuItem(QAction* item)
{
    if (!m_model) {
        item->setEnabled(false);
        return false;
    }
    const QString name = actionName(item);
    bool enabled = true;
    if (name.isEmpty()) {
        enabled = true;
    } else if (name == QLatin1String("addVideoMedia")) {
        enabled = editorPanel(DesktopModule::videoEditor, &FullDesktopModuleContent::chooseFiles) != nullptr;
    } else if (name == QLatin1String("openImage:") || name == QLatin1String("pasteImage:")) {
        enabled = !m_model->imageEditor().busy.peek();
    } else if (name == QLatin1String("exportImage:")) {
        const ImageEditorModel& editor = m_model->imageEditor();
        enabled = editor.original.peek() != nullptr && !editor.busy.peek();
    } else if (name == QLatin1String("undoImage:") || name == QLatin1String("redoImage:")) {
        const ImageEditorModel& editor = m_model->imageEditor();
        // Undo and redo share one rule, each with its own stack: there must be a step to take and
        // the editor must not be busy.
        const auto& stack = name == QLatin1String("undoImage:") ? editor.undoStack : editor.redoStack;
        enabled = !stack.peek().empty() && !editor.busy.peek();
    } else if (name == QLatin1String("addAudio")) {
        enabled = clipEditorPanel(&FullDesktopModuleContent::chooseFiles) != nullptr;
    } else if (name == QLatin1String("exportAudio")) {
        const AudioClipEditorModel& editor = m_model->audioClipEditor();
        enabled = clipEditorPanel(&FullDesktopModuleContent::exportWithSavePanel) != nullptr
            && !editor.clips.peek().empty() && !editor.isExporting();
    } else if (name == QLatin1String("toggleAudioPlayback") || name == QLatin1String("stopAudioPlayback")) {
        const AudioClipEditorModel& editor = m_model->audioClipEditor();
        if (name == QLatin1String("toggleAudioPlayback")) {
            // One item serves for both actions, so its title names what a click would do now:
            // "Pause" while playing, otherwise "Play".
            item->setText(editor.isPlaying.peek() ? text("Pause") : text("Play"));
        }
        enabled = !editor.clips.peek().empty();
    } else if (name == QLatin1String("removeSelectedAudioClip")) {
        enabled = m_model->audioClipEditor().selectedClipID.peek().has_value();
    } else if (name == QLatin1String("exportVideo:")) {
        const VideoEditorModel& editor = m_model->videoEditor();
        const auto represented = representedText(item);
        // In audio mode only the audio export remains: "audio" passes while "uhd4K" is refused.
        // Outside audio mode both pass this test, and the remaining conditions on clips, a running
        // export and a rebuild apply to both alike.
        const bool audioItem = represented && *represented == QLatin1String("audio");
        enabled = videoExport() != nullptr && !(editor.isAudioMode.peek() && !audioItem) && !editor.clips.peek().empty()
            && !editor.isExporting.peek() && !editor.isRebuilding.peek();
    } else if (name == QLatin1String("toggleVideoPlayback")) {
        const VideoEditorModel& editor = m_model->videoEditor();
        item->setText(editor.isPlaying.peek() ? text("Pause") : text("Play"));
        enabled = !editor.clips.peek().empty() && !editor.isRebuilding.peek();
    } else if (name == QLatin1String("copySelectedVideoClip") || name == QLatin1String("removeSelectedVideoClip")) {
        enabled = m_model->videoEditor().selectedClipID.peek().has_value();
    } else if (name == QLatin1String("selectVideoTool:")) {
        const auto represented = representedText(item);
        // Only the mark depends on the model here; the tool items themselves stay enabled. The
        // item whose data equals the current tool's raw name is the checked one.
        item->setChecked(
            represented && represented->toStdString() == std::string(rawValue(m_model->videoEditor().tool.peek())));
    } else if (name == QLatin1String("selectVideoCropAspect:")) {
        const VideoEditorModel& editor = m_model->videoEditor();
        const auto represented = representedText(item);
        item->setChecked(represented && represented->toStdString() == std::string(rawValue(editor.cropAspect.peek())));
        enabled = !editor.isAudioMode.peek();
    } else if (name == QLatin1String("selectSynthInstrument:")) {
        const auto represented = representedText(item);
        // An empty identifier is never marked, even if the synthesizer's current instrument is
        // empty as well.
        item->setChecked(
            represented && represented->toStdString() == m_synthesizer.instrument() && !represented->isEmpty());
        enabled = m_synthesizer.isAvailable();
    } else if (name == QLatin1String("synthOctaveUp") || name == QLatin1String("synthOctaveDown")
        || name == QLatin1String("allSynthNotesOff")) {
        enabled = m_synthesizer.isAvailable();
    }
    item->setEnabled(enabled);
    return enabled;
}

// Runs the item's command. Validating first refuses an item whose state has gone stale, and it
// corrects the mark Qt toggles on a click. With "select" current, a click on Split Tool checks it,
// validation unchecks it, and the mark returns once the tool has changed and the observer runs. A
// click on the current tool just gets its mark back.
void FullDesktopMenuCoordinator::perform(QAction* item)
{
    if (!m_model || !validateMenuItem(item)) {
        return;
    }
    const QString name = actionName(item);
    if (name == QLatin1String("showAbout")) {
        QMessageBox::about(m_host, QStringLiteral("Zentrova"),
            QStringLiteral("Zentrova %1").arg(QCoreApplication::applicationVersion()));
    } else if (name == QLatin1String("exitFullDesktop")) {
        m_model->exitFullDesktopModule();
    } else if (name == QLatin1String("quitHalvane")) {
        QCoreApplication::quit();
    } else if (name == QLatin1String("selectSynthInstrument:")) {
        if (const auto represented = representedText(item)) {
            const std::string identifier = represented->toStdString();
            // An identifier is passed on only if the synthesizer lists it at this moment, which
            // need not be the list the menu was built from.
            for (const auto& [known, title] : m_synthesizer.instruments()) {
                if (known == identifier) {
                    m_synthesizer.setInstrument(identifier);
                }
            }
        }
    } else if (name == QLatin1String("openImage:")) {
        m_model->imageEditor().open();
    } else if (name == QLatin1String("pasteImage:")) {
        m_model->imageEditor().paste();
    } else if (name == QLatin1String("exportImage:")) {
        m_model->imageEditor().exportImage();
    } else if (name == QLatin1String("undoImage:")) {
        m_model->imageEditor().undo();
    } else if (name == QLatin1String("redoImage:")) {
        m_model->imageEditor().redo();
    } else if (name == QLatin1String("addAudio")) {
        if (const auto* panel = clipEditorPanel(&FullDesktopModuleContent::chooseFiles)) {
            (*panel)(*m_model, m_host);
        }
    } else if (name == QLatin1String("exportAudio")) {
        if (const auto* panel = clipEditorPanel(&FullDesktopModuleContent::exportWithSavePanel)) {
            (*panel)(*m_model, m_host);
        }
    } else if (name == QLatin1String("toggleAudioPlayback")) {
        AudioClipEditorModel& editor = m_model->audioClipEditor();
        if (editor.isPlaying.peek()) {
            editor.pause();
        } else {
            editor.play();
        }
    } else if (name == QLatin1String("stopAudioPlayback")) {
        m_model->audioClipEditor().stop();
    } else if (name == QLatin1String("removeSelectedAudioClip")) {
        // `selected` is a copy of the optional, so the ID stays intact while removeClip() runs,
        // whatever happens to the selection.
        if (const auto selected = m_model->audioClipEditor().selectedClipID.peek()) {
            m_model->audioClipEditor().removeClip(*selected);
        }
    } else if (name == QLatin1String("addVideoMedia")) {
        if (const auto* chooser = editorPanel(DesktopModule::videoEditor, &FullDesktopModuleContent::chooseFiles)) {
            (*chooser)(*m_model, m_host);
        }
    } else if (name == QLatin1String("newVideoProject")) {
        m_model->videoEditor().newProject();
    } else if (name == QLatin1String("copySelectedVideoClip") || name == QLatin1String("removeSelectedVideoClip")) {
        VideoEditorModel& editor = m_model->videoEditor();
        if (const auto selected = editor.selectedClipID.peek()) {
            if (name == QLatin1String("copySelectedVideoClip")) {
                editor.copyClip(*selected);
            } else {
                editor.removeClip(*selected);
            }
        }
    } else if (name == QLatin1String("exportVideo:")) {
        const auto represented = representedText(item);
        // The raw name goes to the registered export unchanged, be it "audio" or a resolution such
        // as "hd".
        if (const auto* exporting = videoExport(); exporting && represented) {
            (*exporting)(*m_model, m_host, *represented);
        }
    } else if (name == QLatin1String("pasteVideoClip")) {
        m_model->videoEditor().pasteClip();
    } else if (name == QLatin1String("selectVideoTool:")) {
        VideoEditorModel& editor = m_model->videoEditor();
        const auto represented = representedText(item);
        // Text that names no known tool gives an empty optional and leaves the tool as it was. The
        // assignment below notifies the bar's observer, which moves the check mark.
        if (const auto tool = represented ? videoEditorToolFromRaw(represented->toStdString()) : std::nullopt) {
            editor.tool = *tool;
        }
    } else if (name == QLatin1String("resetVideoCrop")) {
        m_model->videoEditor().resetCrop();
    } else if (name == QLatin1String("selectVideoCropAspect:")) {
        const auto represented = representedText(item);
        if (const auto aspect = represented ? videoEditorCropAspectFromRaw(represented->toStdString()) : std::nullopt) {
            m_model->videoEditor().setCropAspect(*aspect);
        }
    } else if (name == QLatin1String("toggleVideoPlayback")) {
        VideoEditorModel& editor = m_model->videoEditor();
        if (editor.isPlaying.peek()) {
            editor.pause();
        } else {
            editor.play();
        }
    } else if (name == QLatin1String("synthOctaveUp")) {
        m_synthesizer.changeKeyboardOctave(1);
    } else if (name == QLatin1String("synthOctaveDown")) {
        m_synthesizer.changeKeyboardOctave(-1);
    } else if (name == QLatin1String("allSynthNotesOff")) {
        m_synthesizer.allNotesOff();
    }
}

} // namespace quillfen
