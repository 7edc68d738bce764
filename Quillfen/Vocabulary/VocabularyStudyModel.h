#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Vocabulary/VocabularyCatalogClient.h"
#include "Quillfen/Vocabulary/VocabularyClipPlayer.h"
#include "Quillfen/Vocabulary/VocabularyRecordedAudio.h"
#include "Quillfen/Vocabulary/VocabularyStores.h"

#include <QTimeZone>

namespace quillfen {

class Clock;
class SettingsStore;

// What the study model works with. The recorded-audio client is made the first time a clip is needed.
struct VocabularyStudyServices {
    std::shared_ptr<VocabularyCatalogClient> catalog; // shared by the whole program
    std::function<VocabularyRecordedAudioClient()> makeRecordedAudioClient;
    std::shared_ptr<VocabularyClipPlayer> player;
    std::shared_ptr<Clock> clock; // the wall clock when empty
    // The user's current time zone, asked anew on every use (so a change of zone is followed); the
    // system's when empty.
    std::function<QTimeZone()> timeZone;
    // Where the word history lives (the standard domain in the program), and where a stored history
    // that does not read whole is kept (none kept when empty).
    SettingsStore* wordHistoryDefaults = nullptr;
    std::string unreadableDataFolder;
};

// The one state holder of vocabulary study: which card the user sees (today's card for the chosen
// difficulty, kept for the calendar day and across restarts, or a fresh one on request), the
// look-ahead that downloads the clips of the next cards, and the pronunciation player. Main thread
// only. Its background work runs in tasks that newer work cancels; a task that resumes checks its
// cancellation and generation before it changes anything, so stale results are dropped silently.
class VocabularyStudyModel {
public:
    VocabularyStudyModel(VocabularyDailyCardStore dailyCardStore, VocabularyStudyServices services);
    ~VocabularyStudyModel();
    VocabularyStudyModel(const VocabularyStudyModel&) = delete;
    VocabularyStudyModel& operator=(const VocabularyStudyModel&) = delete;

    Observable<std::optional<VocabularyStudyCard>> card;
    Observable<bool> isLoading{false};
    Observable<std::optional<std::string>> errorMessage;
    Observable<std::optional<VocabularySpeechTarget>> audioTargetBeingGenerated;
    Observable<std::optional<std::string>> audioErrorMessage;

    // Shows today's card: the one on screen, the stored one of this day and difficulty, or a new one.
    void loadDailyCard(Date date, VocabularyDifficulty difficulty);
    // Replaces the card by a freshly fetched one (nothing while a request runs).
    void showNextWord(VocabularyDifficulty difficulty);
    // Forgets the card on screen; the stored card of the day, the history and the positions stay.
    void reset();
    // Stops all background work.
    void cancel();
    // Plays the pronunciation of one part of the card (from the cache, else downloaded or spoken by the
    // speech service that stands in for the recordings).
    void speak(VocabularySpeechTarget target);

    const VocabularyDailyCardStore& dailyCardStore() const { return m_dailyCardStore; }
    VocabularyWordHistoryStore& wordHistory() { return *m_wordHistory; }
    const VocabularyRecordedAudioWindow& recordedWindow() const { return *m_recordedWindow; }
    const VocabularyAudioClips& cachedAudio() const { return m_cachedAudio; }
    const std::optional<std::string>& presentedDayID() const { return m_presentedDayID; }
    const std::optional<VocabularyDifficulty>& presentedDifficulty() const { return m_presentedDifficulty; }
    bool hasLookAheadTask() const { return m_preloadTask.isValid(); }
    bool isPlayingAudio() const { return m_audioPlayer != nullptr; }

private:
    QTimeZone currentZone() const;
    Date currentDate() const;
    void startCardRequest(Date date, VocabularyDifficulty difficulty);
    QCoro::Task<> runCardRequest(Date date, VocabularyDifficulty difficulty, CancellationToken token);
    void present(const VocabularyStudyCard& card, Date date, VocabularyDifficulty difficulty);
    void startLookAhead(VocabularyDifficulty difficulty);
    QCoro::Task<> runLookAhead(VocabularyDifficulty difficulty, std::uint64_t generation, CancellationToken token);
    void discardLookAhead(bool clearingWindow);
    void stopAudio();
    void play(const VocabularyAudioClip& clip);
    QCoro::Task<> runAudioDownload(VocabularyStudyCard shownCard, VocabularySpeechTarget target,
        std::uint64_t generation, CancellationToken token);
    const VocabularyRecordedAudioClient& recordedAudio();

    VocabularyDailyCardStore m_dailyCardStore;
    VocabularyStudyServices m_services;
    std::shared_ptr<VocabularyWordHistoryStore> m_wordHistory;
    std::optional<std::string> m_presentedDayID;
    std::optional<VocabularyDifficulty> m_presentedDifficulty;
    VocabularyAudioClips m_cachedAudio;
    std::unique_ptr<VocabularyRecordedAudioWindow> m_recordedWindow;
    TaskHandle m_requestTask;
    TaskHandle m_preloadTask;
    std::uint64_t m_preloadGeneration = 0;
    TaskHandle m_audioTask;
    std::uint64_t m_audioGeneration = 0;
    std::unique_ptr<VocabularyPlayingClip> m_audioPlayer;
    std::optional<VocabularyRecordedAudioClient> m_recordedAudio;
    // Held weakly by the tasks, which end at once when the model is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The text of the assistant's vocabulary scope: the difficulty, the audio targets and the card.
std::string vocabularyScopeText(VocabularyDifficulty difficulty, const std::optional<VocabularyStudyCard>& card);

} // namespace quillfen
