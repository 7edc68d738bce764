/*
 * Builds the podcast section of the Settings window: a directory search with its results, and a
 * field that subscribes to a typed feed address. Typing restarts a delayed search whose outcome
 * lands in the catcher model, and the status area is rebuilt from that model and the view's own
 * observables. Both ways of adding a podcast run as tasks that can outlast the widgets, so they
 * hold a QPointer or shared state instead of relying on the view. The catcher has one errorMessage
 * for both, which is why each success line gives way to it.
 */
#include "Quillfen/Podcasts/Views/PodcastSettingsSection.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "Quillfen/Podcasts/Views/DesktopPodcastModule.h"
#include "Quillfen/Podcasts/Views/PodcastSearchSteps.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillfen {

namespace {

QString qstring(const std::string& value)
{
    return QString::fromStdString(value);
}

// A small indeterminate progress indicator.
QProgressBar* smallSpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    // An empty range makes QProgressBar show a busy animation instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 8);
    spinner->setTextVisible(false);
    return spinner;
}

// Gives back the row and, through `layout`, the layout to fill; whatever `layout` pointed to
// before is overwritten.
QWidget* horizontalRow(QWidget* parent, int spacing, QHBoxLayout*& layout)
{
    auto* row = new QWidget(parent);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return row;
}

// A caption with the stand-in of its symbol in front.
QLabel* symbolCaption(const char* symbol, const QString& glyph, const QString& text, QWidget* parent)
{
    auto* label = captionLabel(glyph + QStringLiteral(" ") + text, parent);
    setSymbol(label, symbol);
    return label;
}

bool isSubscribed(const PodcastCatcherModel& catcher, const PodcastSearchResult& result)
{
    const QUrl feed(qstring(result.feedURL));
    for (const auto& subscription : catcher.subscriptions.get()) {
        if (QUrl(qstring(subscription.feedURL)) == feed) {
            return true;
        }
    }
    return false;
}

// What the RSS feed field keeps while the Settings window shows it.
struct PodcastRSSFeedState {
    // The text as typed, blanks included; it is trimmed where it is used.
    Observable<std::string> feedURL;
    // Holds either the success text or the error of the last add; empty hides the line.
    Observable<std::optional<std::string>> feedback;
};

// Subscribes to the typed address: blank text does nothing; otherwise the field empties and the
// feedback line says so once the feed is stored, or the field keeps the text and the line shows why
// not. An add that a later feed operation superseded leaves both to that one. The add runs to its end
// even when the window closes meanwhile.
void addPodcastFeed(PodcastCatcherModel& catcher, const std::shared_ptr<PodcastRSSFeedState>& state)
{
    std::string trimmed = podcastTrimmed(state->feedURL.peek());
    if (trimmed.empty()) {
        return;
    }
    // The outcome of an earlier add goes at once, so it does not stand beside the new one while
    // that loads.
    state->feedback = std::nullopt;
    // The task shares ownership of `state`, which therefore survives the window, but holds the
    // catcher by plain pointer, so the catcher must outlive the add. `trimmed` is a copy, so
    // typing on during the add does not change what is added.
    TaskHandle::start([catcher = &catcher, state, trimmed](CancellationToken) -> QCoro::Task<> {
        const std::uint64_t before = catcher->feedOperationGeneration;
        co_await catcher->addSubscription(trimmed);
        if (const auto& error = catcher->errorMessage.peek()) {
            state->feedback = *error;
        } else if (catcher->feedOperationGeneration != before + 1) {
            // The add itself is taken to raise the counter once. Starting from 4, a count of 5
            // means that nothing else began meanwhile; at 6 another operation did, and the field
            // and the line are left alone.
            co_return;
        } else {
            state->feedURL = std::string();
            state->feedback = settingsText("Podcast added.").toStdString();
        }
    });
}

} // namespace

// MARK: Directory search

