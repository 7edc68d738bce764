#pragma once

// A private sound server whose null speakers' monitor a test listens to, with the program's sound
// system on it, for the pronunciations that must be heard.

#include "platform/Audio/PulseAudioSystem.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::vocabularytesting {

class PrivateSpeakers {
public:
    explicit PrivateSpeakers(const std::string& pulseaudio)
        : m_server(pulseaudio, {false, true})
    {
        if (!m_server.ready()) {
            return;
        }
        m_address.emplace("PULSE_SERVER", m_server.address());
        audio = std::make_shared<PulseAudioSystem>();
        if (!testing::waitUntil(
                [&] { return !audio->devices(AudioDeviceDirection::output).empty(); }, std::chrono::seconds(10))) {
            return;
        }
        AudioCaptureRequest request;
        request.streamName = "Vocabulary test monitor";
        request.device = "speakers.monitor";
        request.sampleRate = 48000;
        request.channels = 1;
        request.fragmentBytes = 4096;
        m_monitor = audio->openCapture(request, error);
    }

    bool ready() const { return m_monitor != nullptr; }

    // Listens for up to 3 s: the pitch of what sounds loud (from its zero crossings), none when less
    // than half a second of it sounded.
    std::optional<double> heardFrequency()
    {
        std::vector<std::int16_t> chunk(2048);
        int crossings = 0;
        std::size_t loudSamples = 0;
        for (int i = 0; i < 70; ++i) {
            if (m_monitor->read(chunk.data(), chunk.size() * 2)) {
                return std::nullopt;
            }
            double peak = 0;
            for (const auto s : chunk) {
                peak = std::max(peak, std::abs(s / 32768.0));
            }
            if (peak < 0.1) {
                continue;
            }
            loudSamples += chunk.size();
            for (std::size_t k = 1; k < chunk.size(); ++k) {
                crossings += (chunk[k - 1] < 0) != (chunk[k] < 0) ? 1 : 0;
            }
        }
        if (loudSamples <= 24'000u) {
            return std::nullopt;
        }
        return crossings / 2.0 / (static_cast<double>(loudSamples) / 48000.0);
    }

private:
    // Declared in the order they are made; the sound system goes before its server.
    testing::PrivateSoundServer m_server;
    std::optional<testing::ScopedEnvironment> m_address;

public:
    std::shared_ptr<PulseAudioSystem> audio;
    std::string error;

private:
    std::unique_ptr<AudioCaptureStream> m_monitor;
};

} // namespace quillfen::vocabularytesting
