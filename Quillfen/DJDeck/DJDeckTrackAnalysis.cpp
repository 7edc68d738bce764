/*
 * Derives a track's tempo, peak overview and snare times from its decoded samples, and computes
 * the playback rates that follow from a tempo. The tempo and the snares are found alike: the sound
 * is cut into short frames, rises in level between frames form a curve, and that curve is searched
 * for a repeating period or for single peaks. `analyzeDJDeckTrack` yields the overview and the
 * snares, while the tempo is asked for separately through `detectDJDeckBPM`. No state is kept
 * between calls; the buffer is only read.
 */
#include "Quillfen/DJDeck/DJDeckTrackAnalysis.h"

#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

// The first `count` frames averaged over the channels.
std::vector<float> monoMix(const DJDeckPCMBuffer& buffer, std::size_t count)
{
    // The caller keeps `count` within the buffer and the channel count above 0, which the division
    // below relies on.
    std::vector<float> mono(count, 0.0f);
    const int channels = buffer.channelCount;
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < count; ++i)
            mono[i] += buffer.sample(c, i);
    }
    const auto divisor = static_cast<float>(channels);
    for (float& value : mono)
        value /= divisor;
    return mono;
}

std::size_t framesOfSeconds(double sampleRate, double seconds)
{
    // The comparison below also turns a NaN or negative product into 0, which could not be cast to
    // an unsigned count.
    const double frames = sampleRate * seconds;
    return frames > 0 ? static_cast<std::size_t>(frames) : 0;
}

double rootMeanSquare(double sumOfSquares, std::size_t count)
{
    return std::sqrt(sumOfSquares / static_cast<double>(std::max<std::size_t>(count, 1)));
}

} // namespace

std::optional<double> detectDJDeckBPM(const DJDeckPCMBuffer& buffer)
{
    if (!buffer.hasData())
        return std::nullopt;
    const std::size_t n = std::min(framesOfSeconds(buffer.sampleRate, 60), buffer.frameLength);
    if (buffer.channelCount <= 0 || n == 0)
        return std::nullopt;
    const std::vector<float> mono = monoMix(buffer, n);
    return estimateDJDeckBPM(mono.data(), mono.size(), buffer.sampleRate);
}

