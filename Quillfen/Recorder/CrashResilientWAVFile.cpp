/*
 * Builds WAV headers and writes PCM into a part file so that its header trails the data by a
 * bounded amount. `create` lays down an empty header, `append` places bytes after it and calls
 * `checkpoint` once enough have gathered, and `close` makes a last checkpoint before giving up the
 * descriptor. Disk access goes through `RecorderFileOperations`, whose failures leave their cause
 * in errno, so the message must be built before another system call can change it.
 */
#include "Quillfen/Recorder/CrashResilientWAVFile.h"
#include "Quillfen/Recorder/RecorderSystemError.h"
#include "core/AtomicFile.h"
#include "core/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace {

// Least significant byte first, as RIFF needs, whatever the machine's own order: 192000
// (0x0002EE00) becomes 00 EE 02 00.
void put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::string systemMessage(const char* what)
{
    return recorderSystemMessage(what, errno);
}

} // namespace

std::optional<std::array<std::uint8_t, 44>> wavHeader(
    std::uint64_t dataBytes, std::uint32_t sampleRate, std::uint16_t channelCount)
{
    // Computed in 64 bits so that an oversized rate is seen here instead of wrapping; 48000 Hz in
    // stereo gives 192000. The channel limit keeps `channelCount * 2` within its 16-bit field.
    const std::uint64_t byteRate = std::uint64_t(sampleRate) * channelCount * 2;
    if (channelCount >= 32768 || byteRate > 0xFFFFFFFFULL)
        return std::nullopt;
    // The cap keeps `size + 36` below from wrapping: at the maximum it is exactly 4294967295.
    const auto size = static_cast<std::uint32_t>(std::min(dataBytes, maximumWAVDataBytes));
    std::array<std::uint8_t, 44> header{};
    std::memcpy(header.data(), "RIFF", 4);
    put32(header.data() + 4, size + 36);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(header.data() + 16, 16);
    put16(header.data() + 20, 1);
    put16(header.data() + 22, channelCount);
    put32(header.data() + 24, sampleRate);
    put32(header.data() + 28, static_cast<std::uint32_t>(byteRate));
    put16(header.data() + 32, static_cast<std::uint16_t>(channelCount * 2));
    put16(header.data() + 34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    put32(header.data() + 40, size);
    return header;
}

int RecorderFileOperations::create(const std::string& path)
{
    // The user's alone, and never opened through a link in its place.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

long RecorderFileOperations::writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    // pwrite may take only part of the data or be interrupted by a signal, so the loop continues
    // from the bytes already written. An error after a partial write still returns -1, and the
    // caller can't tell how much landed.
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

int RecorderFileOperations::synchronize(int fd)
{
    // fdatasync also flushes the metadata needed to read the data back, such as a grown file size,
    // but may skip timestamps.
    return ::fdatasync(fd);
}

int RecorderFileOperations::close(int fd)
{
    return ::close(fd);
}

int RecorderFileOperations::saveAtomically(const std::string& path, std::string_view contents)
{
    const auto saved = saveFileAtomically(path, contents);
    // A failure that carries no code becomes EIO, since 0 would read as success.
    return saved ? 0 : (saved.error().code != 0 ? saved.error().code : EIO);
}

int RecorderFileOperations::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::shared_ptr<RecorderFileOperations> RecorderFileOperations::system()
{
    static const auto operations = std::make_shared<RecorderFileOperations>();
    return operations;
}

CrashResilientWAVFile::CrashResilientWAVFile(std::string path, std::uint32_t sampleRate, std::uint16_t channelCount,
    std::shared_ptr<RecorderFileOperations> operations)
    : m_path(std::move(path))
    , m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_operations(std::move(operations))
{
}

CrashResilientWAVFile::~CrashResilientWAVFile()
{
    // Reached with an open descriptor when `close` was never called or its checkpoint failed. No
    // checkpoint is made here, so the header keeps the sizes last written.
    if (m_fd >= 0)
        m_operations->close(m_fd);
}

Result<std::unique_ptr<CrashResilientWAVFile>, std::string> CrashResilientWAVFile::create(std::string path,
    std::uint32_t sampleRate, std::uint16_t channelCount, std::shared_ptr<RecorderFileOperations> operations)
{
    using Made = Result<std::unique_ptr<CrashResilientWAVFile>, std::string>;
    // Checked before the file is touched, because creating it would empty one of the same name. It
    // also makes the unchecked dereferences of `wavHeader` here and in `checkpoint` valid, as the
    // format never changes afterwards.
    if (!wavHeader(0, sampleRate, channelCount))
        return Made(Failure(std::string("A WAV file cannot hold this audio format.")));
    std::unique_ptr<CrashResilientWAVFile> file(
        new CrashResilientWAVFile(std::move(path), sampleRate, channelCount, std::move(operations)));
    file->m_fd = file->m_operations->create(file->m_path);
    if (file->m_fd < 0)
        return Made(Failure(systemMessage("The recording file could not be created")));
    const auto header = *wavHeader(0, sampleRate, channelCount);
    // On failure the message is built before `file` is destroyed, so the destructor's close cannot
    // disturb errno first.
    if (file->m_operations->writeAt(file->m_fd, header.data(), header.size(), 0) < 0)
        return Made(Failure(systemMessage("The recording file could not be written")));
    if (file->m_operations->synchronize(file->m_fd) != 0)
        return Made(Failure(systemMessage("The recording file could not be saved to the disk")));
    return Made(std::move(file));
}

Result<void, std::string> CrashResilientWAVFile::append(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    // The offset comes from the counter, not from the file's end, so bytes left by a failed write
    // are overwritten by the next append.
    if (m_operations->writeAt(m_fd, data, size, 44 + m_dataBytes) < 0)
        return Failure(systemMessage("The recording file could not be written"));
    m_dataBytes += size;
    m_bytesSinceCheckpoint += size;
    // At 48000 Hz in stereo, chunks of 3840 bytes reach the 192000 bytes of one second at the 50th
    // append.
    if (m_bytesSinceCheckpoint >= bytesPerSecond())
        return checkpoint();
    return {};
}

Result<void, std::string> CrashResilientWAVFile::checkpoint()
{
    const auto header = *wavHeader(m_dataBytes, m_sampleRate, m_channelCount);
    // The header goes out before the sync, so one sync covers both the new sizes and the data they
    // describe.
    if (m_operations->writeAt(m_fd, header.data(), header.size(), 0) < 0)
        return Failure(systemMessage("The recording file could not be written"));
    if (m_operations->synchronize(m_fd) != 0)
        return Failure(systemMessage("The recording file could not be saved to the disk"));
    // Reset only after both steps succeed; otherwise the count stays over the limit and the next
    // append that isn't empty tries again.
    m_bytesSinceCheckpoint = 0;
    return {};
}

Result<void, std::string> CrashResilientWAVFile::close()
{
    if (auto done = checkpoint(); !done)
        return done;
    // The member is cleared before the close, so even a failed close is not repeated on a
    // descriptor number the system may have handed out again. A failed checkpoint returns earlier,
    // with the file still open.
    const int fd = std::exchange(m_fd, -1);
    if (m_operations->close(fd) != 0)
        return Failure(systemMessage("The recording file could not be closed"));
    return {};
}

} // namespace quillfen
