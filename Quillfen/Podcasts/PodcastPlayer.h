#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AudioSystem;

// One episode's audio as the player holds it.
class PodcastPlayerItem {
public:
    explicit PodcastPlayerItem(std::string url)
        : m_url(std::move(url))
    {
    }
    virtual ~PodcastPlayerItem() = default;
    const std::string& url() const { return m_url; }

private:
    std::string m_url;
};

// The podcast model's one player: it holds one item at a time, plays, pauses and seeks it, and tells a
// time observer the position every half second of playback (and once when playback stops by itself).
// Main thread only.
class PodcastPlayer {
public:
    using TimeObserver = std::function<void(double seconds)>;

    virtual ~PodcastPlayer() = default;
    virtual std::shared_ptr<PodcastPlayerItem> makeItem(const std::string& url) = 0;
    // Makes `item` the current one (the previous is dropped); none removes it.
    virtual void replaceCurrentItem(std::shared_ptr<PodcastPlayerItem> item) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    // Above 0 while playing.
    virtual double rate() const = 0;
    virtual double currentTime() const = 0;
    virtual void setTimeObserver(TimeObserver observer) = 0;
    // The item's length in seconds once it is known; nothing when it cannot be loaded.
    virtual QCoro::Task<std::optional<double>> loadDuration(std::shared_ptr<PodcastPlayerItem> item) = 0;
};

// The player over the program's sound output: the item's file or stream (http or https) is opened on a
// thread of its own, decoded ahead by an AudioFilePlayer and played through `audio`. A play or seek asked
// for while the item is still opening takes effect once it is open; an item that cannot be opened or
// played does not play (its rate stays 0). Without a sound system nothing plays.
std::unique_ptr<PodcastPlayer> makeAudioFilePodcastPlayer(std::shared_ptr<AudioSystem> audio);

} // namespace quillfen
