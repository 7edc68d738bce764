/*
 * Turns a vocabulary card and a speech target into MP3 bytes, and holds such clips ahead of use
 * for up to two cards. `pronunciation` tries the speech function first and falls back to
 * `recordedAudio`, which resolves a download address, checks it against the configured origin and
 * compares the received body with the announced size. `prepare` calls `recordedAudio` directly, so
 * clips fetched ahead are recordings, not synthesized speech. The window's two vectors run in
 * parallel by index, and since `prepare` suspends during downloads, it looks its cards up again
 * afterwards.
 */
#include "Quillfen/Vocabulary/VocabularyRecordedAudio.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include <QUrl>

#include <chrono>
#include <cstdlib>

namespace quillfen {

namespace {

VocabularyFailure invalidResponse()
{
    return VocabularyFailure::of(VocabularyCatalogError::invalidResponse);
}

// Keeps a cancellation as its own kind, so that `isCancellation()` still holds for the caller.
// Other transport errors pass on their message as the text to show.
VocabularyFailure transportFailure(const HttpError& error)
{
    if (error.kind == HttpError::Kind::cancelled) {
        return VocabularyFailure::cancelled();
    }
    if (error.kind == HttpError::Kind::responseTooLarge) {
        return invalidResponse(); // more than a clip may hold
    }
    return VocabularyFailure::described(error.message);
}

// `QUrl::port` returns its argument when the address names no port, so an https address without
// one gives 443, an http one 80, and ":8443" gives 8443.
int effectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
}

} // namespace

// The port is stored already resolved, so an https address without a port and the same one with
// ":443" compare equal as origins.
std::optional<VocabularyObjectStoreOrigin> VocabularyObjectStoreOrigin::fromURL(const std::string& text)
{
    if (!isAcceptableServiceUrl(text)) {
        return std::nullopt;
    }
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const QString path = url.path();
    // An origin holds just scheme, host and port. Anything more in the address is refused rather
    // than dropped, so a configured path such as "/audio" makes the whole value count as unusable.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !(path.isEmpty() || path == QStringLiteral("/"))) {
        return std::nullopt;
    }
    return VocabularyObjectStoreOrigin{url.scheme().toStdString(), url.host().toStdString(), effectivePort(url)};
}

// A stored or environment value that `fromURL` refuses is passed over like an absent one, and the
// next source is tried.
VocabularyObjectStoreOrigin VocabularyObjectStoreOrigin::configured(const SettingsStore* settings)
{
    if (settings) {
        if (auto stored = settings->readString(settingKey).value) {
            if (auto origin = fromURL(*stored)) {
                return *origin;
            }
        }
    }
    if (const char* value = std::getenv(environmentVariable)) {
        if (auto origin = fromURL(value)) {
            return *origin;
        }
    }
    // Dereferenced without a check: `builtInURL` must remain an address that `fromURL` accepts.
    return *fromURL(builtInURL);
}

// Scheme, host and port must equal the origin's, and the path must begin with the audio folder.
// Because dot segments are resolved before the prefix test, "/ios/self-test-audio/../x.mp3" is
// judged as "/ios/x.mp3" and refused.
bool VocabularyRecordedAudioClient::isAcceptedAddress(const std::string& text) const
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toStdString() != origin.scheme || url.host().toStdString() != origin.host) {
        return false;
    }
    if (!url.userName().isEmpty() || !url.password().isEmpty()) {
        return false;
    }
    // The port is absent or the origin's own (443 for the maker's store).
    if (url.port() != -1 && url.port() != origin.port) {
        return false;
    }
    // An address without a port means its scheme's default. With an origin on port 8443, an https
    // address that names no port stands for 443 and is refused.
    if (url.port() == -1 && effectivePort(url) != origin.port) {
        return false;
    }
    // The folder as the request will reach it: "." and ".." segments resolved first.
    return url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded).startsWith(QLatin1String(audioFolder));
}

const std::string& vocabularySpeechText(const VocabularyStudyCard& card, VocabularySpeechTarget target)
{
    switch (target) {
    case VocabularySpeechTarget::englishTerm:
        return card.englishWord;
    case VocabularySpeechTarget::japaneseTerm:
        return card.japaneseTranslation;
    case VocabularySpeechTarget::englishSentence:
        return card.englishSentence;
    case VocabularySpeechTarget::japaneseSentence:
        return card.japaneseSentence;
    }
    return card.englishWord;
}

