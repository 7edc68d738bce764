// Vocabulary study against a loopback peer standing in for the hosted service and the object store:
// the catalogue and audio requests as sent, a clip downloaded with "If-Match", and that clip played
// through the program's player into the null sink of a private sound server.
#include "VocabularyTestSupport.h"

#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIChat/HostedVocabularyRequests.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "VocabularySoundCheck.h"
#include "tests/Quillfen/AIChat/HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QToolButton>

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace quillfen::vocabularyloopbacktest {

using namespace std::chrono_literals;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

// Runs the study model over real HTTP on the loopback address, from the first catalogue request to
// the clip handed to a player. VocabularyPeer answers both kinds of request and keeps them for
// inspection, while LoopbackStudy wires a model to it with this fixed identity, so request bodies
// can be compared exactly. The requests, the model and the player advance only while the event
// loop runs, so each test starts an action and then waits in runUntil for its effect. The peer has
// to outlive the study, whose client factories refer to it.
class FixedIdentity final : public HostedServiceCredentialStoring {
public:
    Result<HostedServiceDeviceIdentity, HostedServiceError> loadOrCreateIdentity() const override
    {
        // The identifier is written in upper case here, while the request test expects it in lower
        // case, so that test also covers how it is formatted when sent.
        return HostedServiceDeviceIdentity{*Uuid::fromString("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "secret-1"};
    }
};

// The hosted vocabulary endpoint and the object store in one peer: two cards at every level, each
// text recorded as the fixture clip under the entity tag "v7".
class VocabularyPeer {
public:
    // The handler captures this object, so the peer has to stay where it was built. The clip is
    // loaded before the handler is set, as answers take both their byte count and their body from
    // it.
    VocabularyPeer()
    {
        m_clip = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/vocabulary/tone-440hz.mp3");
        m_peer.setHandler([this](const RecordedHttpRequest& request) { return answer(request); });
    }

    std::string baseUrl() const { return m_peer.baseUrl(); }
    const std::vector<RecordedHttpRequest>& requests() const { return m_peer.requests(); }
    const std::string& clip() const { return m_clip; }

    // Builds a new client at each call, with the fixed identity and the real network transport, so
    // the requests pass through an actual socket.
    HostedServiceClient client() const
    {
        return HostedServiceClient(HostedServiceConfiguration{baseUrl(), HostedServiceEnvironment::sandbox},
            std::make_shared<FixedIdentity>(), std::make_shared<NetworkHttpTransport>());
    }

private:
    // Routes by method and path: a POST to the vocabulary address gets a catalogue page or the
    // details of a recording, a GET below the audio path gets the clip, and anything else gets
    // 404. Level, offset and revision are not looked at, so the tests check those in the recorded
    // requests.
    PeerResponse answer(const RecordedHttpRequest& request)
    {
        const std::vector<std::pair<std::string, std::string>> json{{"Content-Type", "application/json"}};
        if (request.method == "POST" && request.target == "/api/halvane/vocabulary") {
            // The last argument turns parse exceptions off, so a malformed body gives a discarded
            // value.
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            // The page names no next offset, so the two cards are the whole level. Any other
            // action is answered as a request for a recording.
            if (body.value("action", "") == "catalog") {
                return {200, json,
                    R"({"revision":"r7","cards":[)"
                    R"({"englishWord":"lantern","japaneseTranslation":"提灯","japaneseReading":"ちょうちん","englishSentence":"A lantern glowed.","japaneseSentence":"提灯が灯った。","catalogSource":{"source":"tk-reference-382","sourceRecordID":41,"revision":"r7","frequencyBand":3}},)"
                    R"({"englishWord":"harbor","japaneseTranslation":"港","japaneseReading":"みなと","englishSentence":"The harbor was calm.","japaneseSentence":"港は静かだった。","catalogSource":{"source":"tk-reference-382","sourceRecordID":42,"revision":"r7","frequencyBand":3}}]})"};
            }
            // Computed for each request, so the address handed out still has ten minutes to run
            // however long the test has taken.
            const std::string expires
                = QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODate).toStdString();
            // The address leads back to this peer and is made from the record and the target:
            // record 41 with japaneseTerm gives /ios/self-test-audio/41-japaneseTerm.mp3. The
            // quotation marks are part of the entity tag, hence the escapes inside the JSON
            // string.
            return {200, json,
                R"({"availability":"available","url":")" + baseUrl() + "/ios/self-test-audio/"
                    + std::to_string(body.value("sourceRecordID", 0)) + "-" + body.value("target", "")
                    + R"(.mp3","expiresAt":")" + expires
                    + R"(","objectIdentity":"clip-object","etag":"\"v7\"","byteCount":)" + std::to_string(m_clip.size())
                    + "}"};
        }
        if (request.method == "GET" && request.target.rfind("/ios/self-test-audio/", 0) == 0) {
            // A download without the tag, or with the tag but not its quotation marks, gets 412
            // (Precondition Failed) and no audio, so a clip that reaches the player proves the
            // header was sent.
            if (request.header("If-Match") != "\"v7\"") {
                return {412, {}, ""};
            }
            return {200, {{"Content-Type", "audio/mpeg"}}, m_clip};
        }
        return {404, {}, "{}"};
    }

    LoopbackHttpPeer m_peer;
    std::string m_clip;
};

