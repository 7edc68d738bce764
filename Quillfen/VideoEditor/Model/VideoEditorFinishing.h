#pragma once

#include "core/Uuid.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One point of a clip's level automation: a linear gain at a second of the clip's source.
struct VideoEditorVolumePoint {
    Uuid id;
    double sourceTime = 0;
    double gain = 1;

    bool operator==(const VideoEditorVolumePoint&) const = default;
};

// A clip's sound settings. The defaults are the neutral settings of a new clip.
struct VideoEditorSound {
    double pan = 0; // -1 (left) ... 1 (right)
    double highPass = 0; // Hz, 0 = off
    int humHz = 0; // 0 (off), 50 or 60
    bool gateEnabled = false;
    double gateThreshold = -45; // dB
    double gateAttack = 5; // ms
    double gateRelease = 120; // ms
    double gateReduction = 24; // dB
    std::vector<VideoEditorVolumePoint> volumePoints;

    // Brings every value into its range: pan -1...1 (non-finite 0), high-pass 0...400, hum 50 or 60
    // else 0, threshold -80...-10 (non-finite -45), attack 0.5...50 (5), release 20...1000 (120),
    // reduction 0...80 (24); volume points with a non-finite time or gain dropped, the rest sorted by
    // source time, the first 64 kept, times at least 0 and gains within 0...3.
    void normalize();
    // True when the sound needs no processing: pan 0, no high-pass, no hum filter, the gate off and no
    // volume points. Gate values alone, with the gate off, leave a sound neutral.
    bool isNeutral() const;
    // The level automation's gain at a second of the source: 1 without points, the first point's gain
    // up to it, the last one's from it on, linear between neighbouring points.
    double gain(double sourceTime) const;

    bool operator==(const VideoEditorSound&) const = default;
};

// A clip's colour grade. The defaults are the neutral grade.
struct VideoEditorColor {
    using Curve = std::vector<double>; // five points, inputs 0, 0.25, 0.5, 0.75, 1
    static std::vector<Curve> identityCurves();

    double contrast = 1;
    double vibrance = 0;
    double shadows = 0;
    double highlights = 1;
    double temperature = 0;
    double tint = 0;
    double neutralRed = 1;
    double neutralGreen = 1;
    double neutralBlue = 1;
    std::vector<Curve> curves = identityCurves(); // master, red, green, blue

    // Brings every value into its range (see the finishing engines); a curve set that is not four
    // curves of five points becomes the identity curves.
    void normalize();
    // White balance from the sRGB-encoded average of a patch that should be grey: refused (false, the
    // grade unchanged) unless every channel is finite and strictly between 0.02 and 0.98; otherwise
    // each neutral gain is multiplied by the linear mean of the three channels over its own linear
    // value, and the grade normalised.
    bool applyNeutralSample(double red, double green, double blue);

    bool operator==(const VideoEditorColor&) const = default;
};

// A clip's dynamics preset.
enum class VideoEditorCompression { off, gentle, balanced, strong };
std::string_view rawValue(VideoEditorCompression compression);
std::optional<VideoEditorCompression> videoEditorCompressionFromRaw(std::string_view raw);

// The project frame rate.
enum class VideoEditorFrameRate { fps23976, fps24, fps25, fps2997, fps30, fps50, fps5994, fps60, fps120 };
std::string_view rawValue(VideoEditorFrameRate rate);
std::optional<VideoEditorFrameRate> videoEditorFrameRateFromRaw(std::string_view raw);
// Seconds of one frame: 1001/24000 for 23.976, 1001/30000 for 29.97, 1001/60000 for 59.94, else 1/fps.
double frameDuration(VideoEditorFrameRate rate);
// The non-drop-frame timecode "HH:MM:SS:FF" of `seconds` (negative times count as 0), counting the
// nominal whole frames per second (24, 30 and 60 for the fractional rates). Hours do not wrap.
std::string timecode(VideoEditorFrameRate rate, double seconds);

// One subtitle cue, in seconds of the project timeline, shown for start ≤ t < end.
struct VideoEditorCaption {
    Uuid id;
    double start = 0;
    double end = 0;
    std::string text; // lines separated by line feeds

    // The caption shown at timeline second `time` (start ≤ time < end) in `captions`, which must be
    // sorted by start: a halving search for the last caption starting at or before `time`; none when
    // there is none or it has ended.
    static const VideoEditorCaption* caption(double time, const std::vector<VideoEditorCaption>& captions);

    bool operator==(const VideoEditorCaption&) const = default;
};

} // namespace quillfen
