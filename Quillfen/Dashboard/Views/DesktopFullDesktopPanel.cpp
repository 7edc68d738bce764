/*
 * Shows the model's current module over a whole screen and feeds it keys, file drops and a menu
 * bar. The controller builds one panel holding a root widget; the root observes the model and
 * swaps its page, while the controller decides whether and on which screen the panel is seen.
 * Hooks run the other way: the panel and the root know only callbacks, which the controller fills
 * in and answers from the model's module at that moment. The controller does not observe the
 * module or dashboardIsVisible itself, so updateFullDesktopPanel must be called after either
 * changes.
 */
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quillfen {

namespace {

QString text(const char* english)
{
    return QCoreApplication::translate("DesktopFullDesktopPanel", english);
}

// The page of a module without one of its own: a faint veil, the module's name and a way out.
class GenericFullDesktopModuleView final : public QWidget {
public:
    // Used by the root when a module has no registered page, or when its page maker returns null.
    GenericFullDesktopModuleView(AppModel& model, DesktopModule module, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("genericFullDesktopModule"));
        QPalette colours = palette();
        // An alpha of 224 out of 255 leaves the ink about 88 % opaque. ButtonText takes the same
        // colour so that the flat exit button matches the labels.
        colours.setColor(QPalette::WindowText,
            model.usesDarkDesktopAppearance.peek() ? QColor(255, 255, 255, 224) : QColor(0, 0, 0, 224));
        colours.setColor(QPalette::ButtonText, colours.color(QPalette::WindowText));
        setPalette(colours);
        auto* stack = new QVBoxLayout(this);
        stack->setSpacing(14);
        // This stretch and the equal one after the button keep the column centred vertically at
        // any panel height.
        stack->addStretch(1);

        auto* symbol = new QLabel(QStringLiteral("▣"), this);
        symbol->setTextFormat(Qt::PlainText);
        QFont symbolFont = symbol->font();
        symbolFont.setPixelSize(36);
        symbolFont.setWeight(QFont::ExtraLight);
        symbol->setFont(symbolFont);
        symbol->setAlignment(Qt::AlignCenter);
        stack->addWidget(symbol);

        // The length is passed along with the pointer, so the raw value needs no terminating null.
        auto* name = new QLabel(
            QString::fromUtf8(rawValue(module).data(), qsizetype(rawValue(module).size())).toUpper(), this);
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("fullDesktopModuleName"));
        QFont headline = name->font();
        headline.setPixelSize(13);
        headline.setWeight(QFont::DemiBold);
        headline.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        name->setFont(headline);
        name->setAlignment(Qt::AlignCenter);
        stack->addWidget(name);

        auto* exit = new QPushButton(text("Exit Dera Dovodov"), this);
        exit->setObjectName(QStringLiteral("exitFullDesktop"));
        exit->setFlat(true);
        // The page holds the model weakly, so a click after the model is gone does nothing.
        QPointer<AppModel> weakModel(&model);
        connect(exit, &QPushButton::clicked, this, [weakModel] {
            if (weakModel) {
                weakModel->exitFullDesktopModule();
            }
        });
        stack->addWidget(exit, 0, Qt::AlignCenter);
        stack->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 20)); // black at 8 %
    }
};

} // namespace

// Tells typing from playing: the result goes to the keyboard player with each key. A read-only
// line or text widget counts as not editable, a spin box counts whatever its state, and a null
// widget gives false because qobject_cast passes null through.
bool isEditableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

