/*
 * Shows the saved projects as a popup list and provides the button that opens it. Changes in the
 * model reach the list through observers, which schedule one rebuildRows; it makes missing rows
 * with projectRow and fills every row with showSummary. Clicks go the other way, straight to the
 * model, and the rows change only when the observers report back. The entry opens at most one list
 * at a time and learns of its end from the list's destruction, which also clears the workbench
 * state's flag.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorProjectsView.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/VideoEditorCardText.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <set>

namespace quillfen {

namespace {

QLabel* label(const QString& text, double points, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    // Project names are the user's own text: without this, QLabel would guess the format and could
    // read a name with tags in it as rich text.
    shown->setTextFormat(Qt::PlainText);
    QFont font = shown->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    shown->setFont(font);
    setForeground(shown, colour);
    return shown;
}

// A row of the list: a rounded fill behind the open button and the trash button.
class ProjectRow final : public QWidget {
public:
    ProjectRow(const QColor& fill, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
    {
    }

    void setFill(const QColor& fill)
    {
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, m_fill);
    }

private:
    QColor m_fill;
};

// The open button's whole row takes the click.
class RowButton final : public QWidget {
public:
    RowButton(std::function<void()> action, QWidget* parent)
        : QWidget(parent)
        , m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The row acts on release and only with the pointer still inside, so a press that is
        // dragged off the row opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
        else
            QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

VideoEditorProjectsView::VideoEditorProjectsView(
    VideoEditorModel& editor, const DesktopDashboardPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("videoEditorProjects"));
    setForeground(this, withOpacity(palette.ink, 0.82));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(
        label(videoEditorText("All Projects"), 18, QFont::DemiBold, withOpacity(palette.ink, 0.82), this));
    titles->addWidget(label(
        videoEditorText("Projects save automatically."), 10, QFont::Medium, withOpacity(palette.ink, 0.45), this));
    header->addLayout(titles);
    header->addStretch(1);
    auto* create = new QPushButton(
        systemSymbolGlyph(QStringLiteral("plus")) + QLatin1Char(' ') + videoEditorText("New Project"), this);
    create->setObjectName(QStringLiteral("videoEditorNewProject"));
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, [this] { createProject(); });
    header->addWidget(create);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the list widget would otherwise paint their own
    // backgrounds over the surface colour that paintEvent fills in.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // The list follows the saved projects; changes of one pass are gathered into one rebuild.
    const auto follow = [this] {
        if (m_rebuildPending)
            return;
        m_rebuildPending = true;
        // The delay matters beyond gathering: a change can start from a click in a row, and
        // rebuildRows deletes rows. With the view as the timer's context, a rebuild still waiting
        // when the view is destroyed never runs.
        QTimer::singleShot(0, this, [this] { rebuildRows(); });
    };
    editor.savedProjects.observe(this, follow);
    editor.currentProjectID.observe(this, follow);
    // The first fill is direct, so the rows are there before the list is shown.
    rebuildRows();
}

QString VideoEditorProjectsView::detailText(const VideoEditorProjectSummary& summary)
{
    const QLocale locale;
    // The count reads "1 clip" for one clip: English's singular, as a translation table gives it.
    // The date is in the locale's abbreviated style ("Jan 7, 2026", "7. Jan. 2026"), the time in its short one.
    return formatCount(summary.clipCount, videoEditorText("%1 clip"), videoEditorText("%1 clips"), locale)
        + QStringLiteral("  ·  ") + QString::fromStdString(videoEditorRoundedDurationText(summary.duration))
        + QStringLiteral("  ·  ") + formatDateFromSkeleton(summary.updatedAt, "yMMMd", locale) + QLatin1Char(' ')
        + formatShortTime(summary.updatedAt, locale);
}

// Works in three passes: delete the rows of projects that are gone, empty the layout, then add a
// row for each summary in order. With rows for A and B shown and the summaries now C and A, B is
// deleted, C gets a new row, A keeps its widgets, and the layout ends as C, A, stretch.
void VideoEditorProjectsView::rebuildRows()
{
    // Cleared before the work, so that a change arriving during the rebuild schedules another one.
    m_rebuildPending = false;
    // The rows stay as they are and show the projects' changes; a row comes with a new project and goes
    // with a deleted one. Runs from the event loop, never inside a row's own event: a row can go at once.
    const std::vector<VideoEditorProjectSummary> summaries = m_editor.projectSummaries();
    std::set<Uuid> listed;
    for (const VideoEditorProjectSummary& summary : summaries)
        listed.insert(summary.id);
    for (auto row = m_shownRows.begin(); row != m_shownRows.end();) {
        if (!listed.contains(row->first)) {
            // This also deletes the labels and the trash button, which Row holds as plain
            // pointers. The map entry therefore goes in the same step, and erase returns the next
            // valid position for the loop.
            delete row->second.row.data();
            row = m_shownRows.erase(row);
        } else {
            ++row;
        }
    }
    // Deleting a layout item does not delete its widget: the rows stay alive as children of the
    // list widget, and only their places and the closing stretch are dropped, ready to be laid out
    // in the new order.
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;
    for (const VideoEditorProjectSummary& summary : summaries) {
        auto found = m_shownRows.find(summary.id);
        if (found == m_shownRows.end())
            found = m_shownRows.emplace(summary.id, projectRow(summary.id)).first;
        showSummary(found->second, summary);
        m_rows->addWidget(found->second.row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    m_rows->addStretch(1);
}

// Builds a row with empty texts; showSummary must fill it before it is seen. The handlers capture
// just the project's id, which stays right while its name, date and length change, so a row can be
// kept for as long as the project is listed.
VideoEditorProjectsView::Row VideoEditorProjectsView::projectRow(const Uuid& id)
{
    Row shown;
    // The view is the parent only for the moment: adding the row to the layout in rebuildRows
    // moves it to the scrolled list widget.
    auto* row = new ProjectRow(withOpacity(m_palette.ink, 0.035), this);
    shown.row = row;
    row->setObjectName(QStringLiteral("videoEditorProjectRow"));
    row->setProperty("projectID", QString::fromStdString(id.toString()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);

    auto* open = new RowButton([this, id] { openProject(id); }, row);
    open->setObjectName(QStringLiteral("videoEditorOpenProject"));
    auto* openLayout = new QHBoxLayout(open);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->setSpacing(12);
    shown.mark = label(QString(), 13, QFont::Normal, withOpacity(m_palette.ink, 0.24), open);
    openLayout->addWidget(shown.mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    shown.name = label(QString(), 12, QFont::DemiBold, withOpacity(m_palette.ink, 0.82), open);
    shown.name->setObjectName(QStringLiteral("videoEditorProjectName"));
    texts->addWidget(shown.name);
    shown.details = label(QString(), 9, QFont::Medium, withOpacity(m_palette.ink, 0.42), open);
    shown.details->setObjectName(QStringLiteral("videoEditorProjectDetails"));
    texts->addWidget(shown.details);
    openLayout->addLayout(texts);
    openLayout->addStretch(1);
    layout->addWidget(open, 1);

    shown.trash = new QToolButton(row);
    shown.trash->setObjectName(QStringLiteral("videoEditorDeleteProject"));
    // No font of the desktop is sure to have a trash glyph: the clip editor's line drawing of one.
    shown.trash->setIcon(clipeditorviews::trashIcon(QColor(255, 59, 48, static_cast<int>(0.72 * 255)), 16));
    shown.trash->setAutoRaise(true);
    shown.trash->setFixedSize(28, 28);
    setForeground(shown.trash, QColor(255, 59, 48, static_cast<int>(0.72 * 255)));
    // The question names the project as it is when the button is pressed.
    connect(shown.trash, &QToolButton::clicked, this, [this, id] {
        // A project that has gone by the time of the click matches nothing, and no question is
        // asked.
        for (const VideoEditorProjectSummary& summary : m_editor.projectSummaries()) {
            if (summary.id == id) {
                confirmDeletion(summary);
                return;
            }
        }
    });
    layout->addWidget(shown.trash);
    return shown;
}

void VideoEditorProjectsView::showSummary(Row& shown, const VideoEditorProjectSummary& summary)
{
    const bool isCurrent = summary.id == m_editor.currentProjectID.peek();
    // The cast holds because projectRow puts nothing but a ProjectRow into this pointer. That
    // class has no Q_OBJECT, so qobject_cast cannot be used for it.
    static_cast<ProjectRow*>(shown.row.data())->setFill(withOpacity(m_palette.ink, isCurrent ? 0.075 : 0.035));
    shown.row->setProperty("isCurrent", isCurrent);
    shown.mark->setText(isCurrent ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"));
    // Here palette() is the widget's own Qt palette, which has the highlight colour, and not the
    // dashboard's m_palette.
    setForeground(shown.mark, isCurrent ? palette().color(QPalette::Highlight) : withOpacity(m_palette.ink, 0.24));
    shown.mark->setObjectName(isCurrent ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    const QString name = displayText(summary.name, DisplayTextKind::title);
    shown.name->setText(name);
    shown.details->setText(detailText(summary));
    shown.trash->setAccessibleName(videoEditorText("Delete %1").arg(name));
}

// Null before the first question and again once a closed box has been deleted, as m_confirmation
// is a QPointer that clears itself.
QMessageBox* VideoEditorProjectsView::deleteConfirmation() const
{
    return qobject_cast<QMessageBox*>(m_confirmation.data());
}

void VideoEditorProjectsView::createProject()
{
    if (m_editor.newProject())
        emit dismissRequested();
}

void VideoEditorProjectsView::openProject(const Uuid& id)
{
    m_editor.openProject(id);
    // The entry connects this signal to close(), and a widget with WA_DeleteOnClose is deleted
    // later from the event loop. The row whose click led here is thus still alive when its handler
    // returns.
    emit dismissRequested();
}

// Does not wait for an answer: the box is shown with show(), the function returns, and the outcome
// arrives through the two connections below. Until then deleteCandidate() gives the project in
// question.
void VideoEditorProjectsView::confirmDeletion(const VideoEditorProjectSummary& summary)
{
    // At most one question is kept: an earlier box is scheduled for deletion before m_confirmation
    // moves on to the new one.
    if (m_confirmation)
        m_confirmation->deleteLater();
    m_deleteCandidate = summary;
    auto* box = new QMessageBox(QMessageBox::Warning, videoEditorText("Delete this project?"),
        videoEditorText("Delete this project?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("videoEditorDeleteConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(videoEditorText("The original media files will not be deleted."));
    QPushButton* remove = box->addButton(videoEditorText("Delete Project"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("videoEditorConfirmDelete"));
    QPushButton* cancel = box->addButton(videoEditorText("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("videoEditorCancelDelete"));
    // Pressing Return without choosing a button cancels, so a deletion takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box closes itself (and clears the candidate) before this runs: the project is the one asked about.
    connect(remove, &QPushButton::clicked, this, [this, id = summary.id] {
        // No row is touched here; the list catches up through its observer of the saved projects.
        m_editor.deleteProject(id);
        m_deleteCandidate.reset();
    });
    // Any other way out clears the candidate and deletes nothing.
    connect(box, &QMessageBox::finished, this, [this] { m_deleteCandidate.reset(); });
    m_confirmation = box;
    // The list is a popup, which takes every press of the pointer while it is open: the question is a
    // popup of its own above it, so that its buttons take the user's clicks and the list stays open
    // under it (a press outside the question dismisses just the question).
    box->setWindowFlags(Qt::Popup);
    // The box has not been shown yet, so it needs its final size now for the centring and clamping
    // below.
    box->adjustSize();
    const QRect list(mapToGlobal(QPoint(0, 0)), size());
    QRect placed(QPoint(0, 0), box->size());
    placed.moveCenter(list.center());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the box on the screen. On an area from 0 to 1919, a box 300 wide may have its left
        // edge from 0 to 1619. The inner max covers a box larger than the area: std::clamp needs
        // its lower bound not above its upper one, and the box then sits at the area's left edge.
        // The next line does the same for the height.
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height())));
    }
    box->move(placed.topLeft());
    box->show();
}

void VideoEditorProjectsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_palette.surface);
}

// MARK: Entry

VideoEditorProjectsEntry::VideoEditorProjectsEntry(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent)
    : QToolButton(parent)
    , m_model(model)
    , m_state(state)
{
    setObjectName(QStringLiteral("videoEditorAllProjects"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont small = font();
    small.setPointSizeF(9);
    small.setWeight(QFont::DemiBold);
    setFont(small);
    connect(this, &QToolButton::clicked, this, [this] { showAllProjects(); });
    const auto follow = [this] { refresh(); };
    model.videoEditor().savedProjects.observe(this, follow);
    model.usesDarkDesktopAppearance.observe(this, follow);
    refresh();
}

VideoEditorProjectsEntry::~VideoEditorProjectsEntry()
{
    // The popover is made without a parent, so Qt does not delete it along with the entry. The
    // connections are cut first: otherwise its destroyed signal would run the entry's handler,
    // which uses members, while the entry is being destroyed.
    if (m_popover) {
        disconnect(m_popover, nullptr, this, nullptr);
        delete m_popover;
    }
}

void VideoEditorProjectsEntry::refresh()
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    setForeground(this, withOpacity(palette.ink, 0.58));
    const int count = static_cast<int>(m_model.videoEditor().savedProjects.peek().size());
    setText(QStringLiteral("\u25A4  ") + videoEditorText("All Projects") + QStringLiteral("    ")
        + QLocale().toString(count) + QStringLiteral("  \u203A"));
}

void VideoEditorProjectsEntry::showAllProjects()
{
    // The QPointer becomes null when the popover is deleted, and from then on the list can be
    // opened again.
    if (m_popover)
        return;
    m_state.showsAllProjects = true;
    m_state.notify();
    // The view copies the palette, so this reference is needed only during the call.
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    auto* popover = new VideoEditorProjectsView(m_model.videoEditor(), palette, nullptr);
    popover->setWindowFlags(Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setWindowTitle(videoEditorText("All Projects"));
    popover->resize(440, 360);
    connect(popover, &VideoEditorProjectsView::dismissRequested, popover, &QWidget::close);
    // Listening for the destruction covers every way the list can close, such as a project being
    // opened or a press outside the popup, since WA_DeleteOnClose makes each of them end in a
    // deletion.
    connect(popover, &QObject::destroyed, this, [this] {
        m_state.showsAllProjects = false;
        m_state.notify();
    });
    // Beside the entry, towards the workbench's inside, kept on the entry's screen.
    QPoint at = mapToGlobal(QPoint(-popover->width() - 6, height() - popover->height()));
    // The wished position leaves a gap of 6 pixels to the left of the entry and lines up the
    // bottom edges. For an entry 28 high at (1500, 900), the 440 × 360 popover goes to (1054, 568)
    // and ends at 928, level with the entry. The clamps then move it only as far as the screen's
    // area demands.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popover->height())));
    }
    popover->move(at);
    m_popover = popover;
    popover->show();
}

} // namespace quillfen
