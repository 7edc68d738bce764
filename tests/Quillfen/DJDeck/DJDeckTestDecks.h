#pragma once

// Decks for the DJ deck's tests: players on a fake sound system and a manual clock whose files decode
// to samples the test chose.

#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::djdeck_decks {

// Hands out the samples it was made with (interleaved), as a decoder of a file would.
class ScriptedDecoder final : public AudioFileDecoder {
public:
    ScriptedDecoder(std::vector<float> interleaved, int channels, double duration)
        : m_samples(std::move(interleaved))
        , m_channels(channels)
        , m_duration(duration)
    {
    }
    double duration() const override { return m_duration; }
    int sampleRate() const override { return DJDeckPlayer::outputSampleRate; }
    int channels() const override { return m_channels; }
    bool seek(double) override { return false; }
    Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
    {
        const std::size_t available = (m_samples.size() - m_offset) / static_cast<std::size_t>(m_channels);
        const std::size_t n = std::min(frames, available);
        std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_offset), n * static_cast<std::size_t>(m_channels),
            interleaved);
        m_offset += n * static_cast<std::size_t>(m_channels);
        return n;
    }

private:
    std::vector<float> m_samples;
    int m_channels;
    double m_duration;
    std::size_t m_offset = 0;
};

struct DeckFixture {
    DeckFixture()
    {
        testing::ensureWidgetApplication("djdeck_tests", "offscreen");
        services.audio = audio;
        services.clock = clock;
        services.openDecoder
            = [this](const std::string&, int, int) -> Result<std::unique_ptr<AudioFileDecoder>, std::string> {
            if (decoderFailure)
                return Failure(*decoderFailure);
            std::vector<float> interleaved;
            for (float sample : mono) {
                interleaved.push_back(sample);
                interleaved.push_back(sample);
            }
            return std::unique_ptr<AudioFileDecoder>(std::make_unique<ScriptedDecoder>(
                std::move(interleaved), 2, reportedDuration.value_or(static_cast<double>(mono.size()) / 48000)));
        };
    }

    // The decks are gone by now: their cancelled progress tasks get to end.
    ~DeckFixture() { TaskHandle::drain(std::chrono::seconds(5)); }
    DeckFixture(const DeckFixture&) = delete;
    DeckFixture& operator=(const DeckFixture&) = delete;

    // A file that exists (its contents are the scripted decoder's).
    std::string file(const std::string& name = "Track One.mp3")
    {
        const std::string path = folder.file(name);
        testing::writeFile(path, "scripted");
        return path;
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    DJDeckPlayerServices services;
    std::vector<float> mono = std::vector<float>(48000, 0.25f);
    std::optional<double> reportedDuration;
    std::optional<std::string> decoderFailure;
};

} // namespace quillfen::djdeck_decks
