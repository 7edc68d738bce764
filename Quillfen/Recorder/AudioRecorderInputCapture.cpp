/*
 * Lists the recordable inputs, turns blocks of 16-bit samples into levels and PCM chunks, and runs
 * one capture that feeds both to callbacks. Starting a capture hands an opened stream to a capture
 * thread, which processes each block itself or, with voice processing on, pushes it to a queue
 * that processes it on another thread. Processing suppresses noise in place, then measures, then
 * builds the chunk, so levels and recorded audio describe the same samples. The callbacks
 * therefore do not run on the thread that called start.
 */
#include "Quillfen/Recorder/AudioRecorderInputCapture.h"

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Recorder/RecorderProcessingQueue.h"
#include "platform/Audio/AudioSystem.h"
#include "platform/Audio/NoiseSuppression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcRecorderCapture, "Recorder")

// MARK: Devices

int compareNamesLikeFileManager(const std::string& a, const std::string& b)
{
    // Runs of digits compare by value and other bytes one by one without case, so "Mic 2" sorts
    // before "Mic 10": the runs have one and two digits, and the shorter is smaller. "Mic 02" and
    // "Mic 2" compare equal.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Bytes of non-ASCII names can be negative as plain char, which isdigit and tolower do not
        // accept; hence the cast.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i;
            std::size_t ej = j;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text, so no number can overflow. A run of zeros alone becomes empty and
            // equals any other such run.
            while (ei < a.size() && a[ei] == '0')
                ++ei;
            while (ej < b.size() && b[ej] == '0')
                ++ej;
            std::size_t ni = ei;
            std::size_t nj = ej;
            while (ni < a.size() && std::isdigit(static_cast<unsigned char>(a[ni])))
                ++ni;
            while (nj < b.size() && std::isdigit(static_cast<unsigned char>(b[nj])))
                ++nj;
            if (ni - ei != nj - ej)
                return ni - ei < nj - ej ? -1 : 1;
            if (const int c = a.compare(ei, ni - ei, b, ej, nj - ej); c != 0)
                return c < 0 ? -1 : 1;
            i = ni;
            j = nj;
            continue;
        }
        const int la = std::tolower(ca);
        const int lb = std::tolower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up here; the one with text left sorts after it, as "Mic 2" does after
    // "Mic".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::vector<AudioInputDevice> audioInputDevices(AudioSystem& audio)
{
    std::vector<AudioInputDevice> devices;
    for (const AudioDevice& device : audio.devices(AudioDeviceDirection::input)) {
        // An empty id has to be left out because start() requests the empty id when no device is
        // chosen.
        if (device.isMonitor || device.id.empty() || device.name.empty() || device.channels <= 0)
            continue;
        devices.push_back({device.id, device.name, device.channels});
    }
    // The stable sort keeps names that compare equal in the order the sound system listed them.
    std::stable_sort(devices.begin(), devices.end(), [](const AudioInputDevice& a, const AudioInputDevice& b) {
        return compareNamesLikeFileManager(a.name, b.name) < 0;
    });
    return devices;
}

// MARK: Levels and chunks

void RecorderLevelSample::add(const RecorderLevelSample& other)
{
    // The sums stay unaveraged so that samples of different lengths combine exactly; a mean is
    // only meaningful over the final sampleCount.
    peak = std::max(peak, other.peak);
    squareSum += other.squareSum;
    sampleCount += other.sampleCount;
    duration += other.duration;
}

RecorderLevelSample RecorderLevelSample::measure(
    const std::int16_t* interleaved, std::size_t frames, int channels, double sampleRate)
{
    RecorderLevelSample sample;
    // Written as a negation so that a NaN rate is rejected too, which keeps the division below
    // valid.
    if (!interleaved || frames == 0 || !(sampleRate > 0))
        return sample;
    for (int c = 0; c < channels; ++c) {
        double peak = 0;
        double squares = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = interleaved[i * std::size_t(channels) + std::size_t(c)] / 32768.0;
            peak = std::max(peak, std::fabs(x));
            squares += x * x;
        }
        sample.peak = std::max(sample.peak, peak);
        sample.squareSum += squares;
        // Counts samples of all channels while duration counts frames: 480 stereo frames add 960
        // samples but last 480 / sampleRate seconds.
        sample.sampleCount += static_cast<std::int64_t>(frames);
    }
    sample.duration = double(frames) / sampleRate;
    return sample;
}

