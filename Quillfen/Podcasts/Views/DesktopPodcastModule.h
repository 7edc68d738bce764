#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

class Clock;
class HttpTransport;
class PodcastCatcherModel;
class PodcastEpisodeListModel;
class PodcastEpisodePopup;
struct PodcastSearchResult;

// A time in seconds as the card shows it: "1:05", "59:59", "1:00:00" (halves rounded away from zero);
// "0:00" for a negative time or one that is not finite.
QString podcastTimeText(double seconds);

// The status text that stands in for an episode title while no episode is current.
QString podcastStatusText(const PodcastCatcherModel& catcher);
// What the card says, in place of an episode's description, while subscriptions are not saved.
QString podcastUnsavedSubscriptionsText();

// The square cover art of the player: a local image file, a remote image (fetched through `transport`,
// when there is one), else a microphone on a faint square.
class PodcastArtworkThumbnail final : public QWidget {
    Q_OBJECT

public:
    PodcastArtworkThumbnail(double size, const DesktopDashboardPalette& palette,
        std::shared_ptr<HttpTransport> transport, QWidget* parent = nullptr);
    ~PodcastArtworkThumbnail() override;
    void setURL(const std::optional<std::string>& url);
    bool showsPlaceholder() const { return m_image.isNull(); }
    double cornerRadius() const;
    double placeholderSymbolSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    DesktopDashboardPalette m_palette;
    std::shared_ptr<HttpTransport> m_transport;
    std::optional<std::string> m_url;
    QImage m_image;
    TaskHandle m_load;
};

// The podcast card: the subscriptions menu, the episode picker and the player of the podcast model, and
// the directory search popover. Everything shown is read from the model and every control calls one of
// its operations. The search waits for 0.35 s without typing (on `clock`) before it asks the directory.
class DesktopPodcastModule final : public QWidget {
    Q_OBJECT

public:
    DesktopPodcastModule(PodcastCatcherModel& catcher, Clock& clock, const DesktopDashboardPalette& palette,
        double fontScale, std::shared_ptr<HttpTransport> artworkTransport, QWidget* parent = nullptr);
    ~DesktopPodcastModule() override;

    QSize sizeHint() const override;
    static constexpr double cardHeight = 186; // the whole card, the dashboard's title row included

    // The view state of the search popover.
    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool showingPodcastSearch() const { return m_showingSearch; }
    void setShowingPodcastSearch(bool showing);
    void clearPodcastSearch();
    void subscribe(const PodcastSearchResult& result);

    // The episode picker's list (a popup), shown by clicking the picker.
    PodcastEpisodePopup* episodePopup() const { return m_episodePopup; }

    // The header's buttons (search and remove) sit in the title row above the content.
    QWidget* headerButtons() const { return m_header; }
    QWidget* searchPanel() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSubscriptionMenu();
    void refreshSearchPanel();
    void restartSearchTrigger();
    void placeHeader();
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;

    PodcastCatcherModel& m_catcher;
    Clock& m_clock;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QString m_searchQuery;
    bool m_showingSearch = false;
    bool m_shown = false;
    TaskHandle m_appearance;
    TaskHandle m_searchTrigger;

    QPointer<QWidget> m_header;
    QToolButton* m_searchButton;
    QToolButton* m_removeButton;
    QToolButton* m_subscriptionMenuButton;
    QMenu* m_subscriptionMenu;
    QToolButton* m_episodePicker;
    PodcastEpisodeListModel* m_episodeList;
    PodcastEpisodePopup* m_episodePopup;
    QLabel* m_pickerTitle;
    QLabel* m_pickerTrailing;
    PodcastArtworkThumbnail* m_thumbnail;
    QLabel* m_title;
    QLabel* m_description;
    QSlider* m_slider;
    QLabel* m_elapsed;
    QLabel* m_total;
    QToolButton* m_back;
    QToolButton* m_playPause;
    QToolButton* m_forward;
    bool m_updatingSlider = false;

    // The search popover.
    QFrame* m_popover;
    QLineEdit* m_field;
    QLabel* m_spinner;
    QToolButton* m_clear;
    QWidget* m_status;
    QVBoxLayout* m_statusLayout;
};

} // namespace quillfen
