/*
 * Turns MP3 bytes held in memory into a sounding clip: play() builds one AudioFilePlayer per clip,
 * opens the bytes, starts it, and hands ownership to the caller inside a PlayingAudioClip. A
 * failure at any step returns before that wrapper exists, so the half-made player is destroyed on
 * the way out.
 */
#include "Quillfen/Vocabulary/VocabularyClipPlayer.h"

#include "platform/Audio/AudioFilePlayer.h"

namespace quillfen {

namespace {

class PlayingAudioClip final : public VocabularyPlayingClip {
public:
    explicit PlayingAudioClip(std::unique_ptr<AudioFilePlayer> player)
        : m_player(std::move(player))
    {
    }
    ~PlayingAudioClip() override { stop(); }

    void stop() override
    {
        // Null after the first stop, so a later stop() or the destructor does nothing more.
        if (m_player) {
            m_player->close();
            m_player.reset();
        }
    }

private:
    std::unique_ptr<AudioFilePlayer> m_player;
};

} // namespace

AudioVocabularyClipPlayer::AudioVocabularyClipPlayer(std::shared_ptr<AudioSystem> system)
    : m_system(std::move(system))
{
}

Result<std::unique_ptr<VocabularyPlayingClip>, VocabularyClipPlayFailure> AudioVocabularyClipPlayer::play(
    const std::string& clip)
{
    if (!m_system) {
        return Failure(VocabularyClipPlayFailure{
            VocabularyClipPlayFailure::Kind::creationFailed, "No sound system is available."});
    }
    auto player = std::make_unique<AudioFilePlayer>(m_system, "Vocabulary pronunciation");
    // The player gets its own copy of the bytes; the caller's string need not outlive this call.
    if (auto opened = player->openData(std::make_shared<const std::string>(clip)); !opened) {
        return Failure(VocabularyClipPlayFailure{VocabularyClipPlayFailure::Kind::creationFailed, opened.error()});
    }
    // Opposite sense to openData(): a result that tests true here means the clip did not start.
    if (player->play()) {
        return Failure(VocabularyClipPlayFailure{VocabularyClipPlayFailure::Kind::startFailed, {}});
    }
    return std::unique_ptr<VocabularyPlayingClip>(std::make_unique<PlayingAudioClip>(std::move(player)));
}

} // namespace quillfen
