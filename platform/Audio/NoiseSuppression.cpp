/*
 * Adapts sample blocks of varying size to the fixed 10 ms frames a suppressor works on, and
 * obtains suppressors from a separately loaded module. Input is gathered until whole frames exist,
 * these are processed in place, moved behind the frames already waiting, and handed out from the
 * front. Both fill counts carry over between calls, so blocks must arrive in stream order.
 */
#include "platform/Audio/NoiseSuppression.h"

#include "platform/Modules/BackendModule.h"

#include <algorithm>
#include <cstring>

namespace quillfen {

namespace {

// The suppressors live in the module quillfen-webrtc (WebRTC's audio processing), opened with the
// first one.
class ModuleNoiseSuppression final : public NoiseSuppression {
public:
    Result<std::unique_ptr<NoiseSuppressor>, std::string> create(int sampleRate, int channels) override
    {
        // The rate must be a multiple of 100 so that 10 ms is a whole number of frames: 44,100
        // gives 441, while 22,050 would give 220.5 and is refused before the module is opened.
        if (sampleRate < 8000 || sampleRate > 192000 || sampleRate % 100 != 0 || channels < 1 || channels > 8)
            return Failure(std::string("Noise suppression does not support this audio format."));
        using CreateFunction = NoiseSuppressor* (*)(int, int, std::string*);
        auto symbol = backendModuleSymbol("quillfen-webrtc", "quillfenCreateNoiseSuppressor");
        if (!symbol.ok())
            return Failure("Noise suppression is not available on this system: " + symbol.error());
        std::string error;
        NoiseSuppressor* suppressor = reinterpret_cast<CreateFunction>(symbol.value())(sampleRate, channels, &error);
        if (suppressor == nullptr)
            return Failure(error);
        // The module hands over a raw pointer, and from here on the unique_ptr owns it.
        return std::unique_ptr<NoiseSuppressor>(suppressor);
    }
};

} // namespace

NoiseSuppression& NoiseSuppression::system()
{
    static ModuleNoiseSuppression suppression;
    return suppression;
}

// The parameter is moved from first, so the later initialisers read the member, which must not be
// null and must stay declared before them. The outgoing buffer starts with one zeroed frame
// counted as waiting, which is the initial silence.
NoiseSuppressionStream::NoiseSuppressionStream(std::unique_ptr<NoiseSuppressor> suppressor, std::size_t maxBlockFrames)
    : m_suppressor(std::move(suppressor))
    , m_channels(static_cast<std::size_t>(std::max(m_suppressor->channels(), 1)))
    , m_frameSize(std::max<std::size_t>(m_suppressor->frameSize(), 1))
    , m_maxBlockFrames(std::max<std::size_t>(maxBlockFrames, 1))
    // Gathered input is always less than a frame before a block joins it; what waits to go out and
    // what is gathered add up to one frame after every block.
    , m_gathered((m_frameSize + m_maxBlockFrames) * m_channels)
    , m_processed((2 * m_frameSize + m_maxBlockFrames) * m_channels)
    , m_processedFrames(m_frameSize)
{
}

void NoiseSuppressionStream::process(const std::int16_t* input, std::int16_t* output, std::size_t frames, bool suppress)
{
    while (frames > 0) {
        const std::size_t block = std::min(frames, m_maxBlockFrames);
        const std::size_t samples = block * m_channels;
        std::memcpy(m_gathered.data() + m_gatheredFrames * m_channels, input, samples * sizeof(std::int16_t));
        m_gatheredFrames += block;

        // Rounds down to whole frames. With 480-frame frames and blocks of 256, the first block
        // leaves 256 gathered and 224 waiting; the second makes 512, of which 480 move on, leaving
        // 32 gathered and 448 waiting.
        const std::size_t whole = m_gatheredFrames / m_frameSize * m_frameSize;
        for (std::size_t at = 0; suppress && at < whole; at += m_frameSize)
            m_suppressor->processFrame(m_gathered.data() + at * m_channels);
        std::memcpy(m_processed.data() + m_processedFrames * m_channels, m_gathered.data(),
            whole * m_channels * sizeof(std::int16_t));
        m_processedFrames += whole;
        m_gatheredFrames -= whole;
        std::memmove(m_gathered.data(), m_gathered.data() + whole * m_channels,
            m_gatheredFrames * m_channels * sizeof(std::int16_t));

        // Enough frames are always waiting: gathered and waiting frames now total one frame plus
        // this block, and fewer than a frame remain gathered. Input was copied beforehand, so
        // output may overwrite it.
        std::memcpy(output, m_processed.data(), samples * sizeof(std::int16_t));
        m_processedFrames -= block;
        std::memmove(
            m_processed.data(), m_processed.data() + samples, m_processedFrames * m_channels * sizeof(std::int16_t));

        input += samples;
        output += samples;
        frames -= block;
    }
}

} // namespace quillfen
