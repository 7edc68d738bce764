/*
 * Shows a feed's episodes in a popup and reports which row was chosen. The model keeps display
 * titles and ids in two parallel lists, so one row number serves both, and remembers the current
 * episode by id rather than by row. The popup reads the row count and the current row each time it
 * opens, places itself against its anchor, and passes the chosen row to a callback. It holds the
 * model by reference, so the model has to outlive it.
 */
#include "Quillfen/Podcasts/Views/PodcastEpisodePicker.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Podcasts/PodcastRestartState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

PodcastEpisodeListModel::PodcastEpisodeListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void PodcastEpisodeListModel::setEpisodes(const std::vector<PodcastEpisode>& episodes)
{
    // The reset makes attached views drop their indexes into the old rows. `m_current` is kept: if
    // its id is in the new list, the mark appears at its new row.
    beginResetModel();
    m_titles.clear();
    m_ids.clear();
    m_titles.reserve(static_cast<qsizetype>(episodes.size()));
    m_ids.reserve(episodes.size());
    for (const auto& episode : episodes) {
        m_titles.push_back(displayText(episode.title, DisplayTextKind::title));
        m_ids.push_back(episode.id);
    }
    endResetModel();
}

std::optional<int> PodcastEpisodeListModel::rowOf(const std::optional<std::string>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    // With a repeated id the first row is the answer.
    const auto found = std::find(m_ids.begin(), m_ids.end(), *id);
    if (found == m_ids.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - m_ids.begin());
}

std::optional<int> PodcastEpisodeListModel::currentRow() const
{
    return rowOf(m_current);
}

void PodcastEpisodeListModel::setCurrentEpisode(const std::optional<std::string>& id)
{
    if (id == m_current) {
        return;
    }
    // The old row has to be looked up before `m_current` changes. When the mark moves from row 3
    // to row 7, both are redrawn; an id that is not listed has no row and is skipped.
    const std::optional<int> before = rowOf(m_current);
    m_current = id;
    for (const std::optional<int> row : {before, rowOf(m_current)}) {
        if (row) {
            emit dataChanged(index(*row), index(*row), {Qt::DisplayRole});
        }
    }
}

int PodcastEpisodeListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant PodcastEpisodeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_titles.size()) {
        return {};
    }
    const bool current = m_current && m_ids[static_cast<std::size_t>(index.row())] == *m_current;
    switch (role) {
    case Qt::DisplayRole:
        // Blanks take the place of the mark in the other rows, so that the titles start at about
        // the same position.
        return (current ? QStringLiteral("\u2713 ") : QStringLiteral("   ")) + m_titles[index.row()];
    case Qt::ToolTipRole:
        return displayTextForAutoFormat(m_titles[index.row()]);
    case Qt::AccessibleTextRole:
        return m_titles[index.row()];
    default:
        return {};
    }
}

PodcastEpisodePopup::PodcastEpisodePopup(
    PodcastEpisodeListModel& episodes, std::function<void(int row)> choose, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_episodes(episodes)
    , m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("episodePickerList"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("episodeList"));
    m_list->setAccessibleName(QCoreApplication::translate("DesktopPodcastModule", "Select podcast episode"));
    m_list->setModel(&m_episodes);
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list);
    const auto chosen = [this](const QModelIndex& index) {
        if (!index.isValid()) {
            return;
        }
        // The row is read and the popup closed before the callback runs, so the callback does not
        // act under an open list.
        const int row = index.row();
        hide();
        m_choose(row);
    };
    // Return and Enter activate the current row; so does a click.
    connect(m_list, &QListView::activated, this, chosen);
    connect(m_list, &QListView::clicked, this, chosen);
}

void PodcastEpisodePopup::open(QWidget* anchor)
{
    const int rows = m_episodes.rowCount();
    if (rows == 0) {
        return;
    }
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The view gives -1 when it has no hint for the row, hence the lower bound of 1.
    const int rowHeight = std::max(1, m_list->sizeHintForRow(0));
    // The 4 is the layout's margin of 2 above and 2 below the list.
    const int frame = contentsMargins().top() + contentsMargins().bottom() + 4;
    // With 30 episodes, rows of 20 and a frame of 6 this gives 12 * 20 + 6 = 246.
    const int height = std::min(std::min(rows, visibleRows) * rowHeight + frame, available.height());
    const int width = std::min(std::max(anchor->width(), minimumWidth), available.width());

    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QPoint above = anchor->mapToGlobal(QPoint(0, 0)) - QPoint(0, height);
    // Below is preferred; above is taken only when the list does not fit below but does fit above.
    // QRect::bottom() is the last row inside, hence the + 1. On a screen from 0 to 799, a list of
    // 246 under a button spanning 670 to 700 would end at 946, so it goes to 424.
    QPoint place = below.y() + height <= available.bottom() + 1 || above.y() < available.top() ? below : above;
    // Width and height were limited to the available area above, so the upper bound is not less
    // than the lower one, as std::clamp requires.
    place.setX(std::clamp(place.x(), available.left(), available.right() + 1 - width));
    place.setY(std::clamp(place.y(), available.top(), available.bottom() + 1 - height));
    setGeometry(QRect(place, QSize(width, height)));

    const QModelIndex start = m_episodes.index(m_episodes.currentRow().value_or(0));
    m_list->setCurrentIndex(start);
    m_list->scrollTo(start, QAbstractItemView::PositionAtCenter);
    show();
    raise();
    activateWindow();
    m_list->setFocus(Qt::PopupFocusReason);
}

} // namespace quillfen
