/*
 * Turns raw band levels into the steadier quantities that drawing code can use. Levels are clamped
 * first, then summarised as means over three parts of the spectrum and a centre of weight; a
 * separate smoothing step and a beat tracker follow the levels over time. The tracker carries its
 * state from one update to the next, so updates have to come in time order. The terrain height map
 * is independent of the audio: it is filled once in its constructor and afterwards read by
 * interpolation.
 */
#include "Quillfen/Visualizer/AudioVisualizerSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillfen {

namespace {

double clampLevel(double level)
{
    // std::clamp would hand not-a-number back unchanged because its comparisons are all false, so
    // it is caught first.
    if (std::isnan(level)) {
        return 0;
    }
    return std::clamp(level, 0.0, 1.0);
}

// Averages the half-open range from...to after cutting it to the list. An empty range gives 0
// instead of dividing by zero, which the signal relies on when there are fewer than three bands.
double meanOf(const std::vector<double>& values, std::size_t from, std::size_t to)
{
    to = std::min(to, values.size());
    from = std::min(from, to);
    if (from == to) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += values[i];
    }
    return sum / static_cast<double>(to - from);
}

} // namespace

std::vector<double> clampedAudioVisualizerLevels(const std::vector<double>& levels)
{
    // One silent band instead of none lets the signal's constructor divide by the band count.
    if (levels.empty()) {
        return {0};
    }
    std::vector<double> clamped(levels.size());
    std::transform(levels.begin(), levels.end(), clamped.begin(), clampLevel);
    return clamped;
}

AudioVisualizerSignal::AudioVisualizerSignal(const std::vector<double>& levels)
    : values(clampedAudioVisualizerLevels(levels))
{
    const std::size_t n = values.size();
    double sum = 0;
    double weighted = 0;
    // Band positions run from 0 to 1 over n - 1 steps; a single band uses 1 as divisor and so sits
    // at position 0.
    const double d = n > 1 ? static_cast<double>(n - 1) : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += values[i];
        weighted += static_cast<double>(i) / d * values[i];
    }
    amplitude = sum / static_cast<double>(n);
    // Integer thirds, with at least one band in the bass. Four bands split as 1, 1 and 2; two
    // bands give one bass and one mid band, and the treble range is empty and reads 0.
    const std::size_t bassEnd = n < 3 ? 1 : n / 3;
    const std::size_t midEnd = std::min(std::max(bassEnd + 1, (2 * n) / 3), n);
    bass = meanOf(values, 0, bassEnd);
    mid = meanOf(values, bassEnd, midEnd);
    treble = meanOf(values, midEnd, n);
    // Near silence the quotient would be dominated by noise or divide by zero, so the centre is
    // used. Levels 0, 0, 1, 1 give (2/3 + 1) / 2, about 0.83.
    centroid = sum > 0.0001 ? weighted / sum : 0.5;
}

std::vector<double> stabilizedAudioVisualizerLevels(
    const std::vector<double>& previous, const std::vector<double>& next)
{
    if (previous.size() != next.size()) {
        std::vector<double> taken(next.size());
        std::transform(next.begin(), next.end(), taken.begin(), clampLevel);
        return taken;
    }
    std::vector<double> result(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
        const double target = clampLevel(next[i]);
        // From 0.5, a target of 1 gives 0.59 and a target of 0 gives 0.46, so motion swells faster
        // than it dies away.
        const double k = previous[i] < target ? 0.18 : 0.08;
        result[i] = previous[i] + k * (target - previous[i]);
    }
    return result;
}

// Compares the new energy with the baseline and the previous energy, counts a beat if every test
// passes, and only then moves both references. Updating them earlier would hide the very rise
// being looked for.
void AudioVisualizerBeatTracker::update(double amplitude, double bass, double time)
{
    const double energy = 0.28 * amplitude + 0.72 * bass;
    // The first energy serves as its own baseline, so its rise is 0 and it can't count as a beat.
    const double base = baseline == 0 ? energy : baseline;
    const double rise = energy - std::max(base, 0.86 * previousEnergy);
    const double relative = 0.22 * base;
    // The rise must exceed the larger of 22 % of the baseline and 0.045. With baseline and
    // previous energy at 0.3, an energy of 0.4 rises by 0.1, which passes the limit of 0.066.
    const bool risesEnough = relative >= 0.045 ? rise > relative : rise > 0.045;
    if (energy > 0.13 && risesEnough && energy > 1.1 * previousEnergy && time - mostRecentBeatTime >= 0.22) {
        ++sequence;
        mostRecentBeatTime = time;
    }
    // The baseline climbs slowly and falls faster, so a loud hit barely raises the bar for the
    // next one while a quiet passage soon lowers it.
    baseline = base + (energy - base) * (base < energy ? 0.035 : 0.12);
    previousEnergy = energy;
}

