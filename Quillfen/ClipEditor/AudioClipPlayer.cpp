/*
 * Plays a clip's source file through the sound system for preview. Each play() builds a new file
 * player and output stream, and pause() takes both down, while position and volume stay in the
 * clip player between the two. The output stream calls render() for its samples, which first gives
 * out the requested silence, then the file's frames at the current volume. The factory at the end
 * opens a source once to prove it playable and to learn its length and whether it is mono.
 */
#include "Quillfen/ClipEditor/AudioClipPlayer.h"

#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioFileFormat.h"
#include "platform/Audio/AudioFilePlayer.h"
#include "platform/Audio/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace quillfen {

namespace {

constexpr int outputRate = 48000;

// A mono source decoded as it is and handed out on both sides at its own level, as the mix export
// writes it (a stereo down-mix of mono would take 3 dB off each side).
class MonoOnBothSides final : public AudioFileDecoder {
public:
    explicit MonoOnBothSides(std::unique_ptr<AudioFileDecoder> mono)
        : m_mono(std::move(mono))
    {
    }
    void interrupt() override { m_mono->interrupt(); }
    double duration() const override { return m_mono->duration(); }
    int sampleRate() const override { return m_mono->sampleRate(); }
    int channels() const override { return 2; }
    bool seek(double seconds) override { return m_mono->seek(seconds); }
    Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
    {
        // Mono frames land in a buffer of their own and are then doubled: a, b becomes a, a, b, b.
        // The result counts frames, not samples, so it is passed on unchanged.
        m_scratch.resize(frames);
        auto read = m_mono->read(m_scratch.data(), frames);
        if (read.ok()) {
            for (std::size_t f = 0; f < read.value(); ++f)
                interleaved[2 * f] = interleaved[2 * f + 1] = m_scratch[f];
        }
        return read;
    }

private:
    std::unique_ptr<AudioFileDecoder> m_mono;
    std::vector<float> m_scratch;
};

class SoundSystemClipPlayer final : public AudioClipPlayer {
public:
    SoundSystemClipPlayer(std::shared_ptr<AudioSystem> system, std::string path, double duration, bool mono)
        : m_system(std::move(system))
        , m_path(std::move(path))
        , m_duration(duration)
        , m_mono(mono)
    {
    }
    // The stream's callback holds `this`, so playback is taken down before the members go.
    ~SoundSystemClipPlayer() override { stop(); }

