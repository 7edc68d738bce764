#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class HttpTransport;

// What a media player of the desktop is playing.
struct SystemNowPlayingItem {
    std::string title; // never empty, trimmed
    std::optional<std::string> artist; // trimmed; absent when missing or empty
    std::optional<std::string> album;
    std::optional<QByteArray> artworkData; // the artwork image file's bytes
    std::optional<bool> isPlaying; // absent when the player reports no playback status

    // Artist and album, those present, joined by " · "; absent when neither is.
    std::optional<std::string> subtitle() const;
    bool operator==(const SystemNowPlayingItem&) const = default;
};

// The item for a player's answer: none without a title that is non-empty once trimmed of whitespace
// and newlines; empty artist and album texts count as absent. `playbackStatus` is the player's
// "Playing", "Paused" or "Stopped".
std::optional<SystemNowPlayingItem> makeSystemNowPlayingItem(const std::string& title,
    const std::optional<std::string>& artist, const std::optional<std::string>& album,
    std::optional<QByteArray> artworkData, const std::optional<std::string>& playbackStatus);

// The desktop's media players (MPRIS, org.mpris.MediaPlayer2.* on the session bus). A fetch asks every
// player for its state and picks one: the first that plays, else the first that is paused, else the
// first (by bus name); commands go to the player the last fetch picked. D-Bus is reached on the first
// fetch or watch, never before. Artwork given as a local file is read off the main thread; artwork at
// an http(s) address is fetched through `http` (none: not fetched); both within
// `maximumArtworkBytes`, and an address is read once until the player names another.
class SystemNowPlayingClient {
public:
    static constexpr int togglePlayPauseCommand = 2;
    static constexpr int nextTrackCommand = 4;
    static constexpr int previousTrackCommand = 5;
    // The largest artwork file read.
    static constexpr qint64 maximumArtworkBytes = 8 * 1024 * 1024;
    // How long an artwork download may go without data, and how long it may take in all.
    static constexpr std::chrono::milliseconds artworkStallTimeout{5000};
    static constexpr std::chrono::milliseconds artworkTimeout{15000};

    // The session bus when `busAddress` is empty.
    explicit SystemNowPlayingClient(std::string busAddress = {}, std::shared_ptr<HttpTransport> http = {});
    virtual ~SystemNowPlayingClient();
    SystemNowPlayingClient(const SystemNowPlayingClient&) = delete;
    SystemNowPlayingClient& operator=(const SystemNowPlayingClient&) = delete;

    // The picked player's item; none when no player publishes a title.
    virtual QCoro::Task<std::optional<SystemNowPlayingItem>> fetchItem();
    // Sends previous (5), play/pause (2) or next (4) to the picked player; false when there is none, the
    // command is another or the message cannot be sent.
    virtual bool sendCommand(int command);
    // Calls `changed` on this thread whenever a player comes or goes or tells of a change of its
    // playback state or track, until `stopWatching`; false when the bus cannot be watched.
    virtual bool watchChanges(std::function<void()> changed);
    virtual void stopWatching();

private:
    struct Private;
    std::shared_ptr<Private> d;
};

// The observable now-playing item, kept while a view runs `monitor`: fetched when the monitor starts
// and again whenever the players tell of a change, never on a timer.
class SystemNowPlayingService {
public:
    static constexpr std::chrono::milliseconds refreshDelayAfterCommand{350};

    SystemNowPlayingService(std::unique_ptr<SystemNowPlayingClient> client, std::shared_ptr<Clock> clock);
    ~SystemNowPlayingService();

    Observable<std::optional<SystemNowPlayingItem>> item;
    // Called when `item` changes between absent and present.
    std::function<void()> availabilityDidChange;

    bool isAvailable() const { return item.peek().has_value(); }
    // Whether commands can reach the players at all.
    bool canSendCommands() const { return m_client != nullptr; }
    // Talks to other players from now on (none: no players, no commands).
    void replaceClient(std::unique_ptr<SystemNowPlayingClient> client);
    // Fetches at once and then after each change the players tell of (changes told while a fetch
    // runs are fetched once it ends) until `token` is cancelled.
    QCoro::Task<> monitor(CancellationToken token);
    // Sends a command to the player; when it was sent, fetches again 0.35 s later. Without a client,
    // nothing.
    void sendCommand(int command);
    QCoro::Task<> refreshAfterCommand();

private:
    void watchClient();
    void refresh();
    void fetch();
    void apply(std::optional<SystemNowPlayingItem> next);

    std::unique_ptr<SystemNowPlayingClient> m_client;
    std::shared_ptr<Clock> m_clock;
    bool m_refreshIsInFlight = false;
    bool m_refreshIsDue = false;
    int m_monitors = 0; // monitors running
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
