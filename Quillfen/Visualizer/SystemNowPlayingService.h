#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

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
// fetch, never before.
class SystemNowPlayingClient {
public:
    static constexpr int togglePlayPauseCommand = 2;
    static constexpr int nextTrackCommand = 4;
    static constexpr int previousTrackCommand = 5;
    // The largest artwork file read.
    static constexpr qint64 maximumArtworkBytes = 8 * 1024 * 1024;

    // The session bus when `busAddress` is empty.
    explicit SystemNowPlayingClient(std::string busAddress = {});
    virtual ~SystemNowPlayingClient();
    SystemNowPlayingClient(const SystemNowPlayingClient&) = delete;
    SystemNowPlayingClient& operator=(const SystemNowPlayingClient&) = delete;

    // The picked player's item; none when no player publishes a title.
    virtual QCoro::Task<std::optional<SystemNowPlayingItem>> fetchItem();
    // Sends previous (5), play/pause (2) or next (4) to the picked player; false when there is none, the
    // command is another or the message cannot be sent.
    virtual bool sendCommand(int command);

private:
    struct Private;
    std::shared_ptr<Private> d;
};

// The observable now-playing item, polled while a view runs `monitor`.
class SystemNowPlayingService {
public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    static constexpr std::chrono::milliseconds minimumRefreshSpacing{1500};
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
    void replaceClient(std::unique_ptr<SystemNowPlayingClient> client) { m_client = std::move(client); }
    // Fetches at once and then every 2 s (skipping a fetch while one runs or within 1.5 s of the last)
    // until `token` is cancelled.
    QCoro::Task<> monitor(CancellationToken token);
    // Sends a command to the player; when it was sent, fetches again 0.35 s later.
    void sendCommand(int command);
    QCoro::Task<> refreshAfterCommand();

private:
    void fetch();
    void apply(std::optional<SystemNowPlayingItem> next);

    std::unique_ptr<SystemNowPlayingClient> m_client;
    std::shared_ptr<Clock> m_clock;
    bool m_refreshIsInFlight = false;
    std::optional<MonotonicTime> m_lastRefresh;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
