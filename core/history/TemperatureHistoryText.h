#pragma once

#include "core/UniqueFd.h"
#include "core/sensors/TemperatureSample.h"

#include <cstdint>
#include <string>

namespace quillfen {

// The JSON text of a sample in the history files, byte for byte what nlohmann's dump() makes of
// encodeTemperatureSample(sample, iso8601) (keys in order, no spaces), written without building a
// JSON value, appended to `out`.
void appendSampleText(std::string& out, const TemperatureSample& sample);
// A journal line (with its line feed) that records `sample` with the retention cutoff `cutoff`.
std::string sampleEntryLine(const TemperatureSample& sample, Date cutoff);

// A history file opened for reading, never blocking: a FIFO, a device or a folder in the file's place
// is found out by the open itself and reported as `notRegular`, never read.
class HistoryFileReader {
public:
    enum class Outcome {
        opened,
        missing, // nothing at the path
        notRegular, // something other than a regular file: a folder, a FIFO, a device (/dev/zero)
        tooLarge, // larger than the cap, or grew past it while being read
        failed, // opening or reading failed (`error()` is the errno)
    };

    // Opens `path` for reading at most `cap` bytes.
    HistoryFileReader(const std::string& path, std::uint64_t cap);
    HistoryFileReader(const HistoryFileReader&) = delete;
    HistoryFileReader& operator=(const HistoryFileReader&) = delete;

    // `opened` until the file is read to its end; then `opened` still, or what went wrong.
    Outcome outcome() const { return m_outcome; }
    int error() const { return m_error; }

    // The next byte; false at the end of the file or on a failure (see outcome()).
    bool next(char& byte)
    {
        if (m_position == m_length && !refill()) {
            return false;
        }
        byte = m_buffer[m_position++];
        return true;
    }
    // Appends the next line without its line feed to `line`; `terminated` tells whether a line feed
    // ended it. False when nothing was left.
    bool nextLine(std::string& line, bool& terminated);
    // The rest of the file, appended to `contents`.
    void readAll(std::string& contents);

private:
    bool refill();

    UniqueFd m_file;
    Outcome m_outcome = Outcome::failed;
    int m_error = 0;
    std::uint64_t m_cap = 0;
    std::uint64_t m_total = 0;
    std::size_t m_position = 0;
    std::size_t m_length = 0;
    char m_buffer[65536];
};

} // namespace quillfen
