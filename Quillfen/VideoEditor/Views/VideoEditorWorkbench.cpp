/*
 * Builds the media editor's screen and keeps it in step with the models. The constructor lays out
 * header, split and timeline rows, puts the real regions in through the setters, and then
 * subscribes to the editor, the app model and the shared view state. Model changes lead to
 * refresh(), which re-derives colours, texts and visibility from current values, while selection,
 * playhead and export changes also write to the view state and notify its listeners. The
 * cancel-export box is driven by a flag in that state: stateChanged() opens or closes the box to
 * match it.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorAudioWorkspace.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEditingModeSwitch.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportFeedback.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportProgress.h"
#include "Quillfen/VideoEditor/Views/VideoEditorFrameKeyboardHandler.h"
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProjectsView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineToolbar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewer.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillfen {

namespace {

// Makes a flat button that shows text alone. The text is left to the caller, because some labels
// change later with the editor's mode; the parent owns the button.
QToolButton* plainButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The inspector column's ground: the palette ink at a low opacity in a rounded rectangle.
class InspectorColumn final : public QWidget {
public:
    explicit InspectorColumn(QWidget* parent)
        : QWidget(parent)
    {
    }
    // Written by refresh(). Assigning it repaints nothing, so the writer must call update()
    // afterwards.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, fill);
    }
};

// The viewer and inspector side by side. It asks for no more height than it needs at the least: it
// takes all the height the rest leaves (its stretch), and a column too short for everything takes its
// height from this split first, down to that least, before the timeline scrolls its lanes.
class EditingSplit final : public QSplitter {
public:
    using QSplitter::QSplitter;
    QSize sizeHint() const override { return {QSplitter::sizeHint().width(), minimumSizeHint().height()}; }
};

} // namespace

// The order matters. The inspector column is created as a child of m_split, so the split comes
// first, and setStage() ends in refresh(), which touches the header, the stage and the inspector
// column, so all of these must exist before it is called.
VideoEditorWorkbench::VideoEditorWorkbench(AppModel& model, bool isFullDesktop, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(model.videoEditor())
    , m_fullDesktop(isFullDesktop)
    , m_state(std::make_unique<VideoEditorWorkbenchState>(isFullDesktop))
{
    setObjectName(QStringLiteral("videoEditorWorkbench"));
    // Takes focus by click as well as by Tab, so that arrow keys can reach keyPressEvent() after a
    // click on an empty part of the screen.
    setFocusPolicy(Qt::StrongFocus);
    if (!isFullDesktop) {
        // The strip across the top moves the panel by its empty parts; it lies behind everything.
        m_topStrip = new WindowDragArea(this);
        m_topStrip->setObjectName(QStringLiteral("videoEditorTopDragArea"));
        m_topStrip->lower();
    }
    // The full desktop page gets wider margins than the panel; the size choices below follow the
    // same flag.
    const int padding = isFullDesktop ? 28 : 22;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(14);
    m_column->addWidget(buildHeader());
    m_column->addWidget(new VideoEditorExportFeedback(model, false, this));

    m_split = new EditingSplit(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("videoEditorSplit"));
    m_split->setChildrenCollapsible(false);
    m_stage = new QStackedWidget(m_split);
    m_stage->setObjectName(QStringLiteral("videoEditorStage"));
    m_stage->setMinimumWidth(isFullDesktop ? 460 : 380);
    // Until the viewer and the audio workspace are placed, the stage shows the preview's frames.
    auto* preview = new VideoEditorPreviewView(m_stage);
    preview->setObjectName(QStringLiteral("videoEditorViewer"));
    preview->follow(model.videoEditorPreviewFrames);
    preview->reportPictureSize(model.videoEditor().previewPlayer());
    preview->setMaximumHeight(isFullDesktop ? 520 : 360);
    m_viewer = preview;
    m_audioWorkspace = new QWidget(m_stage);
    m_audioWorkspace->setObjectName(QStringLiteral("videoEditorAudioWorkspace"));
    m_stage->addWidget(m_viewer);
    m_stage->addWidget(m_audioWorkspace);
    m_split->addWidget(m_stage);
    m_split->addWidget(buildInspectorColumn());
    // Extra width goes to the stage, while the inspector column keeps its own width.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    const int ideal = isFullDesktop ? 290 : 250;
    // Asks for a four to one split: 1160 and 290 on the full desktop page, 1000 and 250 in the
    // panel. The minimum and maximum widths of the panes still limit the result.
    m_split->setSizes({4 * ideal, ideal});
    m_column->addWidget(m_split, 1);

    // The regions: the viewer or the audio workspace, the inspector, the mode switch, the timeline with
    // its toolbar, and the Left and Right arrows stepping frames behind everything.
    auto* viewer = new VideoEditorViewer(model, *m_state);
    viewer->setObjectName(QStringLiteral("videoEditorViewer"));
    auto* audioWorkspace = new VideoEditorAudioWorkspace(model, *m_state);
    audioWorkspace->setObjectName(QStringLiteral("videoEditorAudioWorkspace"));
    // This deletes the preview and the blank widget placed above, so the local preview pointer
    // must not be used from here on.
    setStage(viewer, audioWorkspace);
    setInspector(new VideoEditorInspector(model, *m_state));
    setEditingModeSwitch(new VideoEditorEditingModeSwitch(model));
    auto* timeline = new VideoEditorTimeline(model, *m_state);
    setTimeline(new VideoEditorTimelineToolbar(model, *m_state), timeline);
    new VideoEditorFrameKeyboardHandler(model, this);

    // These handlers reach widgets of the header, stage and inspector, so they are connected once
    // everything is in place. The refresh() at the end sets the screen up from the models' current
    // values.
    connect(m_state.get(), &VideoEditorWorkbenchState::changed, this, [this] { stateChanged(); });
    observeModel();
    refresh();
}

VideoEditorWorkbench::~VideoEditorWorkbench()
{
    // Leaving the screen ends a crop gesture the viewer left open.
    m_editor.commitCropGesture();
    if (m_cancelAlert) {
        // The box is deleted here, while m_state still lives, and not later with the other child
        // widgets. The flag makes its finished handler return at once, so that closing it cannot
        // write to the state or notify during destruction.
        m_closingAlert = true;
        delete m_cancelAlert;
    }
}

// Fills the row from left to right and stores the widgets refresh() updates later. The stretch
// after the mode switch's slot pushes what follows to the right edge. The constructor needs
// m_editor and m_state set before this call, since the export widgets take references to them or
// to the model.
QWidget* VideoEditorWorkbench::buildHeader()
{
    QWidget* header = nullptr;
    if (m_fullDesktop) {
        header = new QWidget(this);
    } else {
        // Dragging the row's empty parts moves the panel.
        header = new WindowDragArea(this);
    }
    header->setObjectName(QStringLiteral("videoEditorHeader"));
    header->setMinimumHeight(34);
    m_header = header;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("videoEditorTitle"));
    row->addWidget(m_title);
    // An empty place held beside the title, so that setEditingModeSwitch() can fill or replace it
    // later without disturbing the order of the row.
    m_modeSwitchSlot = new QHBoxLayout;
    m_modeSwitchSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_modeSwitchSlot);
    row->addStretch(1);

    m_busy = new QProgressBar(header);
    m_busy->setObjectName(QStringLiteral("videoEditorBusy"));
    // Equal minimum and maximum put the bar into Qt's busy mode, which shows activity without a
    // percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(16, 16);
    row->addWidget(m_busy);

    m_add = plainButton(QStringLiteral("videoEditorAddMedia"), header);
    connect(m_add, &QToolButton::clicked, this, [this] { chooseFiles(); });
    row->addWidget(m_add);

    m_export = new VideoEditorExportControl(m_model, header);
    m_export->setObjectName(QStringLiteral("videoEditorExport"));
    row->addWidget(m_export);

    m_exportProgress = new VideoEditorExportProgress(m_editor, *m_state, header);
    row->addWidget(m_exportProgress);

    if (m_fullDesktop) {
        auto* exit = plainButton(QStringLiteral("videoEditorExitFullDesktop"), header);
        exit->setText(systemSymbolGlyph(QStringLiteral("arrow.down.right.and.arrow.up.left")) + QLatin1Char(' ')
            + videoEditorText("Exit Dera Dovodov"));
        connect(exit, &QToolButton::clicked, this, [this] { m_model.exitFullDesktopModule(); });
        // Escape leaves Dera Dovodov from anywhere on the page.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        // Escape goes through the button's click, so that key and mouse take the same path out.
        connect(escape, &QShortcut::activated, exit, &QToolButton::click);
        row->addWidget(exit);
    } else {
        auto* full = plainButton(QStringLiteral("videoEditorFullDesktop"), header);
        full->setText(systemSymbolGlyph(QStringLiteral("rectangle.inset.filled")) + QLatin1Char(' ')
            + videoEditorText("Dera Dovodov"));
        connect(
            full, &QToolButton::clicked, this, [this] { m_model.showFullDesktopModule(DesktopModule::videoEditor); });
        row->addWidget(full);
        auto* minimize = plainButton(QStringLiteral("videoEditorMinimize"), header);
        minimize->setText(QStringLiteral("\u2212"));
        minimize->setFixedSize(34, 30);
        minimize->setToolTip(videoEditorText("Minimize"));
        minimize->setAccessibleName(videoEditorText("Minimize media editor"));
        connect(minimize, &QToolButton::clicked, this, [this] { m_model.videoEditorIsExpanded = false; });
        row->addWidget(minimize);
    }
    return header;
}

// Needs m_split, which becomes the column's parent. The inspector's scrolling area takes the spare
// height, and the projects entry sits below it, outside the scrolling, so it stays in sight
// however long the settings are.
QWidget* VideoEditorWorkbench::buildInspectorColumn()
{
    auto* column = new InspectorColumn(m_split);
    column->setObjectName(QStringLiteral("videoEditorInspectorColumn"));
    column->setMinimumWidth(m_fullDesktop ? 240 : 220);
    column->setMaximumWidth(440);
    m_inspectorColumn = column;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    m_inspectorScroll = new QScrollArea(column);
    m_inspectorScroll->setObjectName(QStringLiteral("videoEditorInspectorScroll"));
    m_inspectorScroll->setFrameShape(QFrame::NoFrame);
    // The content is fitted to the viewport's width, which is what allows the horizontal bar to be
    // turned off below.
    m_inspectorScroll->setWidgetResizable(true);
    // Taller content scrolls with a visible bar; nothing is ever wider than the column.
    m_inspectorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inspectorScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stack->addWidget(m_inspectorScroll, 1);
    m_projects = new VideoEditorProjectsEntry(m_model, *m_state, column);
    stack->addWidget(m_projects);
    return column;
}

// Ties each observed value to its handler. Values that affect only the look share refresh(); the
// others have handlers that also change the view state. Audio mode is observed twice: once to hide
// the fullscreen window and once to refresh.
void VideoEditorWorkbench::observeModel()
{
    const auto follow = [this] { refresh(); };
    // The fullscreen preview shows video: switching to audio hides its window (the controller stays).
    m_editor.isAudioMode.observe(this, [this] {
        if (m_editor.isAudioMode.peek() && m_state->fullscreenPreviewController != nullptr)
            m_state->fullscreenPreviewController->orderOut();
    });
    // The values have different types, so they are gathered through their common base. A value
    // that refresh() comes to depend on must be added here or observed on its own, as isExporting
    // is, or the screen will go stale.
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{&m_editor.isAudioMode,
             &m_editor.clips, &m_editor.isImporting, &m_editor.isRebuilding, &m_model.usesDarkDesktopAppearance,
             &m_model.halvaneThemeColor, &m_model.appFontSize}) {
        observable->observe(this, follow);
    }
    // The refresh runs at both the start and the end of an export; the state is reset at the end
    // alone.
    m_editor.isExporting.observe(this, [this] {
        refresh();
        if (!m_editor.isExporting.peek())
            exportingDidChange();
    });
    m_editor.selectedClipID.observe(this, [this] { selectedClipDidChange(); });
    m_editor.selectedKeyframeID.observe(this, [this] { rebaseCropGesture(); });
    m_editor.currentTime.observe(this, [this] { playheadDidMove(); });
}

double VideoEditorWorkbench::backdropOpacity() const
{
    // The condition groups as (full desktop or audio mode), so 0.8 applies just to the panel in
    // video mode.
    return m_fullDesktop || m_editor.isAudioMode.peek() ? 0.98 : 0.8;
}

bool VideoEditorWorkbench::exportControlIsMenu() const
{
    return !m_editor.isAudioMode.peek() && !m_editor.videoClips().empty();
}

// Recomputes everything from the models' current values and keeps nothing between calls, so it can
// be called at any time and repeatedly once the header, stage and inspector column exist.
void VideoEditorWorkbench::refresh()
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    const double scale = textScale(m_model.appFontSize.peek());
    const bool audio = m_editor.isAudioMode.peek();
    const bool exporting = m_editor.isExporting.peek();
    const bool rebuilding = m_editor.isRebuilding.peek();

    // QPalette derives a full set of roles from one ground colour; the text and highlight roles
    // are then replaced with the dashboard's ink and the theme colour.
    QPalette colours
        = palette.isForDarkWallpaper ? QPalette(QColor(0x1c, 0x1e, 0x22)) : QPalette(QColor(0xe8, 0xeb, 0xef));
    colours.setColor(QPalette::WindowText, withOpacity(palette.ink, 0.82));
    colours.setColor(QPalette::Text, withOpacity(palette.ink, 0.82));
    colours.setColor(QPalette::ButtonText, withOpacity(palette.ink, 0.82));
    colours.setColor(QPalette::Highlight, m_model.halvaneThemeColor.peek().color());
    setPalette(colours);
    setForeground(m_header, withOpacity(palette.ink, secondaryTextOpacity));

    // Starts from the widget's own font on each call, so the scale never compounds: at a scale of
    // 1.2 the title is 12 points however often this runs.
    QFont titleFont = font();
    titleFont.setPointSizeF(10 * scale);
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_title->setFont(titleFont);
    m_title->setText((audio ? QStringLiteral("\u223F") : systemSymbolGlyph(QStringLiteral("movieclapper")))
        + QStringLiteral("  ") + videoEditorText("MEDIA EDITOR"));
    m_title->setProperty("symbol", audio ? QStringLiteral("waveform") : QStringLiteral("movieclapper"));

    m_busy->setVisible(m_editor.isImporting.peek() || rebuilding);
    m_add->setText(QStringLiteral("+ ") + (audio ? videoEditorText("Add Audio") : videoEditorText("Add Media")));

    m_exportProgress->setInk(palette.ink);
    m_exportProgress->setVisible(exporting);

    // Both faces stay alive in the stack; switching modes just changes which one is shown.
    m_stage->setCurrentWidget(audio ? m_audioWorkspace : m_viewer);
    // The column's ground shows through its scrolling area; its scroll bar is a thin handle of the ink.
    const QString scrollStyle
        = QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#qt_scrollarea_viewport > QWidget "
                         "{ background: transparent; } ")
        + videoEditorThinScrollBarStyle(palette.ink, QStringLiteral("QScrollArea > QWidget > QScrollBar"));
    // Setting a style sheet makes Qt restyle the whole subtree, and refresh() also runs for
    // changes such as the clip list, so an unchanged style is not set again.
    if (m_inspectorScroll->styleSheet() != scrollStyle)
        m_inspectorScroll->setStyleSheet(scrollStyle);
    // The member is a plain QWidget pointer because InspectorColumn is local to this source file.
    // The cast holds as long as buildInspectorColumn() is what sets it.
    static_cast<InspectorColumn*>(m_inspectorColumn)->fill = withOpacity(palette.ink, 0.045);
    m_inspectorColumn->update();
    // paintEvent() reads the appearance and the mode itself, so the backdrop needs a repaint when
    // either changes.
    update();
}

// Replaces one or both faces; a null argument leaves that face as it is. The old widget is deleted
// before the new one is stored, so never pass a widget that is already placed. Replacing one face
// can change the order in the stack, which is why refresh() selects the page by widget and not by
// index.
void VideoEditorWorkbench::setStage(QWidget* viewer, QWidget* audioWorkspace)
{
    for (QWidget** face : {&m_viewer, &m_audioWorkspace}) {
        QWidget* replacement = face == &m_viewer ? viewer : audioWorkspace;
        if (replacement == nullptr)
            continue;
        m_stage->removeWidget(*face);
        delete *face;
        *face = replacement;
        m_stage->addWidget(replacement);
    }
    refresh();
}

void VideoEditorWorkbench::setInspector(QWidget* inspector)
{
    // takeWidget() hands the old inspector back to us. It is deleted from the event loop, so a
    // call made from one of its own signals does not destroy the sender. A null inspector leaves
    // the area empty.
    if (QWidget* old = m_inspectorScroll->takeWidget())
        old->deleteLater();
    m_inspectorScroll->setWidget(inspector);
    // A newly selected clip's settings come into view at the top of the column, once laid out.
    if (auto* sections = qobject_cast<VideoEditorInspector*>(inspector)) {
        const auto reveal = [this](QWidget* selection) {
            // The zero timer waits until control is back in the event loop. By then the selection
            // may have been deleted, so it is held by a QPointer, and revealInInspector() accepts
            // null.
            QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(selection)] { revealInInspector(shown); });
        };
        connect(sections, &VideoEditorInspector::selectionShown, this, reveal);
        // An inspector built with a clip or text already selected may have announced it before the
        // connection above was made, so that case is revealed directly.
        if (sections->clipInspector() != nullptr || sections->textInspector() != nullptr)
            reveal(sections->selectionArea());
    }
}

// Gives up if the selection is gone or no longer lies inside the current inspector, since mapTo()
// below requires the content to be an ancestor of the selection.
void VideoEditorWorkbench::revealInInspector(QWidget* selection)
{
    QWidget* content = m_inspectorScroll->widget();
    if (selection == nullptr || content == nullptr || !content->isAncestorOf(selection))
        return;
    // The column takes its content's new height first, so that the scroll range reaches the settings.
    if (QLayout* layout = content->layout())
        layout->activate();
    // Delivers pending layout requests now, for all objects. Otherwise the scroll bar could still
    // have its old maximum and would cut the value set below down to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A little of what is above stays in sight, so the user sees where the settings begin.
    const int top = selection->mapTo(content, QPoint(0, 0)).y() - 10;
    // Settings that begin at 200 scroll to 190; those at 4 would give -6 and are held at 0. The
    // bar also limits the value to its maximum, so a section near the end may start lower in the
    // view.
    m_inspectorScroll->verticalScrollBar()->setValue(std::max(top, 0));
}

// Appends to the column, so the toolbar lands above the timeline. Unlike the other setters it
// takes out no earlier row, and it is meant to be called once; a null argument adds nothing.
void VideoEditorWorkbench::setTimeline(QWidget* toolbarRow, QWidget* timeline)
{
    if (toolbarRow != nullptr)
        m_column->addWidget(toolbarRow);
    if (timeline != nullptr) {
        // The timeline is as high as it wants to be (its rows and lanes, and the room of its scroll
        // bar), growing and shrinking with its tracks, where the room allows; on a low panel it takes
        // less, down to one track's room, and its lanes scroll. The editing split takes what is left.
        timeline->setSizePolicy(timeline->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        m_column->addWidget(timeline);
    }
}

void VideoEditorWorkbench::setEditingModeSwitch(QWidget* modeSwitch)
{
    // takeAt() passes ownership of the layout item to the caller, and deleting an item does not
    // delete its widget, so the two are disposed of separately. A null switch leaves the slot
    // empty.
    while (QLayoutItem* item = m_modeSwitchSlot->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (modeSwitch != nullptr)
        m_modeSwitchSlot->addWidget(modeSwitch);
}

void VideoEditorWorkbench::chooseFiles()
{
    m_state->isChoosingFiles = true;
    m_state->notify();
    // The workbench may be destroyed while the chooser is open. Its state goes with it, so nothing
    // of this object may be touched after the call until the pointer has been checked.
    QPointer<VideoEditorWorkbench> alive(this);
    chooseVideoEditorMedia(this, m_editor);
    if (!alive)
        return;
    m_state->isChoosingFiles = false;
    m_state->notify();
}

QMessageBox* VideoEditorWorkbench::cancelExportConfirmation() const
{
    // Null when no box is open, because the QPointer clears itself when the box is deleted.
    return qobject_cast<QMessageBox*>(m_cancelAlert.data());
}

// Just raises the flag; stateChanged() makes the box. Asking again while the box is open opens no
// second one.
void VideoEditorWorkbench::requestExportCancel()
{
    m_state->showsCancelExportConfirmation = true;
    m_state->notify();
}

// Compares the flag with the box and acts when they disagree: flag without box opens one, box
// without flag closes it. Other state changes pass through without effect.
void VideoEditorWorkbench::stateChanged()
{
    if (m_state->showsCancelExportConfirmation && !m_cancelAlert) {
        auto* alert = new QMessageBox(QMessageBox::Warning, videoEditorText("Cancel export?"),
            videoEditorText("Cancel export?"), QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("videoEditorCancelExportAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setInformativeText(videoEditorText("The current export will be stopped."));
        // As the sole button with the reject role, this is also what Escape chooses. Together with
        // being the default button, it means that neither Return nor Escape stops the export by
        // accident.
        QPushButton* keep = alert->addButton(videoEditorText("Keep Exporting"), QMessageBox::RejectRole);
        keep->setObjectName(QStringLiteral("videoEditorKeepExporting"));
        QPushButton* cancel = alert->addButton(videoEditorText("Cancel Export"), QMessageBox::DestructiveRole);
        cancel->setObjectName(QStringLiteral("videoEditorCancelExport"));
        alert->setDefaultButton(keep);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(cancel, &QPushButton::clicked, this, [this] { m_editor.cancelExport(); });
        // Runs when the user ends the box by either button. It lowers the flag, since otherwise
        // the next state change would open the box again.
        connect(alert, &QMessageBox::finished, this, [this] {
            if (m_closingAlert)
                return;
            m_state->showsCancelExportConfirmation = false;
            m_state->notify();
        });
        // Stored before open(), so that a state change arriving while the box opens finds it and
        // makes no second one. open() returns at once, and the answer comes through the signals
        // above.
        m_cancelAlert = alert;
        alert->open();
    } else if (!m_state->showsCancelExportConfirmation && m_cancelAlert) {
        // Closing the box emits finished, whose handler would change the state and notify again
        // from inside this function. The flag mutes it for the length of the close and is then
        // lowered, so the next box is heard.
        m_closingAlert = true;
        m_cancelAlert->close();
        m_cancelAlert = nullptr;
        m_closingAlert = false;
    }
}

// Copies the preview's current scale and offset into the shared state as the gesture's start
// values. It runs when the workbench is shown and when the selected clip or keyframe changes, so
// that start values from an earlier selection are not carried over.
void VideoEditorWorkbench::rebaseCropGesture()
{
    m_state->gestureStartScale = m_editor.previewScale.peek();
    m_state->gestureStartOffset = m_editor.previewOffset.peek();
    m_state->notify();
}

void VideoEditorWorkbench::selectedClipDidChange()
{
    // These flags belong to the previous clip's inspector view. They are set before
    // rebaseCropGesture(), whose single notification then covers all the changes.
    m_state->inspectorShowsAudio = false;
    m_state->showsDetailedEqualizer = false;
    rebaseCropGesture();
}

void VideoEditorWorkbench::playheadDidMove()
{
    // During playback the time changes constantly, and each notification reaches every listener of
    // the state, so nothing is done until the playhead moves while paused. Only the offset is
    // taken over here; the start scale stays as it was last set.
    if (m_editor.isPlaying.peek())
        return;
    m_state->gestureStartOffset = m_editor.previewOffset.peek();
    m_state->notify();
}

// Called when an export has ended, whether it finished or was cancelled. Lowering the confirmation
// flag makes stateChanged() close a box that is still asking about it.
void VideoEditorWorkbench::exportingDidChange()
{
    m_state->exportProgressIsHovered = false;
    m_state->showsCancelExportConfirmation = false;
    m_state->notify();
}

void VideoEditorWorkbench::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebaseCropGesture();
}

void VideoEditorWorkbench::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The strip is in no layout, so its geometry is set by hand to the full width. It is lowered
    // again to stay behind the header, whose controls must get the clicks. On the full desktop
    // page there is no strip.
    if (m_topStrip != nullptr) {
        m_topStrip->setGeometry(0, 0, width(), 82);
        m_topStrip->lower();
    }
}

void VideoEditorWorkbench::paintEvent(QPaintEvent*)
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(palette.surface, backdropOpacity()));
}

void VideoEditorWorkbench::keyPressEvent(QKeyEvent* event)
{
    // Left and Right step the playhead a frame when no text field took them and no modifier is held.
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // Just these four modifiers count. The keypad modifier is left out on purpose, because Qt sets
    // it for ordinary arrow keys on macOS and testing all modifiers would block them there.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // This can be null when no widget has focus; the casts below then give null, and the key
    // counts as not typed into a field.
    QWidget* focused = QApplication::focusWidget();
    const bool typing = qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused)
        || qobject_cast<QPlainTextEdit*>(focused);
    // Stepping needs video mode, at least one clip and no rebuild in progress.
    if (arrow && held == Qt::NoModifier && !typing && !m_editor.isAudioMode.peek() && !m_editor.isRebuilding.peek()
        && !m_editor.clips.peek().empty()) {
        m_editor.stepFrame(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    // The base class ignores keys it does not use, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

} // namespace quillfen
