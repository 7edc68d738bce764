#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

class Clock;
class HttpTransport;
class PodcastCatcherModel;
struct PodcastSearchResult;

// The Settings window's directory search panel: a search field that asks the catcher's directory once
// typing pauses, up to eight results with an add button each, and a line when an add succeeded. It
// shares the catcher's search state with the podcast card.
class PodcastSettingsSearchView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t maximumResultsShown = 8;
    // Gives the transport that fetches result artwork (asked only for a result with artwork); none
    // leaves every result with the placeholder.
    using ArtworkTransport = std::function<std::shared_ptr<HttpTransport>()>;

    PodcastSettingsSearchView(
        PodcastCatcherModel& catcher, Clock& clock, ArtworkTransport artworkTransport, QWidget* parent = nullptr);
    ~PodcastSettingsSearchView() override;

    const QString& query() const { return m_query.peek(); }
    void setQuery(const QString& query);
    void clearSearch();
    void add(const PodcastSearchResult& result);
    const std::optional<std::int64_t>& addingResultID() const { return m_addingResultID.peek(); }
    const std::optional<QString>& feedback() const { return m_feedback.peek(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartDebouncedSearch();
    void refreshStatus();
    QWidget* resultRow(const PodcastSearchResult& result, bool isSubscribed, QWidget* parent);

    PodcastCatcherModel& m_catcher;
    Clock& m_clock;
    ArtworkTransport m_artworkTransport;
    Observable<QString> m_query;
    Observable<std::optional<std::int64_t>> m_addingResultID;
    Observable<std::optional<QString>> m_feedback;
    bool m_shown = false;
    TaskHandle m_searchTask;

    QLineEdit* m_field;
    QWidget* m_status;
    QVBoxLayout* m_statusLayout;
};

// Fills a section with the podcast settings: `moduleRow` (when given) on top, then the directory
// search, the RSS feed field with its add button, progress and feedback line, and the caption. The
// field's text and feedback live as long as the section.
void buildPodcastSettings(QWidget* section, QWidget* moduleRow, PodcastCatcherModel& catcher, Clock& clock,
    PodcastSettingsSearchView::ArtworkTransport artworkTransport);

// The "Podcasts" section of the Settings window's services: the module row, the directory search,
// the RSS feed field with its add button, and a caption. Registered before the window first opens.
void registerPodcastSettingsSection();

} // namespace quillfen
