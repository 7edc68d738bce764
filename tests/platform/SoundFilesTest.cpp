/*
 * Writes WAV and CAF files through SoundFiles::system() and checks them from outside, by their raw
 * bytes, their permissions and what a reader gives back. A writer comes from create, takes
 * interleaved frames through write and is closed before its file is looked at. Failures arrive as
 * results that test false and carry a message, so each result is checked before its value is used.
 * The last test turns to FakeSoundFiles and checks the failures that it produces on request.
 */
#include "platform/Audio/SoundFiles.h"
#include "platform/Audio/FakeSoundFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::sound_files_test {

TEST(SoundFilesTest, WritesFloatWAVAndCAFThatReadBackExactly)
{
    testing::TemporaryDirectory folder;
    std::vector<float> frames;
    for (int n = 0; n < 10000; ++n) {
        frames.push_back(static_cast<float>(n) / 10000.0f);
        // The samples are interleaved, left then right. The left channel climbs slowly and the
        // right one repeats every seven frames, so swapped channels or a lost frame would show:
        // frame 8 is 0.0008 on the left and -1 + 1/7 on the right.
        frames.push_back(-1.0f + static_cast<float>(n % 7) / 7.0f);
    }
    for (const auto container : {SoundFileContainer::wav, SoundFileContainer::caf}) {
        const std::string path = folder.file(container == SoundFileContainer::wav ? "a.wav" : "a.caf");
        auto writer = SoundFiles::system().create(path, container, 48000, 2);
        ASSERT_TRUE(writer) << writer.error();
        ASSERT_TRUE(writer.value()->write(frames.data(), 4096));
        // write counts frames while the pointer counts floats: after 4096 stereo frames the next
        // one starts at float 8192, and 5904 frames remain.
        ASSERT_TRUE(writer.value()->write(frames.data() + 2 * 4096, 10000 - 4096));
        ASSERT_TRUE(writer.value()->close());

        const std::string bytes = testing::readFile(path);
        if (container == SoundFileContainer::wav) {
            ASSERT_EQ(bytes.substr(0, 4), "RIFF");
            // Bytes 4 to 7 hold a size and are skipped. The format tag is at byte 20 only if the
            // "fmt " chunk comes first, so this has to hold before it is read.
            ASSERT_EQ(bytes.substr(8, 8), "WAVEfmt ");
            std::uint16_t format = 0;
            std::memcpy(&format, bytes.data() + 20, 2);
            EXPECT_EQ(format, 3) << "IEEE float samples";
        } else {
            EXPECT_EQ(bytes.substr(0, 4), "caff");
        }

        auto reader = SoundFiles::system().open(path);
        ASSERT_TRUE(reader) << reader.error();
        EXPECT_EQ(reader.value()->frames(), 10000);
        EXPECT_EQ(reader.value()->channels(), 2);
        EXPECT_EQ(reader.value()->sampleRate(), 48000);
        std::vector<float> read(20000);
        std::size_t got = 0;
        for (;;) {
            // Asks for 3000, 3000, 3000 and 1000 frames if every block comes back full, then for
            // 0, which ends the loop. The min keeps a read from running past the buffer.
            auto block = reader.value()->read(read.data() + 2 * got, std::min<std::size_t>(3000, 10000 - got));
            ASSERT_TRUE(block);
            if (block.value() == 0)
                break;
            got += block.value();
        }
        EXPECT_EQ(got, 10000u);
        // Exact equality is right here, as float samples are stored without conversion to another
        // format.
        EXPECT_EQ(read, frames);
    }
    const auto missing = SoundFiles::system().open(folder.file("missing.wav"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    // The folder "none" does not exist, and create fails instead of making it.
    const auto noFolder = SoundFiles::system().create(folder.file("none/a.wav"), SoundFileContainer::wav, 48000, 2);
    EXPECT_FALSE(noFolder);
}

// A written sound file is as private as its folder: owner-only in the profile's folders, readable as
// before in a folder others read; a link in its place is refused and what it points to stays as it was.
TEST(SoundFilesTest, WrittenFilesAreAsPrivateAsTheirFolderAndNeverWrittenThroughALink)
{
    testing::TemporaryDirectory folder;
    const struct {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
    } cases[] = {{"private", 0700, 0600}, {"shared", 0755, 0644}, {"group", 0750, 0640}};
    const float frame[2] = {0.25f, -0.25f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string place = folder.file(c.name);
        ASSERT_EQ(::mkdir(place.c_str(), c.folderMode), 0);
        // mkdir's mode is cut down by the umask, so chmod sets it exactly; under a umask of 077
        // "shared" would otherwise be 0700.
        ASSERT_EQ(::chmod(place.c_str(), c.folderMode), 0);
        for (const auto container : {SoundFileContainer::wav, SoundFileContainer::caf}) {
            const std::string path = place + (container == SoundFileContainer::wav ? "/a.wav" : "/a.caf");
            // A file left there readable by all is made as private as the folder too.
            testing::writeFile(path, "old");
            // 0666 equals none of the expected modes, so a file whose old mode was simply kept
            // fails the check.
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
            auto writer = SoundFiles::system().create(path, container, 48000, 2);
            ASSERT_TRUE(writer) << writer.error();
            ASSERT_TRUE(writer.value()->write(frame, 1));
            ASSERT_TRUE(writer.value()->close());
            struct stat status { };
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            // The expected mode is the folder's without the execute bits: 0750 gives 0640. The
            // mask drops the file type from st_mode.
            EXPECT_EQ(status.st_mode & 07777, c.fileMode);
            EXPECT_EQ(SoundFiles::system().open(path).value()->frames(), 1);
        }
    }
    const std::string target = folder.file("document.txt");
    testing::writeFile(target, "the user's own");
    // The "private" folder was made by the loop above, so this part has to follow it.
    const std::string link = folder.file("private/linked.wav");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(SoundFiles::system().create(link, SoundFileContainer::wav, 48000, 2));
    EXPECT_EQ(testing::readFile(target), "the user's own");
    // The link must still be a link: refusing it does not mean replacing it with a new file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(SoundFilesTest, TheFakeFailsWhereTheTestSays)
{
    testing::TemporaryDirectory folder;
    FakeSoundFiles files;
    // The number is how many writes succeed first: with 1, the first write passes and the second
    // fails with this message.
    files.setWriteFailure(1, "The disk is full.");
    auto writer = files.create(folder.file("a.wav"), SoundFileContainer::wav, 48000, 2);
    ASSERT_TRUE(writer);
    const float frame[2] = {0.1f, 0.2f};
    EXPECT_TRUE(writer.value()->write(frame, 1));
    const auto failed = writer.value()->write(frame, 1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The disk is full.");
    // A path is listed once its create succeeds, and the later failed write does not remove it.
    EXPECT_EQ(files.createdPaths(), std::vector<std::string>{folder.file("a.wav")});
    // From here both create and open fail, even open for a path that this fake created before.
    files.setUnavailable(true);
    EXPECT_FALSE(files.create(folder.file("b.wav"), SoundFileContainer::wav, 48000, 2));
    EXPECT_FALSE(files.open(folder.file("a.wav")));
}

} // namespace quillfen::sound_files_test