FractalTerrainHeightMap::FractalTerrainHeightMap(unsigned long long seed, double roughness)
    : values(side * side, 0.0)
{
    // Seeds 0 and 1 both start from state 1 and give the same map.
    std::uint64_t state = seed < 2 ? 1 : seed;
    const auto draw = [&state] {
        state = state * 0x5851F42D4C957F2DULL + 1;
        // The top 53 bits fit a double exactly; dividing by 2^53 - 1 and rescaling gives -1...1.
        // Every draw advances the state, so changing the order of the draws below changes the map
        // for a given seed.
        return static_cast<double>(state >> 11) / 9007199254740991.0 * 2 - 1;
    };
    const auto at = [this](int row, int column) -> double& { return values[row * side + column]; };
    const int last = side - 1;
    at(0, 0) = draw();
    at(0, last) = draw();
    at(last, 0) = draw();
    at(last, last) = draw();
    const double falloff = 0.68 - 0.43 * std::clamp(roughness, 0.0, 1.0);
    double amplitude = 1;
    // The step runs 32, 16, 8, 4, 2. This needs side - 1 to be a power of two, so that each half
    // is whole and the last passes fill every cell.
    for (int step = last; step >= 2; step /= 2) {
        const int half = step / 2;
        // Square pass: the centre of every square.
        for (int row = half; row < side; row += step) {
            for (int column = half; column < side; column += step) {
                const double mean = (at(row - half, column - half) + at(row - half, column + half)
                                        + at(row + half, column - half) + at(row + half, column + half))
                    / 4;
                at(row, column) = mean + amplitude * draw();
            }
        }
        // Diamond pass: the middle of every edge, from the neighbours inside the grid.
        for (int row = 0; row < side; row += half) {
            // Rows alternate their first column so that only edge middles are visited. At step 32,
            // rows 0 and 32 set column 16, and row 16 sets columns 0 and 32.
            for (int column = (row / half) % 2 == 0 ? half : 0; column < side; column += step) {
                double sum = 0;
                int count = 0;
                const int neighbours[4][2] = {{-half, 0}, {half, 0}, {0, -half}, {0, half}};
                for (const auto& offset : neighbours) {
                    const int r = row + offset[0];
                    const int c = column + offset[1];
                    // A point on the border has three neighbours inside the grid, so the mean
                    // divides by the count found.
                    if (r >= 0 && r < side && c >= 0 && c < side) {
                        sum += at(r, c);
                        ++count;
                    }
                }
                at(row, column) = sum / count + amplitude * draw();
            }
        }
        amplitude *= falloff;
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const double low = *lowest;
    // Lowest and range are copied before the loop overwrites the values they came from. The small
    // floor avoids dividing by zero on a flat map.
    const double range = std::max(*highest - low, 0.000001);
    for (double& value : values) {
        value = (value - low) / range * 2 - 1;
    }
}

double FractalTerrainHeightMap::sample(double x, double y) const
{
    const double gx = std::clamp(x, 0.0, 1.0) * (side - 1);
    const double gy = std::clamp(y, 0.0, 1.0) * (side - 1);
    const int c0 = static_cast<int>(std::floor(gx));
    const int r0 = static_cast<int>(std::floor(gy));
    // At x = 1 the left column is already 32, so the right one is held there to keep the index
    // inside the grid; its weight is then 0.
    const int c1 = std::min(c0 + 1, side - 1);
    const int r1 = std::min(r0 + 1, side - 1);
    const double fx = gx - c0;
    const double fy = gy - r0;
    const double top = values[r0 * side + c0] * (1 - fx) + values[r0 * side + c1] * fx;
    const double bottom = values[r1 * side + c0] * (1 - fx) + values[r1 * side + c1] * fx;
    return top * (1 - fy) + bottom * fy;
}

} // namespace quillfen
