// The recorded-audio client's checks of the resolution, the address and the download, and the window
// of prepared clips.
#include "VocabularyTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen::vocabularyrecordedaudiotest {

using vocabularytesting::catalogueCard;
using vocabularytesting::runTask;

// Runs the recorded-audio client against a fake transport and a clock set by hand. AudioFixture
// supplies both, along with the resolution the client asks for before it downloads, so a test
// changes one input, queues HTTP answers in the order they are to be used and calls fetch(). The
// path under test is resolve, check the resolution, download, check the answer, with one more
// resolve after a 412. The window test leaves the fixture aside and follows which cards and clips
// stay between calls.
const VocabularyCatalogSource source{"tk-reference-382", 41, "r7", 3};

// The default resolution and the client's resolver both capture this, so a fixture has to stay
// where it was made and outlive its clients. A copy's resolution would still read the first
// fixture's clock.
struct AudioFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772694000));
    std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
    // Passes every check as it stands: it expires 60 s after the clock's present time and
    // announces 5 bytes, the length of "ID3ab". Tests that spoil one field rely on the others
    // being acceptable.
    std::function<VocabularyAudioResolution()> resolution = [this] {
        return VocabularyAudioResolution{VocabularyAudioResolution::Availability::available,
            "https://objects.quillfen.com/ios/self-test-audio/41-englishTerm.mp3", clock->now() + 60, "object",
            "\"v1\"", 5, std::nullopt};
    };
    int resolutions = 0;

    // Makes a new client for each fetch over the same transport and clock, so only the queued
    // answers, the requests and the resolution count carry over within a fixture.
    VocabularyRecordedAudioClient client()
    {
        VocabularyRecordedAudioClient c;
        c.session = transport;
        c.clock = clock;
        c.resolve = [this](VocabularyCatalogSource, VocabularySpeechTarget, CancellationToken) { return resolve(); };
        return c;
    }
    QCoro::Task<VocabularyResult<VocabularyAudioResolution>> resolve()
    {
        ++resolutions;
        co_return resolution();
    }
    VocabularyResult<VocabularyAudioClip> fetch()
    {
        return runTask(client().recordedAudio(source, VocabularySpeechTarget::englishTerm));
    }
    // A 404 or 412 built here is still a delivered response, not a Failure, so it is the client
    // that must judge the status. No Content-Length is set; a test that needs one adds it.
    static HttpResult answer(int status, std::string body, std::string type = "audio/mpeg")
    {
        HttpResponse response;
        response.statusCode = status;
        response.headers = {{"Content-Type", type}};
        response.body = std::move(body);
        return response;
    }
};

TEST(VocabularyRecordedAudioTest, DownloadsWithIfMatchAndChecksWhatArrives)
{
    AudioFixture f;
    f.transport->enqueue(AudioFixture::answer(200, "ID3ab"));
    const auto clip = f.fetch();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip.value(), "ID3ab");
    ASSERT_EQ(f.transport->requests().size(), 1u);
    // The tag goes out with its quotes, just as the resolution gave it. If-Match makes a server
    // answer 412 when the object no longer has that tag, which is the case the next test plays
    // through.
    EXPECT_EQ(f.transport->requests()[0].header("If-Match"), "\"v1\"");
    EXPECT_EQ(f.transport->requests()[0].timeout, std::chrono::seconds(20));
    // The limit is 2 × 1024 × 1024 bytes, and the resolution's byteCount is held to the same
    // figure further down.
    EXPECT_EQ(f.transport->requests()[0].maximumResponseBytes, 2'097'152u);

    // Each entry departs from the accepted answer in one way. "ID3a" has 4 bytes where the
    // resolution promised 5, so a short body is refused even with status 200 and the right type.
    const std::pair<const char*, HttpResult> refused[] = {
        {"another type", AudioFixture::answer(200, "ID3ab", "audio/ogg")},
        {"one byte short", AudioFixture::answer(200, "ID3a")},
        {"status 404", AudioFixture::answer(404, "")},
        {"too large", Failure(HttpError{HttpError::Kind::responseTooLarge, "too large"})},
    };
    for (const auto& [name, response] : refused) {
        AudioFixture g;
        g.transport->enqueue(response);
        const auto result = g.fetch();
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), VocabularyFailure::of(VocabularyCatalogError::invalidResponse)) << name;
    }
    AudioFixture announced;
    // The body is still the good five bytes, so the refusal has to come from the Content-Length
    // header, which is one byte over the limit.
    auto big = AudioFixture::answer(200, "ID3ab");
    big.value().headers.push_back({"Content-Length", "2097153"});
    announced.transport->enqueue(big);
    EXPECT_FALSE(announced.fetch());
}

TEST(VocabularyRecordedAudioTest, AnExpiredAddressIsResolvedAgainOnce)
{
    AudioFixture f;
    f.transport->enqueue(AudioFixture::answer(412, ""));
    f.transport->enqueue(AudioFixture::answer(200, "ID3ab"));
    EXPECT_TRUE(f.fetch());
    EXPECT_EQ(f.resolutions, 2);

    // A refusal after the second resolve ends the fetch: the count stays at 2 and the caller gets
    // invalidResponse.
    AudioFixture g;
    g.transport->enqueue(AudioFixture::answer(412, ""));
    g.transport->enqueue(AudioFixture::answer(403, ""));
    const auto result = g.fetch();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
    EXPECT_EQ(g.resolutions, 2);
}

