#pragma once

// An application model whose vocabulary study runs on the test doubles, for the card and the
// assistant's commands.

#include "VocabularyTestSupport.h"

#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

namespace quillfen::vocabularytesting {

struct VocabularyAppModel {
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Date::fromUnix(1772694000)); // 2026-03-05 07:00 UTC
    FakeCatalogue catalogue = fakeCatalogue(clock);
    FakeRecordings recordings = fakeRecordings(clock);
    std::shared_ptr<RecordingClipPlayer> player = std::make_shared<RecordingClipPlayer>();
    testing::TemporaryDirectory support;
    std::unique_ptr<AppModel> model;

    VocabularyAppModel()
    {
        application();
        AppModelServices services = testing::isolatedModelServices(clock, support.path());
        // The hosted service on, as the partner catalogue's cards and recordings come with it; nothing
        // reaches it, for its pages and recordings are the doubles'.
        services.billingClient
            = HostedServiceClient(HostedServiceConfiguration{"http://127.0.0.1:9", HostedServiceEnvironment::sandbox});
        services.vocabularyCatalogPages = catalogue.fetcher();
        services.makeVocabularyRecordedAudioClient = [this] { return recordings.client(); };
        services.vocabularyClipPlayer = player;
        model = std::make_unique<AppModel>(std::move(services));
    }

    VocabularyStudyModel& study() { return model->vocabularyStudy(); }

    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            clock->advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
    }
};

} // namespace quillfen::vocabularytesting