std::optional<RecorderPCMChunk> makeRecorderPCMChunk(
    const std::int16_t* interleaved, std::size_t frames, int inputChannels, int outputChannels, double sampleRate)
{
    if (!interleaved || frames == 0)
        return std::nullopt;
    const int inChannels = std::max(inputChannels, 1);
    const int outChannels = std::clamp(outputChannels, 1, 65535);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frames * std::size_t(outChannels) * 2);
    std::uint8_t* out = bytes->data();
    for (std::size_t i = 0; i < frames; ++i) {
        for (int j = 0; j < outChannels; ++j) {
            // Extra output channels repeat the last input channel, so mono fills both sides of
            // stereo. Surplus input channels are dropped, not mixed in.
            const int from = std::min(j, inChannels - 1);
            const double x = interleaved[i * std::size_t(inChannels) + std::size_t(from)] / 32768.0;
            // Dividing by 32768 and multiplying by 32767 keeps the result symmetric: -32768
            // becomes -32767, and 16384 becomes 16383.5, which rounds back to 16384.
            const double scaled = x >= 1 ? 32767.0 : std::max(x, -1.0) * 32767.0;
            const auto value = static_cast<std::int16_t>(std::clamp(std::round(scaled), -32768.0, 32767.0));
            // The unsigned form is split low byte first, so the chunk is little-endian whatever
            // the host's byte order.
            const auto bits = static_cast<std::uint16_t>(value);
            *out++ = static_cast<std::uint8_t>(bits);
            *out++ = static_cast<std::uint8_t>(bits >> 8);
        }
    }
    RecorderPCMChunk chunk;
    chunk.pcm16Interleaved = std::move(bytes);
    // Clamping lets NaN through, and converting NaN or an out-of-range double to an integer is
    // undefined, so both are ruled out before the cast.
    const double rounded = std::isnan(sampleRate) ? 1 : std::round(sampleRate);
    chunk.sampleRate = static_cast<std::uint32_t>(std::clamp(rounded, 1.0, 4294967295.0));
    chunk.channelCount = static_cast<std::uint16_t>(outChannels);
    return chunk;
}

// MARK: Capture on the sound system

SoundServerInputCapture::SoundServerInputCapture(std::shared_ptr<AudioSystem> audio, NoiseSuppression* suppression)
    : m_audio(std::move(audio))
    , m_suppression(suppression ? suppression : &NoiseSuppression::system())
{
}

SoundServerInputCapture::~SoundServerInputCapture()
{
    stop();
}

