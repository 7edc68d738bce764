#pragma once

#include "Quillfen/Podcasts/PodcastRestartState.h"

#include "Quillfen/Foundation/SettingsStore.h"

#include <memory>

namespace quillfen {

// The podcast directory and feed client; the podcast model keeps it.
class PodcastClientProtocol {
public:
    virtual ~PodcastClientProtocol() = default;
};

// The client until the podcast feature provides it: it reaches no directory and no feed.
class UnavailablePodcastClient final : public PodcastClientProtocol { };

// The podcast card's model. Playback is not available on this build yet.
class PodcastCatcherModel {
public:
    PodcastCatcherModel(SettingsStore* defaults, std::shared_ptr<PodcastClientProtocol> client)
        : m_defaults(defaults)
        , m_client(std::move(client))
    {
    }
    SettingsStore* defaults() const { return m_defaults; }
    const std::shared_ptr<PodcastClientProtocol>& client() const { return m_client; }
    bool isPlaying() const { return false; }
    // Stops episode playback.
    void stop() { ++m_stopCount; }
    int stopCount() const { return m_stopCount; }
    // The player's restart snapshot: the state last restored (nothing playing until then).
    PodcastRestartState restartState() const { return m_restartState; }
    void restore(const PodcastRestartState& state) { m_restartState = state; }

private:
    SettingsStore* m_defaults = nullptr;
    std::shared_ptr<PodcastClientProtocol> m_client;
    int m_stopCount = 0;
    PodcastRestartState m_restartState;
};

} // namespace quillfen