    double duration() const override { return m_duration; }
    void stop() override { pause(); }
    void pause() override
    {
        if (!m_file)
            return;
        // The output is paused and released before the file player because render() reads from
        // m_file.
        m_output->pause();
        // While the delay still runs nothing of the file has been heard, so the stored position
        // remains the right one.
        if (m_delayFrames.load() == 0)
            m_position = std::min(m_file->currentTime(), m_duration);
        m_output.reset();
        m_file.reset();
    }
    void setVolume(float volume) override { m_volume = std::clamp(volume, 0.0F, 2.0F); }
    float volume() const override { return m_volume.load(); }
    void setCurrentTime(double seconds) override
    {
        m_position = std::clamp(seconds, 0.0, m_duration);
        // A player that isn't playing only remembers the position; play() seeks to it.
        if (m_file)
            m_file->seek(m_position);
    }
    double currentTime() const override
    {
        // During the delay this returns the stored position, so the reported time stands still
        // until the silence is over.
        return m_file && m_delayFrames.load() == 0 ? std::min(m_file->currentTime(), m_duration) : m_position;
    }
    void play(double delay) override
    {
        // Ends a running playback first, which also stores how far it got, so calling play() again
        // goes on from there.
        pause();
        if (!m_system)
            return;
        auto file = std::make_unique<AudioFilePlayer>(m_system, "Zentrova audio clip editor");
        if (m_mono) {
            auto decoder = AudioFileDecoder::open(m_path, outputRate, 1);
            // A source that can't be opened leaves m_file and m_output empty, so isPlaying() stays
            // false.
            if (!decoder.ok())
                return;
            file->open(std::make_unique<MonoOnBothSides>(std::move(decoder).value()));
        } else if (!file->open(m_path).ok()) {
            return;
        }
        file->seek(m_position);
        // The delay in output frames: 0.5 s is 24000. It and m_file must be set before the stream
        // starts, since render() uses both. Negative delays count as none.
        m_delayFrames = static_cast<std::int64_t>(std::max(delay, 0.0) * outputRate);
        m_file = std::move(file);
        m_output = m_system->makeOutputStream("Zentrova audio clip editor", AudioStreamFormat{outputRate, 2},
            [this](float* const* out, int count, std::size_t frames) { render(out, count, frames); });
        // A result that tests true takes the new stream and file player down again.
        if (m_output->start())
            pause();
    }
    // m_output is only set while m_file is, so testing the one covers the other.
    bool isPlaying() const override { return m_output && m_output->isRunning() && !m_file->isFinished(); }

private:
    void render(float* const* out, int count, std::size_t frames)
    {
        std::size_t silent = 0;
        if (const std::int64_t delay = m_delayFrames.load(std::memory_order_relaxed); delay > 0) {
            // The silence may end inside a buffer. With 700 delay frames and buffers of 512, the
            // first call is all silence and leaves 188; the second gives 188 silent frames and
            // then 324 from the file.
            silent = static_cast<std::size_t>(std::min<std::int64_t>(delay, static_cast<std::int64_t>(frames)));
            m_delayFrames.store(delay - static_cast<std::int64_t>(silent), std::memory_order_relaxed);
            for (int c = 0; c < count; ++c)
                std::fill_n(out[c], silent, 0.0F);
        }
        if (silent == frames)
            return;
        float* shifted[8] = {};
        const int channels = std::min(count, 8);
        // The file's frames start right after the silence written in this same buffer.
        for (int c = 0; c < channels; ++c)
            shifted[c] = out[c] + silent;
        m_file->renderInto(shifted, channels, frames - silent);
        // Read once per call, so a buffer has one volume throughout and a change is heard from the
        // next buffer on.
        const float volume = m_volume.load(std::memory_order_relaxed);
        if (volume != 1.0F) {
            for (int c = 0; c < channels; ++c) {
                for (std::size_t f = 0; f < frames - silent; ++f)
                    shifted[c][f] *= volume;
            }
        }
    }

    std::shared_ptr<AudioSystem> m_system;
    std::string m_path;
    double m_duration;
    bool m_mono;
    // The position in seconds while stopped or during the delay. Once the file is heard, its own
    // clock counts.
    double m_position = 0;
    std::atomic<float> m_volume{1.0F};
    // Silent frames still to be played. Zero also tells the other methods that the file itself is
    // being heard. A value left by a pause during the delay is replaced by the next play().
    std::atomic<std::int64_t> m_delayFrames{0};
    std::unique_ptr<AudioFilePlayer> m_file;
    std::unique_ptr<AudioOutputStream> m_output;
};

} // namespace

AudioClipPlayerFactory soundSystemClipPlayers(std::shared_ptr<AudioSystem> system)
{
    return [system](const std::string& path) -> Result<std::unique_ptr<AudioClipPlayer>, AudioEditorError> {
        // Opening the decoder is what proves the file can be played; its length is the clip's duration.
        auto decoder = AudioFileDecoder::open(path, outputRate, 2);
        if (!decoder.ok())
            return Failure(AudioEditorError::platformError(decoder.error()));
        const double duration = decoder.value()->duration();
        const auto format = readAudioFileFormat(path);
        // If the format can't be read, the source counts as not mono and is opened directly; the
        // factory doesn't fail for it.
        const bool mono = format.ok() && format.value().channels == 1;
        return std::unique_ptr<AudioClipPlayer>(std::make_unique<SoundSystemClipPlayer>(system, path, duration, mono));
    };
}

} // namespace quillfen
