// Writing and reading WAV and CAF files with libsndfile, in a module of its own: libsndfile and the
// codec libraries it brings are loaded with the first file, not when the program starts.

#include "platform/Audio/SoundFiles.h"

#include "core/NewFileMode.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

std::string describe(SNDFILE* file)
{
    return sf_strerror(file);
}

class SndfileWriter final : public SoundFileWriter {
public:
    SndfileWriter(SNDFILE* file, int descriptor)
        : m_file(file)
        , m_descriptor(descriptor)
    {
    }
    ~SndfileWriter() override
    {
        if (m_file)
            sf_close(m_file);
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    Result<void, std::string> write(const float* interleaved, std::size_t frames) override
    {
        if (!m_file)
            return Failure(std::string("The sound file is closed."));
        const auto count = static_cast<sf_count_t>(frames);
        if (sf_writef_float(m_file, interleaved, count) != count)
            return Failure(describe(m_file));
        return {};
    }

    Result<void, std::string> close() override
    {
        if (!m_file)
            return {};
        SNDFILE* file = m_file;
        m_file = nullptr;
        // Writes the header's final sizes; an error here means the file is incomplete.
        sf_write_sync(file);
        const int code = sf_error(file);
        const std::string message = describe(file);
        const bool closed = sf_close(file) == 0;
        const int descriptor = std::exchange(m_descriptor, -1);
        if (::close(descriptor) != 0 && closed && code == SF_ERR_NO_ERROR)
            return Failure(std::string(std::strerror(errno)));
        if (!closed || code != SF_ERR_NO_ERROR)
            return Failure(message);
        return {};
    }

private:
    SNDFILE* m_file;
    // Opened by us and handed to the library, which leaves closing it to us.
    int m_descriptor;
};

class SndfileReader final : public SoundFileReader {
public:
    SndfileReader(SNDFILE* file, const SF_INFO& info)
        : m_file(file)
        , m_info(info)
    {
    }
    ~SndfileReader() override { sf_close(m_file); }

    std::int64_t frames() const override { return m_info.frames; }
    int channels() const override { return m_info.channels; }
    int sampleRate() const override { return m_info.samplerate; }

    Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
    {
        const sf_count_t got = sf_readf_float(m_file, interleaved, static_cast<sf_count_t>(frames));
        if (got < 0 || (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR))
            return Failure(describe(m_file));
        return static_cast<std::size_t>(got);
    }

private:
    SNDFILE* m_file;
    SF_INFO m_info;
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::SoundFileWriter* quillfenCreateSoundFile(
    const std::string* path, int caf, int sampleRate, int channels, std::string* error)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = (caf ? SF_FORMAT_CAF : SF_FORMAT_WAV) | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    // The file is opened here, not by name in the library: never through a link in its place, only a
    // regular file, and as private as its folder before the first byte is written.
    const mode_t mode = quillfen::newFileModeFor(*path);
    const int descriptor
        = ::open(path->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (descriptor < 0) {
        *error = errno == ELOOP ? std::string("A link stands in the sound file's place.") : std::strerror(errno);
        return nullptr;
    }
    struct stat status { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || ::fchmod(descriptor, mode) != 0) {
        *error = S_ISREG(status.st_mode) ? std::strerror(errno) : "The sound file's place holds no regular file.";
        ::close(descriptor);
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        *error = sf_strerror(nullptr);
        ::close(descriptor);
        return nullptr;
    }
    return new quillfen::SndfileWriter(file, descriptor);
}

extern "C" __attribute__((visibility("default"))) quillfen::SoundFileReader* quillfenOpenSoundFile(
    const std::string* path, std::string* error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path->c_str(), SFM_READ, &info);
    if (!file) {
        *error = sf_strerror(nullptr);
        return nullptr;
    }
    return new quillfen::SndfileReader(file, info);
}
