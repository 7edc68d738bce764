/*
 * Turns the bytes of a Standard MIDI File into a score. Cursor reads the chunks, each track is
 * decoded into one shared event list, and that list is sorted and paired into notes once the last
 * track is in, since a note may start in one track and end in another. Ticks become beats when
 * divided by the ticks per quarter note from the header. Refusals are thrown as AISynthScoreError
 * from any depth and become a failed result in AISynthMIDIFile::score.
 */
#include "Quillfen/SynthStudio/AISynthMIDIFile.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <set>
#include <unordered_map>

namespace quillfen {

namespace {

constexpr std::size_t maximumOpenNotesPerKey = 128;
constexpr std::size_t maximumTitleLength = 200;

constexpr const char* chunkLengthMessage = "Invalid MIDI chunk length";
constexpr const char* truncatedMessage = "Truncated MIDI file";

// The import stops at its first refusal: thrown inside this file, handed back as a result.
[[noreturn]] void refuse(std::string message)
{
    throw AISynthScoreError{std::move(message)};
}

// A kept channel event: note-off, note-on or the sustain pedal (control change 64).
struct Event {
    std::int64_t tick = 0;
    // Reading order across all tracks; it settles the order of events at the same tick.
    std::int64_t order = 0;
    // The kind is in the high four bits, the channel in the low four.
    std::uint8_t status = 0;
    // The pitch of a note, or 64 for the pedal.
    std::uint8_t a = 0;
    // The velocity or the pedal value; a note-on with 0 here ends a note.
    std::uint8_t b = 0;
};

// A position in a run of bytes. Reads past the end refuse with the caller's message (a length field
// or a single byte) or with the chunk-length message (a run of known length).
class Cursor {
public:
    explicit Cursor(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    bool atEnd() const { return m_position >= m_bytes.size(); }
    std::size_t remaining() const { return m_bytes.size() - m_position; }

    // Checks the count before moving, so the position cannot pass the end. The returned view
    // points into the caller's bytes, which must outlive it.
    std::string_view readBytes(std::int64_t count)
    {
        if (count < 0 || static_cast<std::uint64_t>(count) > remaining())
            refuse(chunkLengthMessage);
        const auto start = m_position;
        m_position += static_cast<std::size_t>(count);
        return m_bytes.substr(start, static_cast<std::size_t>(count));
    }

    std::uint8_t byte(const char* message = truncatedMessage)
    {
        if (atEnd())
            refuse(message);
        return static_cast<std::uint8_t>(m_bytes[m_position++]);
    }

    // A big-endian number of `size` bytes; refuses as truncated when fewer remain.
    std::uint32_t bigEndian(std::size_t size)
    {
        if (remaining() < size)
            refuse(truncatedMessage);
        std::uint32_t value = 0;
        // The first byte is the most significant: 01 E0 gives 1 * 256 + 224 = 480.
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | byte();
        return value;
    }

    // A variable-length quantity of at most four bytes.
    std::uint32_t variableLength()
    {
        // Each byte adds seven bits, high part first, and a clear top bit ends the number: 81 48
        // gives 1 * 128 + 72 = 200. A fourth byte with its top bit set is refused, so the result
        // stays within 28 bits.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t next = byte();
            value = (value << 7) | (next & 0x7F);
            if (!(next & 0x80))
                return value;
        }
        refuse("MIDI variable-length value exceeds four bytes");
    }

private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
};

// State shared by all tracks of one file. Set division first, call readTrack for each track, then
// pair, then addWarnings.
struct Import {
    // Held as a double so that tick / division keeps its fraction.
    double division = 0;
    std::vector<Event> events;
    // Counts meta, system exclusive and ignored events too, so it may be larger than
    // events.size().
    std::int64_t eventCount = 0;
    std::int64_t nextOrder = 0;
    AISynthScore score;
    bool programChanges = false;
    // Mixes controller numbers, which are below 128, with status kinds such as 0xE0, so the two
    // cannot collide. The set drops repeats and sorts the list for the warning.
    std::set<int> ignored;