QCoro::Task<VocabularyResult<VocabularyAudioClip>> VocabularyRecordedAudioClient::pronunciation(
    VocabularyStudyCard card, VocabularySpeechTarget target, CancellationToken cancellation) const
{
    // Copied before the first wait: the client may be a temporary of the caller.
    const VocabularyRecordedAudioClient client = *this;
    // An empty optional from the speech function means it does not stand in, and the recording is
    // used. A result that is present is final even when it is a failure: the recording is not
    // tried after it.
    if (client.speech) {
        const CancellationToken token = cancellation;
        auto spoken = co_await client.speech(vocabularySpeechText(card, target), token);
        if (spoken) {
            co_return std::move(*spoken);
        }
    }
    // Without a catalogue source there is nothing to resolve a recording by. Such a card can be
    // heard only through the speech function.
    if (!card.catalogSource) {
        co_return Failure(VocabularyFailure::of(VocabularyCatalogError::missingAudio));
    }
    co_return co_await client.recordedAudio(*card.catalogSource, target, std::move(cancellation));
}

QCoro::Task<VocabularyResult<VocabularyAudioClip>> VocabularyRecordedAudioClient::recordedAudio(
    VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation) const
{
    // A copy: the caller's client may be gone before the download ends.
    const VocabularyRecordedAudioClient client = *this;
    // Limits the loop to two rounds, since the one `continue` below needs this flag to be false.
    bool retried = false;
    for (;;) {
        const CancellationToken resolveToken = cancellation;
        auto resolved = co_await client.resolve(source, target, resolveToken);
        // Tested before the resolver's result, so a cancelled call reports the cancellation even
        // if the resolver failed for another reason.
        if (cancellation.isCancelled()) {
            co_return Failure(VocabularyFailure::cancelled());
        }
        if (!resolved) {
            co_return Failure(resolved.error());
        }
        const VocabularyAudioResolution& resolution = resolved.value();
        if (resolution.availability == VocabularyAudioResolution::Availability::missing) {
            co_return Failure(VocabularyFailure::of(VocabularyCatalogError::missingAudio));
        }
        if (!resolution.url || !client.isAcceptedAddress(*resolution.url)) {
            co_return Failure(invalidResponse());
        }
        const Date now = client.clock ? client.clock->now() : Date::now();
        // The description must be complete before anything is downloaded: an expiry strictly later
        // than now, a size from 1 to 2,097,152 bytes, and a non-empty etag and object identity. An
        // expiry equal to now already counts as over.
        if (!resolution.expiresAt || !(*resolution.expiresAt > now) || !resolution.byteCount
            || *resolution.byteCount < 1 || *resolution.byteCount > static_cast<std::int64_t>(maximumClipBytes)
            || !resolution.etag || resolution.etag->empty() || !resolution.objectIdentity
            || resolution.objectIdentity->empty()) {
            co_return Failure(invalidResponse());
        }

        HttpRequest request;
        request.method = "GET";
        request.url = *resolution.url;
        // Ties the download to the object that was resolved: if the store holds another version by
        // now, it answers 412, which leads to a fresh resolve below.
        request.setHeader("If-Match", *resolution.etag);
        request.timeout = std::chrono::seconds(20);
        // A clip comes straight from the store: an answer that sends it elsewhere is no clip.
        request.followRedirects = false;
        request.maximumResponseBytes = maximumClipBytes;
        request.cancellation = cancellation;
        auto answer = co_await client.session->send(std::move(request));
        if (!answer) {
            co_return Failure(transportFailure(answer.error()));
        }
        const HttpResponse& response = answer.value();
        if (!response.isHttp) {
            co_return Failure(invalidResponse());
        }
        const int status = response.statusCode;
        // A second refusal falls through to the status check and ends as `invalidResponse`.
        // Transport errors have returned earlier and are not retried.
        if ((status == 401 || status == 403 || status == 412) && !retried) {
            retried = true; // the address may have run out: resolve it once more
            continue;
        }
        if (status != 200 || response.mimeType() != std::optional<std::string>("audio/mpeg")) {
            co_return Failure(invalidResponse());
        }
        // The header may be absent, but when present it must start with a number within the limit.
        // `strtoull` leaves `end` at the start when it finds no digits, and gives its largest
        // value on overflow, which exceeds the limit too.
        if (const auto length = response.header("Content-Length")) {
            char* end = nullptr;
            const unsigned long long announced = std::strtoull(length->c_str(), &end, 10);
            if (end == length->c_str() || announced > maximumClipBytes) {
                co_return Failure(invalidResponse());
            }
        }
        if (cancellation.isCancelled()) {
            co_return Failure(VocabularyFailure::cancelled());
        }
        // The body must have exactly the resolved size: with a `byteCount` of 40000, a body of
        // 39999 bytes is refused, so a clip cut short is not returned.
        if (response.body.size() > maximumClipBytes
            || static_cast<std::int64_t>(response.body.size()) != *resolution.byteCount) {
            co_return Failure(invalidResponse());
        }
        co_return response.body;
    }
}