// The capture thread starts last, after everything that can fail, so a failed start leaves nothing
// running; the previous capture has already ended by then.
Result<void, AudioRecorderError> SoundServerInputCapture::start(
    const std::optional<AudioInputDevice>& device, bool voiceProcessing, LevelCallback onLevel, AudioCallback onAudio)
{
    stop();
    if (!m_audio)
        return Failure(AudioRecorderError::of(AudioRecorderError::Kind::audioInputUnavailable));
    const int channels = device ? std::clamp(device->channels, 1, 8) : 1;
    // The suppressor and its buffers are made here, so that the capture thread allocates nothing for it.
    std::shared_ptr<NoiseSuppressionStream> suppression;
    if (voiceProcessing) {
        // If suppression was asked for but cannot be created, the start fails rather than
        // recording unsuppressed audio.
        auto suppressor = m_suppression->create(sampleRate, channels);
        if (!suppressor) {
            qCWarning(lcRecorderCapture, "Natural Voice cannot start: %s", suppressor.error().c_str());
            return Failure(AudioRecorderError::of(AudioRecorderError::Kind::noiseSuppressionUnavailable));
        }
        suppression = std::make_shared<NoiseSuppressionStream>(std::move(suppressor).value(), framesPerBuffer);
    }
    AudioCaptureRequest request;
    request.streamName = "Zentrova Recorder";
    request.device = device ? device->id : std::string();
    request.sampleRate = sampleRate;
    request.channels = channels;
    // One fragment is exactly one block, at two bytes per sample. Processing reads framesPerBuffer
    // frames whatever count arrives, so the two sizes must change together.
    request.fragmentBytes = framesPerBuffer * std::size_t(channels) * 2;
    std::string error;
    std::unique_ptr<AudioCaptureStream> stream = m_audio->openCapture(request, error);
    if (!stream) {
        // Listing the devices again tells a chosen device that has disappeared from one that is
        // present but could not be opened.
        if (device) {
            const auto listed = audioInputDevices(*m_audio);
            const bool present = std::any_of(
                listed.begin(), listed.end(), [&](const AudioInputDevice& d) { return d.id == device->id; });
            if (!present)
                return Failure(AudioRecorderError::of(AudioRecorderError::Kind::audioInputUnavailable));
        }
        return Failure(AudioRecorderError::withText(AudioRecorderError::Kind::audioSystem,
            error.empty() ? "The sound server could not record this audio input." : error));
    }
    // What the handler keeps between blocks, made here so that the capture thread allocates nothing.
    struct Reading {
        // Only the read handler fills this buffer, and only the processing step touches the
        // accumulated level, so neither needs a lock.
        std::vector<std::int16_t> buffer;
        RecorderLevelSample accumulated;
    };
    auto reading = std::make_shared<Reading>();
    // Must be read before onAudio is moved into the lambda below; stop() uses it to decide what
    // happens to waiting blocks.
    m_queueRecords = static_cast<bool>(onAudio);
    const std::size_t blockSamples = framesPerBuffer * std::size_t(channels);
    reading->buffer.resize(blockSamples);
    // One block suppressed (unless the suppression is too far behind), measured and handed on.
    auto process = [reading, channels, suppression, onLevel = std::move(onLevel), onAudio = std::move(onAudio)](
                       const RecorderProcessingQueue::Block& block) {
        std::int16_t* buffer = block.samples;
        if (suppression)
            suppression->process(buffer, buffer, framesPerBuffer, !block.behind);
        reading->accumulated.add(RecorderLevelSample::measure(buffer, framesPerBuffer, channels, sampleRate));
        // Levels are reported once at least 0.1 s has gathered: blocks of 30 ms would report on
        // the fourth, at 0.12 s. A shorter remainder at the end is not reported.
        if (reading->accumulated.duration >= 0.1) {
            if (onLevel)
                onLevel(reading->accumulated);
            reading->accumulated = {};
        }
        if (onAudio) {
            if (auto chunk = makeRecorderPCMChunk(buffer, framesPerBuffer, channels, channels, sampleRate)) {
                chunk->heldSeconds = block.heldSeconds;
                onAudio(*chunk);
            }
        }
    };
    // The suppression may be slower than the device on a busy machine: it runs on a thread of its own
    // behind a queue, so the reading never falls behind and no audio is lost at the server. Past half
    // the backlog the queue's blocks are recorded without suppression until it has caught up.
    std::shared_ptr<RecorderProcessingQueue> queue;
    if (suppression) {
        // Rounded up to whole blocks: a backlog of 2 s at 48 kHz with 1024 frames per block would
        // give 93.75, hence 94.
        const auto capacity
            = static_cast<std::size_t>(std::ceil(suppressionBacklogSeconds * sampleRate / double(framesPerBuffer)));
        // The queue gets a copy of the processing step, because the handler below takes the
        // original for use without a queue.
        queue = std::make_shared<RecorderProcessingQueue>(blockSamples, capacity, process);
        m_queue = queue;
    }
    AudioCaptureThread::Handlers handlers;
    // A failed read (the server went away) ends the input: no more audio comes from it.
    handlers.onBlock = [reading, queue, process = std::move(process)](const std::uint8_t* bytes, std::size_t count) {
        // The count is capped at the buffer's size, so an oversized read cannot write past it.
        const std::size_t samples = std::min(count / sizeof(std::int16_t), reading->buffer.size());
        std::memcpy(reading->buffer.data(), bytes, samples * sizeof(std::int16_t));
        if (queue)
            queue->push(reading->buffer.data(), samples);
        else
            process(RecorderProcessingQueue::Block{reading->buffer.data()});
    };
    m_capture.start(std::move(stream), request.fragmentBytes, "recorder-input", std::move(handlers));
    return {};
}

void SoundServerInputCapture::stop()
{
    // The reader ends before the queue, so that no new blocks are meant to arrive while the queue
    // finishes. With nothing running both steps are skipped, which lets start() and the destructor
    // call this freely.
    if (m_capture.isRunning() && !m_capture.stop())
        qCWarning(lcRecorderCapture, "The input's capture thread did not end in time; it is left to end");
    if (m_queue) {
        // What was captured is recorded before the input ends; what would only move a meter is not.
        m_queue->stop(
            m_queueRecords ? RecorderProcessingQueue::Waiting::process : RecorderProcessingQueue::Waiting::drop);
        if (const std::size_t lost = m_queue->lostBlocks())
            qCWarning(lcRecorderCapture, "The input's processing stalled: %zu blocks were recorded as silence", lost);
        m_queue.reset();
    }
}

} // namespace quillfen
