#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QFrame>
#include <QStringList>

class QListView;

namespace quillfen {

struct PodcastEpisode;

// The episodes of the picker: one row a title, the current episode's with a check mark. Made anew
// only when the feed's episodes change; a change of the current episode redraws its two rows.
class PodcastEpisodeListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PodcastEpisodeListModel(QObject* parent = nullptr);

    void setEpisodes(const std::vector<PodcastEpisode>& episodes);
    void setCurrentEpisode(const std::optional<std::string>& id);
    // The row of the current episode, if it is listed.
    std::optional<int> currentRow() const;
    const std::string& episodeID(int row) const { return m_ids[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::optional<int> rowOf(const std::optional<std::string>& id) const;

    QStringList m_titles;
    std::vector<std::string> m_ids;
    std::optional<std::string> m_current;
};

// The episode picker's list: a popup below (or above) its button, at most `visibleRows` rows high and
// never taller or wider than the screen, that scrolls. The keyboard moves through it (arrows, page
// keys, Home and End), Return or a click chooses an episode, Escape closes it.
class PodcastEpisodePopup final : public QFrame {
    Q_OBJECT

public:
    static constexpr int visibleRows = 12;
    static constexpr int minimumWidth = 260;

    PodcastEpisodePopup(PodcastEpisodeListModel& episodes, std::function<void(int row)> choose, QWidget* parent);

    // Shows the list at `anchor`, with the current episode (else the first) selected and in view.
    void open(QWidget* anchor);
    QListView* list() const { return m_list; }

private:
    PodcastEpisodeListModel& m_episodes;
    std::function<void(int row)> m_choose;
    QListView* m_list;
};

} // namespace quillfen