// The first equal card wins. The result is valid only until the window changes, so it must not be
// kept across a `co_await`.
std::optional<std::size_t> VocabularyRecordedAudioWindow::indexOf(const VocabularyStudyCard& card) const
{
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        if (m_cards[i] == card) {
            return i;
        }
    }
    return std::nullopt;
}

// `cards` and `client` are taken by value and live in the coroutine, so the loops below stay valid
// while the window's own vectors change during a download.
QCoro::Task<> VocabularyRecordedAudioWindow::prepare(
    std::vector<VocabularyStudyCard> cards, VocabularyRecordedAudioClient client, CancellationToken cancellation)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (cards.size() > 2) {
        cards.resize(2);
    }
    std::vector<VocabularyAudioClips> clips;
    // Runs before `m_cards` is replaced, because `indexOf` searches the old cards and its result
    // must match the old `m_clips`. If the window held A and B and now gets B and C, B's clips
    // move to index 0 and C starts empty.
    for (const auto& card : cards) {
        const auto index = indexOf(card);
        clips.push_back(index ? std::move(m_clips[*index]) : VocabularyAudioClips{});
    }
    // Copied rather than moved, as the loop below still walks `cards`.
    m_cards = cards;
    m_clips = std::move(clips);

    for (const auto& card : cards) {
        if (!card.catalogSource) {
            continue;
        }
        for (const auto target : allVocabularySpeechTargets) {
            // `indexOf` reads members, so the window must be known to exist before it is called.
            // The same test follows the download for the same reason.
            if (cancellation.isCancelled() || alive.expired()) {
                co_return;
            }
            const auto index = indexOf(card);
            if (!index) {
                co_return; // the card was taken meanwhile
            }
            if (m_clips[*index].count(target)) {
                continue;
            }
            const CancellationToken token = cancellation;
            const VocabularyCatalogSource source = *card.catalogSource;
            auto clip = co_await client.recordedAudio(source, target, token);
            if (cancellation.isCancelled() || alive.expired()) {
                co_return;
            }
            // The target simply stays missing from the map, so a later `prepare` that keeps this
            // card asks for it again.
            if (!clip) {
                continue;
            }
            // The position may have shifted during the download: if the card at index 1 was being
            // fetched and `takeClips` removed the one at index 0, it is now at index 0.
            const auto now = indexOf(card);
            if (!now) {
                co_return;
            }
            if (!clip.value().empty() && clip.value().size() <= VocabularyRecordedAudioClient::maximumClipBytes) {
                m_clips[*now][target] = std::move(clip.value());
            }
        }
    }
}

VocabularyAudioClips VocabularyRecordedAudioWindow::takeClips(const VocabularyStudyCard& card)
{
    const auto index = indexOf(card);
    if (!index) {
        return {};
    }
    VocabularyAudioClips clips = std::move(m_clips[*index]);
    // Both vectors lose the same index, otherwise the remaining card would be paired with the
    // wrong clips.
    m_cards.erase(m_cards.begin() + static_cast<std::ptrdiff_t>(*index));
    m_clips.erase(m_clips.begin() + static_cast<std::ptrdiff_t>(*index));
    return clips;
}

void VocabularyRecordedAudioWindow::clear()
{
    m_cards.clear();
    m_clips.clear();
}

} // namespace quillfen
