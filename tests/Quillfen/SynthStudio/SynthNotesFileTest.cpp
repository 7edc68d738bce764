/*
 * Checks writing a note store to a file and reading it back, including the refusal of damaged
 * files. A file is 12 bytes of header followed by 28 bytes per note, and the reader is also told
 * how many notes to expect. Valid files are written by writeSynthNotes() or built byte by byte;
 * the damaged ones are built by hand, because they hold values or counts that do not fit together.
 * A refused file yields an error kind, which tells bad content from a failing file system.
 */
#include "Quillfen/SynthStudio/SynthNotesFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace quillfen::synth_notes_file_test {

using Kind = SynthStudioFileError::Kind;

// Each note gets the same id and a reserved byte that is not zero. The reader numbers notes by
// position, so repeated ids in a file do no harm.
SynthTrackNote note(
    double beat, double duration, std::uint8_t pitch = 60, std::uint8_t velocity = 100, std::uint8_t channel = 0)
{
    return {beat, duration, 77, 0xDEADBEEF, pitch, velocity, channel, 5};
}

// The bytes of a notes file: the magic, `headerCount`, then each note's 28-byte record.
std::string fileBytes(const std::vector<SynthTrackNote>& notes, std::int64_t headerCount)
{
    // The header count is passed separately from the notes so that a test can make the two
    // disagree.
    std::string bytes = "HVN2";
    const auto put = [&](const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size); // the machine is little-endian
    };
    put(&headerCount, 8);
    // Fields are appended one at a time so the layout does not depend on struct padding: 8 + 8 + 4
    // + 4 + 4 × 1 = 28 bytes.
    for (const auto& n : notes) {
        put(&n.beat, 8);
        put(&n.duration, 8);
        put(&n.id, 4);
        put(&n.seed, 4);
        bytes.push_back(static_cast<char>(n.pitch));
        bytes.push_back(static_cast<char>(n.velocity));
        bytes.push_back(static_cast<char>(n.channel));
        bytes.push_back(static_cast<char>(n.reserved));
    }
    return bytes;
}

class SynthNotesFileTest : public ::testing::Test {
protected:
    // The name is fixed, so a further call in the same test replaces the previous file. Read the
    // result before writing the next.
    std::string write(const std::string& bytes)
    {
        const std::string path = folder.file("notes-0.midi-data");
        testing::writeFile(path, bytes);
        return path;
    }
    testing::TemporaryDirectory folder;
};

TEST_F(SynthNotesFileTest, AnEmptyStoreIsTwelveBytesAndReadsBackWithoutPages)
{
    const std::string path = folder.file("empty");
    ASSERT_TRUE(writeSynthNotes(SynthNoteStorage(), path));
    // The zero bytes are added with an explicit length, because a plain literal would end at the
    // first of them.
    EXPECT_EQ(testing::readFile(path), std::string("HVN2") + std::string(8, '\0'));
    const auto read = readSynthNotes(path, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value()->count, 0);
    EXPECT_EQ(read.value()->pageCount(), 0U);
}

// 1,025 notes are one more than a page holds, so the last one lands alone on a second page. Ids
// 5000 and up come back as 1 to 1025 and the reserved 3 as 0, while the seeds survive.
TEST_F(SynthNotesFileTest, NotesRoundTripInBlocksRenumberedWithAZeroReservedByte)
{
    std::vector<SynthTrackNote> notes;
    for (std::uint32_t i = 0; i < 1025; ++i)
        notes.push_back({i * 0.25, 0.5, 5000 + i, i * 31, static_cast<std::uint8_t>(i % 128), 64, 9, 3});
    const SynthNoteStorage store(notes);
    const std::string path = folder.file("notes");
    ASSERT_TRUE(writeSynthNotes(store, path));
    EXPECT_EQ(testing::readFile(path).size(), 12U + 28U * 1025U);
    const auto read = readSynthNotes(path, 1025);
    ASSERT_TRUE(read);
    const auto& back = *read.value();
    EXPECT_EQ(back.pageCount(), 2U);
    ASSERT_EQ(back.count, 1025);
    for (std::int64_t i = 0; i < back.count; ++i) {
        auto expected = notes[static_cast<std::size_t>(i)];
        expected.id = static_cast<std::uint32_t>(i + 1);
        expected.reserved = 0;
        ASSERT_EQ(back.at(i), expected) << i;
    }
    // The last note starts at 1024 × 0.25 = 256 and lasts 0.5, so the end is 256.5.
    EXPECT_EQ(back.maximumEnd(), 1024 * 0.25 + 0.5);
}

