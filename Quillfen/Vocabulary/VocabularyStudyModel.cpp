/*
 * Puts one vocabulary card on screen at a time and runs three background jobs around it: fetching
 * a card, preparing clips for later cards and downloading one pronunciation. A card comes from the
 * daily store or from a catalog request; either way its arrival starts the look-ahead, and the
 * next fetched card takes the clips that were prepared for it. The look-ahead and the audio job
 * carry a generation number besides their cancellation token, so a run that has been replaced can
 * tell. After its first co_await a job tests the weak m_alive before it touches a member, since
 * the model may be gone by then.
 */
#include "Quillfen/Vocabulary/VocabularyStudyModel.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"

namespace quillfen {

namespace {

// Becomes the client's resolve step when the services bring no factory for one. It looks at none
// of its arguments and ends in a described failure.
QCoro::Task<VocabularyResult<VocabularyAudioResolution>> resolverNotAvailable(
    VocabularyCatalogSource, VocabularySpeechTarget, CancellationToken)
{
    co_return Failure(VocabularyFailure::described("Recorded pronunciations are not available."));
}

} // namespace

// m_wordHistory is built from the member m_services, because the parameter has been moved from by
// then. This relies on m_services being declared before m_wordHistory in the class.
VocabularyStudyModel::VocabularyStudyModel(VocabularyDailyCardStore dailyCardStore, VocabularyStudyServices services)
    : m_dailyCardStore(std::move(dailyCardStore))
    , m_services(std::move(services))
    , m_wordHistory(std::make_shared<VocabularyWordHistoryStore>(
          m_services.wordHistoryDefaults, VocabularyWordHistoryStore::standardKey, m_services.unreadableDataFolder))
    , m_recordedWindow(std::make_unique<VocabularyRecordedAudioWindow>())
{
}

VocabularyStudyModel::~VocabularyStudyModel()
{
    // Dropped first: this is the one strong reference, so a task that resumes during or after the
    // cancelling below finds it expired and leaves without using the model.
    m_alive.reset();
    m_requestTask.cancel();
    m_preloadTask.cancel();
    m_audioTask.cancel();
    if (m_audioPlayer) {
        m_audioPlayer->stop();
    }
}

QTimeZone VocabularyStudyModel::currentZone() const
{
    return m_services.timeZone ? m_services.timeZone() : QTimeZone::systemTimeZone();
}

Date VocabularyStudyModel::currentDate() const
{
    return m_services.clock ? m_services.clock->now() : Date::now();
}

void VocabularyStudyModel::loadDailyCard(Date date, VocabularyDifficulty difficulty)
{
    // A request under way wins: the call is dropped even when it asks for another day or
    // difficulty.
    if (isLoading.peek()) {
        return;
    }
    const QTimeZone zone = currentZone();
    const std::string dayID = vocabularyDayID(date, zone);
    // Both must match, so the first call after midnight or after a change of difficulty goes on to
    // the store.
    if (card.peek() && m_presentedDayID == dayID && m_presentedDifficulty == difficulty) {
        // Today's card is already on screen.
        if (!m_preloadTask.isValid()) {
            // cancel() leaves an empty handle here; the look-ahead it stopped is taken up again.
            startLookAhead(difficulty);
        }
        return;
    }
    auto stored = m_dailyCardStore.snapshot(date, difficulty, zone);
    // A stored card without a catalog source is passed over, as speak() could not fetch its
    // recordings. The card requested instead replaces it in the store.
    if (stored && stored->card.catalogSource) {
        stopAudio();
        discardLookAhead(true);
        m_cachedAudio.clear();
        audioErrorMessage = std::nullopt;
        errorMessage = std::nullopt;
        card = stored->card;
        // Taken over from the snapshot rather than through present(), which would write the same
        // card back to the store.
        m_presentedDayID = stored->dayID;
        m_presentedDifficulty = stored->difficulty;
        startLookAhead(difficulty);
        return;
    }
    startCardRequest(date, difficulty);
}

// Does not look in the store, so the card that arrives replaces the stored card of the day.
void VocabularyStudyModel::showNextWord(VocabularyDifficulty difficulty)
{
    if (isLoading.peek()) {
        return;
    }
    startCardRequest(currentDate(), difficulty);
}

void VocabularyStudyModel::startCardRequest(Date date, VocabularyDifficulty difficulty)
{
    stopAudio();
    // A request at the same difficulty keeps the clips already prepared for the coming cards.
    discardLookAhead(!m_presentedDifficulty || *m_presentedDifficulty != difficulty);
    m_cachedAudio.clear();
    audioErrorMessage = std::nullopt;
    errorMessage = std::nullopt;
    // Set before the task starts: should the task end at once, as it does without a catalog, it
    // clears the flag, and setting it afterwards would block later requests.
    isLoading = true;
    m_requestTask.cancel();
    m_requestTask = TaskHandle::start(
        [this, date, difficulty](CancellationToken token) { return runCardRequest(date, difficulty, token); });
}

QCoro::Task<> VocabularyStudyModel::runCardRequest(Date date, VocabularyDifficulty difficulty, CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    // Local shared copies keep the catalog and the history alive across the co_await, even if the
    // model is destroyed meanwhile.
    const auto catalog = m_services.catalog;
    const auto history = m_wordHistory;
    if (!catalog) {
        errorMessage = std::string("Vocabulary cards are not available.");
        isLoading = false;
        co_return;
    }
    const CancellationToken cancellation = token;
    auto result = co_await catalog->nextCard(difficulty, history, cancellation);
    if (alive.expired()) {
        co_return;
    }
    if (result) {
        if (token.isCancelled()) {
            isLoading = false;
            co_return;
        }
        const VocabularyStudyCard next = std::move(result).value();
        // This card's clips are taken out of the window before startLookAhead() begins to fill it
        // for the cards that follow.
        m_cachedAudio = m_recordedWindow->takeClips(next);
        present(next, date, difficulty);
        startLookAhead(difficulty);
        isLoading = false;
        co_return;
    }
    if (result.error().isCancellation() || token.isCancelled()) {
        isLoading = false;
        co_return;
    }
    errorMessage = result.error().errorDescription();
    isLoading = false;
}

// The day comes from the date the request began with, so a card asked for just before midnight is
// kept for that day even when it arrives after it.
void VocabularyStudyModel::present(const VocabularyStudyCard& shown, Date date, VocabularyDifficulty difficulty)
{
    card = shown;
    const std::string dayID = vocabularyDayID(date, currentZone());
    m_presentedDayID = dayID;
    m_presentedDifficulty = difficulty;
    m_dailyCardStore.save(VocabularyDailyCardSnapshot{dayID, difficulty, shown});
}

void VocabularyStudyModel::reset()
{
    // Comes first, so that no running task can put a card or a message back after the fields are
    // emptied.
    cancel();
    card = std::nullopt;
    m_cachedAudio.clear();
    errorMessage = std::nullopt;
    audioErrorMessage = std::nullopt;
    m_presentedDayID.reset();
    m_presentedDifficulty.reset();
}

void VocabularyStudyModel::cancel()
{
    m_requestTask.cancel();
    m_requestTask = {};
    // Cleared here rather than left to the cancelled task, so that a new request is accepted at
    // once.
    isLoading = false;
    discardLookAhead(true);
    stopAudio();
}

// MARK: Look-ahead

void VocabularyStudyModel::startLookAhead(VocabularyDifficulty difficulty)
{
    m_preloadTask.cancel();
    // Later starts and discards raise the counter too: a run started as 3 gives up once it stands
    // at 4.
    const std::uint64_t generation = ++m_preloadGeneration;
    m_preloadTask = TaskHandle::start([this, difficulty, generation](CancellationToken token) {
        return runLookAhead(difficulty, generation, token);
    });
}

QCoro::Task<> VocabularyStudyModel::runLookAhead(
    VocabularyDifficulty difficulty, std::uint64_t generation, CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    const auto catalog = m_services.catalog;
    const auto history = m_wordHistory;
    if (!catalog) {
        co_return;
    }
    const CancellationToken cancellation = token;
    auto upcoming = co_await catalog->upcomingCards(difficulty, history, cancellation);
    if (alive.expired() || !upcoming || token.isCancelled() || m_preloadGeneration != generation) {
        co_return; // the look-ahead never reports anything
    }
    const VocabularyRecordedAudioClient client = recordedAudio();
    std::vector<VocabularyStudyCard> cards = std::move(upcoming).value();
    co_await m_recordedWindow->prepare(std::move(cards), client, cancellation);
}

void VocabularyStudyModel::discardLookAhead(bool clearingWindow)
{
    if (clearingWindow) {
        m_recordedWindow->clear();
    }
    m_preloadTask.cancel();
    m_preloadTask = {};
    ++m_preloadGeneration;
}

// MARK: Pronunciation

const VocabularyRecordedAudioClient& VocabularyStudyModel::recordedAudio()
{
    // Made once and kept, so a factory is called at most once in the model's life. The reference
    // returned stays valid as long as the model.
    if (!m_recordedAudio) {
        if (m_services.makeRecordedAudioClient) {
            m_recordedAudio = m_services.makeRecordedAudioClient();
        } else {
            VocabularyRecordedAudioClient client;
            client.resolve = resolverNotAvailable;
            m_recordedAudio = std::move(client);
        }
    }
    return *m_recordedAudio;
}

void VocabularyStudyModel::speak(VocabularySpeechTarget target)
{
    const auto& shown = card.peek();
    if (!shown) {
        return;
    }
    stopAudio();
    audioErrorMessage = std::nullopt;
    // Looked up before the catalog source is tested, since a clip already at hand needs no source.
    if (const auto cached = m_cachedAudio.find(target); cached != m_cachedAudio.end()) {
        play(cached->second);
        return;
    }
    if (!shown->catalogSource) {
        audioErrorMessage = errorDescription(VocabularyCatalogError::missingAudio);
        return;
    }
    const std::uint64_t generation = ++m_audioGeneration;
    audioTargetBeingGenerated = target;
    m_audioTask = TaskHandle::start([this, shownCard = *shown, target, generation](CancellationToken token) {
        return runAudioDownload(shownCard, target, generation, token);
    });
}

QCoro::Task<> VocabularyStudyModel::runAudioDownload(
    VocabularyStudyCard shownCard, VocabularySpeechTarget target, std::uint64_t generation, CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    // A copy held by the coroutine, because the await below may outlast the model and its
    // m_recordedAudio.
    const VocabularyRecordedAudioClient client = recordedAudio();
    const CancellationToken cancellation = token;
    auto clip = co_await client.pronunciation(std::move(shownCard), target, cancellation);
    // A replaced run leaves audioTargetBeingGenerated alone, as it may already name the target of
    // a newer download.
    if (alive.expired() || token.isCancelled() || m_audioGeneration != generation) {
        co_return;
    }
    audioTargetBeingGenerated = std::nullopt;
    if (!clip) {
        if (!clip.error().isCancellation()) {
            audioErrorMessage = clip.error().errorDescription();
        }
        co_return;
    }
    m_cachedAudio[target] = clip.value();
    play(m_cachedAudio[target]);
}

// Both callers get here after stopAudio() with no clip started since, so m_audioPlayer is empty
// when it is assigned. A failed start leaves it empty and only sets the message.
void VocabularyStudyModel::play(const VocabularyAudioClip& clip)
{
    if (!m_services.player) {
        audioErrorMessage = std::string("No sound system is available.");
        return;
    }
    auto started = m_services.player->play(clip);
    if (!started) {
        audioErrorMessage = started.error().kind == VocabularyClipPlayFailure::Kind::startFailed
            ? errorDescription(VocabularySpeechError::playbackFailed)
            : started.error().description;
        return;
    }
    m_audioPlayer = std::move(started).value();
}

void VocabularyStudyModel::stopAudio()
{
    // Raised even when nothing is playing, so a download that finishes later does not begin to
    // sound.
    ++m_audioGeneration;
    m_audioTask.cancel();
    m_audioTask = {};
    audioTargetBeingGenerated = std::nullopt;
    if (m_audioPlayer) {
        m_audioPlayer->stop();
        m_audioPlayer.reset();
    }
}

std::string vocabularyScopeText(VocabularyDifficulty difficulty, const std::optional<VocabularyStudyCard>& card)
{
    std::string targets;
    for (const auto target : allVocabularySpeechTargets) {
        if (!targets.empty()) {
            targets += ", ";
        }
        targets += rawValue(target);
    }
    const std::string level(rawValue(difficulty));
    if (!card) {
        return "Difficulty: " + level + ". No vocabulary card is currently loaded. Audio targets: " + targets + ".";
    }
    return "Difficulty: " + level + "\nAudio targets: " + targets + "\nEnglish: " + card->englishWord
        + "\nJapanese: " + card->japaneseTranslation + "\xEF\xBC\x88" + card->japaneseReading + "\xEF\xBC\x89"
        + "\nEnglish example: " + card->englishSentence + "\nJapanese example: " + card->japaneseSentence;
}

} // namespace quillfen
