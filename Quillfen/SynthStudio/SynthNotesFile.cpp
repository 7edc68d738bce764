/*
 * Saves a note store as a header and fixed-size records, and loads it back with full checking.
 * Both directions work through one buffer of a page's worth of records, so memory use stays flat
 * however long the track is. The reader is told how many notes to expect and tests that number
 * against the file size and the header before it builds a store. Each record is then validated
 * before it is stored, and the store is handed out only once all have passed.
 */
#include "Quillfen/SynthStudio/SynthNotesFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace {

// Four magic bytes and the eight-byte count. A record is 8 + 8 + 4 + 4 + 4 bytes, so the sizes,
// the order of the writes and the reader's offsets must change together.
constexpr std::size_t headerSize = 12;
constexpr std::size_t recordSize = 28;
constexpr char magic[4] = {'H', 'V', 'N', '2'};

SynthStudioFileError fileSystemError(int code)
{
    return {SynthStudioFileError::Kind::fileSystem, std::strerror(code)};
}

// Copies the bit pattern rather than converting the value, so a double comes back exactly. The
// int64 count 1,024 is written as 0, 4 and six zero bytes.
template <typename T> void putLittleEndian(std::vector<unsigned char>& out, T value)
{
    std::uint64_t bits = 0;
    static_assert(sizeof(T) <= sizeof(bits));
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

template <typename T> T getLittleEndian(const unsigned char* in)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

Result<void, SynthStudioFileError> writeSynthNotes(const SynthNoteStorage& storage, const std::string& path)
{
    // Create (or empty) the file first, owner-only; a failure here shows in the open that follows.
    if (const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        created >= 0)
        ::close(created);
    // "r+b" never creates a file, so a new one gets its permissions from the open above.
    File file(std::fopen(path.c_str(), "r+b"));
    if (!file)
        return Failure(fileSystemError(errno));
    const auto write = [&](const std::vector<unsigned char>& bytes) {
        // Flushing after each block brings out a failed write here, while errno still describes
        // it.
        return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
    };
    std::vector<unsigned char> buffer;
    buffer.reserve(recordSize * SynthNoteStorage::pageCapacity);
    buffer.insert(buffer.end(), magic, magic + 4);
    putLittleEndian<std::int64_t>(buffer, storage.count);
    if (!write(buffer))
        return Failure(fileSystemError(errno));
    // A write that fails partway leaves a file shorter than its count calls for, which
    // readSynthNotes refuses by its size. An empty store writes the 12 header bytes alone.
    for (std::int64_t start = 0; start < storage.count; start += SynthNoteStorage::pageCapacity) {
        buffer.clear();
        const std::int64_t end = std::min(start + SynthNoteStorage::pageCapacity, storage.count);
        for (std::int64_t i = start; i < end; ++i) {
            const auto& note = storage.at(i);
            putLittleEndian(buffer, note.beat);
            putLittleEndian(buffer, note.duration);
            putLittleEndian(buffer, note.id);
            putLittleEndian(buffer, note.seed);
            buffer.push_back(note.pitch);
            buffer.push_back(note.velocity);
            buffer.push_back(note.channel);
            buffer.push_back(0);
        }
        if (!write(buffer))
            return Failure(fileSystemError(errno));
    }
    return {};
}

Result<std::shared_ptr<SynthNoteStorage>, SynthStudioFileError> readSynthNotes(
    const std::string& path, std::int64_t expectedCount)
{
    const auto corrupt = [] { return Failure(SynthStudioFileError::corrupt()); };
    // Must come before the size check, where a negative count would turn into a huge unsigned
    // number.
    if (expectedCount < 0 || expectedCount > SynthNoteStorage::maximumNotes)
        return corrupt();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return Failure(SynthStudioFileError{SynthStudioFileError::Kind::fileSystem, error.message()});
    // Two notes need exactly 12 + 56 = 68 bytes; a cut-off file or extra bytes at the end are
    // refused before anything is read.
    if (size != headerSize + recordSize * static_cast<std::uintmax_t>(expectedCount))
        return corrupt();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return Failure(fileSystemError(errno));
    std::vector<unsigned char> buffer(recordSize * SynthNoteStorage::pageCapacity);
    const auto read = [&](std::size_t bytes) -> std::optional<std::size_t> {
        const std::size_t got = std::fread(buffer.data(), 1, bytes, file.get());
        // A short read without a stream error is the end of the file. It is returned as a count,
        // so the callers can report corruption instead of a file system error.
        if (got < bytes && std::ferror(file.get()))
            return std::nullopt;
        return got;
    };
    const auto header = read(headerSize);
    if (!header)
        return Failure(fileSystemError(errno));
    if (*header < headerSize || std::memcmp(buffer.data(), magic, 4) != 0
        || getLittleEndian<std::int64_t>(buffer.data() + 4) != expectedCount)
        return corrupt();
    auto storage = std::make_shared<SynthNoteStorage>();
    // Below any allowed beat, so the first note passes the order test and is held to `beat >= 0`
    // alone.
    double previousBeat = -1.0;
    while (storage->count < expectedCount) {
        const auto k = static_cast<std::size_t>(
            std::min<std::int64_t>(expectedCount - storage->count, SynthNoteStorage::pageCapacity));
        const auto got = read(recordSize * k);
        if (!got)
            return Failure(fileSystemError(errno));
        if (*got < recordSize * k)
            return corrupt();
        // One page for each block is enough: all blocks but the last are full, so block n fills
        // page n exactly. store() needs the page to be there.
        storage->addPage();
        for (std::size_t r = 0; r < k; ++r) {
            const unsigned char* record = buffer.data() + r * recordSize;
            SynthTrackNote note;
            note.beat = getLittleEndian<double>(record);
            note.duration = getLittleEndian<double>(record + 8);
            // The id at offset 16 is passed over, since ids are given out anew below.
            note.seed = getLittleEndian<std::uint32_t>(record + 20);
            note.pitch = record[24];
            note.velocity = record[25];
            note.channel = record[26];
            // Equal beats are allowed. The finite tests matter for infinity in particular, and the
            // sum limit keeps every end within 1e9 beats.
            const bool valid = std::isfinite(note.beat) && std::isfinite(note.duration) && note.beat >= previousBeat
                && note.duration > 0 && note.beat >= 0 && note.beat + note.duration <= 1e9 && note.pitch <= 127
                && note.velocity >= 1 && note.velocity <= 127 && note.channel <= 15;
            if (!valid)
                return corrupt();
            // Numbering in file order keeps notes on the same beat sorted by id, as storage order
            // demands.
            note.id = static_cast<std::uint32_t>(storage->count + 1);
            storage->store(note, storage->count);
            ++storage->count;
            previousBeat = note.beat;
        }
    }
    return storage;
}

} // namespace quillfen