// A study model whose catalogue and recordings come from the peer.
struct LoopbackStudy {
    // One in-memory store serves the catalogue position, the word history and the daily card, so
    // nothing carries over from one study to the next.
    explicit LoopbackStudy(const VocabularyPeer& peer, std::shared_ptr<VocabularyClipPlayer> player)
    {
        const auto makeClient = [&peer] { return peer.client(); };
        VocabularyStudyServices services;
        services.catalog
            = std::make_shared<VocabularyCatalogClient>(hostedVocabularyCatalogPageFetcher(makeClient), defaults.get());
        services.makeRecordedAudioClient = [makeClient, &peer] {
            // The peer's own address is given as the object store's origin, because the clip
            // addresses it hands out begin with it.
            return VocabularyRecordedAudioClient{hostedVocabularyAudioResolver(makeClient),
                std::make_shared<NetworkHttpTransport>(), nullptr,
                *VocabularyObjectStoreOrigin::fromURL(peer.baseUrl()), {}};
        };
        services.player = std::move(player);
        services.wordHistoryDefaults = defaults.get();
        model = std::make_unique<VocabularyStudyModel>(
            VocabularyDailyCardStore(defaults.get(), VocabularyDailyCardStore::standardKey), std::move(services));
    }

    // Runs the event loop until `done` holds (10 s at most).
    static bool runUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the clock, so one that already holds returns without
        // running any events. A wait for something to end therefore needs it to have begun.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Asked once more, so a condition met in the very last pass still counts and false means
        // the time ran out.
        return done();
    }

    // Declared before the model so that it is destroyed after it: the model's services hold raw
    // pointers to this store.
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::unique_ptr<VocabularyStudyModel> model;
};

