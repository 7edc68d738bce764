#pragma once

// An application model for the DJ deck's view tests: isolated services, a fake sound system, a manual
// clock, and drum-pattern WAV files to load into its decks.

#include "DJDeckTestTracks.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QCoreApplication>

#include <chrono>

namespace quillfen::djdeck_views {

struct ViewsModel {
    ViewsModel()
    {
        testing::ensureWidgetApplication("djdeck_tests", testing::screenOrOffscreenPlatform());
        AppModelServices services = testing::isolatedModelServices(clock, support.path());
        services.audioSystem = audio;
        model = std::make_unique<AppModel>(std::move(services));
        model->showsDJDeckModule = true;
        QCoreApplication::processEvents();
    }
    ~ViewsModel()
    {
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    // A drum pattern written as a WAV file of the given name.
    std::string track(const std::string& name, double bpm, double seconds = 8)
    {
        djdeck_tracks::DrumPattern pattern;
        pattern.bpm = bpm;
        pattern.seconds = seconds;
        const std::string path = support.file(name);
        djdeck_tracks::writeWAV(path, djdeck_tracks::drumPattern(pattern), 44100);
        return path;
    }

    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AppModel> model;
};

} // namespace quillfen::djdeck_views
