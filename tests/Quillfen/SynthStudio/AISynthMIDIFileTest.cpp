/*
 * Builds Standard MIDI Files as byte strings and checks what AISynthMIDIFile::score makes of them:
 * a score, or one exact sentence saying why not. The helpers nest as the format does: events go
 * into track, the track goes behind header, and singleTrackFile joins one of each. Tests that
 * expect a refusal pass the bytes to importError, the others unwrap the score and compare its
 * notes, pedals, tempos and warnings. Only the first test reads files from disk, and a Python
 * subprocess must have written them before it does. With the default division of 480 ticks per
 * quarter note, the delta bytes 0x83 0x60 are one beat.
 */
#include "Quillfen/SynthStudio/AISynthMIDIFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace quillfen::ai_synth_midi_file_test {

namespace {

using Bytes = std::string;

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error; the
// cast keeps the low eight bits of each.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (const int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

// Emits the lowest size bytes of value, most significant first, so 480 in two bytes becomes 0x01
// 0xE0. Higher bits are dropped silently, and size must not exceed 4 because the shift would then
// reach the width of the type.
Bytes bigEndian(std::uint32_t value, int size)
{
    Bytes out;
    for (int i = size - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// The declared length and the bytes that follow are independent, so a test can make them disagree.
// The default 6 covers the three two-byte fields; extra is appended after them without changing
// length.
Bytes header(int format, int tracks, int division = 480, std::uint32_t length = 6, const Bytes& extra = {})
{
    return "MThd" + bigEndian(length, 4) + bigEndian(static_cast<std::uint32_t>(format), 2)
        + bigEndian(static_cast<std::uint32_t>(tracks), 2) + bigEndian(static_cast<std::uint32_t>(division), 2) + extra;
}

// Takes the length from the events, so it always matches. Cases that need a wrong length assemble
// the chunk by hand instead.
Bytes track(const Bytes& events)
{
    return "MTrk" + bigEndian(static_cast<std::uint32_t>(events.size()), 4) + events;
}

// Delta 0, then the end-of-track meta event with an empty body. It carries its own delta, so
// events placed before it must not end with one.
const Bytes endOfTrack = bytes({0x00, 0xFF, 0x2F, 0x00});

// C4 from tick 0 to 480 on channel 0 at velocity 100.
Bytes oneNote()
{
    // The release waits 0x83 0x60 ticks, a variable-length value of 3 * 128 + 96 = 480.
    return bytes({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}) + endOfTrack;
}

// The header takes 14 bytes and the track's ID and length 8 more, so the events start at offset
// 22. The table of damaged files cuts at these offsets.
Bytes singleTrackFile(const Bytes& events)
{
    return header(0, 1) + track(events);
}

// An accepted file gives an empty string, so comparing the result with "" asserts success.
std::string importError(const Bytes& file)
{
    const auto score = AISynthMIDIFile::score(file, "Test");
    return score ? "" : score.error().message;
}

} // namespace

TEST(AISynthMIDIFileTest, FilesWrittenByAnIndependentWriterImportFaithfully)
{
    testing::TemporaryDirectory folder;
    testing::Subprocess writer(
        {"/usr/bin/python3", std::string(QUILLFEN_PEERS_DIR) + "/midi_fixtures.py", folder.path()});
    // The fixtures can be relied on only after the writer has exited with 0, so any other result
    // ends the test before a file is read.
    ASSERT_EQ(writer.waitForExit(std::chrono::seconds(30)), 0)
        << "python3-mido writes the fixtures (tools/install-deps installs it)";

    // Format 0 with running status, a tempo, 6/8, velocity-0 releases and ignored messages.
    const auto single = AISynthMIDIFile::score(testing::readFile(folder.file("format0.mid")), "Lead line");
    ASSERT_TRUE(single) << single.error().message;
    const AISynthScore& a = single.value();
    EXPECT_EQ(a.title, "Lead line");
    EXPECT_EQ(a.key, "unspecified");
    EXPECT_EQ(a.meter, "6/8");
    EXPECT_EQ(a.bpm, 120);
    EXPECT_EQ(a.lengthBeats, 2);
    EXPECT_EQ(a.tempos, (std::vector<AISynthScore::Tempo>{{0, 120}}));
    // A note lists its beat, duration, pitch, velocity, channel and optional instrument, in that
    // order.
    EXPECT_EQ(a.notes, (std::vector<AISynthScore::Note>{{0, 1, 60, 100, 0, {}}, {0.5, 1, 64, 90, 0, {}}}));
    EXPECT_EQ(a.warnings,
        (std::vector<std::string>{
            "MIDI program changes are not reproduced; all parts use the selected Zentrova instrument.",
            "Unsupported MIDI controllers/expression were ignored: [7, 224]. Note, tempo and sustain data are "
            "retained."}));
    EXPECT_FALSE(a.sound);
    EXPECT_FALSE(a.parentLibraryID);

    // Format 1: a tempo map in its own track, the pedal, and a note released by another track.
    const auto multi = AISynthMIDIFile::score(testing::readFile(folder.file("format1.mid")), "Parts");
    ASSERT_TRUE(multi) << multi.error().message;
    const AISynthScore& b = multi.value();
    EXPECT_EQ(b.meter, "3/4");
    EXPECT_EQ(b.tempos, (std::vector<AISynthScore::Tempo>{{0, 120}, {2, 60}}));
    EXPECT_EQ(b.notes,
        (std::vector<AISynthScore::Note>{{0, 1, 48, 80, 0, {}}, {0, 4, 67, 70, 1, {}}, {3, 1, 72, 110, 2, {}}}));
    // A pedal event lists its beat, channel and value, in that order.
    EXPECT_EQ(b.pedals, (std::vector<AISynthScore::Pedal>{{0, 1, 127}, {2, 1, 0}}));
    EXPECT_EQ(b.lengthBeats, 5);
    EXPECT_TRUE(b.warnings.empty());
    // Two beats at 120 BPM take 1 second and the remaining three at 60 BPM take 3, so the tempo
    // change has to be applied at beat 2.
    EXPECT_DOUBLE_EQ(b.seconds(b.lengthInBeats()), 1 + 3);
}

TEST(AISynthMIDIFileTest, NotesPairOldestFirstAcrossTracks)
{
    // Two C4s at 0 and 240 released at 480 and 720; at tick 1440 a new C4 starts before a release of the
    // same tick (listed after it), which closes the older one from tick 960.
    const Bytes overlapping
        = bytes({0x00, 0x90, 60, 100, 0x81, 0x70, 60, 90, 0x81, 0x70, 0x80, 60, 0, 0x81, 0x70, 60, 0, 0x81, 0x70, 0x90,
              60, 70, 0x83, 0x60, 60, 50, 0x00, 0x80, 60, 0, 0x83, 0x60, 60, 0})
        + endOfTrack;
    const auto score = AISynthMIDIFile::score(singleTrackFile(overlapping), "x").value();
    // The releases at 480 and 720 close the notes from 0 and 240, giving one beat each. Closing
    // the newest first would give 1.5 and 0.5 beats, and at tick 1440 it would close the note that
    // has just started, with zero length.
    EXPECT_EQ(score.notes,
        (std::vector<AISynthScore::Note>{
            {0, 1, 60, 100, 0, {}}, {0.5, 1, 60, 90, 0, {}}, {2, 1, 60, 70, 0, {}}, {3, 1, 60, 50, 0, {}}}));

    // Each track counts its deltas from zero, so the release at tick 480 of the second track
    // belongs to the channel 5 note that the first leaves open. Notes can therefore be judged
    // unterminated only after both tracks are read.
    const Bytes file = header(1, 2) + track(bytes({0x00, 0x95, 40, 80}) + endOfTrack)
        + track(bytes({0x83, 0x60, 0x85, 40, 0}) + endOfTrack);
    const auto paired = AISynthMIDIFile::score(file, "x").value();
    EXPECT_EQ(paired.notes, (std::vector<AISynthScore::Note>{{0, 1, 40, 80, 5, {}}}));
}

TEST(AISynthMIDIFileTest, DamagedAndUnsupportedFilesGiveTheirSentence)
{
    // One sentence serves format 2, format 0 with two tracks, format 1 with 0 or 257 tracks, a
    // zero division, and a division with its top bit set, which marks SMPTE timing.
    const std::string types
        = "Supports MIDI type 0/1 with quarter-note tick timing; type 2 and SMPTE timing are not supported";
    const Bytes valid = singleTrackFile(oneNote());
    // A number or event byte missing at the end of the data reads as truncated, while a declared
    // length that reaches past the end is an invalid chunk length. So a header cut after 12 bytes
    // is truncated, but a whole one that declares 10 bytes and holds 6 has an invalid length. The
    // slow tempo 0x5B8D81 is 6,000,001 microseconds per beat, one more than exactly 10 BPM.
    const std::pair<Bytes, std::string> cases[] = {
        {"MTh", "Invalid MIDI chunk length"},
        {"RIFF" + valid.substr(4), "Expected a Standard MIDI File (.mid)"},
        {"MThd" + bytes({0, 0}), "Truncated MIDI file"},
        {header(0, 1).substr(0, 12), "Truncated MIDI file"},
        {header(0, 1, 480, 5) + track(oneNote()), "Invalid MIDI header"},
        {header(0, 1, 480, 10), "Invalid MIDI chunk length"},
        {header(2, 1) + track(oneNote()), types},
        {header(0, 2) + track(oneNote()) + track(endOfTrack), types},
        {header(1, 0), types},
        {header(1, 257), types},
        {header(0, 1, 0) + track(oneNote()), types},
        {header(0, 1, 0xE728) + track(oneNote()), types},
        {header(0, 1) + "MTrx" + valid.substr(18), "Missing MIDI track chunk"},
        {header(0, 1) + "XFIH" + bigEndian(0, 4) + track(oneNote()), "Missing MIDI track chunk"},
        {header(0, 1) + "MTrk" + bytes({0, 0}), "Truncated MIDI file"},
        // A track length longer than the data, and one shorter (cutting off the end-of-track event).
        {header(0, 1) + "MTrk" + bigEndian(static_cast<std::uint32_t>(oneNote().size() + 1), 4) + oneNote(),
            "Invalid MIDI chunk length"},
        {header(0, 1) + "MTrk" + bigEndian(static_cast<std::uint32_t>(oneNote().size() - 4), 4) + oneNote(),
            "MIDI track is missing its end marker"},
        {header(0, 1) + "MTrk" + bigEndian(static_cast<std::uint32_t>(oneNote().size() - 2), 4) + oneNote(),
            "Truncated MIDI file"},
        {header(0, 1) + valid.substr(14, 8), "Invalid MIDI chunk length"},
        {singleTrackFile({}), "MIDI track is missing its end marker"},
        {singleTrackFile(bytes({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0})),
            "MIDI track is missing its end marker"},
        {singleTrackFile(bytes({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 60, 100}) + endOfTrack),
            "MIDI variable-length value exceeds four bytes"},
        {singleTrackFile(bytes({0x81})), "Truncated MIDI file"},
        {singleTrackFile(bytes({0x00})), "Truncated MIDI file"},
        {singleTrackFile(bytes({0x00, 60, 100}) + endOfTrack), "Invalid MIDI running status"},
        {singleTrackFile(bytes({0x00, 0xFF, 0x01, 0x00, 0x00, 60, 100}) + endOfTrack), "Invalid MIDI running status"},
        {singleTrackFile(bytes({0x00, 0x90, 60, 0x80}) + endOfTrack), "Invalid MIDI data byte"},
        {singleTrackFile(bytes({0x00, 0x90, 60})), "Truncated MIDI file"},
        {singleTrackFile(bytes({0x00, 0xF1, 0x00}) + endOfTrack), "Unsupported MIDI event status"},
        {singleTrackFile(bytes({0x00, 0xF0, 0x05, 1, 2})), "Invalid MIDI chunk length"},
        {singleTrackFile(bytes({0x00, 0xFF})), "Truncated MIDI file"},
        {singleTrackFile(bytes({0x00, 0xFF, 0x03, 0x05, 'a'})), "Invalid MIDI chunk length"},
        {singleTrackFile(bytes({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}) + oneNote()), "Invalid MIDI tempo"},
        {singleTrackFile(bytes({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}) + oneNote()), "MIDI tempo cannot be zero"},
        {singleTrackFile(bytes({0x00, 0xFF, 0x2F, 0x01, 0x00})), "Invalid end-of-track event"},
        {singleTrackFile(bytes({0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0}) + endOfTrack),
            "MIDI contains a zero-length note"},
        {singleTrackFile(bytes({0x00, 0x89, 38, 0}) + endOfTrack),
            "MIDI note-off has no matching note-on (channel 9, pitch 38)"},
        {singleTrackFile(bytes({0x00, 0x90, 60, 100}) + endOfTrack),
            "MIDI contains unterminated notes; repair the score before playback"},
        // A tempo below 10 BPM and a file without notes fail the score's own checks.
        {singleTrackFile(bytes({0x00, 0xFF, 0x51, 0x03, 0x5B, 0x8D, 0x81}) + oneNote()),
            std::string(scoreEventMessage)},
        {singleTrackFile(
             bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8}) + endOfTrack),
            "Score has no notes; append notes or import a MIDI score first"},
    };
    int row = 0;
    for (const auto& [file, message] : cases) {
        // A mismatch does not stop the loop, so one run reports each wrong row, numbered from 0 in
        // table order.
        EXPECT_EQ(importError(file), message) << "row " << row;
        ++row;
    }

