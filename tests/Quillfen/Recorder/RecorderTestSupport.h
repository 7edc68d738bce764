#pragma once

#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "Quillfen/Recorder/CrashResilientWAVFile.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillfen::recorder_test {

// File operations that fail on demand: the next call of a kind fails with `error` when its switch is
// on (and keeps failing until it is turned off). `discardData` counts PCM writes without storing them.
class FailingFileOperations final : public RecorderFileOperations {
public:
    std::atomic<bool> failCreate{false};
    std::atomic<bool> failAppend{false}; // writes after the header (offset 44 or more)
    std::atomic<bool> failHeaderWrite{false}; // rewrites at offset 0 after the first
    std::atomic<bool> failSync{false};
    std::atomic<bool> failClose{false};
    std::atomic<bool> discardData{false};
    // A full disk whose only free room is what a recording kept for its last manifest: a manifest is
    // saved only once that room has been given back.
    std::atomic<bool> manifestNeedsRoom{false};
    int error = ENOSPC;
    // A disk that stalls: while stalled, every write of audio waits until `resume`.
    std::atomic<int> stalledWrites{0}; // writes waiting now
    void stall()
    {
        std::lock_guard lock(m_stallMutex);
        m_stalled = true;
    }
    void resume()
    {
        {
            std::lock_guard lock(m_stallMutex);
            m_stalled = false;
        }
        m_stallEnded.notify_all();
    }

    int create(const std::string& path) override
    {
        if (failCreate) {
            errno = error;
            return -1;
        }
        return RecorderFileOperations::create(path);
    }
    long writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset) override
    {
        if ((offset >= 44 && failAppend) || (offset == 0 && failHeaderWrite)) {
            errno = error;
            return -1;
        }
        if (offset >= 44 && discardData)
            return static_cast<long>(size);
        if (offset >= 44) {
            std::unique_lock lock(m_stallMutex);
            ++stalledWrites;
            m_stallEnded.wait(lock, [this] { return !m_stalled; });
            --stalledWrites;
        }
        return RecorderFileOperations::writeAt(fd, data, size, offset);
    }
    int synchronize(int fd) override
    {
        if (failSync) {
            errno = error;
            return -1;
        }
        return RecorderFileOperations::synchronize(fd);
    }
    int saveAtomically(const std::string& path, std::string_view contents) override
    {
        const std::string room = path.substr(0, path.rfind('/') + 1) + audioRecordingRoomName;
        if (manifestNeedsRoom && ::access(room.c_str(), F_OK) == 0)
            return ENOSPC;
        return RecorderFileOperations::saveAtomically(path, contents);
    }
    int close(int fd) override
    {
        if (failClose) {
            RecorderFileOperations::close(fd);
            errno = EIO;
            return -1;
        }
        return RecorderFileOperations::close(fd);
    }

private:
    std::mutex m_stallMutex;
    std::condition_variable m_stallEnded;
    bool m_stalled = false;
};

inline std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// A chunk of `bytes` bytes whose 16-bit samples count up from `first`.
inline RecorderPCMChunk countingChunk(
    std::size_t bytes, std::uint32_t rate = 48000, std::uint16_t channels = 2, std::int16_t first = 0)
{
    auto data = std::make_shared<std::vector<std::uint8_t>>(bytes);
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const auto value = static_cast<std::uint16_t>(first + static_cast<std::int16_t>(i / 2));
        (*data)[i] = static_cast<std::uint8_t>(value);
        (*data)[i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return RecorderPCMChunk{data, rate, channels};
}

} // namespace quillfen::recorder_test
