#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Result.h"

#include <QColor>
#include <QCoroTask>
#include <QRectF>
#include <QWidget>

namespace quillfen {

class Clock;
class KeyedTask;

// A magnified waveform of a clip's sound around the playhead: six seconds centred on it, a red playhead
// line in the middle and the times of the playhead and of 3 s either side beneath. The bars come from
// fine peaks (one per 10 ms) read in the background from the clip's media for a nine-second window
// holding the visible one, and from the clip's overview peaks until they arrive and wherever they do not
// reach. A read starts only while the view is shown, when the playhead crosses a 3-second boundary of
// the clip's own time or the clip's media or speed map changes, and only after 0.12 s without another
// such change. Main thread only.
class VideoEditorCursorWaveform final : public QWidget {
    Q_OBJECT

public:
    // Reads one peak per source second of `times` from the file at `path` (`count` is ignored when
    // times are given); cancelled through the token.
    using PeakLoader = std::function<QCoro::Task<Result<std::vector<float>, AudioEditorError>>(
        std::string path, int count, std::optional<std::vector<double>> times, CancellationToken token)>;

    // What one fine-peak read is for: the media file, the clip's speed map, the start of the
    // nine-second window in the clip's own time and the file's media identity (an open file's descriptor
    // path names the file it read when the clip was given).
    struct Request {
        std::string url;
        VideoEditorTimeMap timeMap;
        double start = 0;
        std::string source;

        bool operator==(const Request&) const = default;
    };

    static constexpr double windowSeconds = 6;
    static constexpr double requestSeconds = 9;
    static constexpr int fineSteps = 900;

    // `loader` defaults to the clip editor's peak reader, which decodes through the media layer.
    VideoEditorCursorWaveform(VideoEditorClip clip, double clipStart, double currentTime, QColor color, Clock& clock,
        PeakLoader loader = {}, double fontScale = 1.0, QWidget* parent = nullptr);
    ~VideoEditorCursorWaveform() override;

    void setClip(VideoEditorClip clip, double clipStart);
    void setCurrentTime(double currentTime);
    void setColor(QColor color);

    // "—" for a negative or not-a-number time, else whole minutes and the seconds to two decimals:
    // 75.25 gives "1:15.25".
    static QString timeLabel(double seconds);
    // Bar heights of levels at a gain: levels × gain up to 84 % of `height`, the whole window scaled down
    // when a level times the gain passes 1, and at least 1 point (never above the 84 %).
    static std::vector<double> barHeights(const std::vector<double>& levels, double gain, double height);
    // The start of the nine-second window for a playhead at clip time `clipTime`: ⌊t / 3⌋ × 3 − 3.
    static double requestStart(double clipTime);

    // The request for the playhead as it stands.
    Request currentRequest() const;
    const std::optional<Request>& completedRequest() const { return m_completedRequest; }
    const std::vector<float>& detailedPeaks() const { return m_detailedPeaks; }
    // The level at a clip time: from the fine peaks when they belong to the clip's media and speed map
    // and cover the time, else from the overview peaks (0 without any).
    double level(double clipTime) const;
    // The bars of a canvas of `size`: one per two points (at most 600), none before the clip's start or
    // past its end.
    std::vector<QRectF> bars(QSizeF size) const;
    // Where the bars are drawn in the widget: all of it but the label row and the spacing above it.
    QRectF waveformArea() const;
    // Where the time labels are drawn: the row beneath the spacing under the bars.
    QRectF labelRow() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QFont labelFont() const;
    double clipTime() const;
    void changed();

    VideoEditorClip m_clip;
    std::string m_source; // the media identity of the clip's media file
    double m_clipStart = 0;
    double m_currentTime = 0;
    QColor m_color;
    Clock& m_clock;
    PeakLoader m_loader;
    double m_fontScale = 1;
    std::optional<Request> m_completedRequest;
    std::vector<float> m_detailedPeaks;
    std::unique_ptr<KeyedTask> m_load;
};

} // namespace quillfen
