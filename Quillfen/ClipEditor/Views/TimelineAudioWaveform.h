#pragma once

#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace quillfen {

class Clock;

// The waveform of one sound clip inside a timeline row, shared by the clip editor's rows and the video
// editor's lanes: one bar for every two points, centred on the row's midline. It draws at once from the
// clip's coarse peaks and, 0.12 s after what it shows settles (its width, its file, its time map), from
// peaks read from the file at the very source times its bars stand for, through the clip's time map so
// that speed keyframes warp it. A new request cancels the read that runs; none is made while inactive.
// One per clip; main thread only.
class TimelineAudioWaveform {
public:
    struct Input {
        std::string path; // the file read
        std::span<const float> peaks; // coarse, 0...1, evenly spaced over the whole source
        double trimStart = 0;
        double trimEnd = 0;
        double sourceDuration = 0;
        VideoEditorTimeMap timeMap; // clip time to source time, already restricted to the trimmed part
        QColor color; // drawn at 0.68 opacity
        double gain = 1; // on the drawn heights
    };

    // `changed` is told when detailed peaks land (the owner repaints).
    TimelineAudioWaveform(Clock& clock, std::function<void()> changed);
    ~TimelineAudioWaveform();
    TimelineAudioWaveform(const TimelineAudioWaveform&) = delete;
    TimelineAudioWaveform& operator=(const TimelineAudioWaveform&) = delete;

    // Draws the waveform in `area` and, while `active`, asks for the detailed peaks of what it draws.
    void paint(QPainter& painter, const QRectF& area, const Input& input, bool active);
    // Gives up the read that runs (the row left the screen); the next paint asks again.
    void cancel();

    // The last detailed peaks read, and whether the last paint drew them.
    const std::vector<float>& detailedPeaks() const { return m_detailedPeaks; }
    bool drewDetailedPeaks() const { return m_drewDetailed; }

private:
    struct Request {
        std::string path;
        std::int64_t count = 0;
        VideoEditorTimeMap timeMap;
        bool active = false;
        bool operator==(const Request&) const = default;
    };
    void start(const Request& request);

    Clock& m_clock;
    std::function<void()> m_changed;
    std::vector<float> m_detailedPeaks;
    std::optional<Request> m_completed;
    std::optional<Request> m_running;
    TaskHandle m_read;
    bool m_drewDetailed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
