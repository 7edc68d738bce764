#pragma once

#include <array>
#include <vector>

namespace quillfen {

// The geometry of the to-do completion burst: a picture of the row cut into 30 × 4 shards that fly out
// across the screen in a sunflower spread. Coordinates have their origin at the screen's lower-left
// corner, y upward.
struct ShardPoint {
    double x = 0;
    double y = 0;
};

struct TodoCompletionShard {
    int index = 0;
    int column = 0; // 0 … 29, left to right
    int row = 0; // 0 … 3, row 0 along the bottom edge
    double seed = 0; // ((73 i + 19) mod 127) / 127
    ShardPoint start; // the tile's centre
    ShardPoint end; // the screen's centre plus the sunflower displacement
    ShardPoint control1;
    ShardPoint control2;
    double duration = 0; // 3.2 + 1.1 × seed seconds
    double rotation = 0; // final turn in radians
    double tintAlpha = 0; // 0.22 + 0.25 × seed
    std::array<double, 2> shimmerPeak{}; // the first shimmer key times, 0.15 + 0.07 s and 0.23 + 0.07 s
};

inline constexpr int todoShardColumns = 30;
inline constexpr int todoShardRows = 4;
inline constexpr int todoShardCount = todoShardColumns * todoShardRows;
inline constexpr double todoBurstLifetime = 4.4; // seconds an overlay lives
inline constexpr double todoCompletionDelay = 2.0; // seconds a ticked row stays before it bursts

// The 120 shards of a row whose rectangle (in screen coordinates, y upward, origin at the screen's
// lower-left corner) is (rowX, rowY, rowWidth, rowHeight) on a screen of that size.
std::vector<TodoCompletionShard> todoCompletionShards(
    double rowX, double rowY, double rowWidth, double rowHeight, double screenWidth, double screenHeight);

// A shard's state `t` seconds into its flight: its centre, opacity, scale, rotation and shimmer opacity.
struct ShardFrame {
    ShardPoint position;
    double opacity = 1;
    double scale = 1;
    double rotation = 0;
    double shimmer = 0;
};
ShardFrame todoShardFrame(const TodoCompletionShard& shard, double t);

} // namespace quillfen
