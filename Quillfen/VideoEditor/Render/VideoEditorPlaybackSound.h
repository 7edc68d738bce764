#pragma once

#include "Quillfen/VideoEditor/Render/VideoEditorAudioRenderer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AudioSystem;

// The sound of one stretch of playback: a worker renders blocks from a timeline frame on and keeps a
// bounded ring of them ahead of an output stream of the audio layer, whose real-time callback only
// copies out of the ring (silence when the worker falls behind; the worker then skips what was not
// heard, so that sound and playhead stay together). The frames the device has consumed since the
// first block was ready are the playhead: the silence it gets before does not count. Made at play and
// destroyed at pause or seek: nothing of it runs while paused.
class VideoEditorPlaybackSound {
public:
    // Makes the renderer the worker draws from; asked again whenever `generation` answers a new value
    // (a new audio mix), on the worker's thread, and the new renderer goes on from the next block.
    struct Source {
        std::function<std::unique_ptr<VideoEditorAudioRenderer>()> makeRenderer;
        std::function<std::uint64_t()> generation;
    };
    struct Settings {
        int sampleRate = 48000;
        std::size_t blockFrames = 1024;
        std::size_t blocksAhead = 4;
    };

    // Starts the sound from timeline frame `firstFrame`; none when the output cannot be started (its
    // failure in `failure`).
    static std::unique_ptr<VideoEditorPlaybackSound> start(
        AudioSystem& audio, Source source, Settings settings, std::int64_t firstFrame, std::string* failure = nullptr);
    ~VideoEditorPlaybackSound();
    VideoEditorPlaybackSound(const VideoEditorPlaybackSound&) = delete;
    VideoEditorPlaybackSound& operator=(const VideoEditorPlaybackSound&) = delete;

    // Frames the device has consumed since the first block was ready.
    std::uint64_t playedFrames() const;
    // Frames rendered and not yet consumed.
    std::size_t framesAhead() const;
    int sampleRate() const;

private:
    struct Ring;
    VideoEditorPlaybackSound() = default;
    std::shared_ptr<Ring> m_ring;
};

} // namespace quillfen
