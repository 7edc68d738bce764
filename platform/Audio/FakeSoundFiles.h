#pragma once

#include "platform/Audio/SoundFiles.h"

#include <mutex>
#include <optional>
#include <vector>

namespace quillfen {

// Sound files for tests: passes to a real facility (the system's unless another is given) and lets a
// test make the facility unavailable, make creating fail, or make the n-th block written fail. Keeps a
// log of the paths created. Any thread.
class FakeSoundFiles final : public SoundFiles {
public:
    explicit FakeSoundFiles(SoundFiles* inner = &SoundFiles::system())
        : m_inner(inner)
    {
    }

    // Every call fails as a facility whose module cannot be opened does.
    void setUnavailable(bool unavailable);
    void setCreateFailure(std::optional<std::string> message);
    // The write call number `block` (0-based, counted over every writer) fails with `message`.
    void setWriteFailure(std::size_t block, std::string message);
    std::vector<std::string> createdPaths() const;

    Result<std::unique_ptr<SoundFileWriter>, std::string> create(
        const std::string& path, SoundFileContainer container, int sampleRate, int channels) override;
    Result<std::unique_ptr<SoundFileReader>, std::string> open(const std::string& path) override;

private:
    class Writer;
    std::optional<std::string> failureForNextWrite();

    SoundFiles* m_inner;
    mutable std::mutex m_lock;
    bool m_unavailable = false;
    std::optional<std::string> m_createFailure;
    std::optional<std::pair<std::size_t, std::string>> m_writeFailure;
    std::size_t m_writes = 0;
    std::vector<std::string> m_created;
};

} // namespace quillfen