    void readTrack(std::string_view data)
    {
        if (data.empty())
            refuse("MIDI track is missing its end marker");
        Cursor track(data);
        // Delta times add up from zero in each track, so all tracks share one time axis.
        std::int64_t tick = 0;
        std::optional<std::uint8_t> running;
        while (!track.atEnd()) {
            if (eventCount >= static_cast<std::int64_t>(AISynthMIDIFile::maximumEvents))
                refuse("MIDI file exceeds 250,000 events");
            tick += track.variableLength();
            const std::uint8_t first = track.byte();
            std::uint8_t status = first;
            bool explicitStatus = true;
            // With running status, a first byte below 0x80 is already the first data byte and the
            // last channel status applies again. After 90 3C 64, a delta time followed by 3C 00 is
            // a note-on with velocity 0, which ends that note.
            if (first < 0x80) {
                if (!running)
                    refuse("Invalid MIDI running status");
                status = *running;
                explicitStatus = false;
            }
            ++eventCount;
            if (status == 0xF0 || status == 0xF7) {
                track.readBytes(track.variableLength());
                // System exclusive and meta events cancel running status, so an event after them
                // must bring its own status byte.
                running.reset();
            } else if (status == 0xFF) {
                const std::uint8_t type = track.byte();
                const std::string_view payload = track.readBytes(track.variableLength());
                running.reset();
                // The end marker finishes the track; bytes after it in the chunk are not read.
                if (meta(type, payload, tick))
                    return;
            } else if (status >= 0x80 && status <= 0xEF) {
                const std::uint8_t a = explicitStatus ? dataByte(track) : first;
                // Program change (0xC0) and channel pressure (0xD0) have one data byte. Reading a
                // second would shift every event after it.
                const bool twoBytes = status < 0xC0 || status >= 0xE0;
                const std::uint8_t b = twoBytes ? dataByte(track) : 0;
                running = status;
                channelMessage(tick, status, a, b);
            } else {
                refuse("Unsupported MIDI event status");
            }
        }
        refuse("MIDI track is missing its end marker");
    }

    static std::uint8_t dataByte(Cursor& track)
    {
        const std::uint8_t value = track.byte();
        if (value & 0x80)
            refuse("Invalid MIDI data byte");
        return value;
    }

    // A meta event; true at the end of the track.
    bool meta(std::uint8_t type, std::string_view data, std::int64_t tick)
    {
        if (type == 0x51) {
            if (data.size() != 3)
                refuse("Invalid MIDI tempo");
            const std::uint32_t microseconds = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[0])) << 16)
                | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[1])) << 8)
                | static_cast<std::uint8_t>(data[2]);
            if (microseconds == 0)
                refuse("MIDI tempo cannot be zero");
            // The file gives microseconds per quarter note: 500,000 becomes 60,000,000 / 500,000 =
            // 120 beats per minute.
            score.tempos.push_back({static_cast<double>(tick) / division, 60'000'000.0 / microseconds});
        } else if (type == 0x58) {
            // The denominator is stored as a power of two, so 6 and 3 give "6/8". A payload too
            // short to hold it gets 0xFF, which fails the limit below. Only a signature at tick 0
            // is kept.
            const auto power = data.size() >= 2 ? static_cast<std::uint8_t>(data[1]) : 0xFF;
            if (tick == 0 && power <= 5)
                score.meter = std::to_string(static_cast<std::uint8_t>(data[0])) + "/" + std::to_string(1 << power);
        } else if (type == 0x2F) {
            if (!data.empty())
                refuse("Invalid end-of-track event");
            // The latest end marker of all tracks wins, so silence after the last note still
            // counts towards the length.
            score.lengthBeats = std::max(score.lengthBeats, static_cast<double>(tick) / division);
            return true;
        }
        return false;
    }

    void channelMessage(std::int64_t tick, std::uint8_t status, std::uint8_t a, std::uint8_t b)
    {
        const std::uint8_t kind = status & 0xF0;
        if (kind == 0x80 || kind == 0x90 || (kind == 0xB0 && a == 64))
            events.push_back({tick, nextOrder++, status, a, b});
        else if (kind == 0xC0)
            programChanges = true;
        else if (kind == 0xB0)
            ignored.insert(a);
        else
            ignored.insert(kind);
    }

    // Matches each note-off to the oldest open note-on of the same channel and pitch. Sorting
    // comes first because the tracks were appended one after another.
    void pair()
    {
        std::stable_sort(events.begin(), events.end(),
            [](const Event& x, const Event& y) { return x.tick != y.tick ? x.tick < y.tick : x.order < y.order; });
        std::unordered_map<int, std::deque<Event>> open;
        for (const Event& event : events) {
            const std::uint8_t kind = event.status & 0xF0;
            const std::uint8_t channel = event.status & 0x0F;
            // Pitches are below 128, so each channel has its own range of keys: channel 9, pitch
            // 38 gives 9 * 128 + 38 = 1190.
            const int key = channel * 128 + event.a;
            if (kind == 0xB0) {
                score.pedals.push_back({static_cast<double>(event.tick) / division, channel, event.b});
            } else if (kind == 0x90 && event.b > 0) {
                auto& list = open[key];
                if (list.size() >= maximumOpenNotesPerKey)
                    refuse("MIDI exceeds the supported overlapping voices for one pitch");
                list.push_back(event);
            } else {
                auto found = open.find(key);
                if (found == open.end() || found->second.empty())
                    refuse("MIDI note-off has no matching note-on (channel " + std::to_string(channel) + ", pitch "
                        + std::to_string(event.a) + ")");
                // First in, first out: note-ons at ticks 0 and 240 with note-offs at 480 and 720
                // give two notes of 480 ticks each.
                const Event start = found->second.front();
                found->second.pop_front();
                if (event.tick == start.tick)
                    refuse("MIDI contains a zero-length note");
                if (score.notes.size() >= AISynthScore::maximumNotes)
                    refuse("MIDI exceeds 50,000 notes");
                score.notes.push_back({static_cast<double>(start.tick) / division,
                    static_cast<double>(event.tick - start.tick) / division, event.a, start.b, channel, std::nullopt});
            }
        }
        // Emptied queues stay in the map, so the queues are tested and not the map's size.
        const bool unterminated
            = std::any_of(open.begin(), open.end(), [](const auto& entry) { return !entry.second.empty(); });
        if (unterminated)
            refuse("MIDI contains unterminated notes; repair the score before playback");
    }

    void addWarnings()
    {
        if (programChanges)
            score.warnings.push_back(
                "MIDI program changes are not reproduced; all parts use the selected Zentrova instrument.");
        if (!ignored.empty()) {
            std::string list;
            for (const int value : ignored)
                list += (list.empty() ? "" : ", ") + std::to_string(value);
            score.warnings.push_back("Unsupported MIDI controllers/expression were ignored: [" + list
                + "]. Note, tempo and sustain data are retained.");
        }
    }
};

