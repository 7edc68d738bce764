#include "Quillfen/Planner/TodoCompletionShards.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

constexpr double goldenAngle = 2.399963229728653;

// Interpolates linearly between key values and holds the first and last outside the range. Both
// lists must be non-empty and of equal length, with times ascending. For the opacity keys,
// progress 0.36 lies halfway between 0.32 and 0.4, giving 0.45 + 0.45 × 0.5 = 0.675.
double keyframes(const std::vector<double>& values, const std::vector<double>& times, double progress)
{
    if (progress <= times.front()) {
        return values.front();
    }
    for (std::size_t index = 1; index < times.size(); ++index) {
        if (progress <= times[index]) {
            const double span = times[index] - times[index - 1];
            const double f = span > 0 ? (progress - times[index - 1]) / span : 1.0;
            return values[index - 1] + (values[index] - values[index - 1]) * f;
        }
    }
    return values.back();
}

double easeOut(double t)
{
    return 1.0 - (1.0 - t) * (1.0 - t);
}

ShardPoint bezier(const TodoCompletionShard& s, double t)
{
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * s.start.x + b * s.control1.x + c * s.control2.x + d * s.end.x,
        a * s.start.y + b * s.control1.y + c * s.control2.y + d * s.end.y};
}

} // namespace

std::vector<TodoCompletionShard> todoCompletionShards(
    double rowX, double rowY, double rowWidth, double rowHeight, double screenWidth, double screenHeight)
{
    std::vector<TodoCompletionShard> shards;
    shards.reserve(todoShardCount);
    const double w = rowWidth / todoShardColumns;
    const double h = rowHeight * 0.25;
    const ShardPoint centre{screenWidth * 0.5, screenHeight * 0.5};
    for (int i = 0; i < todoShardCount; ++i) {
        TodoCompletionShard shard;
        shard.index = i;
        shard.column = i % todoShardColumns;
        shard.row = i / todoShardColumns;
        shard.seed = static_cast<double>((73 * i + 19) % 127) / 127.0;
        shard.start = {rowX + w * (shard.column + 0.5), rowY + h * (shard.row + 0.5)};
        const double theta = i * goldenAngle;
        // The square root spreads the shards evenly over the area instead of crowding the middle.
        // The radius runs from about 0.06 for shard 0 to just under 1 for shard 119.
        const double rho = std::sqrt((i + 0.5) / todoShardCount);
        const ShardPoint displacement{
            std::cos(theta) * rho * screenWidth * 0.42, std::sin(theta) * rho * screenHeight * 0.38};
        shard.end = {centre.x + displacement.x, centre.y + displacement.y};
        shard.control1 = {shard.start.x + (centre.x - shard.start.x) * 0.3 + 0.65 * displacement.x,
            shard.start.y + (centre.y - shard.start.y) * 0.3 + 0.65 * displacement.y};
        // Lies short of the end on the side of the centre, so the shard is still moving outward as
        // it arrives.
        shard.control2 = {shard.end.x - 35 * std::cos(theta), shard.end.y - 25 * std::sin(theta)};
        shard.duration = 3.2 + 1.1 * shard.seed;
        shard.rotation = (shard.seed - 0.5) * 8;
        shard.tintAlpha = 0.22 + 0.25 * shard.seed;
        shard.shimmerPeak = {0.15 + 0.07 * shard.seed, 0.23 + 0.07 * shard.seed};
        shards.push_back(shard);
    }
    return shards;
}

ShardFrame todoShardFrame(const TodoCompletionShard& shard, double t)
{
    const double progress = std::clamp(t / shard.duration, 0.0, 1.0);
    ShardFrame frame;
    frame.position = bezier(shard, easeOut(progress));
    frame.rotation = shard.rotation * easeOut(progress);
    frame.scale = 1.0 + (0.55 - 1.0) * progress;
    frame.opacity = keyframes(
        {1, 0.95, 0.45, 0.9, 0.3, 0.65, 0.14, 0.38, 0}, {0, 0.2, 0.32, 0.4, 0.52, 0.61, 0.73, 0.81, 1}, progress);
    // The peaks lie between 0.15 and 0.22 and between 0.23 and 0.30, so the key times stay
    // ascending for each seed.
    frame.shimmer = progress >= 1.0
        ? 0.0
        : keyframes({0, 0, 0.8, 0.05, 0.65, 0, 0.45, 0},
            {0, shard.shimmerPeak[0], shard.shimmerPeak[1], 0.36, 0.48, 0.62, 0.76, 1}, progress);
    return frame;
}

} // namespace quillfen