    // 128 open notes of one pitch are the most; the 129th is refused.
    Bytes open;
    for (int i = 0; i < 129; ++i)
        open += bytes({0x00, 0x90, 60, 100});
    // These notes are also never released, so getting this sentence shows that the voice limit is
    // met before the check for unterminated notes.
    EXPECT_EQ(
        importError(singleTrackFile(open + endOfTrack)), "MIDI exceeds the supported overlapping voices for one pitch");
}

TEST(AISynthMIDIFileTest, HeaderExtrasTrailingBytesAndLaterTimeSignaturesAreIgnored)
{
    // The first delta is one tick and the others are 0, so all of this and the note after it fall
    // at tick 1. The 6/8 signature thus comes too late to replace the default 4/4.
    const Bytes late = bytes({0x01, 0xFF, 0x58, 0x04, 6, 3, 24, 8, 0x00, 0xFF, 0x03, 0x02, 'h', 'i', 0x00, 0xF0, 0x02,
        0x43, 0xF7, 0x00, 0xB0, 64, 127, 0x00, 0xC0, 4, 0x00, 0xA0, 60, 3, 0x00, 0xD0, 9});
    // The header declares its four extra bytes, two stray bytes follow the end-of-track event
    // inside the track, and the last chunk claims 1000 bytes it does not have. That chunk does no
    // harm because the one declared track has been read by then.
    const Bytes file = header(0, 1, 480, 10, bytes({1, 2, 3, 4})) + track(late + oneNote() + bytes({0x12, 0x34}))
        + "JUNK" + bigEndian(1000, 4);
    const auto score = AISynthMIDIFile::score(file, std::string(300, 'T'));
    ASSERT_TRUE(score) << score.error().message;
    EXPECT_EQ(score.value().meter, "4/4");
    EXPECT_EQ(score.value().title, std::string(200, 'T'));
    EXPECT_EQ(score.value().notes, (std::vector<AISynthScore::Note>{{1.0 / 480, 1, 60, 100, 0, {}}}));
    EXPECT_EQ(score.value().pedals, (std::vector<AISynthScore::Pedal>{{1.0 / 480, 0, 127}}));
    // The numbers 160 and 208 are the status bytes 0xA0 and 0xD0 sent above. Controller 64 is not
    // listed because it became the pedal event.
    EXPECT_EQ(score.value().warnings.back(),
        "Unsupported MIDI controllers/expression were ignored: [160, 208]. Note, tempo and sustain data are retained.");

    // Titles are cut by user-perceived characters.
    std::string flags;
    // Each flag is one visible character made of two code points, eight bytes in UTF-8. Cutting by
    // code points would leave 100 flags instead of 200.
    for (int i = 0; i < 201; ++i)
        flags += "\U0001F1EB\U0001F1F7";
    const auto cut = AISynthMIDIFile::score(singleTrackFile(oneNote()), flags).value().title;
    EXPECT_EQ(cut, flags.substr(0, flags.size() / 201 * 200));
}

