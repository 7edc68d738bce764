/*
 * Gathers level samples and turns them into advice: `add` accumulates totals and audible time,
 * `verdict` judges them and `message` words the outcome.
 */
#include "Quillfen/Recorder/RecorderLevelTest.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

double decibels(double linear)
{
    // The floor keeps silence finite: 0 gives -120 dB, not minus infinity.
    return 20 * std::log10(std::max(linear, 0.000001));
}

std::string message(RecorderLevelVerdict verdict)
{
    switch (verdict) {
    case RecorderLevelVerdict::noClearSignal:
        return "No clear signal — check the mic and try again.";
    case RecorderLevelVerdict::tooQuiet:
        return "Too quiet — move closer or raise input gain.";
    case RecorderLevelVerdict::good:
        return "Levels look good — comfortable headroom.";
    case RecorderLevelVerdict::high:
        return "Levels are high — lower input gain a little.";
    case RecorderLevelVerdict::nearClipping:
        return "Near clipping — lower input gain and retest.";
    }
    return {};
}

void RecorderLevelTest::add(const RecorderLevelSample& s)
{
    sample.add(s);
    // Uses this sample alone, not the totals; an empty one takes the floor, so it adds no audible
    // time.
    const double rms = s.sampleCount >= 1 ? std::sqrt(s.squareSum / double(s.sampleCount)) : 0.000001;
    if (decibels(rms) > -45)
        audibleDuration += s.duration;
}

RecorderLevelVerdict RecorderLevelTest::verdict() const
{
    // Checked from loudest down: a peak of 0.6 is about -4.4 dB, misses -1 and returns `high`,
    // however short the audible time.
    const double peakDB = decibels(sample.peak);
    if (peakDB >= -1)
        return RecorderLevelVerdict::nearClipping;
    if (peakDB >= -6)
        return RecorderLevelVerdict::high;
    if (sample.sampleCount == 0 || peakDB < -50)
        return RecorderLevelVerdict::noClearSignal;
    if (peakDB < -24)
        return RecorderLevelVerdict::tooQuiet;
    // One click can reach a good peak, so half a second of audible samples is required too.
    if (audibleDuration < 0.5)
        return RecorderLevelVerdict::tooQuiet;
    return RecorderLevelVerdict::good;
}

} // namespace quillfen
