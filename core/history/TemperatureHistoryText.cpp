/*
 * Turns samples into JSON text by hand and reads history files back in bounded chunks. On the
 * writing side the helpers append straight to the caller's string, and sampleEntryLine wraps one
 * sample's text in a journal line. On the reading side the constructor opens the file and settles
 * the first outcome, then nextLine and readAll consume m_buffer and call refill when it runs out.
 * The end of the file and a failure both stop reading, so callers check outcome() afterwards.
 */
#include "core/history/TemperatureHistoryText.h"

#include "core/Iso8601.h"
#include "core/RegularFile.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace {

// The number as nlohmann's dump() writes it: its shortest form ("30.0" for whole numbers), "null"
// for what is not finite.
void appendNumber(std::string& out, double value)
{
    // Has to come first: the library's to_chars accepts finite values only.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 64> buffer{};
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// Uuid::toString() without a string of its own.
void appendUuid(std::string& out, const Uuid& id)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto& bytes = id.bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping. A byte 0x3F is written
        // as "3F", high half first.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += hexDigits[bytes[i] >> 4];
        out += hexDigits[bytes[i] & 0x0F];
    }
}

// formatIso8601(date): the date part made once per day (samples come a minute apart), the time of day
// written here. Whatever the shortcut does not cover goes through formatIso8601 itself.
void appendDate(std::string& out, Date date)
{
    // No real day can equal this start value, so the first call on each thread fills the prefix.
    // Being per thread, the cache needs no lock.
    thread_local std::int64_t cachedDay = std::numeric_limits<std::int64_t>::min();
    thread_local std::string cachedPrefix; // "YYYY-MM-DDT"
    const double unix = date.unixTime();
    // The bound keeps the cast to a 64-bit integer below in range.
    if (!std::isfinite(unix) || std::fabs(unix) > 1e14) {
        out += formatIso8601(date);
        return;
    }
    const auto seconds = static_cast<std::int64_t>(std::floor(unix));
    std::int64_t day = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need moving to the day before: -0.5
    // floors to second -1 of day 0, which becomes second 86399 of day -1, 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --day;
    }
    if (day != cachedDay) {
        const std::string text = formatIso8601(date);
        cachedPrefix = text.substr(0, text.find('T') + 1);
        // Set last, so an exception while formatting cannot leave the new day paired with the old
        // prefix.
        cachedDay = day;
    }
    out += cachedPrefix;
    const auto two = [&](std::int64_t value) {
        out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
    };
    // For 90061 seconds, day 1 leaves 3661, written as 01:01:01.
    two(secondOfDay / 3600);
    out += ':';
    two(secondOfDay / 60 % 60);
    out += ':';
    two(secondOfDay % 60);
    out += 'Z';
}

} // namespace

void appendSampleText(std::string& out, const TemperatureSample& sample)
{
    // The keys in nlohmann's order (sorted); none of the texts needs escaping.
    out += '{';
    // A missing battery reading leaves the key out, while a reading that is not finite is written
    // as null. A new key has to go in at its sorted place.
    if (sample.batteryCelsius) {
        out += "\"batteryCelsius\":";
        appendNumber(out, *sample.batteryCelsius);
        out += ',';
    }
    out += "\"id\":\"";
    appendUuid(out, sample.id);
    out += "\",\"lidClosed\":";
    out += sample.lidClosed ? "true" : "false";
    out += ",\"recordedAt\":\"";
    appendDate(out, sample.recordedAt);
    out += "\",\"sessionActive\":";
    out += sample.sessionActive ? "true" : "false";
    out += ",\"thermalState\":\"";
    out += rawValue(sample.thermalState);
    out += "\"}";
}

std::string sampleEntryLine(const TemperatureSample& sample, Date cutoff)
{
    std::string line = "{\"cutoff\":\"" + formatIso8601(cutoff) + "\",\"sample\":";
    appendSampleText(line, sample);
    line += "}\n";
    return line;
}

HistoryFileReader::HistoryFileReader(const std::string& path, std::uint64_t cap)
    : m_cap(cap)
{
    auto file = openRegularFile(path, O_RDONLY);
    if (!file) {
        m_error = file.error();
        m_outcome = m_error == ENOENT        ? Outcome::missing
            : isNotRegularFileError(m_error) ? Outcome::notRegular
                                             : Outcome::failed;
        return;
    }
    // A file of exactly the cap is accepted. On this path m_file stays unset, so later reads
    // return nothing.
    if (static_cast<std::uint64_t>(file.value().status.st_size) > m_cap) {
        m_outcome = Outcome::tooLarge;
        return;
    }
    m_file = std::move(file.value().fd);
    m_outcome = Outcome::opened;
}

// Replaces the buffer with the next chunk; callers must have consumed the old one. On false the
// positions stay as they were, with nothing left to hand out.
bool HistoryFileReader::refill()
{
    if (m_outcome != Outcome::opened || !m_file.valid()) {
        return false;
    }
    while (true) {
        const ssize_t got = ::read(m_file.get(), m_buffer, sizeof m_buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_error = errno;
            m_outcome = Outcome::failed;
            return false;
        }
        if (got == 0) {
            // Closing at the end makes further calls return false without another read, while the
            // outcome stays opened.
            m_file = UniqueFd();
            return false;
        }
        m_total += static_cast<std::uint64_t>(got);
        // Catches a file that grew after its size was checked. With a cap of 100000, a first chunk
        // of 65536 is handed out; a second full one brings the total to 131072 and is withheld.
        if (m_total > m_cap) {
            m_outcome = Outcome::tooLarge;
            return false;
        }
        m_position = 0;
        m_length = static_cast<std::size_t>(got);
        return true;
    }
}

// Text is appended, so the caller clears `line` between calls. For "ab\ncd" the calls give "ab"
// terminated, "cd" unterminated, then false. A read failure in mid-line also gives true with an
// unterminated part.
bool HistoryFileReader::nextLine(std::string& line, bool& terminated)
{
    terminated = false;
    bool any = false;
    while (m_position < m_length || refill()) {
        any = true;
        const char* start = m_buffer + m_position;
        const std::size_t left = m_length - m_position;
        const void* feed = std::memchr(start, '\n', left);
        if (feed != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
            line.append(start, length);
            m_position += length + 1;
            terminated = true;
            return true;
        }
        // No line feed in this chunk: keep the part and go on in the next one, so a line may be
        // longer than the buffer.
        line.append(start, left);
        m_position = m_length;
    }
    return any;
}

// Starts at the current position, so it can follow nextLine. After a failure `contents` keeps what
// was read before it.
void HistoryFileReader::readAll(std::string& contents)
{
    while (m_position < m_length || refill()) {
        contents.append(m_buffer + m_position, m_length - m_position);
        m_position = m_length;
    }
}

} // namespace quillfen