TEST(AISynthMIDIFileTest, SizeEventAndNoteLimits)
{
    // 50,000 notes over 100,001 events in running status import whole; one note more is refused.
    const auto notes = [](int count) {
        Bytes events = bytes({0x00, 0x90});
        for (int i = 0; i < count; ++i) {
            events += bytes({60, 100});
            // A release after one tick, then the zero delta of the next note-on; the single status
            // byte at the start serves the whole run.
            events += bytes({0x01, 60, 0, 0x00});
        }
        // Drops the last delta, since endOfTrack brings its own.
        events.pop_back();
        return singleTrackFile(events + endOfTrack);
    };
    const auto many = AISynthMIDIFile::score(notes(50'000), "x");
    ASSERT_TRUE(many) << many.error().message;
    EXPECT_EQ(many.value().notes.size(), 50'000u);
    // Each note lasts one tick and the next starts at its release, so note i starts at tick i.
    EXPECT_EQ(many.value().notes.back().beat, 49'999.0 / 480);
    EXPECT_EQ(importError(notes(50'001)), "MIDI exceeds 50,000 notes");

    // 250,000 events (the end of track included) are read; one more is refused.
    const auto texts = [](int count) {
        Bytes events;
        for (int i = 0; i < count; ++i)
            events += bytes({0x00, 0xFF, 0x01, 0x00});
        return singleTrackFile(events + endOfTrack);
    };
    // With the end of track this makes exactly 250,000 events. The complaint about missing notes
    // shows that reading got past the event limit.
    EXPECT_EQ(importError(texts(249'999)), "Score has no notes; append notes or import a MIDI score first");
    EXPECT_EQ(importError(texts(250'000)), "MIDI file exceeds 250,000 events");

    // 8,000,000 bytes are read (trailing bytes after the last track are ignored); one more is refused.
    Bytes exact = singleTrackFile(oneNote());
    exact.resize(AISynthMIDIFile::maximumFileSize, '\0');
    EXPECT_EQ(importError(exact), "");
    exact.push_back('\0');
    EXPECT_EQ(importError(exact), "MIDI file exceeds 8 MB");
}

} // namespace quillfen::ai_synth_midi_file_test