FullDesktopKeyEvent fullDesktopKeyEvent(const QKeyEvent& event)
{
    FullDesktopKeyEvent key;
    // The scan code names the physical key, so a press and its release carry the same code even if
    // the text they produce differs. Where the platform reports 0, the Qt key code stands in, cut
    // to its low 16 bits.
    key.keyCode = static_cast<std::uint16_t>(event.nativeScanCode() != 0 ? event.nativeScanCode() : event.key());
    if (event.key() == Qt::Key_Up) {
        key.special = FullDesktopKeyEvent::Special::upArrow;
    } else if (event.key() == Qt::Key_Down) {
        key.special = FullDesktopKeyEvent::Special::downArrow;
    }
    // Shift is not among the excluding modifiers: Shift with a letter still passes its text on,
    // while Ctrl, Alt or Meta with it sets the flag and leaves the characters empty.
    key.modifierHeld = (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    key.isAutoRepeat = event.isAutoRepeat();
    key.charactersIgnoringModifiers = key.modifierHeld ? std::string() : event.text().toStdString();
    return key;
}

namespace {

// Links that are not local files are dropped one by one, so a mixed drag of one file and one web
// link yields one path. An empty result means there is nothing to take, which the drag handlers
// treat as a refusal.
std::vector<std::string> localPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

} // namespace

SynthDesktopPanel::SynthDesktopPanel(const ScreenProvider& screens, QWidget* parent)
    : TopEdgeMovableDesktopPanel(screens, parent)
{
    // Keys reach the focused widget first; the hook must see them before any of the page's widgets.
    qApp->installEventFilter(this);
}

// The application outlives the panel, so the filter is taken off before the hook it calls is
// destroyed.
SynthDesktopPanel::~SynthDesktopPanel()
{
    qApp->removeEventFilter(this);
}

// Being installed on the application, this sees the events of every object in the program, so it
// has to pick out the panel's own keys itself.
bool SynthDesktopPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers a key to the window object before the widget, and both pass through here; the
    // widget test keeps the hook from seeing the same key twice.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && handleSynthKeyEvent
        && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // A key the focused widget ignores is offered to its parents in turn, and each offer comes
        // through this filter. Accepting only the focused widget, or the panel itself when nothing
        // has focus, asks the hook just once per key.
        const bool meantForPanel = widget->window() == this && (focus != nullptr ? widget == focus : widget == this);
        if (meantForPanel && handleSynthKeyEvent(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress)) {
            event->accept();
            // Returning true ends delivery, so neither the page's widgets nor the panel's own key
            // handling gets a key the hook took.
            return true;
        }
    }
    return TopEdgeMovableDesktopPanel::eventFilter(watched, event);
}

DesktopFullDesktopRoot::DesktopFullDesktopRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("fullDesktopRoot"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The observer covers later changes and the direct call the module already set. An extra call
    // for the same module is harmless, since rebuild returns early.
    model.fullDesktopModule.observe(this, [this] { rebuild(); });
    rebuild();
}

void DesktopFullDesktopRoot::rebuild()
{
    const auto module = m_model ? m_model->fullDesktopModule.peek() : std::nullopt;
    // Nothing to do when the module is unchanged and its page exists, or when there was and is no
    // module. A model that has gone away reads as no module, which clears the page.
    if (module == m_shown && (m_page != nullptr || !module)) {
        return;
    }
    if (m_page != nullptr) {
        m_page->hide();
        // Deletion is deferred because a rebuild can start inside the page, for instance from its
        // exit button's click; deleting at once would destroy the button while its signal is still
        // being delivered. Hiding first takes the old page off the screen straight away.
        m_page->deleteLater();
        m_page = nullptr;
    }
    if (m_usageRegion != nullptr) {
        m_usageRegion->deleteLater();
        m_usageRegion = nullptr;
    }
    m_shown = module;
    if (!module || !m_model) {
        return;
    }
    // Behind the page, the usage marker of the module shown.
    m_usageRegion = makeUsageRegion(*module, this);
    // The marker is not in the layout, so it gets its geometry by hand here and again in
    // resizeEvent.
    if (m_usageRegion != nullptr) {
        m_usageRegion->setGeometry(rect());
        m_usageRegion->lower();
        m_usageRegion->show();
    }
    const FullDesktopModuleContent* content = fullDesktopModuleContent(*module);
    // The generic page covers three cases: no registered content, content without a page maker,
    // and a maker that returns null.
    if (content != nullptr && content->makePage) {
        m_page = content->makePage(*m_model, this);
    }
    if (m_page == nullptr) {
        m_page = new GenericFullDesktopModuleView(*m_model, *module, this);
    }
    layout()->addWidget(m_page);
    m_page->show();
}

void DesktopFullDesktopRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_usageRegion != nullptr) {
        m_usageRegion->setGeometry(rect());
    }
}

