/*
 * Implements both sides of the microphone sampler: a fixed waveform that notes read at fractional
 * positions, and the live input that is resampled to 24,000 Hz. Captured samples are normalised
 * once; a saved texture is checked in full before an object is built from it. On the live side
 * append fills a history ring and, while monitoring, a queue that nextMonitorSample drains.
 */
#include "Quillfen/Synth/SynthMicTexture.h"

#include "core/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillfen {

namespace {

constexpr char magic[4] = {'H', 'V', 'T', '1'};

// Equal temperament with note 69 at 440 Hz: note 60 is about 261.63 Hz, so one cycle takes about
// 91.7 samples.
double ratioFor(int rootNote)
{
    return 24000.0 / (440.0 * std::pow(2.0, (rootNote - 69) / 12.0));
}

void putUInt32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t getUInt32(const std::string& data, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
    // The cast through unsigned char above keeps bytes from 0x80 up from being sign-extended over
    // the higher bits.
    return value;
}

} // namespace

SynthMicTexture::SynthMicTexture(std::vector<float> samples, int rootNote)
    : m_samples(std::move(samples))
    , m_rootNote(rootNote)
    , m_playbackRatio(ratioFor(rootNote))
{
    const int n = static_cast<int>(m_samples.size());
    // The crossfade lasts 240 samples (10 ms) but never more than a quarter of the texture: 400
    // samples get a fade of 100.
    m_fade = n < 960 ? n / 4 : 240;
}

Result<std::shared_ptr<const SynthMicTexture>, SynthMicTextureError> SynthMicTexture::fromCapturedSamples(
    const std::vector<float>& samples)
{
    const auto n = static_cast<int>(samples.size());
    if (n < minimumSamples || n > maximumSamples)
        return Failure(SynthMicTextureError::corrupt());
    double sum = 0;
    for (float s : samples) {
        if (!std::isfinite(s))
            return Failure(SynthMicTextureError::corrupt());
        sum += s;
    }
    const double mean = sum / n;
    double peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s - mean));
    // A constant signal ends here too: without its mean the peak is 0, which the gain below can't
    // be divided by.
    if (peak <= 0.0002)
        return Failure(SynthMicTextureError::corrupt());
    // A peak of 0.4 gets a gain of 2. A peak of 0.05 would need 16 but is held at 4 and ends at
    // 0.2.
    const double gain = std::min(0.8 / peak, 4.0);
    std::vector<float> normal(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        normal[i] = static_cast<float>(std::clamp(gain * (samples[i] - mean), -1.0, 1.0));
    return std::shared_ptr<const SynthMicTexture>(std::make_shared<SynthMicTexture>(std::move(normal), 60));
}

double SynthMicTexture::sample(double position) const
{
    const int n = static_cast<int>(m_samples.size());
    if (n == 0 || !std::isfinite(position))
        return 0;
    const double floor = std::floor(position);
    // From the last sample on, both neighbours are that sample, so the value holds there and no
    // read leaves the vector.
    const int i = static_cast<int>(std::clamp(floor, 0.0, static_cast<double>(n - 1)));
    const double t = position - floor;
    return (1 - t) * m_samples[static_cast<std::size_t>(i)]
        + t * m_samples[static_cast<std::size_t>(std::min(i + 1, n - 1))];
}

double SynthMicTexture::loopedSample(double position) const
{
    const int n = static_cast<int>(m_samples.size());
    // The tail fades out while the start fades in. With 1,000 samples and a fade of 240, position
    // 880 is an even mix of positions 880 and 120. At the very end only position 240 is heard,
    // which is where advance resumes, so the loop has no jump.
    const double start = n - m_fade;
    if (position < start || m_fade <= 0)
        return sample(position);
    const double u = std::min((position - start) / m_fade, 1.0);
    return (1 - u) * sample(position) + u * sample(position - start);
}

double SynthMicTexture::advance(double position, double step) const
{
    const double n = static_cast<double>(m_samples.size());
    const double y = position + step;
    if (y < n)
        return y;
    // The first m_fade samples were already heard in the crossfade, so the wrap skips them: with
    // 1,000 samples and a fade of 240, position 999 plus 3 lands on 242. The remainder covers
    // steps longer than the loop.
    return m_fade + std::fmod(y - n, n - m_fade);
}

Result<void, SynthMicTextureError> SynthMicTexture::write(const std::string& path) const
{
    std::string data(magic, sizeof magic);
    putUInt32(data, static_cast<std::uint32_t>(m_samples.size()));
    putUInt32(data, static_cast<std::uint32_t>(m_rootNote));
    for (float s : m_samples) {
        std::uint32_t bits = 0;
        // Storing the float's bit pattern lets read restore exactly the same value.
        std::memcpy(&bits, &s, sizeof bits);
        putUInt32(data, bits);
    }
    if (!saveFileAtomically(path, data, 0600))
        return Failure(SynthMicTextureError{
            SynthMicTextureError::Kind::fileSystem, "The texture file could not be written: " + path});
    return {};
}