TEST_F(SynthNotesFileTest, EqualBeatsAndAnEndOfExactlyOneBillionAreAccepted)
{
    // 999,999,999 + 1 is exactly the limit, and both that end and two notes on the same beat are
    // allowed.
    const auto read = readSynthNotes(write(fileBytes({note(1, 1), note(1, 2), note(999999999, 1)}, 3)), 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value()->at(2).id, 3U);
}

TEST_F(SynthNotesFileTest, DamagedOrForeignFilesAreRefusedWhole)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t expected;
    };
    // Puts a valid note before the bad one, so a reader that kept the good part would be caught.
    const auto one = [&](SynthTrackNote n) { return fileBytes({note(0, 1), n}, 2); };
    std::string wrongMagic = fileBytes({note(0, 1)}, 1);
    wrongMagic[3] = '1';
    // NaN needs its own cases because it makes a plain range comparison false. One note takes 12 +
    // 28 = 40 bytes, so cutting at 39 loses the last byte. In the last but one count case the
    // header and size agree with each other but not with the expected count.
    const std::vector<Case> cases{
        {"velocity 0", one(note(1, 1, 60, 0)), 2},
        {"velocity 128", one(note(1, 1, 60, 128)), 2},
        {"pitch 128", one(note(1, 1, 128)), 2},
        {"channel 16", one(note(1, 1, 60, 100, 16)), 2},
        {"duration 0", one(note(1, 0)), 2},
        {"NaN beat", one(note(nan, 1)), 2},
        {"NaN duration", one(note(1, nan)), 2},
        {"infinite duration", one(note(1, infinity)), 2},
        {"beat going back", fileBytes({note(2, 1), note(1, 1)}, 2), 2},
        {"negative beat", fileBytes({note(-1, 1)}, 1), 1},
        {"end past one billion", one(note(999999999, 1.5)), 2},
        {"one byte longer", fileBytes({note(0, 1)}, 1) + "x", 1},
        {"one byte shorter", fileBytes({note(0, 1)}, 1).substr(0, 39), 1},
        {"header count n + 1", fileBytes({note(0, 1)}, 2), 1},
        {"file for n + 1 notes", fileBytes({note(0, 1), note(1, 1)}, 2), 1},
        {"wrong magic", wrongMagic, 1},
    };
    for (const auto& c : cases) {
        const auto read = readSynthNotes(write(c.bytes), c.expected);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().kind, Kind::corrupt) << c.what;
    }
}

TEST_F(SynthNotesFileTest, CountsOutOfRangeAreRefusedBeforeTheFileAndFileSystemErrorsPassThrough)
{
    const std::string missing = folder.file("missing");
    // The path does not exist, so getting corrupt instead of fileSystem proves that the count is
    // checked before the file is opened. 1,000,001 is one above the largest store.
    for (const std::int64_t count : {std::int64_t{1000001}, std::int64_t{-1}}) {
        const auto read = readSynthNotes(missing, count);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Kind::corrupt) << "refused without looking at the file";
    }
    const auto read = readSynthNotes(missing, 0);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::fileSystem);
    // The parent folders do not exist and the writer does not create them, so the failure reaches
    // the caller.
    const auto written = writeSynthNotes(SynthNoteStorage(), folder.file("no/such/folder"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, Kind::fileSystem);
}

} // namespace quillfen::synth_notes_file_test