PodcastSettingsSearchView::PodcastSettingsSearchView(
    PodcastCatcherModel& catcher, Clock& clock, ArtworkTransport artworkTransport, QWidget* parent)
    : QWidget(parent)
    , m_catcher(catcher)
    , m_clock(clock)
    , m_artworkTransport(std::move(artworkTransport))
{
    setObjectName(QStringLiteral("podcastSettingsSearch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QHBoxLayout* fieldLayout = nullptr;
    auto* fieldRow = horizontalRow(this, 8, fieldLayout);
    m_field = new QLineEdit(fieldRow);
    m_field->setObjectName(QStringLiteral("podcastSettingsSearchField"));
    m_field->setPlaceholderText(settingsText("Search Apple\u2019s podcast directory"));
    m_field->setFixedWidth(300);
    // textEdited is emitted for the user's typing but not for setText(), so the setText() in
    // setQuery() does not come back here.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { setQuery(text); });
    fieldLayout->addWidget(m_field);
    auto* spinner = smallSpinner(fieldRow);
    spinner->setObjectName(QStringLiteral("podcastSettingsSearchSpinner"));
    showWhile(spinner, [this] { return m_catcher.isSearching.get(); });
    fieldLayout->addWidget(spinner);
    auto* clear = new QToolButton(fieldRow);
    clear->setObjectName(QStringLiteral("podcastSettingsClearSearch"));
    clear->setText(QStringLiteral("\u2716"));
    setSymbol(clear, "xmark.circle.fill");
    clear->setAutoRaise(true);
    clear->setToolTip(settingsText("Clear search"));
    clear->setAccessibleName(settingsText("Clear search"));
    connect(clear, &QToolButton::clicked, this, [this] { clearSearch(); });
    // Takes turns with the spinner: hidden during a search, and also while there is no text to
    // clear.
    showWhile(clear, [this] { return !m_catcher.isSearching.get() && !m_query.get().isEmpty(); });
    fieldLayout->addWidget(clear);
    fieldLayout->addStretch(1);
    column->addWidget(labelledRow(settingsText("Search podcasts"), fieldRow, this));

    m_status = new QWidget(this);
    m_status->setObjectName(QStringLiteral("podcastSettingsSearchStatus"));
    m_statusLayout = new QVBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_status);
    // The observables that refreshStatus() reads with get() are what cause the panel to be
    // rebuilt.
    keepUpdated(m_status, [this] { refreshStatus(); });

    auto* feedback = captionLabel(QString(), this);
    feedback->setObjectName(QStringLiteral("podcastSettingsSearchFeedback"));
    setSymbol(feedback, "checkmark.circle");
    keepUpdated(feedback, [this, feedback] {
        // A later failure (an add here or of a feed address) is what holds now: no success beside it.
        const auto& text = m_feedback.get();
        const bool shown = text.has_value() && !m_catcher.errorMessage.get();
        // The label's own symbol is the check mark: the text is the feedback alone.
        feedback->setText(shown ? *text : QString());
        feedback->setVisible(shown);
    });
    column->addWidget(feedback);
}

PodcastSettingsSearchView::~PodcastSettingsSearchView()
{
    // Ends a search that is pending or running. An add in progress is not held in `m_searchTask`
    // and goes on.
    m_searchTask.cancel();
}

// Both typing and changes made in code come through here, which keeps the field, `m_query` and the
// pending search in step. Setting the same text again returns early and so does not restart the
// pause.
void PodcastSettingsSearchView::setQuery(const QString& query)
{
    if (query == m_query.peek()) {
        return;
    }
    m_query = query;
    // Typed text is already in the field, and setting it again would move the cursor to the end.
    if (m_field->text() != query) {
        m_field->setText(query);
    }
    restartDebouncedSearch();
}

// Clears at once instead of after the pause. setQuery() cancels the pending search, but returns
// early when the query is already empty; the feedback and the catcher's results are cleared even
// then.
void PodcastSettingsSearchView::clearSearch()
{
    setQuery(QString());
    m_feedback = std::nullopt;
    m_catcher.clearSearch();
}

void PodcastSettingsSearchView::add(const PodcastSearchResult& result)
{
    // Swaps the button of this result's row for a spinner until the subscription ends.
    m_addingResultID = result.id;
    m_feedback = std::nullopt;
    // The view may be destroyed during the wait, so it is checked before use afterwards. The
    // catcher is captured separately because the subscription needs it even without the view. The
    // result is copied, since the catcher may empty the list it came from.
    QPointer<PodcastSettingsSearchView> self(this);
    TaskHandle::start([self, catcher = &m_catcher, result](CancellationToken) -> QCoro::Task<> {
        const bool newest = co_await subscribeToSearchResult(*catcher, result);
        if (!self) {
            co_return;
        }
        // Reset for success, failure and a superseded add alike, so that the row does not keep its
        // spinner.
        self->m_addingResultID = std::nullopt;
        // A superseded add claims no success, because the catcher's state then belongs to the
        // later operation.
        if (newest && !catcher->errorMessage.peek()) {
            self->m_feedback = settingsText("Podcast added.");
        }
    });
}

void PodcastSettingsSearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Searches again for the text still in the field, as hiding cancelled the earlier search. With
    // an empty query this run ends by clearing the catcher's search.
    if (!m_shown) {
        m_shown = true;
        restartDebouncedSearch();
    }
}

