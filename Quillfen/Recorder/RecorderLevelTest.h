#pragma once

#include "Quillfen/Recorder/AudioRecorderInputCapture.h"

#include <string>

namespace quillfen {

// The advice at the end of a speaking-level test.
enum class RecorderLevelVerdict { noClearSignal, tooQuiet, good, high, nearClipping };

std::string message(RecorderLevelVerdict verdict);

// The running result of one speaking-level test: totals over the test and the seconds of audio whose
// own level was above -45 dBFS.
struct RecorderLevelTest {
    static constexpr const char* notEnoughAudioMessage = "Not enough audio — check the mic and try again.";

    RecorderLevelSample sample;
    double audibleDuration = 0;

    void add(const RecorderLevelSample& s);
    RecorderLevelVerdict verdict() const;
};

// 20 log10 of a linear value floored at 0.000001.
double decibels(double linear);

} // namespace quillfen