void DesktopFullDesktopRoot::paintEvent(QPaintEvent*)
{
    // Nothing of its own: the page draws, or the desktop shows through.
}

// Needs at least one local path and a hook that agrees. The action is set to copy explicitly, so
// that a source offering a move does not remove its files afterwards.
void DesktopFullDesktopRoot::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localPaths(event->mimeData()).empty() && acceptsFileDrop && acceptsFileDrop()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// Asked again on every move, because the module or its readiness can change while the drag hovers.
void DesktopFullDesktopRoot::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localPaths(event->mimeData()).empty() && acceptsFileDrop && acceptsFileDrop()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// The test is repeated since the module may have changed after the last move. The router has the
// last word: if it returns false, the drop is ignored and the source learns that nothing was
// taken.
void DesktopFullDesktopRoot::dropEvent(QDropEvent* event)
{
    const auto paths = localPaths(event->mimeData());
    if (paths.empty() || !acceptsFileDrop || !acceptsFileDrop() || !onFileDrop || !onFileDrop(paths)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

DesktopFullDesktopPanelController::DesktopFullDesktopPanelController(
    const ScreenProvider& screens, std::shared_ptr<FullDesktopSynthesizer> synthesizer, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
    , m_synthesizer(synthesizer ? std::move(synthesizer) : std::make_shared<UnavailableFullDesktopSynthesizer>())
{
}

// Members go in reverse order of declaration, so the panel and its children, among them the menu
// coordinator that was given the synthesizer, are destroyed before the controller lets go of the
// synthesizer.
DesktopFullDesktopPanelController::~DesktopFullDesktopPanelController() = default;

void DesktopFullDesktopPanelController::installFullDesktopPanel(AppModel& model)
{
    if (m_panel) {
        return;
    }
    m_model = &model;
    // A starting frame for when no main screen is reported; updateFullDesktopPanel sets the real
    // one on each opening.
    ScreenRect initial(0, 0, 1280, 800);
    if (const auto main = m_screens.mainScreen()) {
        initial = main->visibleFrame;
    }

    m_panel = std::make_unique<SynthDesktopPanel>(m_screens);
    m_panel->setObjectName(QStringLiteral("fullDesktopPanel"));
    m_panel->setWindowTitle(text("Zentrova full desktop module"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The root and the coordinator are children of the panel, which deletes them; the controller's
    // pointers to them only observe.
    m_root = new DesktopFullDesktopRoot(model, m_panel.get());
    layout->addWidget(m_root);
    m_menuCoordinator = new FullDesktopMenuCoordinator(model, *m_synthesizer, m_panel.get());

    QPointer<DesktopFullDesktopPanelController> weakSelf(this);
    m_root->acceptsFileDrop = [weakSelf] { return weakSelf && weakSelf->acceptsFileDrop(); };
    m_root->onFileDrop
        = [weakSelf](const std::vector<std::string>& paths) { return weakSelf && weakSelf->routeFileDrop(paths); };
    // The focus is read when the key arrives, so moving into or out of a text field takes effect
    // with the very next key.
    m_panel->handleSynthKeyEvent = [weakSelf](QKeyEvent* event, bool keyDown) {
        return weakSelf
            && weakSelf->handleSynthKey(
                fullDesktopKeyEvent(*event), keyDown, isEditableText(QApplication::focusWidget()));
    };
    QPointer<AppModel> weakModel(&model);
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel) {
            weakModel->exitFullDesktopModule();
        }
    };
    m_panel->setDashboardFrame(initial);
    // Run once by hand for the present appearance and again on each change of it.
    const auto backdrop = [this] {
        if (m_model) {
            m_panel->setOpaqueBackdrop(opaqueDesktopBackdrop(*m_model));
        }
    };
    model.usesDarkDesktopAppearance.observe(m_panel.get(), backdrop);
    backdrop();
    followLegibilityPalette(*m_panel, model);
    // Lets the controller's eventFilter notice when the panel loses activation.
    m_panel->installEventFilter(this);
    m_panel->applyDesktopPanelConfiguration();
    updateFullDesktopPanel();
}

void DesktopFullDesktopPanelController::updateFullDesktopPanel()
{
    if (!m_model || !m_panel) {
        return;
    }
    const auto module = m_model->fullDesktopModule.peek();
    if (dashboardIsVisible && module) {
        // The menu is switched to the module before the panel is raised, also when the panel is
        // already open and only the module changed.
        m_menuCoordinator->activate(*module);
        const auto screens = m_screens.screens();
        const ScreenPoint pointer = m_screens.pointerLocation();
        std::optional<ScreenDescription> chosen;
        for (const auto& screen : screens) {
            // The mouse's rows of a screen in coordinates with y up: above its bottom edge, up to and
            // with its top edge (the pointer on a screen's top row is at its maxY).
            const auto& frame = screen.frame;
            // Half-open ranges give a shared edge to one screen only. For a frame from (0, 0) to
            // (1920, 1080), x = 1920 belongs to the neighbour on the right, y = 1080 to this
            // screen and y = 0 to the one below.
            if (pointer.x >= frame.minX() && pointer.x < frame.maxX() && pointer.y > frame.minY()
                && pointer.y <= frame.maxY()) {
                chosen = screen;
                break;
            }
        }
        // The pointer can lie in no frame, for example in a gap between screens of different
        // sizes. Without a main screen either, the panel keeps its last frame.
        if (!chosen) {
            chosen = m_screens.mainScreen();
        }
        if (chosen) {
            m_panel->setPanelScreen(chosen);
            m_panel->setDashboardFrame(chosen->visibleFrame);
            m_panel->update();
        }
        m_panel->orderFront();
        // Raising alone is not enough: handleSynthKey refuses keys unless the panel is the active
        // window.
        m_panel->activateWindow();
    } else {
        releaseKeyboardNotes();
        m_menuCoordinator->restore();
        m_panel->orderOut();
    }
}

void DesktopFullDesktopPanelController::releaseKeyboardNotes()
{
    m_keyboard.releaseAll(m_model ? m_synthesizer.get() : nullptr);
}

// Works before installation too, as the coordinator and the panel are tested for null. The panel
// is only hidden here; it is destroyed with the controller.
void DesktopFullDesktopPanelController::teardown()
{
    releaseKeyboardNotes();
    if (m_menuCoordinator != nullptr) {
        m_menuCoordinator->restore();
    }
    if (m_panel) {
        m_panel->orderOut();
    }
}

// False without a model, without a module, for a module with no registered content, and for
// content with no drop test of its own.
bool DesktopFullDesktopPanelController::acceptsFileDrop() const
{
    if (!m_model) {
        return false;
    }
    const auto module = m_model->fullDesktopModule.peek();
    const FullDesktopModuleContent* content = module ? fullDesktopModuleContent(*module) : nullptr;
    return content != nullptr && content->acceptsFileDrop && content->acceptsFileDrop(*m_model);
}

bool DesktopFullDesktopPanelController::routeFileDrop(const std::vector<std::string>& paths)
{
    if (!m_model || paths.empty()) {
        return false;
    }
    const auto module = m_model->fullDesktopModule.peek();
    const FullDesktopModuleContent* content = module ? fullDesktopModuleContent(*module) : nullptr;
    return content != nullptr && content->onFileDrop && content->onFileDrop(*m_model, paths);
}

// A false result lets the key travel on to the focused widget and the panel. An empty module
// compares unequal to the synthesizer, so it is refused by the same test.
bool DesktopFullDesktopPanelController::handleSynthKey(
    const FullDesktopKeyEvent& event, bool keyDown, bool editableTextFocused)
{
    if (!m_model || !m_panel || !m_panel->isVisible() || !m_panel->isActiveWindow() || !dashboardIsVisible
        || m_model->fullDesktopModule.peek() != DesktopModule::synthesizer) {
        return false;
    }
    return m_keyboard.handle(event, keyDown, editableTextFocused, *m_synthesizer);
}

bool DesktopFullDesktopPanelController::eventFilter(QObject* watched, QEvent* event)
{
    // Once another window is active, the release of a held key no longer arrives here and its note
    // would sound on, so every note is let go now. The event itself still reaches the panel.
    if (watched == m_panel.get() && event->type() == QEvent::WindowDeactivate) {
        releaseKeyboardNotes();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
