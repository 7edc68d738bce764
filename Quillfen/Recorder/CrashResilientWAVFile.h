#pragma once

#include "core/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillfen {

// The largest data size whose RIFF size still fits in 32 bits (2^32 - 37).
inline constexpr std::uint64_t maximumWAVDataBytes = 4294967259ULL;

// The canonical 44-byte header of 16-bit integer PCM with `dataBytes` of data (capped at
// `maximumWAVDataBytes`). Formats the header cannot describe (2^15 channels or more, a byte rate above
// 32 bits) give nothing.
std::optional<std::array<std::uint8_t, 44>> wavHeader(
    std::uint64_t dataBytes, std::uint32_t sampleRate, std::uint16_t channelCount);

// The file operations of the recorder's writers: the system's calls, replaceable so that tests can
// make any of them fail and benchmarks can slow the disk down. Each returns the system's result
// (-1 with errno on failure).
class RecorderFileOperations {
public:
    virtual ~RecorderFileOperations() = default;
    // Creates (or empties) the file and opens it for reading and writing.
    virtual int create(const std::string& path);
    virtual long writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
    virtual int synchronize(int fd);
    virtual int close(int fd);
    // Writes `contents` to `path` atomically (aside, then moved into place; never through a link there);
    // 0 or the errno.
    virtual int saveAtomically(const std::string& path, std::string_view contents);
    // Removes the file `path` (a link there itself); 0 or the errno.
    virtual int remove(const std::string& path);
    // The system's calls.
    static std::shared_ptr<RecorderFileOperations> system();
};

// One WAV part file that is a playable file at every moment while it grows: the header is written
// first, PCM is appended as it comes, and once per second of audio (counted in bytes of the file's
// format) the header is rewritten with the sizes reached and the file is forced to the disk. A crash
// therefore leaves a header at most one second of audio behind the data, which the start-up repair
// brings up to date. Used by one thread at a time.
class CrashResilientWAVFile {
public:
    // Creates the file (replacing one of that name) with the header of an empty file and forces it to
    // the disk; the system's message on failure (a file made before the failure stays).
    static Result<std::unique_ptr<CrashResilientWAVFile>, std::string> create(std::string path,
        std::uint32_t sampleRate, std::uint16_t channelCount,
        std::shared_ptr<RecorderFileOperations> operations = RecorderFileOperations::system());
    ~CrashResilientWAVFile();
    CrashResilientWAVFile(const CrashResilientWAVFile&) = delete;
    CrashResilientWAVFile& operator=(const CrashResilientWAVFile&) = delete;

    // Appends whole frames. A failed write leaves the counters as they were; a failed checkpoint is
    // reported after the bytes were written and counted, and is tried again at the next append.
    Result<void, std::string> append(const std::uint8_t* data, std::size_t size);
    // Rewrites the header for the data written so far and forces the file to the disk.
    Result<void, std::string> checkpoint();
    // A last checkpoint, then the file is closed; the header is final after a successful close.
    Result<void, std::string> close();

    const std::string& path() const { return m_path; }
    std::uint32_t sampleRate() const { return m_sampleRate; }
    std::uint16_t channelCount() const { return m_channelCount; }
    std::uint64_t dataBytes() const { return m_dataBytes; }
    std::uint64_t bytesSinceCheckpoint() const { return m_bytesSinceCheckpoint; }
    // One second of audio in the file's format.
    std::uint64_t bytesPerSecond() const { return std::uint64_t(m_sampleRate) * m_channelCount * 2; }

private:
    CrashResilientWAVFile(std::string path, std::uint32_t sampleRate, std::uint16_t channelCount,
        std::shared_ptr<RecorderFileOperations> operations);

    std::string m_path;
    std::uint32_t m_sampleRate;
    std::uint16_t m_channelCount;
    std::shared_ptr<RecorderFileOperations> m_operations;
    int m_fd = -1;
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_bytesSinceCheckpoint = 0;
};

} // namespace quillfen
