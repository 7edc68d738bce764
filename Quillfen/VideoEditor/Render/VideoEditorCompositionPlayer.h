#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/VideoEditor/Render/VideoEditorAudioRenderer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorPreviewFrames.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AudioSystem;
class Clock;
class TimeStretching;
class VideoMedia;

// The editor's preview player. It plays a render composition (or, for the trim preview, a media file
// itself): frames are drawn on a small pool of worker threads, each with its own frame renderer, into
// a few reused buffers, at the size the views show the picture at (`setPictureSize`), and handed to
// the frame sink on the main thread; while no view shows the picture none is drawn (the sound plays
// alone). The workers share one reader per source file and decode in the
// order they took their frames, so a movie is decoded once; the sound is rendered block by
// block on a worker of its own that keeps a short ring of sound ahead of an output stream of the audio
// layer. While sound plays, the frames of sound the audio device has consumed are the playhead (it
// waits for the first block); without sound (or when no output can be started) the clock is. A frame
// that is drawn too late for its time is dropped, and no more frames are asked for than there are
// workers, so a slow source never makes a queue grow. A new audio mix of the item is rendered from the next block on
// (the blocks already ahead of the device, about 85 ms at the defaults, play out first). Paused, or without an item,
// nothing runs: no timer, no sound stream, and the workers wait; 1.5 s after the last frame was drawn the
// workers end, the readers close (their decoders' threads with them) and the spare buffers go, so that an
// idle player holds the frame it shows and nothing more.
//
// Every call comes from the main thread, which needs a Qt event loop: finished frames and the end of
// the item arrive through it.
class VideoEditorCompositionPlayer final : public VideoEditorCompositionPlayback {
public:
    // Receives each frame shown (shared and never changed while anyone holds it), or none when no item
    // shows a picture. Called on the main thread.
    using FrameSink = std::function<void(std::shared_ptr<const VideoImage>)>;

    struct Options {
        int workers = 2;
        int sampleRate = 48000;
        std::size_t audioBlockFrames = 1024;
        // How many blocks of sound are kept ahead of the audio device.
        std::size_t audioBlocksAhead = 4;
        // Opens the sound of source files (the audio layer's file decoder when none is given).
        VideoEditorAudioSourceOpener audioSources;
        // Makes the time stretchers of pitch-keeping lanes (the system's when none is given).
        TimeStretching* stretching = nullptr;
    };

    // Without an audio system (`audio` none) nothing sounds and the clock moves the playhead.
    VideoEditorCompositionPlayer(
        VideoMedia& media, AudioSystem* audio, std::shared_ptr<Clock> clock, FrameSink sink, Options options);
    VideoEditorCompositionPlayer(
        VideoMedia& media, AudioSystem& audio, std::shared_ptr<Clock> clock, FrameSink sink, Options options);
    VideoEditorCompositionPlayer(VideoMedia& media, AudioSystem& audio, std::shared_ptr<Clock> clock, FrameSink sink);
    ~VideoEditorCompositionPlayer() override;
    VideoEditorCompositionPlayer(const VideoEditorCompositionPlayer&) = delete;
    VideoEditorCompositionPlayer& operator=(const VideoEditorCompositionPlayer&) = delete;

    std::shared_ptr<VideoEditorBuiltComposition> currentItem() const override;
    void replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition> composition) override;
    void replaceCurrentItemWithFile(const std::string& path) override;
    void play() override;
    void pause() override;
    void seek(double seconds) override;
    std::optional<double> currentTime() const override;
    void setPlayedToEndHandler(std::function<void()> handler) override;
    void redrawShownFrame() override;
    void setPictureSize(const void* presenter, int width, int height) override;
    void finishDrawing() override;

    bool isPlaying() const;
    // The frame shown last (none before the first, and after the item was removed).
    std::shared_ptr<const VideoImage> shownFrame() const;

    // What the player holds at the moment, for its owner's diagnostics and its tests: frames being drawn
    // or drawn and waiting for their time, frames dropped because they came too late, the frame buffers
    // made so far, and the sound rendered ahead of the audio device.
    struct Statistics {
        std::size_t framesInFlight = 0;
        std::size_t framesWaiting = 0;
        bool stillPending = false; // a seek's or redraw's frame waits for a worker
        std::size_t framesDropped = 0;
        std::size_t frameBuffers = 0;
        std::size_t audioFramesAhead = 0;
        bool playsSound = false;
        // The drawing threads running, and the frame readers open (their decoders' threads with them).
        std::size_t workerThreads = 0;
        std::size_t openReaders = 0;
    };
    Statistics statistics() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A frame sink that writes `frames`, which must outlive the player.
VideoEditorCompositionPlayer::FrameSink videoEditorFrameSink(VideoEditorPreviewFrames& frames);

// The player the render engine plays its compositions with (silent without an audio system).
std::unique_ptr<VideoEditorCompositionPlayback> makeVideoEditorCompositionPlayer(
    VideoMedia& media, AudioSystem* audio, std::shared_ptr<Clock> clock, VideoEditorCompositionPlayer::FrameSink sink);

} // namespace quillfen
