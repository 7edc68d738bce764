// The overview waveforms of the clips: read off the main thread from each clip's source file and shared
// by every clip of that file that still lacks one.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include "Quillfen/ClipEditor/WaveformPeakLoader.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"

namespace quillfen {

namespace {

QCoro::Task<Result<std::vector<float>, std::string>> readPeaks(std::string path, int count, CancellationToken token)
{
    auto loading = loadWaveformPeaks(std::move(path), count, std::nullopt, token);
    auto peaks = co_await std::move(loading);
    if (!peaks)
        co_return Failure(peaks.error().message);
    co_return std::move(peaks).value();
}

} // namespace

void VideoEditorModel::startWaveformTask(const Uuid& clipID, const std::string& url)
{
    if (const auto running = m_waveformTasks.find(clipID); running != m_waveformTasks.end())
        running->second.cancel();
    const WaveformLoader load = m_waveformLoader ? m_waveformLoader : WaveformLoader(readPeaks);
    const std::weak_ptr<bool> alive = m_alive;
    // The peaks go to the clips that read the same file: a descriptor path that reads another file by the
    // time they come (its file closed and the number given to another) is not that file.
    const std::string source = videoEditorMediaIdentity(url);
    TaskHandle task
        = TaskHandle::start([this, alive, load, clipID, url, source](CancellationToken token) -> QCoro::Task<> {
              auto peaks = co_await load(url, VideoEditorClip::maximumWaveformPeaks, token);
              if (alive.expired() || token.isCancelled())
                  co_return;
              m_waveformTasks.erase(clipID);
              if (!peaks || peaks.value().empty() || videoEditorMediaIdentity(url) != source)
                  co_return;
              bool changed = false;
              clips.mutate([&](std::vector<VideoEditorClip>& list) {
                  for (VideoEditorClip& clip : list) {
                      const bool lacksWaveform = clip.waveformPeaks.size() < VideoEditorClip::maximumWaveformPeaks;
                      if (clip.mediaPath() == url && clip.hasAudio && lacksWaveform) {
                          clip.waveformPeaks = peaks.value();
                          changed = true;
                      }
                  }
              });
              if (!changed)
                  co_return;
              selectedGapBeforeClipID = std::nullopt;
              if (!isRestoringProject)
                  noteProjectEdited();
          });
    // A load that ended at once has already left the table.
    if (!task.isFinished())
        m_waveformTasks[clipID] = std::move(task);
}

void VideoEditorModel::cancelWaveformTask(const Uuid& clipID)
{
    if (const auto running = m_waveformTasks.find(clipID); running != m_waveformTasks.end()) {
        running->second.cancel();
        m_waveformTasks.erase(running);
    }
}

} // namespace quillfen
