#pragma once

// Test doubles of vocabulary study: a scripted catalogue of pages, a scripted clip download and a clip
// player that records what it plays.

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Vocabulary/VocabularyStudyModel.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::vocabularytesting {

// The suite's one application (a widget application: the card's tests need one).
inline void application()
{
    testing::ensureWidgetApplication("vocabulary_tests");
}

// Runs a task to its end on a local event loop.
template <typename T> T runTask(QCoro::Task<T> task)
{
    application();
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> inner, std::optional<T>* out, QEventLoop* done) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
        done->quit();
    }(std::move(task), &result, &loop);
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

// A card of the catalogue: record `id` of revision `revision`.
inline VocabularyStudyCard catalogueCard(std::int64_t id, const std::string& revision = "r1")
{
    const std::string n = std::to_string(id);
    return VocabularyStudyCard{"word" + n, "語" + n, "ご" + n, "Sentence " + n + ".", "文" + n + "。",
        VocabularyCatalogSource{"tk-reference-382", id, revision, 3}};
}

// Pages of `size` cards from offset 0 up to `total` cards, revision "r1".
inline VocabularyCatalogPage catalogPage(std::int64_t offset, std::int64_t size, std::int64_t total)
{
    VocabularyCatalogPage page{"r1", std::nullopt, {}};
    for (std::int64_t i = offset; i < std::min(offset + size, total); ++i) {
        page.cards.push_back(catalogueCard(i + 1));
    }
    if (offset + size < total) {
        page.nextOffset = offset + size;
    }
    return page;
}

// The catalogue's pages: answered by `pages` (a failure when it gives none), after the manual clock's
// `delay` when one is set (so that a test can hold a request open).
struct FakeCatalogue {
    std::shared_ptr<ManualClock> clock;
    std::function<VocabularyResult<VocabularyCatalogPage>(VocabularyDifficulty, std::int64_t)> pages
        = [](VocabularyDifficulty, std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
        return catalogPage(offset, 4, 40);
    };
    std::chrono::milliseconds delay{0};
    std::vector<std::pair<VocabularyDifficulty, std::int64_t>> calls;

    VocabularyCatalogPageFetcher fetcher()
    {
        return [this](VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken token) {
            return fetch(difficulty, offset, token);
        };
    }

    QCoro::Task<VocabularyResult<VocabularyCatalogPage>> fetch(
        VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken token)
    {
        calls.emplace_back(difficulty, offset);
        if (delay.count() > 0) {
            const CancellationToken held = token;
            if (!co_await clock->sleep(delay, held)) {
                co_return Failure(VocabularyFailure::cancelled());
            }
        }
        co_return pages(difficulty, offset);
    }
};

// Resolutions and downloads of clips: every target of every card has the clip "<record>:<target>",
// unless `missing` names the target; downloads wait for the manual clock's `delay` when one is set.
struct FakeRecordings {
    std::shared_ptr<ManualClock> clock;
    std::set<VocabularySpeechTarget> missing;
    std::chrono::milliseconds delay{0};
    std::vector<std::string> downloads; // the clips downloaded, in order
    std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();

    static std::string clipOf(std::int64_t record, VocabularySpeechTarget target)
    {
        return std::to_string(record) + ":" + std::string(rawValue(target));
    }

    VocabularyRecordedAudioClient client()
    {
        transport->setHandler([this](const HttpRequest& request) -> HttpResult {
            const std::string name = request.url.substr(request.url.rfind('/') + 1);
            downloads.push_back(name);
            HttpResponse response;
            response.statusCode = 200;
            response.headers = {{"Content-Type", "audio/mpeg"}};
            response.body = name;
            return response;
        });
        VocabularyRecordedAudioClient client;
        client.session = transport;
        client.clock = clock;
        client.resolve = [this](VocabularyCatalogSource source, VocabularySpeechTarget target,
                             CancellationToken token) { return resolve(source, target, token); };
        return client;
    }

    QCoro::Task<VocabularyResult<VocabularyAudioResolution>> resolve(
        VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken token)
    {
        if (delay.count() > 0) {
            const CancellationToken held = token;
            if (!co_await clock->sleep(delay, held)) {
                co_return Failure(VocabularyFailure::cancelled());
            }
        }
        if (missing.count(target)) {
            co_return VocabularyAudioResolution{};
        }
        const std::string clip = clipOf(source.sourceRecordID, target);
        co_return VocabularyAudioResolution{VocabularyAudioResolution::Availability::available,
            "https://objects.quillfen.com/ios/self-test-audio/" + clip, clock->now() + 300, "object-1", "\"etag\"",
            static_cast<std::int64_t>(clip.size()), std::nullopt};
    }
};

// Records the clips it plays; `failure` makes the next plays fail that way.
class RecordingClipPlayer final : public VocabularyClipPlayer {
public:
    struct Playing final : VocabularyPlayingClip {
        explicit Playing(int* counter)
            : stops(counter)
        {
        }
        void stop() override { ++*stops; }
        int* stops;
    };

    std::vector<std::string> played;
    int stops = 0;
    std::optional<VocabularyClipPlayFailure> failure;

    Result<std::unique_ptr<VocabularyPlayingClip>, VocabularyClipPlayFailure> play(const std::string& clip) override
    {
        if (failure) {
            return Failure(*failure);
        }
        played.push_back(clip);
        return std::unique_ptr<VocabularyPlayingClip>(std::make_unique<Playing>(&stops));
    }
};

inline FakeCatalogue fakeCatalogue(std::shared_ptr<ManualClock> clock)
{
    FakeCatalogue catalogue;
    catalogue.clock = std::move(clock);
    return catalogue;
}

inline FakeRecordings fakeRecordings(std::shared_ptr<ManualClock> clock)
{
    FakeRecordings recordings;
    recordings.clock = std::move(clock);
    return recordings;
}

// A study model over in-memory settings, the fake catalogue and recordings, and a zone of the test's
// choosing.
struct StudyFixture {
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Date::fromUnix(1772694000)); // 2026-03-05 07:00 UTC
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    FakeCatalogue catalogue = fakeCatalogue(clock);
    FakeRecordings recordings = fakeRecordings(clock);
    std::shared_ptr<RecordingClipPlayer> player = std::make_shared<RecordingClipPlayer>();
    QTimeZone zone = QTimeZone("Asia/Tokyo");
    std::shared_ptr<VocabularyCatalogClient> catalog;
    std::unique_ptr<VocabularyStudyModel> model;

    StudyFixture() { makeModel(); }

    // A new model over the same settings (a restart of the program).
    void makeModel()
    {
        application();
        model.reset();
        catalog = std::make_shared<VocabularyCatalogClient>(catalogue.fetcher(), defaults.get());
        VocabularyStudyServices services;
        services.catalog = catalog;
        services.makeRecordedAudioClient = [this] { return recordings.client(); };
        services.player = player;
        services.clock = clock;
        services.timeZone = [this] { return zone; };
        services.wordHistoryDefaults = defaults.get();
        model = std::make_unique<VocabularyStudyModel>(
            VocabularyDailyCardStore(defaults.get(), VocabularyDailyCardStore::standardKey), std::move(services));
    }

    // Lets held requests and downloads finish.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            clock->advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
    }
};

} // namespace quillfen::vocabularytesting
