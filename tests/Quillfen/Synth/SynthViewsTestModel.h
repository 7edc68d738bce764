#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace quillfen {
class AudioSystem;
class FakeAudioSystem;
} // namespace quillfen

namespace quillfen::synthviewstesting {

// The widget application of the synthesizer views' tests (offscreen, or the screenshot child's display).
void ensureSynthWidgetApplication();
// Lets queued events run for a moment.
void processSynthEvents();

// An application model over fakes (settings in memory, a fake sound output that renders nothing unless
// pulled), with its start-up work done.
class SynthViewsTestModel {
public:
    // With `soundSystem` the model plays through it, and `audio` stays empty.
    explicit SynthViewsTestModel(std::shared_ptr<AudioSystem> soundSystem = nullptr);
    ~SynthViewsTestModel();

    // The model's data folder, its own, so that no test finds the studio another one kept.
    quillfen::testing::TemporaryDirectory dataFolder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The sound output: it renders when a test pulls frames from it.
    std::shared_ptr<FakeAudioSystem> audio;
    std::unique_ptr<AppModel> model;
};

} // namespace quillfen::synthviewstesting