TEST(VocabularyRecordedAudioTest, ResolutionsOutsideTheRulesAreRefusedWithoutADownload)
{
    using Edit = std::function<void(VocabularyAudioResolution&, Date now)>;
    // Each edit spoils one field of the good resolution. The limits sit right at the edge: an
    // expiry equal to now is refused, while now + 1 is accepted at the end of this test, and
    // 2,097,153 bytes is one too many. Only a recording reported missing gives missingAudio.
    const std::tuple<const char*, Edit, VocabularyCatalogError> cases[] = {
        {"missing", [](auto& r, Date) { r.availability = VocabularyAudioResolution::Availability::missing; },
            VocabularyCatalogError::missingAudio},
        {"http", [](auto& r, Date) { r.url = "http://objects.quillfen.com/ios/self-test-audio/a.mp3"; },
            VocabularyCatalogError::invalidResponse},
        {"other host", [](auto& r, Date) { r.url = "https://example.com/ios/self-test-audio/a.mp3"; },
            VocabularyCatalogError::invalidResponse},
        {"other folder", [](auto& r, Date) { r.url = "https://objects.quillfen.com/ios/other/a.mp3"; },
            VocabularyCatalogError::invalidResponse},
        {"user name", [](auto& r, Date) { r.url = "https://me@objects.quillfen.com/ios/self-test-audio/a.mp3"; },
            VocabularyCatalogError::invalidResponse},
        {"dot segments out of the folder",
            [](auto& r, Date) { r.url = "https://objects.quillfen.com/ios/self-test-audio/../private/a.mp3"; },
            VocabularyCatalogError::invalidResponse},
        {"port 8443", [](auto& r, Date) { r.url = "https://objects.quillfen.com:8443/ios/self-test-audio/a.mp3"; },
            VocabularyCatalogError::invalidResponse},
        {"no address", [](auto& r, Date) { r.url.reset(); }, VocabularyCatalogError::invalidResponse},
        {"expires now", [](auto& r, Date now) { r.expiresAt = now; }, VocabularyCatalogError::invalidResponse},
        {"no expiry", [](auto& r, Date) { r.expiresAt.reset(); }, VocabularyCatalogError::invalidResponse},
        {"0 bytes", [](auto& r, Date) { r.byteCount = 0; }, VocabularyCatalogError::invalidResponse},
        {"2,097,153 bytes", [](auto& r, Date) { r.byteCount = 2'097'153; }, VocabularyCatalogError::invalidResponse},
        {"empty tag", [](auto& r, Date) { r.etag = ""; }, VocabularyCatalogError::invalidResponse},
        {"no identity", [](auto& r, Date) { r.objectIdentity.reset(); }, VocabularyCatalogError::invalidResponse},
    };
    for (const auto& [name, edit, expected] : cases) {
        AudioFixture f;
        // The original function is copied out first because the replacement calls it; calling
        // f.resolution from inside itself would never end.
        const auto base = f.resolution;
        f.resolution = [&, base, edit = edit] {
            auto r = base();
            edit(r, f.clock->now());
            return r;
        };
        const auto result = f.fetch();
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), VocabularyFailure::of(expected)) << name;
        // An empty request list shows that the refusal came before anything was sent to the
        // address.
        EXPECT_TRUE(f.transport->requests().empty()) << name;
    }
    // Port 443 given explicitly is the store's own.
    AudioFixture f;
    f.resolution = [&f] {
        return VocabularyAudioResolution{VocabularyAudioResolution::Availability::available,
            "https://objects.quillfen.com:443/ios/self-test-audio/a.mp3", f.clock->now() + 1, "o", "t", 5,
            std::nullopt};
    };
    f.transport->enqueue(AudioFixture::answer(200, "ID3ab"));
    EXPECT_TRUE(f.fetch());
}

TEST(VocabularyRecordedAudioWindowTest, KeepsTwoCardsAndTheirClips)
{
    vocabularytesting::FakeRecordings recordings
        = vocabularytesting::fakeRecordings(std::make_shared<ManualClock>(Date::fromUnix(1772694000)));
    VocabularyRecordedAudioWindow window;
    // The inner coroutine captures nothing and takes all it needs as parameters, which are kept in
    // its own frame across suspension. It returns true so that runTask has a value to hand back.
    const auto prepare = [&window](std::vector<VocabularyStudyCard> cards, VocabularyRecordedAudioClient client) {
        return runTask([](VocabularyRecordedAudioWindow* into, std::vector<VocabularyStudyCard> upcoming,
                           VocabularyRecordedAudioClient downloads) -> QCoro::Task<bool> {
            co_await into->prepare(std::move(upcoming), std::move(downloads));
            co_return true;
        }(&window, std::move(cards), std::move(client)));
    };
    // Three cards are offered and the first two kept. Eight downloads for two cards make four
    // clips a card.
    prepare({catalogueCard(1), catalogueCard(2), catalogueCard(3)}, recordings.client());
    EXPECT_EQ(window.cards(), (std::vector<VocabularyStudyCard>{catalogueCard(1), catalogueCard(2)}));
    EXPECT_EQ(recordings.downloads.size(), 8u);

    // The second card first: its clips are kept, the first card's dropped, nothing downloaded again.
    prepare({catalogueCard(2)}, recordings.client());
    EXPECT_EQ(recordings.downloads.size(), 8u);
    // Asking for a card that has left the window gives an empty set and does not disturb the card
    // still there.
    EXPECT_TRUE(window.takeClips(catalogueCard(1)).empty());
    EXPECT_EQ(window.cards().size(), 1u);
    // Taking the clips also removes the card, so the window is empty afterwards. The fake's clip
    // text holds the card number and the target, which shows that the clip belongs to card 2.
    const auto clips = window.takeClips(catalogueCard(2));
    EXPECT_EQ(clips.at(VocabularySpeechTarget::japaneseSentence), "2:japaneseSentence");
    EXPECT_TRUE(window.cards().empty());
}

} // namespace quillfen::vocabularyrecordedaudiotest
