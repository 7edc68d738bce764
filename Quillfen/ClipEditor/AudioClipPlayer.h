#pragma once

#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "core/Result.h"

#include <functional>
#include <memory>
#include <string>

namespace quillfen {

class AudioSystem;

// The prepared preview player of one clip: plays its source file through the sound system from a
// position, at a volume, now or after a delay measured on the output itself.
class AudioClipPlayer {
public:
    virtual ~AudioClipPlayer() = default;
    // The source's length in seconds.
    virtual double duration() const = 0;
    // Stops playing; the position stays where it is.
    virtual void stop() = 0;
    // Pauses playing; the position stays where it is.
    virtual void pause() = 0;
    // Linear volume, 0...2.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual double currentTime() const = 0;
    // Starts playing from the current time after `delay` seconds of silence (0: at once).
    virtual void play(double delay = 0) = 0;
    virtual bool isPlaying() const = 0;
};

// Makes a clip's player for a local file (a path), or the reason it cannot be played.
using AudioClipPlayerFactory
    = std::function<Result<std::unique_ptr<AudioClipPlayer>, AudioEditorError>(const std::string& path)>;

// Players that decode with the media layer and play through `system`'s output streams. A player holds
// no decoder thread and no output stream while it does not play.
AudioClipPlayerFactory soundSystemClipPlayers(std::shared_ptr<AudioSystem> system);

} // namespace quillfen