Result<std::shared_ptr<const SynthMicTexture>, SynthMicTextureError> SynthMicTexture::read(
    const std::string& path, int sampleCount)
{
    if (sampleCount < minimumSamples || sampleCount > maximumSamples)
        return Failure(SynthMicTextureError::corrupt());
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return Failure(SynthMicTextureError{SynthMicTextureError::Kind::fileSystem, error.message()});
    }
    // Magic, count and root note take 12 bytes and each sample 4, so 240 samples make 972 bytes. A
    // file of another size is refused before it is loaded.
    const std::size_t expected = 12 + 4 * static_cast<std::size_t>(sampleCount);
    if (size != expected)
        return Failure(SynthMicTextureError::corrupt());
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return Failure(
            SynthMicTextureError{SynthMicTextureError::Kind::fileSystem, "The texture file could not be read."});
    // The length is tested again because the file may have changed since its size was taken. It
    // must come first: the other tests read the header and rely on those bytes being there.
    if (data.size() != expected || std::memcmp(data.data(), magic, 4) != 0
        || getUInt32(data, 4) != static_cast<std::uint32_t>(sampleCount) || getUInt32(data, 8) > 127)
        return Failure(SynthMicTextureError::corrupt());
    std::vector<float> samples(static_cast<std::size_t>(sampleCount));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint32_t bits = getUInt32(data, 12 + 4 * i);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Holds files to the range that fromCapturedSamples produces.
        if (!std::isfinite(value) || std::abs(value) > 1)
            return Failure(SynthMicTextureError::corrupt());
        samples[i] = value;
    }
    return std::shared_ptr<const SynthMicTexture>(
        std::make_shared<SynthMicTexture>(std::move(samples), static_cast<int>(getUInt32(data, 8))));
}

SynthMicInputState::SynthMicInputState(int trackIndex)
    : track(trackIndex)
    , history(historyLength, 0.0F)
    , fifo(queueLength, 0.0F)
{
}

// Mixes each frame to mono, smooths it and resamples it by linear interpolation. The filter and
// the source position carry over from chunk to chunk, so the signal continues across their
// borders. A refused chunk changes no state, not even generation.
void SynthMicInputState::append(const RecorderPCMChunk& chunk)
{
    const std::uint32_t r = chunk.sampleRate;
    const std::uint32_t c = chunk.channelCount;
    if (r < 8000 || r > 192000 || c < 1 || c > 32 || !chunk.pcm16Interleaved)
        return;
    const std::size_t frameBytes = static_cast<std::size_t>(c) * 2;
    const std::size_t frames = chunk.byteCount() / frameBytes;
    // Only whole frames are accepted: 4,098 bytes of stereo leave half a frame over and are
    // refused.
    if (frames < 1 || frames > 16384 || chunk.byteCount() != frames * frameBytes)
        return;
    const std::uint8_t* bytes = chunk.pcm16Interleaved->data();
    // Filter and position values belong to the old rate, and moving the reader up to the writer
    // empties the queue. The history stays, as it is already at 24,000 Hz. The first accepted
    // chunk also comes through here, since inputRate starts at 0.
    if (r != inputRate) {
        inputRate = r;
        outputFraction = 0;
        sourcePosition = 0;
        lowpass = 0;
        previous = 0;
        readCursor = writeCursor;
        available = 0;
    }
    // One-pole low-pass at 6,000 Hz, which weakens what lies above 12,000 Hz and would fold back
    // at the lower rate. At 48,000 Hz alpha is about 0.54.
    const double alpha = 1 - std::exp(-2 * M_PI * 6000.0 / r);
    const double step = r / 24000.0;
    double squares = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        double m = 0;
        for (std::uint32_t ch = 0; ch < c; ++ch) {
            const std::uint8_t* sample = bytes + (f * c + ch) * 2;
            m += static_cast<std::int16_t>(sample[0] | (sample[1] << 8)) * (1.0 / 32768.0);
        }
        m /= c;
        squares += m * m;
        lowpass += alpha * (m - lowpass);
        // Position 0 is the previous filtered sample and 1 the current one. At 48,000 Hz the step
        // is 2, giving one output for every two frames; at 8,000 Hz it is 1/3, giving three for
        // each frame.
        while (sourcePosition <= 1) {
            const double o = previous + std::max(sourcePosition, 0.0) * (lowpass - previous);
            history[static_cast<std::size_t>(historyCursor)] = static_cast<float>(o);
            historyCursor = (historyCursor + 1) % historyLength;
            count = std::min(count + 1, historyLength);
            if (monitoring) {
                // A full queue gives up its oldest sample, which limits the monitoring delay to
                // 8,192 samples, about a third of a second.
                if (available == queueLength) {
                    readCursor = (readCursor + 1) % queueLength;
                    available -= 1;
                }
                fifo[static_cast<std::size_t>(writeCursor)] = static_cast<float>(o);
                writeCursor = (writeCursor + 1) % queueLength;
                available += 1;
            }
            sourcePosition += step;
        }
        sourcePosition -= 1;
        previous = lowpass;
    }
    // The root mean square of the mono signal before the low-pass.
    level = std::sqrt(squares / static_cast<double>(frames));
    generation += 1;
}

double SynthMicInputState::nextMonitorSample()
{
    // Interpolation needs two queued samples. With fewer the output is silent and the cursors stay
    // where they are.
    if (!monitoring || available < 2)
        return 0;
    const double a = fifo[static_cast<std::size_t>(readCursor)];
    const double b = fifo[static_cast<std::size_t>((readCursor + 1) % queueLength)];
    const double result = ((1 - outputFraction) * a + outputFraction * b) * gain;
    // Half a step for each call turns 24,000 Hz into 48,000 Hz: queued a and b come out as a,
    // their midpoint, then b.
    outputFraction += 0.5;
    if (outputFraction >= 1) {
        outputFraction -= 1;
        readCursor = (readCursor + 1) % queueLength;
        available -= 1;
    }
    return result;
}

std::vector<float> SynthMicInputState::recentSamples() const
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(count));
    // Copies oldest first. The second modulo handles negative indexes: with a full history and the
    // cursor at 100, the first index is -23,900, which becomes 100.
    for (int i = 0; i < count; ++i)
        out.push_back(history[static_cast<std::size_t>(
            ((historyCursor - count + i) % historyLength + historyLength) % historyLength)]);
    return out;
}

} // namespace quillfen