void PodcastSettingsSearchView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // While this is false, restartDebouncedSearch() only cancels, so a query set on a hidden view
    // waits for the next showEvent().
    m_shown = false;
    m_searchTask.cancel();
}

// Cancelling the previous task first leaves at most one search pending: "ne" and then "new" typed
// within 350 ms lead to a single search, for "new".
void PodcastSettingsSearchView::restartDebouncedSearch()
{
    m_searchTask.cancel();
    if (!m_shown) {
        return;
    }
    QPointer<PodcastSettingsSearchView> self(this);
    // The query is copied into the task, so each search keeps the text it was started with.
    m_searchTask
        = TaskHandle::start([self, catcher = &m_catcher, clock = &m_clock, query = m_query.peek().toStdString()](
                                CancellationToken token) -> QCoro::Task<> {
              // Runs after the pause, so a success line stays up while the user is still typing.
              // The view is checked because the pause gives it time to go away.
              const std::function<void()> clearFeedback = [self] {
                  if (self) {
                      self->m_feedback = std::nullopt;
                  }
              };
              co_await runDebouncedPodcastSearch(*catcher, *clock, query, token, clearFeedback);
          });
}

// Rebuilds the panel from scratch with at most one of three things, in this order: the error, the
// results, or the note that nothing was found. The error needs a query that is not blank. The note
// needs at least 2 characters, the same limit as the search itself: for "a" no search is made, so
// nothing can be said about its results.
void PodcastSettingsSearchView::refreshStatus()
{
    // The rows' buttons may be the sender of the change that redraws them: they go on the next turn.
    while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden right away, since the old widget exists until the event loop deletes it and
            // would otherwise show beside its replacement.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller. Deleting the item does not
        // delete its widget.
        delete item;
    }
    // These values are read before the branches, so each run reads them whichever branch it takes,
    // and a later change to one of them is noticed.
    const QString trimmed = qstring(podcastTrimmed(m_query.get().toStdString()));
    const auto& error = m_catcher.errorMessage.get();
    const auto& results = m_catcher.searchResults.get();
    const bool searching = m_catcher.isSearching.get();
    if (error && !trimmed.isEmpty()) {
        auto* label = symbolCaption("exclamationmark.triangle", QStringLiteral("\u26A0"), qstring(*error), m_status);
        label->setObjectName(QStringLiteral("podcastSettingsSearchError"));
        m_statusLayout->addWidget(label);
    } else if (!results.empty()) {
        auto* list = new QFrame(m_status);
        list->setObjectName(QStringLiteral("podcastSettingsResults"));
        list->setStyleSheet(QStringLiteral(
            "QFrame#podcastSettingsResults { background: rgba(128, 128, 128, 0.07); border-radius: 10px; }"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(10, 0, 10, 0);
        rows->setSpacing(0);
        const std::size_t shown = std::min(results.size(), maximumResultsShown);
        for (std::size_t index = 0; index < shown; ++index) {
            rows->addWidget(resultRow(results[index], isSubscribed(m_catcher, results[index]), list));
            // Dividers go between rows only: 3 results get one after index 0 and one after index
            // 1.
            if (index + 1 < shown) {
                auto* divider = new QFrame(list);
                divider->setObjectName(QStringLiteral("podcastSettingsResultDivider"));
                divider->setFrameShape(QFrame::HLine);
                divider->setFrameShadow(QFrame::Plain);
                QPalette faint = divider->palette();
                faint.setColor(QPalette::WindowText, faint.color(QPalette::Mid));
                divider->setPalette(faint);
                rows->addWidget(divider);
            }
        }
        m_statusLayout->addWidget(list);
    } else if (podcastCharacterCount(trimmed.toStdString()) >= 2 && !searching && !m_feedback.get()) {
        // After an add the catcher empties the results: the success line says what happened.
        auto* label = captionLabel(settingsText("No podcasts found"), m_status);
        label->setObjectName(QStringLiteral("podcastSettingsNoResults"));
        m_statusLayout->addWidget(label);
    }
    // Widgets added to a panel on screen come up hidden until shown.
    for (int index = 0; index < m_statusLayout->count(); ++index) {
        m_statusLayout->itemAt(index)->widget()->show();
    }
    // An empty panel is hidden so that the column spends no spacing on it.
    m_status->setVisible(m_statusLayout->count() > 0);
}

// Builds one result: artwork, title over author, and at the end a check mark, an add button or a
// spinner. refreshStatus() calls it on each rebuild, so the observables read here also cause a
// redraw.
QWidget* PodcastSettingsSearchView::resultRow(const PodcastSearchResult& result, bool subscribed, QWidget* parent)
{
    QHBoxLayout* layout = nullptr;
    auto* row = horizontalRow(parent, 10, layout);
    row->setObjectName(QStringLiteral("podcastSettingsResult"));
    row->setProperty("resultID", QVariant::fromValue<qlonglong>(result.id));
    layout->setContentsMargins(0, 7, 0, 7);
    // The transport is asked for only when there is artwork to fetch, because the first request
    // creates it. Without an address, or without a function to ask, the thumbnail gets no
    // transport.
    auto* artwork = new PodcastArtworkThumbnail(36, DesktopDashboardPalette::lightWallpaper(),
        result.artworkURL && m_artworkTransport ? m_artworkTransport() : nullptr, row);
    artwork->setURL(result.artworkURL);
    layout->addWidget(artwork);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new QLabel(row);
    title->setObjectName(QStringLiteral("resultTitle"));
    // The directory's texts are shown as written, never as markup.
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // The text is cut to 360 pixels as measured with the semi-bold font, so the weight has to be
    // set before this. The tooltip is made from the uncut title.
    title->setText(displayText(
        QFontMetrics(titleFont).elidedText(qstring(result.title), Qt::ElideRight, 360), DisplayTextKind::title));
    title->setToolTip(displayTextForAutoFormat(result.title, DisplayTextKind::title));
    auto* author = captionLabel(QString(), row);
    author->setObjectName(QStringLiteral("resultAuthor"));
    author->setTextFormat(Qt::PlainText);
    // The author is cut to a single line below, which wrapping could break up again.
    author->setWordWrap(false);
    author->setText(displayText(
        QFontMetrics(author->font()).elidedText(qstring(result.author), Qt::ElideRight, 360), DisplayTextKind::title));
    words->addWidget(title);
    words->addWidget(author);
    layout->addLayout(words);
    layout->addStretch(1);
    layout->addSpacing(12);

    if (subscribed) {
        auto* check = new QLabel(QStringLiteral("\u2714"), row);
        check->setTextFormat(Qt::PlainText);
        check->setObjectName(QStringLiteral("resultSubscribed"));
        setSymbol(check, "checkmark.circle.fill");
        check->setToolTip(settingsText("Podcast added."));
        QPalette accent = check->palette();
        accent.setColor(QPalette::WindowText, accent.color(QPalette::Highlight));
        check->setPalette(accent);
        layout->addWidget(check);
    } else if (m_addingResultID.get() != result.id) {
        // An empty `m_addingResultID` is unequal to any id, so every unsubscribed row gets its
        // button while no add is running.
        auto* addButton = new QPushButton(settingsText("Add Podcast"), row);
        addButton->setObjectName(QStringLiteral("addPodcastResult"));
        // In a dialog push buttons are auto-default, and Return in a text field could press this
        // one.
        addButton->setAutoDefault(false);
        addButton->setProperty("controlSize", QStringLiteral("small"));
        // Disabled in all rows while a feed is loading, whichever control started it.
        addButton->setEnabled(!m_catcher.isLoadingFeed.get());
        // The handler keeps its own copy of the result, as the list behind the reference can be
        // replaced while the row still exists.
        connect(addButton, &QPushButton::clicked, this, [this, result] { add(result); });
        layout->addWidget(addButton);
    } else {
        auto* spinner = smallSpinner(row);
        spinner->setObjectName(QStringLiteral("resultAdding"));
        layout->addWidget(spinner);
    }
    return row;
}

// MARK: The section

void buildPodcastSettings(QWidget* section, QWidget* moduleRowWidget, PodcastCatcherModel& catcher, Clock& clock,
    PodcastSettingsSearchView::ArtworkTransport artworkTransport)
{
    // The widgets and handlers made here keep references to `catcher` and `clock`, so both must
    // outlive the section. `moduleRowWidget` may be null, and its row is then left out.
    QVBoxLayout* column = sectionColumn(section);
    if (moduleRowWidget) {
        QHBoxLayout* moduleLayout = nullptr;
        auto* moduleStack = horizontalRow(section, 12, moduleLayout);
        moduleLayout->addWidget(moduleRowWidget);
        column->addWidget(moduleStack);
    }
    column->addWidget(new PodcastSettingsSearchView(catcher, clock, std::move(artworkTransport), section));

    // Made once per section, so each Settings window has its own draft address and feedback. The
    // handlers below share it, and a running add keeps it alive after they are gone.
    auto state = std::make_shared<PodcastRSSFeedState>();
    auto* field = boundTextField([state] { return qstring(state->feedURL.get()); },
        [state](const QString& text) { state->feedURL = text.toStdString(); }, section);
    field->setObjectName(QStringLiteral("podcastRSSFeedURL"));
    field->setPlaceholderText(QStringLiteral("https://podcasts.example.org/podcast.xml"));
    field->setFixedWidth(300);
    // Return goes straight to addPodcastFeed() without regard to the button's enabled state, so
    // the test for blank text there matters.
    QObject::connect(field, &QLineEdit::returnPressed, field, [&catcher, state] { addPodcastFeed(catcher, state); });
    column->addWidget(labelledRow(settingsText("RSS feed URL"), field, section));

    QHBoxLayout* actionsLayout = nullptr;
    auto* actions = horizontalRow(section, 10, actionsLayout);
    auto* add = new QPushButton(settingsText("Add Podcast"), actions);
    add->setObjectName(QStringLiteral("addPodcastFeed"));
    add->setAutoDefault(false);
    QObject::connect(add, &QPushButton::clicked, add, [&catcher, state] { addPodcastFeed(catcher, state); });
    enableWhile(add, [&catcher, state] {
        // Read before the && so that a blank field does not skip it: both values are read on each
        // run, and a change to either updates the button.
        const bool loading = catcher.isLoadingFeed.get();
        return !podcastTrimmed(state->feedURL.get()).empty() && !loading;
    });
    actionsLayout->addWidget(add);
    auto* spinner = smallSpinner(actions);
    spinner->setObjectName(QStringLiteral("podcastFeedLoading"));
    showWhile(spinner, [&catcher] { return catcher.isLoadingFeed.get(); });
    actionsLayout->addWidget(spinner);
    auto* feedback = captionLabel(QString(), actions);
    feedback->setObjectName(QStringLiteral("podcastRSSFeedback"));
    feedback->setWordWrap(false);
    keepUpdated(feedback, [state, feedback, &catcher] {
        // The line's success goes once anything fails after it.
        std::optional<std::string> text = state->feedback.get();
        // An error this field reported equals errorMessage and stays. "Podcast added." differs
        // from any error that comes later, from the directory search for instance, and is dropped.
        if (text && catcher.errorMessage.get() && *text != *catcher.errorMessage.get()) {
            text = std::nullopt;
        }
        feedback->setText(text ? qstring(*text) : QString());
        feedback->setVisible(text.has_value());
    });
    actionsLayout->addWidget(feedback);
    actionsLayout->addStretch(1);
    column->addWidget(actions);

    addSectionCaption(section,
        "Search Apple\u2019s podcast directory or add an RSS subscription here. Subscriptions stay on this "
        "computer; episode artwork and audio load directly from each publisher.");
}

void registerPodcastSettingsSection()
{
    // One transport for the result artwork of every Settings window, made with the first artwork shown.
    auto artwork = std::make_shared<std::shared_ptr<HttpTransport>>();
    // Copies of this function share the outer pointer, so the transport that the first call stores
    // in it is the one later calls return.
    const PodcastSettingsSearchView::ArtworkTransport transport = [artwork] {
        if (!*artwork) {
            *artwork = std::make_shared<NetworkHttpTransport>();
        }
        return *artwork;
    };
    // The builder runs with the page it is given and takes the catcher and the clock from that
    // page's model; only the artwork transport is shared through the capture.
    registerSettingsSection({DesktopSettingsCategory::services, settingsSectionOrder::podcasts, "Podcasts",
        [transport](const SettingsPageContext& page, QWidget* section) {
            buildPodcastSettings(section, moduleRow(page, DesktopModule::podcasts, "Show Podcast Catcher", section),
                page.model.podcastCatcher(), page.model.clock(), transport);
        }});
}

} // namespace quillfen
