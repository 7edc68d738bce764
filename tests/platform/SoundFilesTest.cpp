#include "platform/Audio/SoundFiles.h"
#include "platform/Audio/FakeSoundFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillfen::sound_files_test {

TEST(SoundFilesTest, WritesFloatWAVAndCAFThatReadBackExactly)
{
    testing::TemporaryDirectory folder;
    std::vector<float> frames;
    for (int n = 0; n < 10000; ++n) {
        frames.push_back(static_cast<float>(n) / 10000.0f);
        frames.push_back(-1.0f + static_cast<float>(n % 7) / 7.0f);
    }
    for (const auto container : {SoundFileContainer::wav, SoundFileContainer::caf}) {
        const std::string path = folder.file(container == SoundFileContainer::wav ? "a.wav" : "a.caf");
        auto writer = SoundFiles::system().create(path, container, 48000, 2);
        ASSERT_TRUE(writer) << writer.error();
        ASSERT_TRUE(writer.value()->write(frames.data(), 4096));
        ASSERT_TRUE(writer.value()->write(frames.data() + 2 * 4096, 10000 - 4096));
        ASSERT_TRUE(writer.value()->close());

        const std::string bytes = testing::readFile(path);
        if (container == SoundFileContainer::wav) {
            ASSERT_EQ(bytes.substr(0, 4), "RIFF");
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
            auto block = reader.value()->read(read.data() + 2 * got, std::min<std::size_t>(3000, 10000 - got));
            ASSERT_TRUE(block);
            if (block.value() == 0)
                break;
            got += block.value();
        }
        EXPECT_EQ(got, 10000u);
        EXPECT_EQ(read, frames);
    }
    const auto missing = SoundFiles::system().open(folder.file("missing.wav"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    const auto noFolder = SoundFiles::system().create(folder.file("none/a.wav"), SoundFileContainer::wav, 48000, 2);
    EXPECT_FALSE(noFolder);
}

TEST(SoundFilesTest, TheFakeFailsWhereTheTestSays)
{
    testing::TemporaryDirectory folder;
    FakeSoundFiles files;
    files.setWriteFailure(1, "The disk is full.");
    auto writer = files.create(folder.file("a.wav"), SoundFileContainer::wav, 48000, 2);
    ASSERT_TRUE(writer);
    const float frame[2] = {0.1f, 0.2f};
    EXPECT_TRUE(writer.value()->write(frame, 1));
    const auto failed = writer.value()->write(frame, 1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The disk is full.");
    EXPECT_EQ(files.createdPaths(), std::vector<std::string>{folder.file("a.wav")});
    files.setUnavailable(true);
    EXPECT_FALSE(files.create(folder.file("b.wav"), SoundFileContainer::wav, 48000, 2));
    EXPECT_FALSE(files.open(folder.file("a.wav")));
}

} // namespace quillfen::sound_files_test
