/*
 * Finds onsets, a tempo, a beat grid and a loudness outline in a clip's audio. The file is read
 * block by block into an envelope of RMS values, from which the detector picks sudden rises; their
 * spacing gives the tempo, and the tempo gives the grid. Detection runs at the source's own speed,
 * with times already shifted to the clip's timeline start. Only afterwards, when the clip has a
 * time map, are outline, tempo and times rewritten for the timeline, so that step relies on this
 * shift. Nothing is kept between calls except the read position of an opened file's decoder.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorBeatAnalysis.h"

#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "platform/Audio/AudioFileDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillfen {

using namespace beatanalysis;

namespace {

// Appends t, t + step, ... while t stays at or before `end`, at most `limit` values (the first always).
void appendGrid(std::vector<double>& times, double t, double step, double end, std::size_t limit)
{
    // The first value is stored before `end` is looked at, so callers must rule out a start beyond
    // it themselves.
    do {
        times.push_back(t);
        t += step;
    } while (t <= end && times.size() < limit);
}

bool cancelled(const std::function<bool()>& isCancelled)
{
    return isCancelled && isCancelled();
}

// Rewrites an analysis made in source time over the window start...end for a clip whose speed is
// mapped: the outline follows the timeline, the tempo holds only for one constant speed, and the times
// move with the speed curve.
void mapOntoTimeline(
    VideoEditorBeatAnalysis& analysis, const VideoEditorTimeMap& map, double start, double end, double timelineStart)
{
    if (!analysis.waveformPeaks.empty()) {
        // The copy is needed because the outline is overwritten while its old values are still
        // being looked up.
        const std::vector<float> outline = analysis.waveformPeaks;
        const auto last = static_cast<double>(outlineCount - 1);
        const double length = map.end();
        analysis.waveformPeaks.assign(outlineCount, 0.0F);
        for (int i = 0; i < outlineCount; ++i) {
            // Each of the 160 points is spaced evenly over the mapped length and traced back to
            // its source time.
            const double s = map.sourceTime(length * i / last);
            // Points whose source lies outside the analysed window, such as past the 600-second
            // limit, stay at zero.
            if (s < start || s > end)
                continue;
            // With a window of 2 to 6, source time 4 is halfway: floor(0.5 × 159) picks value 79.
            const double position = std::floor((s - start) / (end - start) * last);
            const auto index
                = std::min<std::size_t>(outline.size() - 1, static_cast<std::size_t>(std::clamp(position, 0.0, last)));
            analysis.waveformPeaks[static_cast<std::size_t>(i)] = outline[index];
        }
    }
    // A constant rate scales the tempo directly, so 100 at rate 2 becomes 200; the result is not
    // folded back into 70...180.
    if (analysis.bpm && map.segments.size() == 1)
        analysis.bpm = *analysis.bpm * map.rate(0);
    else
        analysis.bpm.reset();
    const auto toTimeline = [&](std::vector<double>& times) {
        // Undoes the shift given to the detector before mapping: with the clip at 10 and the
        // window from 2, a time of 13 is source second 5, and its mapped time is added to 10.
        for (double& t : times)
            t = timelineStart + map.timelineTime(start + (t - timelineStart));
    };
    toTimeline(analysis.transientTimes);
    toTimeline(analysis.beatTimes);
}

} // namespace

Result<VideoEditorBeatAnalysis, AudioEditorError> analyzeBeats(const std::string& path,
    const std::optional<VideoEditorTimeMap>& timeMap, double trimStart, double trimEnd, double timelineStart,
    const std::function<bool()>& isCancelled)
{
    auto opened = openAudioFileForReading(path);
    if (!opened.ok())
        return Failure(opened.error());
    return analyzeBeats(opened.value(), timeMap, trimStart, trimEnd, timelineStart, isCancelled);
}

Result<VideoEditorBeatAnalysis, AudioEditorError> analyzeBeats(OpenedAudioFile& file,
    const std::optional<VideoEditorTimeMap>& timeMap, double trimStart, double trimEnd, double timelineStart,
    const std::function<bool()>& isCancelled)
{
    const double rate = file.sampleRate;
    // An unusable sample rate (zero, negative or NaN) or an absent decoder yields the empty
    // analysis, not a failure.
    if (!(rate > 0) || !file.decoder)
        return VideoEditorBeatAnalysis{};
    const double fileDuration = static_cast<double>(std::max<std::int64_t>(file.frames, 0)) / rate;
    const double start = std::min(std::max(trimStart, 0.0), fileDuration);
    // A 700-second file trimmed by 20 and 30 gives 20 to 620: the length limit counts from the
    // trimmed head and cuts before the tail trim at 670. Trims that overlap collapse the window to
    // nothing.
    const double end = std::min(
        std::max(std::min(fileDuration - std::max(trimEnd, 0.0), start + maximumSeconds), start), fileDuration);
    // Also refuses a NaN trim, which would leave the window undefined.
    if (!(start < end))
        return VideoEditorBeatAnalysis{};

    const auto channels = static_cast<std::size_t>(std::max(file.channels, 0));
    std::vector<float> buffer(static_cast<std::size_t>(blockFrames) * channels);
    const auto first = static_cast<std::int64_t>(std::floor(rate * start));
    const std::int64_t stop = std::min(file.frames, static_cast<std::int64_t>(std::floor(rate * end)));
    std::vector<float> envelope;
    envelope.reserve(static_cast<std::size_t>(std::floor(rate * (end - start) / blockFrames)) + 1);
    if (first > 0)
        file.decoder->seek(static_cast<double>(first) / rate);
    std::int64_t position = first;
    while (position < stop) {
        if (cancelled(isCancelled))
            return Failure(AudioEditorError::cancelled());
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(stop - position, blockFrames));
        // Without channels there is nothing to decode; the substituted zero frames end the loop
        // and leave the envelope empty.
        auto read = channels > 0 ? file.decoder->read(buffer.data(), want) : Result<std::size_t, std::string>(0);
        if (!read.ok())
            return Failure(AudioEditorError::platformError(read.error()));
        const std::size_t frames = std::min(read.value(), want);
        // Also stops when the decoder runs dry before `stop`, which would otherwise loop forever;
        // the blocks gathered so far are still analysed.
        if (frames == 0)
            break;
        double sum = 0;
        for (std::size_t s = 0; s < frames * channels; ++s)
            sum += static_cast<double>(buffer[s]) * buffer[s];
        // One RMS value over the samples of all channels together, so the channel count does not
        // change the scale.
        envelope.push_back(
            static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(frames * channels, 1)))));
        position += static_cast<std::int64_t>(frames);
    }
    if (cancelled(isCancelled))
        return Failure(AudioEditorError::cancelled());

    VideoEditorBeatAnalysis analysis = detectBeats(envelope, end - start, blockFrames / rate, timelineStart);
    if (timeMap)
        mapOntoTimeline(analysis, *timeMap, start, end, timelineStart);
    return analysis;
}

VideoEditorBeatAnalysis detectBeats(
    const std::vector<float>& envelope, std::optional<double> duration, double hop, double offset)
{
    const std::size_t n = envelope.size();
    if (n == 0 || !(hop > 0))
        return {};

    // Averages each value with its neighbours so a single odd block does not pass for an onset;
    // the two ends have only one neighbour and divide by two.
    std::vector<float> smoothed(n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t from = j > 0 ? j - 1 : 0;
        const std::size_t to = std::min(j + 1, n - 1);
        float sum = 0;
        for (std::size_t k = from; k <= to; ++k)
            sum += envelope[k];
        smoothed[j] = sum / static_cast<float>(to - from + 1);
    }
    std::vector<float> onset(n, 0.0F);
    // Only rises in loudness count; falls become zero, and the first position has nothing to rise
    // from.
    for (std::size_t i = 1; i < n; ++i)
        onset[i] = std::max(smoothed[i] - smoothed[i - 1], 0.0F);
    float mean = 0;
    for (const float o : onset)
        mean += o;
    mean /= static_cast<float>(n);
    float variance = 0;
    for (const float o : onset)
        variance += (o - mean) * (o - mean);
    variance /= static_cast<float>(n);
    // The threshold follows the material: a rise must stand out from this envelope's own mean and
    // spread, not reach a fixed level.
    const float threshold = mean + 0.65F * std::sqrt(variance);
    // Keeps onsets about 0.18 s apart. At 48000 Hz a hop is 0.0213 s, so the gap is 8 blocks; it
    // is at least 1 for long hops.
    const int gap = std::max(static_cast<int>(std::floor(0.18 / hop)), 1);

    std::vector<int> peaks;
    if (n >= 3) {
        // Starting one gap before zero lets the earliest candidate, position 1, through.
        long long last = -gap;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (onset[i] >= threshold && onset[i] >= onset[i - 1] && onset[i] >= onset[i + 1]
                && static_cast<long long>(i) - last >= gap) {
                peaks.push_back(static_cast<int>(i));
                last = static_cast<long long>(i);
            }
        }
    }

    VideoEditorBeatAnalysis analysis;
    // The limit applies only to the reported times; tempo and confidence below use every picked
    // onset.
    for (std::size_t k = 0; k < std::min(peaks.size(), maximumTransients); ++k)
        analysis.transientTimes.push_back(offset + hop * peaks[k]);
    analysis.bpm = estimateTempo(peaks, hop);
    if (analysis.bpm && !analysis.transientTimes.empty()) {
        const double last = offset + (duration ? *duration : hop * static_cast<double>(n));
        // The grid helper always stores its first value, so an onset past the end has to be
        // stopped here.
        if (analysis.transientTimes.front() <= last)
            appendGrid(analysis.beatTimes, analysis.transientTimes.front(), 60 / *analysis.bpm, last, maximumBeats);
    } else {
        analysis.beatTimes = analysis.transientTimes;
    }
    // Four onsets give 0.25 and thirteen or more give 1. The signed size keeps the subtraction
    // from wrapping when there are none.
    analysis.confidence = std::min(static_cast<double>(std::max<std::ptrdiff_t>(std::ssize(peaks) - 1, 0)) / 12, 1.0);
    analysis.waveformPeaks = downsamplePeaks(smoothed, outlineCount);
    return analysis;
}

std::optional<double> estimateTempo(const std::vector<int>& peaks, double hop)
{
    if (peaks.size() < 3)
        return std::nullopt;
    std::vector<double> tempos;
    for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
        const double interval = hop * (peaks[k + 1] - peaks[k]);
        if (interval < 0.2 || interval > 2.0)
            continue;
        double tempo = 60 / interval;
        // Moves the tempo by octaves: an interval of 1.5 s gives 40 and becomes 80, one of 0.25 s
        // gives 240 and becomes 120. Doubling from below 70 stays under 140, so the two loops
        // cannot undo each other.
        while (tempo < 70)
            tempo *= 2;
        while (tempo > 180)
            tempo /= 2;
        tempos.push_back(tempo);
    }
    if (tempos.empty())
        return std::nullopt;
    std::sort(tempos.begin(), tempos.end());
    // With an even count this is the upper of the two middle values, so the result is always a
    // tempo that was measured.
    return tempos[tempos.size() / 2];
}

std::vector<float> downsamplePeaks(const std::vector<float>& values, int count)
{
    const auto n = static_cast<long long>(values.size());
    if (n == 0 || count < 1)
        return {};
    // The floor avoids dividing by zero on silence and keeps near-silence from being stretched to
    // full height.
    float largest = *std::max_element(values.begin(), values.end());
    if (!(largest > 0.0001F))
        largest = 0.0001F;
    std::vector<float> outline;
    outline.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        const long long lo = n * i / count;
        // Every bucket holds at least one value, so a short input repeats values: with 80 values
        // for 160 buckets, the first two both read value 0. With 400 values, bucket 1 covers 2 to
        // 4.
        const long long hi = std::min(std::max(lo + 1, n * (i + 1) / count), n);
        float value = 0;
        for (long long k = lo; k < hi; ++k)
            value
                = k == lo ? values[static_cast<std::size_t>(k)] : std::max(value, values[static_cast<std::size_t>(k)]);
        // The square root lifts quiet parts: a quarter of the largest value is drawn at half
        // height.
        outline.push_back(std::min(std::sqrt(value / largest), 1.0F));
    }
    return outline;
}

std::vector<double> makeBeatGrid(double bpm, double start, double end)
{
    if (!std::isfinite(bpm) || bpm < 20 || bpm > 300 || !(start <= end))
        return {};
    // A negative start moves the first beat to zero instead of keeping the phase; 120 from -0.3 to
    // 1 gives 0, 0.5 and 1.
    const double t = std::max(start, 0.0);
    if (end < t)
        return {};
    std::vector<double> grid;
    appendGrid(grid, t, 60 / bpm, end, maximumBeats);
    return grid;
}

} // namespace quillfen