std::optional<double> estimateDJDeckBPM(const float* samples, std::size_t count, double sampleRate)
{
    if (!(sampleRate > 0))
        return std::nullopt;
    if (count < framesOfSeconds(sampleRate, 4))
        return std::nullopt;
    // A frame is about 5 ms: 240 samples at 48,000 Hz. At least 1, so that the division below
    // stays defined at very low rates.
    const auto hop = static_cast<std::size_t>(std::max(1.0, std::round(sampleRate / 200)));
    const std::size_t frames = count / hop;
    // Slightly stricter than the four seconds above: 192,000 samples at 48,000 Hz pass there but
    // give only 800 frames and stop here.
    if (frames < 801)
        return std::nullopt;

    std::vector<double> onset(frames);
    double previous = 0;
    double onsetSum = 0;
    double levelPower = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t begin = i * hop;
        const std::size_t end = std::min(begin + hop, count);
        double sum = 0;
        for (std::size_t j = begin; j < end; ++j)
            sum += static_cast<double>(samples[j] * samples[j]);
        const double energy = rootMeanSquare(sum, end - begin);
        // Only a rise in level counts as an onset; a sound dying away adds nothing.
        onset[i] = std::max(energy - previous, 0.0);
        onsetSum += onset[i];
        levelPower += energy * energy;
        previous = energy;
    }
    const double mean = onsetSum / static_cast<double>(frames);
    double power = 0;
    for (double& value : onset) {
        // Takes away a floor of just over half the mean onset, so that small fluctuations do not
        // blur the correlation.
        value = std::max(value - 0.55 * mean, 0.0);
        power += value * value;
    }
    // A steady sound (a held tone, a drone) has only the ripple of its level between frames for
    // onsets, whose period has nothing to do with a beat: it has no tempo.
    if (!(power > 1e-6) || !(power > 1e-3 * levelPower))
        return std::nullopt;

    // The onsets' normalised correlation with themselves `lag` frames later (0 without energy).
    const auto correlationAt = [&](std::size_t lag) {
        double correlation = 0;
        double earlier = 0;
        double later = 0;
        for (std::size_t j = lag; j < frames; ++j) {
            correlation += onset[j] * onset[j - lag];
            earlier += onset[j - lag] * onset[j - lag];
            later += onset[j] * onset[j];
        }
        // Each side is measured over its own overlapping stretch. The overlap shrinks as the lag
        // grows, and without this division longer lags would score lower for that alone.
        const double norm = std::sqrt(earlier * later);
        return norm > 0 ? correlation / norm : 0.0;
    };
    double bestScore = 0;
    double bestTempo = 0;
    for (int k = 0; k <= 440; ++k) {
        const double bpm = 70 + 0.25 * k;
        // The beat's length in frames, counting 200 frames a second: 120 BPM gives 100 frames, 70
        // BPM gives 171 and 180 BPM gives 67.
        const auto lag = static_cast<std::size_t>(std::max(1.0, std::round(12000 / bpm)));
        if (lag >= frames)
            continue;
        // The weight is 1 at 120 BPM and falls to 0.95 at 180, enough to settle near ties without
        // overruling a clearly better match.
        const double score = (1 - std::abs(bpm - 120) / 1200) * correlationAt(lag);
        // Strictly greater, so of equal scores the slower tempo stays. Among tempi sharing a lag
        // the weight decides: of 127 to 128.25 BPM, 127 wins.
        if (score > bestScore) {
            bestScore = score;
            bestTempo = bpm;
        }
    }
    if (!(bestScore >= 0.08 && bestTempo > 0))
        return std::nullopt;
    // The candidates' lags are whole frames, so neighbouring tempi share one (127 to 128.25 BPM all read
    // 94 frames). The beat's period is refined between frames: the correlation's peak near one, two, four
    // and eight beats, each placed between its frames by a parabola through the best lag and its two
    // neighbours, each stage starting from the period the one before found.
    double period = 12000 / bestTempo;
    for (int beats = 1; beats <= 8; beats *= 2) {
        const auto centre = static_cast<std::size_t>(std::llround(period * beats));
        // The neighbours read below reach two frames either side of `centre`, and at least half
        // the onsets must still overlap. With 801 frames at 120 BPM, one and two beats (100 and
        // 200 frames) are refined, but four beats would need 402 to be under 400, so the loop
        // ends.
        if (centre < 3 || centre + 2 >= frames / 2)
            break;
        std::size_t peak = centre;
        double top = correlationAt(centre);
        for (const std::size_t lag : {centre - 1, centre + 1}) {
            if (const double value = correlationAt(lag); value > top) {
                top = value;
                peak = lag;
            }
        }
        const double before = correlationAt(peak - 1);
        const double after = correlationAt(peak + 1);
        // Negative only where the three points form a peak; otherwise the whole-frame lag is kept.
        // With 0.5, 0.8 and 0.7 the curvature is -0.4 and the offset 0.25, towards the higher
        // neighbour.
        const double curvature = before - 2 * top + after;
        const double offset = curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        // Dividing by the beats also divides the error of the lag: half a frame at eight beats is
        // a sixteenth of a frame per beat.
        period = (static_cast<double>(peak) + offset) / beats;
    }
    // The refinement stays within the tempi that share the candidate's lag.
    const double lag = std::max(1.0, std::round(12000 / bestTempo));
    // For 127 BPM the lag is 94, so the result is held between 126.98 and 128.34.
    const double refined = std::clamp(12000 / period, 12000 / (lag + 0.5), lag > 1 ? 12000 / (lag - 0.5) : 180.0);
    return std::round(std::clamp(refined, 70.0, 180.0) * 10) / 10;
}

namespace {

// `peakCount` buckets of the largest `sample(channel, frame)` magnitude, normalised.
template <typename Sample>
std::vector<float> waveformPeaks(const Sample& sample, int channelCount, std::size_t frameCount, int peakCount)
{
    // A negative count gives no buckets, and so an empty result.
    const auto buckets = static_cast<std::size_t>(std::max(peakCount, 0));
    std::vector<float> peaks(buckets, 0.0f);
    for (std::size_t j = 0; j < buckets; ++j) {
        const std::size_t start = frameCount * j / buckets;
        // Each bucket spans at least one frame where there are any: with 90 frames and 180
        // buckets, buckets 0 and 1 both read frame 0. With no frames the range is empty and the
        // peak stays 0.
        const std::size_t end = std::min(std::max(frameCount * (j + 1) / buckets, start + 1), frameCount);
        float peak = 0;
        for (int c = 0; c < channelCount; ++c) {
            for (std::size_t i = start; i < end; ++i)
                peak = std::max(peak, std::abs(sample(c, i)));
        }
        peaks[j] = peak;
    }
    const float largest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    // Silence stays all zeros instead of being divided by zero.
    if (largest > 0) {
        for (float& peak : peaks)
            peak /= largest;
    }
    return peaks;
}

} // namespace

