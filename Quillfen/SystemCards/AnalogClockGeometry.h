#pragma once

#include "Quillfen/SystemCards/DesktopClockStyle.h"

#include <optional>

namespace quillfen {

// The measures of an analog clock face: everything scales with the face radius R and the scale unit s
// (one point at a 138-point square).
struct AnalogClockMetrics {
    double centerX = 0;
    double centerY = 0;
    double radius = 12; // R = max(min(w, h) / 2 − 4, 12)
    double scale = 0.52; // s = R / 65 within 0.52 … 1.15
};
AnalogClockMetrics analogClockMetrics(double width, double height);

// One face's hands: lengths as fractions of R, widths and the centre cap as multiples of s. `orbit`
// has a seconds dot in place of a seconds hand (no seconds length).
struct AnalogClockHandProportions {
    double hourLength;
    double hourWidth;
    double minuteLength;
    double minuteWidth;
    std::optional<double> secondsLength;
    double secondsWidth;
    double centerCapRadius;
};
AnalogClockHandProportions analogClockHandProportions(DesktopAnalogClockFace face);

// The hands' positions: S whole seconds, M = minute + S / 60, H = (hour mod 12) + M / 60.
struct AnalogClockHandValues {
    double hour = 0;
    double minute = 0;
    double second = 0;
};
AnalogClockHandValues analogClockHandValues(int hour, int minute, int second);

// Screen angles in radians (−π/2 is 12 o'clock, growing clockwise).
double analogHourAngle(double hourValue);
double analogMinuteAngle(double minuteValue);
double analogSecondsAngle(double secondValue);
// Position k of n equal divisions, k = 0 at 12 o'clock.
double analogDivisionAngle(int k, int n);

// The numeral point size before the app font scale: max(11s, 6).
double analogNumeralBaseSize(double scale);
// Faces with twelve numerals show all of them only on a numeral circle of at least 24 points.
bool analogShowsAllNumerals(double numeralCircleRadius);
// The numeral circle of `roman`, `california` (R − 18s), `classic`, `pilot` (R − 21s) and `sector`
// (0.84R); none for faces without numerals.
std::optional<double> analogNumeralCircleRadius(DesktopAnalogClockFace face, const AnalogClockMetrics& metrics);
// The pin over the centre cap: max(0.34 × cap radius, 0.8) points.
double analogCenterPinRadius(DesktopAnalogClockFace face, double scale);

} // namespace quillfen
