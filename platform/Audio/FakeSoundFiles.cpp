/*
 * Puts switchable failures in front of another sound file facility. `create` and `open` check the
 * switches under the lock and then pass the call on. Created writers are wrapped so that each
 * write first asks the shared owner whether it is the one to fail; readers are returned unwrapped.
 */
#include "platform/Audio/FakeSoundFiles.h"

namespace quillfen {

namespace {

const std::string unavailableMessage = "Audio files are not available on this system: the module is missing.";

} // namespace

class FakeSoundFiles::Writer final : public SoundFileWriter {
public:
    Writer(FakeSoundFiles& owner, std::unique_ptr<SoundFileWriter> inner)
        : m_owner(owner)
        , m_inner(std::move(inner))
    {
    }
    Result<void, std::string> write(const float* interleaved, std::size_t frames) override
    {
        // A failing block never reaches the inner writer, so the file lacks that block but can
        // still be continued and closed.
        if (auto failure = m_owner.failureForNextWrite())
            return Failure(*failure);
        return m_inner->write(interleaved, frames);
    }
    Result<void, std::string> close() override { return m_inner->close(); }

private:
    // A plain reference: the facility must outlive every writer it made.
    FakeSoundFiles& m_owner;
    std::unique_ptr<SoundFileWriter> m_inner;
};

void FakeSoundFiles::setUnavailable(bool unavailable)
{
    std::lock_guard guard(m_lock);
    m_unavailable = unavailable;
}

void FakeSoundFiles::setCreateFailure(std::optional<std::string> message)
{
    std::lock_guard guard(m_lock);
    m_createFailure = std::move(message);
}

void FakeSoundFiles::setWriteFailure(std::size_t block, std::string message)
{
    std::lock_guard guard(m_lock);
    // Replaces any earlier choice but does not restart the count, so a number already passed never
    // fires.
    m_writeFailure = std::make_pair(block, std::move(message));
}

std::vector<std::string> FakeSoundFiles::createdPaths() const
{
    std::lock_guard guard(m_lock);
    return m_created;
}

std::optional<std::string> FakeSoundFiles::failureForNextWrite()
{
    std::lock_guard guard(m_lock);
    // Advances on failing writes too, so a failure happens once: with block 2 set, the third write
    // fails and the fourth goes through.
    const std::size_t index = m_writes++;
    if (m_writeFailure && m_writeFailure->first == index)
        return m_writeFailure->second;
    return std::nullopt;
}

Result<std::unique_ptr<SoundFileWriter>, std::string> FakeSoundFiles::create(
    const std::string& path, SoundFileContainer container, int sampleRate, int channels)
{
    {
        std::lock_guard guard(m_lock);
        if (m_unavailable)
            return Failure(unavailableMessage);
        // Logged after the unavailable check and before the create failure: a path refused by the
        // latter is in the log, one refused by the former is not.
        m_created.push_back(path);
        if (m_createFailure)
            return Failure(*m_createFailure);
    }
    // Runs after the lock is released, so slow file work does not hold up other threads.
    auto inner = m_inner->create(path, container, sampleRate, channels);
    if (!inner)
        return Failure(inner.error());
    return std::unique_ptr<SoundFileWriter>(std::make_unique<Writer>(*this, std::move(inner).value()));
}

Result<std::unique_ptr<SoundFileReader>, std::string> FakeSoundFiles::open(const std::string& path)
{
    {
        std::lock_guard guard(m_lock);
        if (m_unavailable)
            return Failure(unavailableMessage);
    }
    return m_inner->open(path);
}

} // namespace quillfen