std::vector<float> djDeckWaveformPeaks(
    const float* const* channelData, int channelCount, std::size_t frameCount, int peakCount)
{
    return waveformPeaks(
        [channelData](int c, std::size_t i) { return channelData[c][i]; }, channelCount, frameCount, peakCount);
}

std::vector<float> djDeckTrackPeaks(const DJDeckPCMBuffer& buffer)
{
    if (!buffer.hasData() || buffer.channelCount <= 0)
        return {};
    return waveformPeaks(
        [&buffer](int c, std::size_t i) { return buffer.sample(c, i); }, buffer.channelCount, buffer.frameLength, 180);
}

namespace {

// The snares of `count` mono samples read through `sample(index)`.
template <typename Sample> DJDeckSnareAnalysis snareAnalysis(const Sample& sample, std::size_t count, double sampleRate)
{
    if (!(sampleRate > 0) || count == 0)
        return {};
    const std::size_t limit = std::min(count, framesOfSeconds(sampleRate, 1200));
    if (limit < framesOfSeconds(sampleRate, 2))
        return {};
    // Frames of 10 ms: 480 samples at 48,000 Hz. A remainder shorter than a frame is not looked
    // at.
    const auto hop = static_cast<std::size_t>(std::max(1.0, std::round(sampleRate / 100)));
    const std::size_t frames = limit / hop;

    const auto coefficient = [sampleRate](double cutoff) {
        // The smoothing factor of a one-pole low-pass. The cutoff is held below half the sample
        // rate: at 8,000 Hz, 7,000 becomes 3,600.
        return 1 - std::exp(-2 * std::numbers::pi * std::min(0.45 * sampleRate, cutoff) / sampleRate);
    };
    const double b180 = coefficient(180);
    const double b3200 = coefficient(3200);
    const double b7000 = coefficient(7000);
    double l180 = 0;
    double l3200 = 0;
    double l7000 = 0;

    std::vector<double> novelty(frames, 0.0);
    double previousLow = 0;
    double previousMid = 0;
    double previousHigh = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t begin = i * hop;
        const std::size_t end = std::min(begin + hop, limit);
        double low = 0;
        double mid = 0;
        double high = 0;
        for (std::size_t j = begin; j < end; ++j) {
            const double u = sample(j);
            // The filters run on across frame borders; restarting them for each frame would itself
            // create jumps in level.
            l180 += b180 * (u - l180);
            l3200 += b3200 * (u - l3200);
            l7000 += b7000 * (u - l7000);
            // The difference of two low-passes leaves roughly 180 to 3,200 Hz; what the 7,000 Hz
            // one does not follow is the air above it.
            const double band = l3200 - l180;
            const double air = u - l7000;
            low += l180 * l180;
            mid += band * band;
            high += air * air;
        }
        low = rootMeanSquare(low, end - begin);
        mid = rootMeanSquare(mid, end - begin);
        high = rootMeanSquare(high, end - begin);
        // The first frame has nothing to rise from, so a track that starts loud does not count as
        // a hit there.
        if (i > 0) {
            const double lowRise = std::max(low - previousLow, 0.0);
            const double midRise = std::max(mid - previousMid, 0.0);
            const double highRise = std::max(high - previousHigh, 0.0);
            // Passes over frames that are nearly all treble and those where the bass rises much
            // more than the middle, as with a kick drum. A middle rise of 0.1 with a high rise of
            // 0.2 scores 0.144.
            if (mid >= 0.09 * high && lowRise <= 1.6 * midRise)
                novelty[i] = midRise + 0.22 * highRise;
        }
        previousLow = low;
        previousMid = mid;
        previousHigh = high;
    }

    double sum = 0;
    std::size_t positives = 0;
    for (const double value : novelty) {
        if (value > 0) {
            sum += value;
            ++positives;
        }
    }
    if (positives == 0)
        return {};
    // Mean and spread cover only frames with a rise; counting the zeros would pull the threshold
    // down in sparse tracks.
    const double mean = sum / static_cast<double>(positives);
    double squares = 0;
    for (const double value : novelty) {
        if (value > 0)
            squares += (value - mean) * (value - mean);
    }
    const double threshold = mean + 0.85 * std::sqrt(squares / static_cast<double>(positives));