TEST(VocabularyLoopbackTest, CatalogueAndRecordingRequestsAsSent)
{
    vocabularytesting::application();
    VocabularyPeer peer;
    auto player = std::make_shared<vocabularytesting::RecordingClipPlayer>();
    LoopbackStudy study(peer, player);
    study.model->showNextWord(VocabularyDifficulty::advanced);
    // This relies on isLoading being set by the time showNextWord returns; if it were set later,
    // the wait would end at once with no card.
    ASSERT_TRUE(LoopbackStudy::runUntil([&] { return !study.model->isLoading.peek(); }));
    ASSERT_TRUE(study.model->card.peek()) << study.model->errorMessage.peek().value_or("");
    EXPECT_EQ(study.model->card.peek()->englishWord, "lantern");

    const auto& first = peer.requests().at(0);
    // The sandbox environment goes out under the name "test".
    EXPECT_EQ(first.header("X-Halvane-Billing-Environment"), "test");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    // The device proves itself through the identifier and secret in the body, not through a
    // header.
    EXPECT_FALSE(first.header("Authorization"));
    // Both sides are parsed, so the order of keys does not matter, but a missing or additional
    // field still fails the comparison.
    EXPECT_EQ(nlohmann::json::parse(first.body),
        nlohmann::json::parse(R"({"installationID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9","deviceSecret":"secret-1",)"
                              R"("action":"catalog","difficulty":"advanced","offset":0})"));

    // The look-ahead prepares the second card; the shown card's clip is fetched on the first press.
    study.model->speak(VocabularySpeechTarget::japaneseTerm);
    ASSERT_TRUE(LoopbackStudy::runUntil([&] { return !player->played.empty(); }))
        << study.model->audioErrorMessage.peek().value_or("");
    EXPECT_EQ(player->played.back(), peer.clip());
    bool askedForTheTerm = false;
    for (const auto& request : peer.requests()) {
        // Clip downloads are in this list too, and their empty bodies must not throw here. The
        // method is tested first in the condition below because value() throws on anything but an
        // object.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        // Record 41 is the shown card; requests for record 42 can come from the look-ahead and say
        // nothing about the button press.
        if (request.method == "POST" && body.value("action", "") == "audio" && body.value("sourceRecordID", 0) == 41) {
            askedForTheTerm = askedForTheTerm || body.value("target", "") == "japaneseTerm";
            EXPECT_FALSE(body.contains("difficulty"));
            EXPECT_FALSE(body.contains("offset"));
            EXPECT_EQ(body.value("revision", ""), "r7");
        }
    }
    EXPECT_TRUE(askedForTheTerm);
}

// With the hosted service configured, the program's own card takes its pages from the hosted
// catalogue and its pronunciations from the recordings, though keys for the chat's provider and for
// OpenAI's speech are at hand: nothing goes to the provider or to its speech endpoint.
TEST(VocabularyLoopbackTest, WithTheHostedServiceTheCardUsesTheCatalogueAndTheRecordings)
{
    vocabularytesting::application();
    VocabularyPeer hosted;
    LoopbackHttpPeer provider;
    // Answers every request with an error but still records it, so a stray call to the provider
    // shows up in the check at the end.
    provider.setHandler([](const RecordedHttpRequest&) { return PeerResponse{500, {}, "{}"}; });
    // The variables are set before the model is built and stay set until the end of the test, so
    // the model finds both services at loopback addresses throughout.
    const testing::ScopedEnvironment environment(HostedServiceConfiguration::environmentVariable, "sandbox");
    const testing::ScopedEnvironment address(HostedServiceConfiguration::baseURLVariable, hosted.baseUrl());
    const testing::ScopedEnvironment objects(VocabularyObjectStoreOrigin::environmentVariable, hosted.baseUrl());
    const testing::ScopedEnvironment openAI("HALVANE_OPENAI_URL", provider.baseUrl());
    auto keychain = std::make_shared<FakeKeychainItems>();
    testing::storeKnownIdentity(*keychain, HostedServiceEnvironment::sandbox);
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(keychain);
    // With a key saved and the provider selected below, the direct route is open to the card.
    // Without them, an idle provider would prove nothing about which route the card prefers.
    ASSERT_TRUE(AIAPIKeyStore{.keychain = keychain}.saveKey(AIProvider::openAI, "sk-hosted-3b7e41").ok());
    {
        // The inner scope destroys the model, its services and the temporary directory before the
        // tasks are drained and the process keychain is taken away.
        testing::TemporaryDirectory support;
        auto player = std::make_shared<vocabularytesting::RecordingClipPlayer>();
        AppModelServices services = testing::isolatedModelServices(std::make_shared<ManualClock>(), support.path());
        services.keychain = keychain;
        services.vocabularyClipPlayer = player;
        auto model = std::make_unique<AppModel>(std::move(services));
        model->aiProvider = AIProvider::openAI;
        ASSERT_TRUE(model->isHostedServiceAvailable());
        VocabularyStudyModel& study = model->vocabularyStudy();
        const auto shown = [&] { return study.card.peek() ? study.card.peek()->englishWord : std::string(); };
        auto card
            = std::make_unique<DesktopVocabularyStudyModule>(*model, DesktopDashboardPalette::darkWallpaper(), 1.0);
        // No word is asked for explicitly: showing the card is what brings the first one.
        card->show();
        // The wait also ends on an error, so a failure is reported with its message at once and
        // not after ten seconds.
        ASSERT_TRUE(LoopbackStudy::runUntil([&] { return !shown().empty() || study.errorMessage.peek(); }));
        ASSERT_EQ(shown(), "lantern") << study.errorMessage.peek().value_or("");
        EXPECT_EQ(card->footerText(), "Cards and recordings from a partner catalog");
        EXPECT_EQ(
            card->speechButton(VocabularySpeechTarget::englishTerm)->toolTip(), "Generate and play the English term");

        card->nextButton()->click();
        ASSERT_TRUE(LoopbackStudy::runUntil([&] { return !study.isLoading.peek(); }));
        EXPECT_EQ(shown(), "harbor") << study.errorMessage.peek().value_or("");
        card->speechButton(VocabularySpeechTarget::englishTerm)->click();
        ASSERT_TRUE(LoopbackStudy::runUntil([&] { return !player->played.empty() || study.audioErrorMessage.peek(); }));
        ASSERT_FALSE(study.audioErrorMessage.peek()) << *study.audioErrorMessage.peek();
        EXPECT_EQ(player->played.back(), hosted.clip());

        // A set, because the look-ahead may repeat an action; only the kinds of request matter
        // here. The exact comparison fails on a third kind as well as on a missing one.
        std::set<std::string> actions;
        for (const auto& request : hosted.requests()) {
            if (request.method == "POST") {
                actions.insert(nlohmann::json::parse(request.body, nullptr, false).value("action", ""));
            }
        }
        EXPECT_EQ(actions, (std::set<std::string>{"catalog", "audio"}));
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(provider.requests().empty()) << provider.requests().front().target;
        // The study is stopped first, then the card goes before the model, since the card was
        // built on a reference to it.
        study.cancel();
        card.reset();
        model.reset();
    }
    TaskHandle::drain(std::chrono::seconds(5));
    // Comes after the drain so that tasks still finishing do not lose the process keychain under
    // them.
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(nullptr);
}

