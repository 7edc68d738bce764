#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Vocabulary/VocabularyCatalogRecords.h"

#include <QCoroTask>

namespace quillfen {

class Clock;
class HttpTransport;
class SettingsStore;

// One recorded pronunciation: the MP3 bytes of a clip, in memory only.
using VocabularyAudioClip = std::string;
using VocabularyAudioClips = std::map<VocabularySpeechTarget, VocabularyAudioClip>;

// Asks the hosted service where the clip of a card's source and target can be downloaded.
using VocabularyAudioResolver = std::function<QCoro::Task<VocabularyResult<VocabularyAudioResolution>>(
    VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation)>;

// Speaks a text with a speech service in place of a recording: the clip or why there is none; none at
// all where the recordings are used.
using VocabularySpeechSynthesizer = std::function<QCoro::Task<std::optional<VocabularyResult<VocabularyAudioClip>>>(
    std::string text, CancellationToken cancellation)>;

// The text of a card that a target speaks.
const std::string& vocabularySpeechText(const VocabularyStudyCard& card, VocabularySpeechTarget target);

// The origin that resolved download addresses must point into: the maker's object store. The address
// is taken from the setting or the process variable named below, else the built-in one; only https is
// accepted, plain http only for this machine (the test peers).
struct VocabularyObjectStoreOrigin {
    static constexpr const char* settingKey = "vocabularyObjectStoreURL";
    static constexpr const char* environmentVariable = "HALVANE_VOCABULARY_AUDIO_URL";
    static constexpr const char* builtInURL = "https://objects.quillfen.com";

    std::string scheme = "https";
    std::string host = "objects.quillfen.com";
    int port = 443;

    // From an address: none when it is not acceptable (another scheme, plain http to another machine,
    // credentials, a path other than "/", a query or a fragment).
    static std::optional<VocabularyObjectStoreOrigin> fromURL(const std::string& url);
    // The setting, else the process variable, else the built-in address.
    static VocabularyObjectStoreOrigin configured(const SettingsStore* settings);

    bool operator==(const VocabularyObjectStoreOrigin&) const = default;
};

// Downloads one recorded pronunciation: resolves it with the hosted service, checks the address and
// the object's description, then downloads it with "If-Match" and checks what arrives. A plain value;
// every call is independent.
struct VocabularyRecordedAudioClient {
    static constexpr std::size_t maximumClipBytes = 2'097'152;
    static constexpr const char* audioFolder = "/ios/self-test-audio/";

    VocabularyAudioResolver resolve;
    std::shared_ptr<HttpTransport> session;
    std::shared_ptr<const Clock> clock;
    VocabularyObjectStoreOrigin origin;
    // Asked first for every pronunciation the user plays; may be empty.
    VocabularySpeechSynthesizer speech;

    // The pronunciation of one part of a catalogue card: the speech service's where it stands in, else
    // the recording.
    QCoro::Task<VocabularyResult<VocabularyAudioClip>> pronunciation(
        VocabularyStudyCard card, VocabularySpeechTarget target, CancellationToken cancellation = {}) const;

    // Fails with `missingAudio` when the service has no recording, `invalidResponse` when a check
    // fails (a 401, 403 or 412 download is resolved and tried once more first), cancellation, or the
    // resolver's or transport's failure.
    QCoro::Task<VocabularyResult<VocabularyAudioClip>> recordedAudio(
        VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation = {}) const;

    // Whether a resolved address lies in the object store's audio folder (the origin, no credentials).
    bool isAcceptedAddress(const std::string& url) const;
};

// The clips downloaded ahead for the next one or two cards. Main thread only.
class VocabularyRecordedAudioWindow {
public:
    const std::vector<VocabularyStudyCard>& cards() const { return m_cards; }
    const std::vector<VocabularyAudioClips>& clips() const { return m_clips; }

    // Keeps the first two cards (with the clips already held for an equal card), drops the rest, and
    // downloads the missing clips of every kept card in target order. Download failures are ignored;
    // stops when cancelled or when a card has been taken meanwhile. Never fails.
    QCoro::Task<> prepare(std::vector<VocabularyStudyCard> cards, VocabularyRecordedAudioClient client,
        CancellationToken cancellation = {});
    // The clips of `card` (compared on every field), removed from the window with the card; empty when
    // the card is not there.
    VocabularyAudioClips takeClips(const VocabularyStudyCard& card);
    void clear();

private:
    std::optional<std::size_t> indexOf(const VocabularyStudyCard& card) const;

    std::vector<VocabularyStudyCard> m_cards;
    std::vector<VocabularyAudioClips> m_clips;
    // Lets a preparation that resumes after the window is gone end without touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