    struct Pick {
        std::size_t frame;
        double value;
    };
    std::vector<Pick> picks;
    // The first and last frames are left out because each candidate is compared with both
    // neighbours.
    for (std::size_t i = 1; i + 1 < frames; ++i) {
        const double value = novelty[i];
        if (!(value >= threshold && value >= novelty[i - 1] && value >= novelty[i + 1]))
            continue;
        // Hits within 17 frames count as one, and the stronger stays. The distance runs from the
        // pick kept so far: if 110 has replaced 100, a candidate at 125 is still compared with it.
        // On a tie the earlier one stays.
        if (!picks.empty() && i - picks.back().frame <= 17) {
            if (value > picks.back().value)
                picks.back() = {i, value};
        } else {
            picks.push_back({i, value});
        }
    }
    constexpr std::size_t maximumPicks = 2048;
    if (picks.size() > maximumPicks) {
        // Keeps the strongest picks, then puts them back in time order, since readers of the snare
        // times search them as an ascending list.
        std::stable_sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.value > b.value; });
        picks.resize(maximumPicks);
        std::sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.frame < b.frame; });
    }
    DJDeckSnareAnalysis result;
    result.snareTimes.reserve(picks.size());
    for (const Pick& pick : picks)
        result.snareTimes.push_back(static_cast<double>(pick.frame) / 100);
    // The share of the threshold that comes from the spread: a mean of 0.2 and a threshold of 0.3
    // give 0.33, and hits of equal strength give about 0.
    result.confidence = std::clamp((threshold - mean) / std::max(threshold, 1e-6), 0.0, 1.0);
    return result;
}

} // namespace

DJDeckTrackAnalysis analyzeDJDeckTrack(const DJDeckPCMBuffer& buffer)
{
    if (!buffer.hasData() || buffer.channelCount <= 0 || buffer.frameLength == 0)
        return DJDeckTrackAnalysis::empty();
    DJDeckTrackAnalysis analysis;
    analysis.waveformPeaks = djDeckTrackPeaks(buffer);
    const std::size_t snareFrames
        = std::min(framesOfSeconds(buffer.sampleRate, djDeckSnareAnalysisSeconds), buffer.frameLength);
    // The channels averaged as they are read: a copy of the first 20 minutes in one channel would add
    // a fifth to what a long mix takes in memory.
    const auto divisor = static_cast<float>(buffer.channelCount);
    const auto mono = [&buffer, divisor](std::size_t i) {
        float sum = 0.0f;
        for (int c = 0; c < buffer.channelCount; ++c)
            sum += buffer.sample(c, i);
        return sum / divisor;
    };
    DJDeckSnareAnalysis snares = snareAnalysis(mono, snareFrames, buffer.sampleRate);
    analysis.snareTimes = std::move(snares.snareTimes);
    analysis.snareConfidence = snares.confidence;
    return analysis;
}

DJDeckSnareAnalysis djDeckSnareAnalysis(const float* samples, std::size_t count, double sampleRate)
{
    return snareAnalysis([samples](std::size_t i) { return samples[i]; }, count, sampleRate);
}

double djDeckTempoMatchRate(double targetBPM, double sourceBPM)
{
    // Written as negations so that NaN is caught too; without two usable tempi the track keeps its
    // own speed.
    if (!(targetBPM > 0) || !(sourceBPM > 0))
        return 1;
    std::optional<double> best;
    for (int k = -3; k <= 3; ++k) {
        // For a target of 128 and a source of 64, k = 0 gives 2 and k = 1 gives 1, so the track
        // plays unchanged, counted in double time.
        const double candidate = targetBPM / (sourceBPM * std::pow(2.0, k));
        if (candidate < 0.5 || candidate > 2)
            continue;
        if (!best || std::abs(candidate - 1) < std::abs(*best - 1))
            best = candidate;
    }
    // No octave fits only when the tempi lie more than sixteenfold apart; the plain ratio is then
    // cut to the limits.
    return best ? *best : std::clamp(targetBPM / sourceBPM, 0.5, 2.0);
}

std::optional<double> djDeckPlaybackRate(double detectedBPM, double currentRate, double bpmDelta)
{
    if (!(detectedBPM > 0) || !std::isfinite(currentRate) || !std::isfinite(bpmDelta))
        return std::nullopt;
    // The change applies to the tempo as heard: 120 BPM at rate 1.1 sounds at 132, and 3 more
    // makes 135 / 120 = 1.125.
    return std::clamp((detectedBPM * currentRate + bpmDelta) / detectedBPM, 0.5, 2.0);
}

} // namespace quillfen