TEST(VocabularyLoopbackTest, AServedClipIsHeardOnThePrivateSoundServer)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    vocabularytesting::application();
    vocabularytesting::PrivateSpeakers speakers(pulseaudio);
    ASSERT_TRUE(speakers.ready()) << "the private sound server did not start " << speakers.error;

    VocabularyPeer peer;
    // The real player takes the place of the recording double here, with its output directed to
    // the private server.
    LoopbackStudy study(peer, std::make_shared<AudioVocabularyClipPlayer>(speakers.audio));
    study.model->showNextWord(VocabularyDifficulty::beginner);
    ASSERT_TRUE(LoopbackStudy::runUntil([&] { return study.model->card.peek().has_value(); }));
    study.model->speak(VocabularySpeechTarget::englishTerm);
    // Playback has to have started before the sink is measured; an error ends the wait early and
    // is reported below.
    ASSERT_TRUE(LoopbackStudy::runUntil(
        [&] { return study.model->isPlayingAudio() || study.model->audioErrorMessage.peek(); }));
    ASSERT_FALSE(study.model->audioErrorMessage.peek()) << *study.model->audioErrorMessage.peek();

    // Measured while the clip plays, so cancel comes after it. An empty result means that no tone
    // was heard.
    const std::optional<double> frequency = speakers.heardFrequency();
    study.model->cancel();
    ASSERT_TRUE(frequency) << "the clip did not reach the sink";
    // Readings from 415 to 465 Hz pass. A clip played at half speed would come out near 220 Hz and
    // fail.
    EXPECT_NEAR(*frequency, 440, 25);
}

} // namespace quillfen::vocabularyloopbacktest
