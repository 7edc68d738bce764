#pragma once

#include "core/Result.h"

#include <memory>
#include <string>

namespace quillfen {

class AudioSystem;
class AudioFilePlayer;

// A clip that plays until it ends or is stopped; dropping it stops it too.
class VocabularyPlayingClip {
public:
    virtual ~VocabularyPlayingClip() = default;
    virtual void stop() = 0;
};

// Why a clip did not start: the player could not be made over the clip (with the system's description
// of why), or it was made but did not start.
struct VocabularyClipPlayFailure {
    enum class Kind { creationFailed, startFailed };
    Kind kind = Kind::creationFailed;
    std::string description; // creationFailed only

    bool operator==(const VocabularyClipPlayFailure&) const = default;
};

// Plays recorded pronunciations (MP3 bytes held in memory). Main thread only.
class VocabularyClipPlayer {
public:
    virtual ~VocabularyClipPlayer() = default;
    virtual Result<std::unique_ptr<VocabularyPlayingClip>, VocabularyClipPlayFailure> play(const std::string& clip) = 0;
};

// The player over the program's sound system: FFmpeg decodes the clip from memory and an output
// stream named "Vocabulary pronunciation" plays it. The stream is made only when a clip plays.
class AudioVocabularyClipPlayer final : public VocabularyClipPlayer {
public:
    explicit AudioVocabularyClipPlayer(std::shared_ptr<AudioSystem> system);
    Result<std::unique_ptr<VocabularyPlayingClip>, VocabularyClipPlayFailure> play(const std::string& clip) override;

private:
    std::shared_ptr<AudioSystem> m_system;
};

} // namespace quillfen