AISynthScore importScore(std::string_view bytes, std::string_view title)
{
    if (bytes.size() > AISynthMIDIFile::maximumFileSize)
        refuse("MIDI file exceeds 8 MB");
    Cursor file(bytes);
    if (file.readBytes(4) != "MThd")
        refuse("Expected a Standard MIDI File (.mid)");
    const std::uint32_t headerLength = file.bigEndian(4);
    if (headerLength < 6)
        refuse("Invalid MIDI header");
    const std::uint32_t format = file.bigEndian(2);
    const std::uint32_t trackCount = file.bigEndian(2);
    const std::uint32_t division = file.bigEndian(2);
    // A set top bit in the division marks SMPTE timing, where ticks are not fractions of a quarter
    // note.
    if (format > 1 || trackCount < 1 || trackCount > 256 || (format == 0 && trackCount != 1) || division == 0
        || (division & 0x8000))
        refuse("Supports MIDI type 0/1 with quarter-note tick timing; type 2 and SMPTE timing are not supported");
    // Six header bytes have been read; a longer header is skipped up to the first track.
    file.readBytes(static_cast<std::int64_t>(headerLength) - 6);

    Import import;
    import.division = division;
    import.score.title = characterPrefix(title, maximumTitleLength);
    for (std::uint32_t track = 0; track < trackCount; ++track) {
        if (file.readBytes(4) != "MTrk")
            refuse("Missing MIDI track chunk");
        const std::uint32_t length = file.bigEndian(4);
        import.readTrack(file.readBytes(length));
    }
    import.pair();
    import.addWarnings();
    // pair adds notes in the order they end, so they are sorted again by start. Notes that start
    // together keep their order of ending.
    std::stable_sort(import.score.notes.begin(), import.score.notes.end(),
        [](const AISynthScore::Note& x, const AISynthScore::Note& y) { return x.beat < y.beat; });
    // Built only to run its checks; its error takes the same way out as the refusals.
    if (auto performance = SynthPerformance::make(import.score); !performance)
        throw performance.error();
    return std::move(import.score);
}

} // namespace

AISynthScoreResult<AISynthScore> AISynthMIDIFile::score(std::string_view bytes, std::string_view title)
{
    try {
        return importScore(bytes, title);
    } catch (const AISynthScoreError& error) {
        return Failure(error);
    }
}

} // namespace quillfen
