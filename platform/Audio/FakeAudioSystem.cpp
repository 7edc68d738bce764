#include "platform/Audio/FakeAudioSystem.h"

#include <algorithm>
#include <cstring>

namespace quillfen {

class FakeAudioSystem::Stream final : public AudioOutputStream {
public:
    Stream(FakeAudioSystem& system, AudioStreamFormat format, AudioRenderCallback render)
        : m_system(system)
        , m_format(format)
        , m_render(std::move(render))
    {
        m_system.m_streams.push_back(this);
    }
    ~Stream() override { std::erase(m_system.m_streams, this); }

    std::optional<std::string> start() override
    {
        m_system.m_startCalls += 1;
        if (m_system.m_startFailure)
            return m_system.m_startFailure;
        m_running = true;
        return std::nullopt;
    }
    void pause() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    void render(std::size_t frames, std::vector<float>& left, std::vector<float>& right, std::size_t chunk)
    {
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(m_format.channels));
        std::vector<float*> pointers;
        for (auto& buffer : buffers) {
            buffer.resize(chunk);
            pointers.push_back(buffer.data());
        }
        left.clear();
        right.clear();
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t n = std::min(chunk, frames - done);
            m_render(pointers.data(), m_format.channels, n);
            left.insert(left.end(), buffers[0].begin(), buffers[0].begin() + static_cast<std::ptrdiff_t>(n));
            const auto& second = buffers.size() > 1 ? buffers[1] : buffers[0];
            right.insert(right.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(n));
            done += n;
        }
    }

private:
    FakeAudioSystem& m_system;
    AudioStreamFormat m_format;
    AudioRenderCallback m_render;
    bool m_running = false;
};

namespace {

class FakeCapture final : public AudioCaptureStream {
public:
    explicit FakeCapture(FakeAudioSystem& system)
        : m_system(system)
    {
    }
    std::optional<std::string> read(void* data, std::size_t byteCount) override
    {
        if (m_system.captureSamples.empty() && m_system.captureEnd)
            return m_system.captureEnd;
        auto* out = static_cast<std::int16_t*>(data);
        for (std::size_t i = 0; i < byteCount / 2; ++i) {
            if (m_system.captureSamples.empty()) {
                out[i] = 0;
            } else {
                out[i] = m_system.captureSamples.front();
                m_system.captureSamples.pop_front();
            }
        }
        return std::nullopt;
    }

private:
    FakeAudioSystem& m_system;
};

class FakeObservation final : public AudioDeviceObservation { };

} // namespace

std::unique_ptr<AudioOutputStream> FakeAudioSystem::makeOutputStream(
    std::string, AudioStreamFormat format, AudioRenderCallback render, std::string)
{
    m_streamsMade += 1;
    return std::make_unique<Stream>(*this, format, std::move(render));
}

std::unique_ptr<AudioCaptureStream> FakeAudioSystem::openCapture(const AudioCaptureRequest&, std::string& error)
{
    if (captureFailure) {
        error = *captureFailure;
        return nullptr;
    }
    return std::make_unique<FakeCapture>(*this);
}

std::vector<AudioDevice> FakeAudioSystem::devices(AudioDeviceDirection direction)
{
    return direction == AudioDeviceDirection::output ? outputs : inputs;
}

std::string FakeAudioSystem::defaultDevice(AudioDeviceDirection direction)
{
    return direction == AudioDeviceDirection::output ? defaultOutput : defaultInput;
}

std::unique_ptr<AudioDeviceObservation> FakeAudioSystem::observeDevices(std::function<void()> changed)
{
    m_observers.push_back(std::move(changed));
    return std::make_unique<FakeObservation>();
}

void FakeAudioSystem::announceDeviceChange()
{
    for (const auto& observer : m_observers)
        observer();
}

void FakeAudioSystem::setStartFailure(std::optional<std::string> failure)
{
    m_startFailure = std::move(failure);
}

void FakeAudioSystem::pull(std::size_t frames, std::size_t chunk)
{
    for (Stream* stream : m_streams) {
        if (stream->isRunning())
            stream->render(frames, m_left, m_right, chunk);
    }
}

int FakeAudioSystem::runningStreams() const
{
    return static_cast<int>(
        std::count_if(m_streams.begin(), m_streams.end(), [](Stream* s) { return s->isRunning(); }));
}

} // namespace quillfen
