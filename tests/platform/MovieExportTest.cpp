/*
 * Checks movie and sound export by writing short synthetic pictures and tones through a writer,
 * finishing the file, then reading it back with ffprobe, ffmpeg and the program's own readers.
 * Most tests share a fixture that holds a temporary folder and the system's media implementation,
 * and a derived fixture adds a generated movie whose frames can be told apart by brightness. The
 * order of calls matters: a writer is created from settings, takes frames at increasing times and
 * blocks of sound, and puts its file at the destination when finish succeeds. Refusals,
 * cancelling, dropped writers, stream copies and a fake implementation that fails on request are
 * covered too. The tests run the ffmpeg and ffprobe commands, so both must be installed.
 */
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Video/FakeVideoMedia.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace quillfen::movie_export_test {

using testing::run;

// ffprobe's answers about each stream of a file (by type: "video", "audio") and about the file
// ("format"), as key=value pairs; frames are counted by decoding.
std::map<std::string, std::map<std::string, std::string>> probeStreams(const std::string& path)
{
    // Without -count_frames ffprobe would leave nb_read_frames unanswered; with it the whole
    // stream is decoded, so the count is of frames that can really be read.
    const auto [ok, text] = run("ffprobe -v error -count_frames -show_entries "
                                "stream=codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,"
                                "nb_read_frames,duration,sample_rate,channels:stream_side_data=rotation:"
                                "format=duration:format_tags=major_brand '"
        + path + "'");
    EXPECT_TRUE(ok) << path;
    std::map<std::string, std::map<std::string, std::string>> streams;
    // Collects the pairs of the section being read. The stream's type is itself one of those
    // pairs, so the section can be filed under its type no sooner than its closing line.
    std::map<std::string, std::string> section;
    std::istringstream lines(text);
    std::string line;
    // Lines without an equals sign, such as the opening [STREAM] or the side data's brackets, fall
    // through unused; the rotation inside the side data therefore lands in its stream's section.
    // Two streams of one type would leave the later one in the map.
    while (std::getline(lines, line)) {
        if (line == "[/STREAM]") {
            streams[section["codec_type"]] = section;
            section.clear();
        } else if (line == "[/FORMAT]") {
            streams["format"] = section;
            section.clear();
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            const std::string key = line.substr(0, equals);
            // ffprobe prints a container tag with the prefix TAG:, which is dropped here so that
            // callers ask for plain major_brand. The line is split at its first equals sign, so a
            // value may hold others.
            section[key == "TAG:major_brand" ? "major_brand" : key] = line.substr(equals + 1);
        }
    }
    return streams;
}

// Turns an answer into a number, with -1 for one that is absent or N/A. std::stod would throw on
// such text, while -1 simply fails a comparison with an expected duration.
double number(const std::string& text)
{
    return text.empty() || text == "N/A" ? -1 : std::stod(text);
}

// Makes an image of one colour, given as 0xAARRGGBB. The width is widened before the
// multiplication, so the pixel count is not computed in int.
VideoImage solid(int width, int height, std::uint32_t colour)
{
    return VideoImage{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

// Each channel of a pixel: red, green, blue.
std::array<int, 3> channels(std::uint32_t pixel)
{
    // The alpha byte is left out: 0xffe0ac8c gives 224, 172 and 140.
    return {
        static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff)};
}

// Compares the three channels one by one and goes on after a mismatch, so a failure shows how far
// off the whole colour is. Alpha is not compared.
void expectColour(std::uint32_t pixel, std::uint32_t expected, int tolerance, const std::string& where)
{
    const auto got = channels(pixel);
    const auto want = channels(expected);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(got[channel], want[channel], tolerance) << where << " channel " << channel;
}

// A sine tone as interleaved float samples.
std::vector<float> tone(int rate, int channelCount, double seconds)
{
    // Rounded to whole frames, a frame being one sample for each channel: 1.5 seconds at 22050 Hz
    // make 33075 frames, or 66150 floats in stereo.
    const auto frames = static_cast<std::size_t>(std::llround(rate * seconds));
    std::vector<float> samples(frames * static_cast<std::size_t>(channelCount));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // The channels of a frame get the same value, so left and right never cancel when stereo
        // is mixed down to mono.
        for (int channel = 0; channel < channelCount; ++channel)
            samples[frame * channelCount + channel]
                = 0.4f * static_cast<float>(std::sin(2 * M_PI * 440 * frame / rate));
    }
    return samples;
}

// Gives a test its own folder and media object. Members are destroyed in reverse order, so the
// media object goes before the folder in which its files were written; writers and readers local
// to a test go before both.
class MovieExportTest : public ::testing::Test {
protected:
    // The hidden files in the folder: what writers keep beside their destination until they finish.
    std::vector<std::string> partialFiles() const
    {
        // The order in which a directory is listed is unspecified, so callers check how many names
        // there are, or that there are none, and do not rely on a position.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
        return names;
    }

    testing::TemporaryDirectory folder;
    std::unique_ptr<VideoMedia> media = makeSystemVideoMedia();
};

// Writes three small movies that differ in codec, container name, frame rate, rotation and sound,
// then checks them twice: by ffprobe's description and by decoding the pixels again.
TEST_F(MovieExportTest, ExportedMoviesReadBackWithTheirCodecSizeRateFramesAudioAndRotation)
{
    // The lengths follow from frames and rate: 48 × 1001 / 30000 = 1.6016 s, 30 / 60 = 0.5 s and
    // 10 / 25 = 0.4 s. The preset supplies the encoding alone; the size comes from the case, which
    // keeps the movies small.
    const struct {
        const char* name;
        const char* preset;
        int width;
        int height;
        int rateNumerator;
        int rateDenominator;
        int frames;
        int rotation;
        int audioRate; // 0: no audio
        int audioChannels;
        bool audioFirst; // all the audio before the first frame, else interleaved block by block
        const char* codec;
        const char* tag;
    } cases[] = {
        {"h264.mp4", "1280x720", 320, 180, 30000, 1001, 48, 0, 44100, 2, false, "h264", "avc1"},
        {"hevc.mp4", "HEVC3840x2160", 256, 144, 60, 1, 30, 90, 48000, 1, true, "hevc", "hvc1"},
        {"silent.mov", "1920x1080", 128, 96, 25, 1, 10, 0, 0, 0, false, "h264", "avc1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoding = videoExportEncoding(c.preset);
        ASSERT_TRUE(encoding);
        MovieExportSettings settings;
        settings.video
            = ExportVideoSettings{*encoding, c.width, c.height, c.rateNumerator, c.rateDenominator, c.rotation};
        if (c.audioRate > 0)
            settings.audio = ExportAudioSettings{c.audioRate, c.audioChannels, 128000};
        const std::string path = folder.file(c.name);
        auto opened = media->createExportWriter(path, settings);
        ASSERT_TRUE(opened.ok()) << opened.error();
        MovieExportWriter& writer = *opened.value();
        const double frameLength = static_cast<double>(c.rateDenominator) / c.rateNumerator;
        const double length = c.frames * frameLength;
        // The audio runs a quarter of a second past the video.
        const std::vector<float> audio
            = c.audioRate > 0 ? tone(c.audioRate, c.audioChannels, length + 0.25) : std::vector<float>{};
        // The silent case has 0 channels, so the divisor is raised to 1 and the count becomes 0 /
        // 1 = 0.
        const std::size_t audioFrames = audio.size() / std::max(1, c.audioChannels);
        std::size_t audioWritten = 0;
        // Writes the sound between what is already written and the given time. The pointer moves
        // by floats, hence the channel factor, while the count passed is in frames. At 44100 Hz
        // and 29.97 fps the first call reaches int(0.0333667 × 44100) = 1471 frames and the second
        // 2942, so rounding does not add up.
        const auto writeAudioUpTo = [&](double seconds) {
            // A time far past the end, such as the 1e9 used below, is cut down to the last frame
            // of the tone, which makes it mean "all that is left".
            const auto until = std::min(audioFrames, static_cast<std::size_t>(seconds * c.audioRate));
            if (until > audioWritten) {
                ASSERT_EQ(
                    writer.addAudio(audio.data() + audioWritten * c.audioChannels, until - audioWritten), std::nullopt);
            }
            audioWritten = std::max(audioWritten, until);
        };
        // For the HEVC case the whole 0.75 s of sound, 36000 frames, goes in before a picture
        // does, so the writer has to accept sound well ahead of the video.
        if (c.audioFirst && c.audioRate > 0)
            writeAudioUpTo(1e9);
        for (int frame = 0; frame < c.frames; ++frame) {
            // Red for the first half, blue after; the stored frame is half as tall again when turned.
            const std::uint32_t colour = frame < c.frames / 2 ? 0xffff0000u : 0xff0000ffu;
            ASSERT_EQ(writer.addFrame(solid(c.width, c.height, colour), frame * frameLength), std::nullopt) << frame;
            if (!c.audioFirst && c.audioRate > 0)
                writeAudioUpTo((frame + 1) * frameLength);
        }
        // Writes the quarter of a second beyond the last picture. When the sound went first,
        // nothing is left and the helper makes no call.
        if (c.audioRate > 0)
            writeAudioUpTo(1e9);
        // The destination is filled by finish, so probing has to wait until it has succeeded.
        ASSERT_EQ(writer.finish(), std::nullopt);

        auto streams = probeStreams(path);
        EXPECT_EQ(streams["video"]["codec_name"], c.codec);
        EXPECT_EQ(streams["video"]["codec_tag_string"], c.tag);
        // ffprobe reports the size as stored, before rotation: the case turned by 90 degrees still
        // answers 256 × 144 here, while the reader below hands out 144 × 256.
        EXPECT_EQ(streams["video"]["width"], std::to_string(c.width));
        EXPECT_EQ(streams["video"]["height"], std::to_string(c.height));
        EXPECT_EQ(streams["video"]["r_frame_rate"],
            std::to_string(c.rateNumerator) + "/" + std::to_string(c.rateDenominator));
        EXPECT_EQ(streams["video"]["nb_read_frames"], std::to_string(c.frames));
        EXPECT_NEAR(number(streams["video"]["duration"]), length, 0.002);
        EXPECT_EQ(streams["format"]["major_brand"], "isom");
        if (c.audioRate > 0) {
            EXPECT_EQ(streams["audio"]["codec_name"], "aac");
            EXPECT_EQ(streams["audio"]["sample_rate"], std::to_string(c.audioRate));
            EXPECT_EQ(streams["audio"]["channels"], std::to_string(c.audioChannels));
            // The tolerance is a little over one AAC frame of 1024 samples, which lasts 23.2 ms at
            // 44100 Hz and 21.3 ms at 48000 Hz.
            EXPECT_NEAR(number(streams["audio"]["duration"]), length + 0.25, 0.025);
        } else {
            EXPECT_EQ(streams.count("audio"), 0u);
        }
        const auto info = media->probe(path);
        ASSERT_TRUE(info.ok()) << info.error().description;
        EXPECT_EQ(info.value().rotation, c.rotation);

        // Decoded back: red stays red, blue stays blue, at the upright size.
        auto reader = media->openFrames(path);
        ASSERT_TRUE(reader.ok()) << reader.error();
        VideoImage image;
        // Frame 1 lies in the red half and the last frame in the blue half, so frames out of order
        // or from the wrong time show as the wrong colour.
        for (const auto& [frame, colour] : {std::pair{1, 0xffff0000u}, std::pair{c.frames - 1, 0xff0000ffu}}) {
            ASSERT_EQ(reader.value()->exactFrameAt(frame * frameLength, image), std::nullopt);
            EXPECT_EQ(image.width, c.rotation % 180 == 0 ? c.width : c.height);
            EXPECT_EQ(image.height, c.rotation % 180 == 0 ? c.height : c.width);
            // The encoding is lossy and passes through another colour space, so the channels may
            // be off by up to 10 levels.
            expectColour(image.pixel(image.width / 2, image.height / 2), colour, 10, "frame " + std::to_string(frame));
            expectColour(image.pixel(1, 1), colour, 10, "corner of frame " + std::to_string(frame));
            // Scaled in the conversion to the upright size asked for (a size of another shape too).
            const int uprightWidth = image.width;
            // The upright size is copied out first because the scaled requests below overwrite the
            // same image. For the turned case 144 × 256 leads to 72 × 128 and then 36 × 128, the
            // second no longer of the same proportions.
            const int uprightHeight = image.height;
            for (const auto& [width, height] :
                {std::pair{uprightWidth / 2, uprightHeight / 2}, std::pair{uprightWidth / 4, uprightHeight / 2}}) {
                ASSERT_EQ(reader.value()->exactFrameAt(frame * frameLength, image, width, height), std::nullopt);
                EXPECT_EQ(image.width, width);
                EXPECT_EQ(image.height, height);
                expectColour(image.pixel(width / 2, height / 2), colour, 10, "scaled frame " + std::to_string(frame));
            }
        }
    }
    // A name that is not a known preset gives an empty result, which is why the cases above assert
    // the encoding before using it.
    EXPECT_FALSE(videoExportEncoding("640x480"));
}

// Writes the same 24 pictures in three ways and requires the decoded movies to match pixel for
// pixel, so converting in parallel may not change the result.
TEST_F(MovieExportTest, FramesConvertedOnOtherThreadsMakeTheMovieThatAddedFramesMake)
{
    constexpr int width = 96;
    constexpr int height = 64;
    constexpr int frames = 24;
    // Every frame a different pattern, so that a frame written from the wrong memory shows.
    const auto pattern = [](int frame) {
        // Sums are cut to one byte, so the gradients wrap round. In frame 1 the pixel at x 2, y 3
        // has red 6 + 10 = 16, green 12 + 7 = 19 and blue 1 + 20 = 21, that is 0xff101315.
        VideoImage image = solid(width, height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.pixels[static_cast<std::size_t>(y) * width + x] = 0xff000000u
                    | static_cast<std::uint32_t>((x * 3 + frame * 10) & 0xff) << 16
                    | static_cast<std::uint32_t>((y * 4 + frame * 7) & 0xff) << 8
                    | static_cast<std::uint32_t>(((x ^ y) + frame * 20) & 0xff);
        }
        return image;
    };
    MovieExportSettings settings;
    settings.video = ExportVideoSettings{*videoExportEncoding("1280x720"), width, height, 30, 1, 0};
    // Added as images; converted by the writer on other threads; written into its planes on other threads.
    enum class Way { added, prepared, planes };
    // Writes one whole movie by the chosen way. The settings are shared by the three, so the path
    // taken by the pixels is the one thing that differs between the files.
    const auto write = [&](const std::string& path, Way way) {
        auto opened = media->createExportWriter(path, settings);
        ASSERT_TRUE(opened.ok()) << opened.error();
        MovieExportWriter& writer = *opened.value();
        ASSERT_TRUE(writer.takesPlanes());
        // Four frames at a time converted on four threads, into memory reused by the next four.
        std::vector<std::unique_ptr<PreparedExportFrame>> ring(4);
        // Runs on a worker thread and fills one place of the ring, passed by reference because it
        // starts as a null pointer and keeps its frame for the next batch. The result is empty on
        // success and the reason on failure.
        const auto prepare = [&](int frame, std::unique_ptr<PreparedExportFrame>& prepared) {
            if (way == Way::prepared)
                return writer.prepareFrame(pattern(frame), prepared);
            auto planes = writer.framePlanes(prepared);
            // The lambda's return type is deduced, so its returns must agree on
            // std::optional<std::string>; hence the conversions written out here and below.
            if (!planes)
                return std::optional<std::string>(planes.error());
            // The conversion gets a bare pixel pointer without a size, so planes of other
            // dimensions must be refused before it runs.
            if (planes.value().width != width || planes.value().height != height)
                return std::optional<std::string>("planes of another size");
            // The temporary picture lives until the end of the full expression, so its pixel
            // pointer stays valid for the whole conversion.
            videoYuvFromPixels(pattern(frame).pixels.data(), planes.value());
            return std::optional<std::string>();
        };
        const bool prepared = way != Way::added;
        // The 24 frames divide evenly into six batches of four; a count that is no multiple of
        // four would run past the end in the loops below.
        for (int first = 0; first < frames; first += 4) {
            if (prepared) {
                std::vector<std::thread> threads;
                // Each thread writes its own element, so no lock is needed, and the elements are
                // read after the joins. The results are asserted on the test's thread, where a
                // failure can end the batch.
                std::vector<std::optional<std::string>> failures(ring.size());
                // The index is captured by value because the loop changes it while the threads
                // run; the rest is captured by reference and outlives them.
                for (std::size_t i = 0; i < ring.size(); ++i)
                    threads.emplace_back([&, i] { failures[i] = prepare(first + static_cast<int>(i), ring[i]); });
                // The threads are joined before a failure is asserted: leaving early with a thread
                // still joinable would end the process through std::terminate.
                for (std::thread& thread : threads)
                    thread.join();
                for (const auto& failure : failures)
                    ASSERT_EQ(failure, std::nullopt);
            }
            // Frames may be converted in any order but are handed over one after another on this
            // thread, since the writer demands increasing times.
            for (int frame = first; frame < first + 4; ++frame) {
                const double time = frame / 30.0;
                // The ring is touched in the prepared case alone. For plainly added frames its
                // pointers are still null and must not be dereferenced.
                ASSERT_EQ(prepared ? writer.addPreparedFrame(*ring[static_cast<std::size_t>(frame - first)], time)
                                   : writer.addFrame(pattern(frame), time),
                    std::nullopt);
            }
        }
        ASSERT_EQ(writer.finish(), std::nullopt);
    };
    const std::string added = folder.file("added.mp4");
    write(added, Way::added);
    auto addedFrames = media->openFrames(added);
    ASSERT_TRUE(addedFrames.ok());
    for (const Way way : {Way::prepared, Way::planes}) {
        SCOPED_TRACE(way == Way::prepared ? "converted" : "into planes");
        const std::string converted = folder.file(way == Way::prepared ? "converted.mp4" : "planes.mp4");
        write(converted, way);
        auto convertedFrames = media->openFrames(converted);
        ASSERT_TRUE(convertedFrames.ok());
        VideoImage expected;
        VideoImage image;
        for (int frame = 0; frame < frames; ++frame) {
            ASSERT_EQ(addedFrames.value()->exactFrameAt(frame / 30.0, expected), std::nullopt);
            ASSERT_EQ(convertedFrames.value()->exactFrameAt(frame / 30.0, image), std::nullopt);
            // The comparison has no tolerance: a difference of one level in one pixel fails the
            // frame.
            EXPECT_TRUE(image.pixels == expected.pixels) << "frame " << frame;
        }
        // Each frame differs from the one before, so equal frames are not a frozen picture.
        ASSERT_EQ(convertedFrames.value()->exactFrameAt(0, expected), std::nullopt);
        // The image still holds frame 23 from the loop, so this compares the last picture with the
        // first.
        EXPECT_FALSE(image.pixels == expected.pixels);
    }

    // A frame converted by one writer is refused by another.
    auto other = media->createExportWriter(folder.file("other.mp4"), settings);
    ASSERT_TRUE(other.ok());
    // Declared before the writer that prepares it, and so destroyed after it: a prepared frame
    // must be able to outlive its writer.
    std::unique_ptr<PreparedExportFrame> foreign;
    auto first = media->createExportWriter(folder.file("first.mp4"), settings);
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first.value()->prepareFrame(pattern(0), foreign), std::nullopt);
    EXPECT_EQ(other.value()->addPreparedFrame(*foreign, 0), "The frame was prepared by another writer.");
    EXPECT_EQ(other.value()->framePlanes(foreign).error(), "The frame was prepared by another writer.");

    // Sound alone has no planes.
    MovieExportSettings sound;
    sound.audio = ExportAudioSettings{};
    auto audio = media->createExportWriter(folder.file("sound.m4a"), sound);
    ASSERT_TRUE(audio.ok());
    EXPECT_FALSE(audio.value()->takesPlanes());
    std::unique_ptr<PreparedExportFrame> none;
    EXPECT_FALSE(audio.value()->framePlanes(none).ok());
}

// A frame at the movie's own size is converted to BT.709 in limited range by the writer itself: ffmpeg
// reads every colour of it back (greys, primaries, secondaries, skin and sky tones) within a few levels.
TEST_F(MovieExportTest, FramesAtTheMoviesSizeKeepTheirColoursAsFfmpegReadsThem)
{
    // Laid out as a grid of four by four blocks, read from left to right and top to bottom.
    const std::uint32_t colours[16]
        = {0xff000000u, 0xff404040u, 0xff808080u, 0xffc0c0c0u, 0xffffffffu, 0xffff0000u, 0xff00ff00u, 0xff0000ffu,
            0xffffff00u, 0xff00ffffu, 0xffff00ffu, 0xffe0ac8cu, 0xff6fa8dcu, 0xff2e5e2eu, 0xff7f3f1fu, 0xff101820u};
    constexpr int block = 32;
    VideoImage picture{4 * block, 4 * block, {}};
    // Pixels are appended row by row, so y has to be the outer loop. The point x 70, y 40 lies in
    // column 2 of row 1 and takes colour 1 × 4 + 2 = 6, pure green.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(colours[(y / block) * 4 + x / block]);
    MovieExportSettings settings;
    settings.video = ExportVideoSettings{*videoExportEncoding("1920x1080"), picture.width, picture.height, 30, 1, 0};
    const std::string path = folder.file("bars.mp4");
    auto opened = media->createExportWriter(path, settings);
    ASSERT_TRUE(opened.ok()) << opened.error();
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(opened.value()->addFrame(picture, frame / 30.0), std::nullopt);
    ASSERT_EQ(opened.value()->finish(), std::nullopt);

    // Asks for blue, green, red, alpha bytes, which a little-endian machine reads as the
    // 0xAARRGGBB numbers used for the colours above.
    const auto [ok, bytes] = run("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt bgra -");
    ASSERT_TRUE(ok);
    // One frame of 128 × 128 pixels is 65536 bytes. The copy below takes its length from this
    // output, so the check also keeps it inside the destination vector.
    ASSERT_EQ(bytes.size(), picture.pixels.size() * 4);
    std::vector<std::uint32_t> read(picture.pixels.size());
    std::memcpy(read.data(), bytes.data(), bytes.size());
    // Samples the middle of a block, for colour 6 the point x 80, y 48. Near the edges compression
    // may mix in the neighbouring colour.
    for (int index = 0; index < 16; ++index) {
        const int x = (index % 4) * block + block / 2;
        const int y = (index / 4) * block + block / 2;
        expectColour(read[static_cast<std::size_t>(y) * picture.width + x], colours[index], 4,
            "colour " + std::to_string(index));
    }
}

// The settings decide the container, not the name: without video even a path ending in .mp4 gets
// the M4A brand.
TEST_F(MovieExportTest, AudioAloneIsAnM4aFileUnderTheNameGiven)
{
    for (const char* name : {"sound.m4a", "asked-for-a-movie.mp4"}) {
        SCOPED_TRACE(name);
        MovieExportSettings settings;
        settings.audio = ExportAudioSettings{22050, 2, 96000};
        const std::string path = folder.file(name);
        auto writer = media->createExportWriter(path, settings);
        ASSERT_TRUE(writer.ok()) << writer.error();
        const std::vector<float> audio = tone(22050, 2, 1.5);
        // Blocks of uneven sizes.
        for (std::size_t at = 0; at < audio.size() / 2;) {
            // Counted in frames. The 33075 frames go in as 42 blocks of 777 and a last one of 441,
            // so blocks do not line up with AAC's frames of 1024 samples and the writer has to
            // carry samples over between calls.
            const std::size_t count = std::min<std::size_t>(audio.size() / 2 - at, 777);
            ASSERT_EQ(writer.value()->addAudio(audio.data() + at * 2, count), std::nullopt);
            at += count;
        }
        // Refusing a picture does not spoil the export: finish still succeeds right after it.
        EXPECT_EQ(writer.value()->addFrame(solid(4, 4, 0xffffffffu), 0), "The file holds no video.");
        ASSERT_EQ(writer.value()->finish(), std::nullopt);
        auto streams = probeStreams(path);
        EXPECT_EQ(streams.count("video"), 0u);
        // The brand is four characters long, so the space at its end belongs to it.
        EXPECT_EQ(streams["format"]["major_brand"], "M4A ");
        EXPECT_EQ(streams["audio"]["codec_name"], "aac");
        EXPECT_NEAR(number(streams["audio"]["duration"]), 1.5, 0.025);
        // What was written decodes back as the tone: 440 Hz crosses zero 880 times a second.
        auto decoder = AudioFileDecoder::open(path, 22050, 1);
        ASSERT_TRUE(decoder.ok()) << decoder.error();
        // Room for exactly one second of mono sound. Starting at 0.25 s it ends at 1.25 s, clear
        // of both ends of the 1.5 s tone.
        std::vector<float> decoded(22050);
        ASSERT_TRUE(decoder.value()->seek(0.25));
        ASSERT_EQ(decoder.value()->read(decoded.data(), decoded.size()).value(), decoded.size());
        int crossings = 0;
        // A pair of neighbouring samples with different signs adds one. Counting crossings checks
        // the pitch without depending on the phase or loudness that compression may alter.
        for (std::size_t i = 1; i < decoded.size(); ++i)
            crossings += (decoded[i - 1] < 0) != (decoded[i] < 0);
        EXPECT_NEAR(crossings, 880, 4);
    }
}

TEST_F(MovieExportTest, AWriterRefusesWhatItCannotWrite)
{
    // Returns the reason for a refusal, or an empty text when the writer could be created; such a
    // writer is dropped at once, unfinished.
    const auto refusal = [&](MovieExportSettings settings, const std::string& name = "refused.mp4") {
        auto writer = media->createExportWriter(folder.file(name), settings);
        return writer.ok() ? std::string() : writer.error();
    };
    const ExportVideoSettings video{VideoExportEncoding{}, 64, 48, 30, 1, 0};
    const ExportAudioSettings audio{};
    EXPECT_EQ(refusal({}), "The export holds neither video nor audio.");
    // Each entry spoils one value of the valid 64 × 48, 30 fps, unrotated video, so a refusal can
    // be put down to that value.
    const struct {
        ExportVideoSettings video;
        const char* why;
    } videos[] = {
        {{VideoExportEncoding{}, 63, 48, 30, 1, 0}, "odd width"},
        {{VideoExportEncoding{}, 64, 0, 30, 1, 0}, "no height"},
        {{VideoExportEncoding{}, 64, 48, 0, 1, 0}, "no frame rate"},
        {{VideoExportEncoding{}, 64, 48, 30, 1, 45}, "rotation"},
    };
    for (const auto& c : videos)
        EXPECT_NE(refusal({c.video, std::nullopt, false}), "") << c.why;
    // 1000 Hz is below the sample rates AAC knows; the next line asks for sound with no channels.
    EXPECT_NE(refusal({std::nullopt, ExportAudioSettings{1000, 2, 128000}, false}), "");
    EXPECT_NE(refusal({std::nullopt, ExportAudioSettings{48000, 0, 128000}, false}), "");
    EXPECT_NE(refusal({video, audio, false}, "no-such-folder/movie.mp4"), "");

    // One writer goes through the rest of the test, which shows that a refused call leaves it
    // usable.
    auto writer = media->createExportWriter(folder.file("times.mp4"), {video, std::nullopt, false});
    ASSERT_TRUE(writer.ok()) << writer.error();
    EXPECT_EQ(writer.value()->addAudio(tone(48000, 2, 0.1).data(), 4800), "The file holds no audio.");
    EXPECT_EQ(writer.value()->addFrame(solid(64, 48, 0xff00ff00u), 0.0), std::nullopt);
    // A time that rounds to the same frame is not a later frame.
    EXPECT_EQ(writer.value()->addFrame(solid(64, 48, 0xff00ff00u), 0.01), "The frames' times must increase.");
    // The refused picture's time does not count either: 1.0 was offered here, yet the earlier time
    // 1/30 is accepted next.
    EXPECT_EQ(writer.value()->addFrame(VideoImage{}, 1.0), "The frame is empty.");
    // Another size is scaled to the movie's.
    EXPECT_EQ(writer.value()->addFrame(solid(640, 480, 0xff00ff00u), 1.0 / 30), std::nullopt);
    // A second finish reports success again, while a frame added afterwards is refused.
    EXPECT_EQ(writer.value()->finish(), std::nullopt);
    EXPECT_EQ(writer.value()->finish(), std::nullopt);
    EXPECT_EQ(writer.value()->addFrame(solid(64, 48, 0xff00ff00u), 1.0), "The file is already finished.");
    // Of the frames offered, those at 0.0 and 1/30 were accepted; 0.01 × 30 = 0.3 had rounded to
    // frame 0 again.
    EXPECT_EQ(probeStreams(folder.file("times.mp4"))["video"]["nb_read_frames"], "2");
}

// Follows the destination and the hidden partial file through the ways an export can end:
// cancelled, finished, dropped, and cancelled from another thread.
TEST_F(MovieExportTest, AnExportReplacesAFileOnlyWhenItIsFinished)
{
    const MovieExportSettings settings{
        ExportVideoSettings{VideoExportEncoding{}, 64, 48, 30, 1, 0}, ExportAudioSettings{48000, 2, 128000}, false};
    const std::vector<float> audio = tone(48000, 2, 1.0 / 30);
    // Adds one picture and the 1600 frames of sound that belong to its thirtieth of a second. If
    // the picture is refused the sound is not tried, so the first reason is the one returned.
    const auto addSecond = [&](MovieExportWriter& writer, int frame) {
        auto failure = writer.addFrame(solid(64, 48, 0xff808080u), frame / 30.0);
        if (!failure)
            failure = writer.addAudio(audio.data(), audio.size() / 2);
        return failure;
    };

    // Cancelled between calls: what was written is gone at once, the file that was there stays, and
    // every later call says so.
    const std::string cancelled = folder.file("cancelled.mp4");
    testing::writeFile(cancelled, "an older file");
    auto writer = media->createExportWriter(cancelled, settings);
    ASSERT_TRUE(writer.ok()) << writer.error();
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_EQ(addSecond(*writer.value(), frame), std::nullopt);
    ASSERT_EQ(partialFiles().size(), 1u) << "the export is written beside its destination";
    EXPECT_EQ(testing::readFile(cancelled), "an older file");
    // The partial file must go during this call, not when the writer is destroyed: the writer
    // still exists when the folder is checked next.
    writer.value()->cancel();
    EXPECT_EQ(partialFiles(), std::vector<std::string>{});
    EXPECT_EQ(testing::readFile(cancelled), "an older file");
    EXPECT_EQ(addSecond(*writer.value(), 5), "The export was cancelled.");
    EXPECT_EQ(writer.value()->finish(), "The export was cancelled.");
    writer.value().reset();

    // Finished: the export takes the older file's place.
    {
        // Writes to the same path, where the older file survived the cancelled export, so that
        // finishing really has something to replace.
        auto finished = media->createExportWriter(cancelled, settings);
        ASSERT_TRUE(finished.ok()) << finished.error();
        ASSERT_EQ(addSecond(*finished.value(), 0), std::nullopt);
        EXPECT_EQ(testing::readFile(cancelled), "an older file");
        ASSERT_EQ(finished.value()->finish(), std::nullopt);
        EXPECT_EQ(probeStreams(cancelled)["video"]["nb_read_frames"], "1");
        EXPECT_EQ(partialFiles(), std::vector<std::string>{});
    }

    // Dropped without finishing.
    const std::string abandoned = folder.file("abandoned.mp4");
    {
        // Leaving the block destroys the writer without finish or cancel; its destructor has to
        // remove the partial file.
        auto dropped = media->createExportWriter(abandoned, settings);
        ASSERT_TRUE(dropped.ok()) << dropped.error();
        ASSERT_EQ(addSecond(*dropped.value(), 0), std::nullopt);
        ASSERT_EQ(partialFiles().size(), 1u);
    }
    EXPECT_FALSE(testing::fileExists(abandoned));
    EXPECT_EQ(partialFiles(), std::vector<std::string>{});

    // Cancelled from another thread while frames are being written.
    const std::string raced = folder.file("raced.mp4");
    auto busy = media->createExportWriter(raced, settings);
    ASSERT_TRUE(busy.ok()) << busy.error();
    std::atomic<bool> started = false;
    // No fatal assertion may stand between here and the join: returning with the thread still
    // joinable would end the process.
    std::thread canceller([&] {
        while (!started)
            std::this_thread::yield();
        busy.value()->cancel();
    });
    std::optional<std::string> failure;
    // The bound keeps the test from running forever if the cancel never takes effect; the failure
    // then stays empty and the expectation below reports it.
    for (int frame = 0; frame < 100000 && !failure; ++frame) {
        failure = addSecond(*busy.value(), frame);
        // Set once the first call has returned, whether it succeeded or not. The cancel therefore
        // comes after some writing, and the waiting thread is released in either case, so the join
        // cannot hang.
        started = true;
    }
    canceller.join();
    EXPECT_EQ(failure, "The export was cancelled.");
    EXPECT_FALSE(testing::fileExists(raced));
    EXPECT_EQ(partialFiles(), std::vector<std::string>{});
}

// Encodes a movie and a sound file that are longer than wanted, cuts both to two seconds by
// copying, and then checks that failed copies leave the destination untouched.
TEST_F(MovieExportTest, AStreamCopyCutsTheFileToItsLengthWithoutEncodingAgain)
{
    // A movie whose audio runs a quarter of a second past its two seconds of video, as a padded export
    // writes it, and the same audio alone.
    const MovieExportSettings movieSettings{
        ExportVideoSettings{VideoExportEncoding{}, 64, 48, 25, 1, 90}, ExportAudioSettings{48000, 2, 128000}, false};
    const std::string padded = folder.file("encoded.mp4");
    const std::string paddedAudio = folder.file("encoded.m4a");
    // 2.25 × 48000 = 108000 frames of sound against 50 / 25 = 2 seconds of pictures.
    const std::vector<float> audio = tone(48000, 2, 2.25);
    {
        auto writer = media->createExportWriter(padded, movieSettings);
        ASSERT_TRUE(writer.ok()) << writer.error();
        for (int frame = 0; frame < 50; ++frame)
            ASSERT_EQ(writer.value()->addFrame(solid(64, 48, 0xffff0000u), frame / 25.0), std::nullopt);
        ASSERT_EQ(writer.value()->addAudio(audio.data(), audio.size() / 2), std::nullopt);
        ASSERT_EQ(writer.value()->finish(), std::nullopt);
        auto sound = media->createExportWriter(paddedAudio, {std::nullopt, movieSettings.audio, false});
        ASSERT_TRUE(sound.ok()) << sound.error();
        ASSERT_EQ(sound.value()->addAudio(audio.data(), audio.size() / 2), std::nullopt);
        ASSERT_EQ(sound.value()->finish(), std::nullopt);
    }
    const std::string movie = folder.file("movie.mp4");
    const std::string sound = folder.file("sound.m4a");
    testing::writeFile(movie, "an older file at the destination");
    // The movie is laid out for the network and the sound is not, so both places of the index are
    // checked below.
    ASSERT_EQ(media->copyStreams(padded, movie, 2.0, true), std::nullopt);
    ASSERT_EQ(media->copyStreams(paddedAudio, sound, 2.0, false), std::nullopt);

    auto streams = probeStreams(movie);
    EXPECT_EQ(streams["video"]["codec_name"], "h264");
    // The last frame starts at 49 / 25 = 1.96 s, before the cut, so no picture may be lost.
    EXPECT_EQ(streams["video"]["nb_read_frames"], "50");
    EXPECT_NEAR(number(streams["video"]["duration"]), 2.0, 0.002);
    // Tighter than whole AAC frames allow: 2 seconds are 93.75 frames of 1024 samples, and 94 of
    // them would last 2.0053 s. The length has to be trimmed within a frame.
    EXPECT_NEAR(number(streams["audio"]["duration"]), 2.0, 0.005);
    EXPECT_NEAR(number(streams["format"]["duration"]), 2.0, 0.005);
    EXPECT_EQ(media->probe(movie).value().rotation, 90);
    // Optimised for the network: the index comes before the media data.
    const std::string bytes = testing::readFile(movie);
    // In an MP4 file moov names the index and mdat the media data. A player that receives the
    // index first can start before the rest has arrived.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    auto audioOnly = probeStreams(sound);
    EXPECT_EQ(audioOnly.count("video"), 0u);
    EXPECT_EQ(audioOnly["format"]["major_brand"], "M4A ");
    EXPECT_NEAR(number(audioOnly["audio"]["duration"]), 2.0, 0.005);
    const std::string soundBytes = testing::readFile(sound);
    EXPECT_GT(soundBytes.find("moov"), soundBytes.find("mdat"));

    // Failures leave no destination behind, and a file that was there as it was.
    const std::string before = testing::readFile(movie);
    EXPECT_NE(media->copyStreams(folder.file("missing.mp4"), movie, 2.0, true), std::nullopt);
    EXPECT_EQ(testing::readFile(movie), before);
    // The failing copies below share this destination, so one check at the end covers them: a
    // missing source, a length of zero and a file that is not a movie.
    const std::string failed = folder.file("failed.mp4");
    EXPECT_NE(media->copyStreams(folder.file("missing.mp4"), failed, 2.0, true), std::nullopt);
    EXPECT_NE(media->copyStreams(padded, failed, 0, true), std::nullopt);
    testing::writeFile(folder.file("notes.txt"), "not a movie");
    EXPECT_NE(media->copyStreams(folder.file("notes.txt"), failed, 2.0, true), std::nullopt);
    EXPECT_NE(media->copyStreams(padded, folder.file("no-such-folder/out.mp4"), 2.0, true), std::nullopt);
    EXPECT_FALSE(testing::fileExists(failed));
    EXPECT_EQ(partialFiles(), std::vector<std::string>{});
}

// Frames found by time: each frame of a 29.97 fps movie with B-frames carries its number in its
// brightness, so the frame answered for a time tells which it is.
class ExactFrameTest : public MovieExportTest {
protected:
    // The highest brightness is 16 + 2 × 99 = 214, within the limited range's top of 235, so no
    // two frames share a value.
    static constexpr int frameCount = 100;
    static constexpr double frameLength = 1001.0 / 30000.0;

    // Encodes the numbered movie before each test of this fixture. -qp 0 makes x264 lossless, so
    // the brightness survives exactly; key frames at most 12 apart and up to three B-frames in a
    // row make decoding order differ from display order. If ffmpeg fails, the assertion keeps the
    // test's body from running.
    void SetUp() override
    {
        path = folder.file("numbered.mp4");
        const auto [ok, output] = run("ffmpeg -v error -y -f lavfi -i "
                                      "\"nullsrc=size=64x48:rate=30000/1001,geq=lum='16+2*N':cb=128:cr=128\" "
                                      "-frames:v "
            + std::to_string(frameCount) + " -c:v libx264 -preset ultrafast -qp 0 -g 12 -bf 3 -pix_fmt yuv420p '" + path
            + "'");
        ASSERT_TRUE(ok);
    }

    // The frame number an image shows (its brightness is 16 + 2 × the number in limited range).
    static int numberOf(const VideoImage& image)
    {
        // The picture is grey, so one channel is enough. Frame 50 has brightness 116, which
        // becomes (116 - 16) × 255 / 219 = 116.4, stored as 116; 116 × 219 / 255 / 2 = 49.8 rounds
        // back to 50. Rounding to a whole level shifts the number by about 0.2 at most, so it
        // cannot reach a neighbour.
        const int green = static_cast<int>((image.pixel(32, 24) >> 8) & 0xff);
        return static_cast<int>(std::lround(green * 219.0 / 255.0 / 2.0));
    }

    std::string path;
};

// Asks for frames in order, outside the movie and at random, and expects the answer to depend on
// the time alone, not on what the reader decoded before.
TEST_F(ExactFrameTest, TheFrameForATimeIsTheOneWhoseIntervalHoldsIt)
{
    auto opened = media->openFrames(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    VideoFrameReader& reader = *opened.value();
    // In order: each frame at its start, in its middle and just before the next one starts.
    std::vector<VideoImage> frames(frameCount);
    for (int frame = 0; frame < frameCount; ++frame) {
        const double start = frame * frameLength;
        // For frame 1 these are about 0.03337, 0.05005 and 0.06673 s; the last is one microsecond
        // short of frame 2.
        for (double seconds : {start, start + frameLength / 2, start + frameLength - 1e-6}) {
            VideoImage image;
            ASSERT_EQ(reader.exactFrameAt(seconds, image), std::nullopt) << seconds;
            ASSERT_EQ(image.width, 64);
            ASSERT_EQ(image.height, 48);
            EXPECT_EQ(numberOf(image), frame) << seconds;
            // Kept as the reference for the random requests further down.
            frames[frame] = image;
        }
    }
    // Outside the movie: its first and last frames.
    VideoImage image;
    // The movie lasts about 3.34 s, so -1 and 100 lie outside it; the reader answers with the
    // nearest end instead of failing.
    ASSERT_EQ(reader.exactFrameAt(-1, image), std::nullopt);
    EXPECT_EQ(numberOf(image), 0);
    ASSERT_EQ(reader.exactFrameAt(100, image), std::nullopt);
    EXPECT_EQ(numberOf(image), frameCount - 1);

    // In a random order (backwards and forwards, near and far) a second reader answers the same pixels.
    auto second = media->openFrames(path);
    ASSERT_TRUE(second.ok());
    // A constant seed gives the same sequence on each run, so a failing request can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, frameCount - 1);
    // Stops just short of a whole frame, so that rounding in the sum cannot push a time into the
    // next frame.
    std::uniform_real_distribution<double> within(0, frameLength * 0.999);
    VideoImage reused;
    for (int request = 0; request < 100; ++request) {
        const int frame = pick(random);
        const double seconds = frame * frameLength + within(random);
        // Remembers where the pixels lie before the request. The first request starts from an
        // empty image and has to allocate; the later ones ask for the same size and must keep that
        // memory.
        const std::uint32_t* before = reused.pixels.data();
        ASSERT_EQ(second.value()->exactFrameAt(seconds, reused), std::nullopt) << seconds;
        EXPECT_EQ(reused.pixels, frames[frame].pixels) << "frame " << frame << " at " << seconds;
        if (request > 0) {
            EXPECT_EQ(reused.pixels.data(), before) << "the buffer is reused";
        }
    }
}

TEST(AudioFromATimeTest, DecodingFromAStartTimeGivesTheSamplesOfDecodingFromTheStart)
{
    // A movie's AAC track and an MP3: compressed audio whose frames overlap, read from a time block by
    // block, matches reading from the start and skipping to that time.
    testing::TemporaryDirectory folder;
    for (const char* name : {"movie.mp4", "song.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        const auto [ok, output] = run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=3 "
                                      "-f lavfi -i sine=frequency=330:duration=3 -shortest "
            + std::string(name == std::string("song.mp3") ? "-vn" : "-c:v libx264 -preset ultrafast -c:a aac") + " '"
            + path + "'");
        ASSERT_TRUE(ok);
        auto whole = AudioFileDecoder::open(path, 48000, 2);
        ASSERT_TRUE(whole.ok()) << whole.error();
        // Three seconds of stereo sound, 288000 floats, as the reference for the reads that start
        // later.
        std::vector<float> all(48000 * 3 * 2);
        std::size_t total = 0;
        while (true) {
            // The count is in frames and is limited to the room left, so a decoder that yields
            // more than three seconds cannot write past the buffer.
            const auto read
                = whole.value()->read(all.data() + total * 2, std::min<std::size_t>(4096, all.size() / 2 - total));
            ASSERT_TRUE(read.ok());
            if (read.value() == 0)
                break;
            total += read.value();
        }
        for (double start : {0.5, 1.2345, 2.0}) {
            auto decoder = AudioFileDecoder::open(path, 48000, 2);
            ASSERT_TRUE(decoder.ok());
            ASSERT_TRUE(decoder.value()->seek(start));
            // The start as a frame number at the decoder's output rate: 1.2345 × 48000 = 59256.
            // Rounding matters because the product may fall just below the whole number.
            const auto offset = static_cast<std::size_t>(std::llround(start * 48000));
            std::vector<float> block(480 * 2);
            double worst = 0;
            // Twenty blocks of 10 ms, 0.2 s in all. The latest start, 2.0, ends at 2.2 s, inside
            // the reference.
            for (std::size_t at = 0; at < 9600; at += 480) {
                ASSERT_EQ(decoder.value()->read(block.data(), 480).value(), 480u);
                // Gathers the largest difference and checks it once after the loop, rather than
                // reporting thousands of samples. Both sides are interleaved stereo, hence the
                // factor 2.
                for (std::size_t i = 0; i < block.size(); ++i)
                    worst = std::max(worst, static_cast<double>(std::abs(block[i] - all[(offset + at) * 2 + i])));
            }
            EXPECT_LT(worst, 0.01) << "from " << start;
        }
    }
}

// Checks that the fake keeps the same contract as a real writer, and that a failure can be asked
// for at one step at a time.
TEST(FakeMovieExportTest, RecordsWhatIsWrittenAndFailsEachStepOnRequest)
{
    FakeVideoMedia media;
    const MovieExportSettings settings{
        ExportVideoSettings{VideoExportEncoding{VideoCodec::hevc, 24, "fast"}, 64, 48, 30, 1, 0},
        ExportAudioSettings{48000, 2, 128000}, false};
    const std::vector<float> audio(4800 * 2, 0.5f);
    // Returns the first failure. Returning early drops the writer unfinished, and the record is
    // then expected to be marked as removed. The return type is written out because the returns
    // have different types.
    const auto exportTo = [&](const std::string& path) -> std::optional<std::string> {
        auto writer = media.createExportWriter(path, settings);
        if (!writer.ok())
            return writer.error();
        for (int frame = 0; frame < 3; ++frame) {
            if (auto failure = writer.value()->addFrame(solid(64, 48, 0xffff0000u), frame / 30.0))
                return failure;
        }
        if (auto failure = writer.value()->addAudio(audio.data(), 4800))
            return failure;
        return writer.value()->finish();
    };
    ASSERT_EQ(exportTo("movie.mp4"), std::nullopt);
    auto written = media.writtenExport("movie.mp4");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->finished);
    EXPECT_EQ(written->settings.video->encoding.codec, VideoCodec::hevc);
    ASSERT_EQ(written->frames.size(), 3u);
    EXPECT_DOUBLE_EQ(written->frames[2].seconds, 2 / 30.0);
    EXPECT_EQ(written->audioFrames, 4800u);

    // A copy keeps what starts before its length.
    ASSERT_EQ(media.copyStreams("movie.mp4", "cut.mp4", 0.05, true), std::nullopt);
    // The frames start at 0, 0.033 and 0.067 s, so two lie before 0.05 s; of the sound 0.05 ×
    // 48000 = 2400 frames remain.
    const auto cut = media.writtenExport("cut.mp4");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->frames.size(), 2u);
    EXPECT_EQ(cut->audioFrames, 2400u);
    EXPECT_TRUE(cut->settings.optimizeForNetwork);
    EXPECT_NE(media.copyStreams("absent.mp4", "cut.mp4", 1, true), std::nullopt);
    // The failed copy also drops the record of the earlier copy to that name, and it still counts
    // as a copy: one that worked and one that failed make two.
    EXPECT_FALSE(media.writtenExport("cut.mp4"));
    EXPECT_EQ(media.streamCopies().size(), 2u);

    for (auto step : {FakeVideoMedia::ExportStep::create, FakeVideoMedia::ExportStep::frame,
             FakeVideoMedia::ExportStep::audio, FakeVideoMedia::ExportStep::finish}) {
        media.failExport(step, "The disk is full.");
        EXPECT_EQ(exportTo("failed.mp4"), "The disk is full.") << static_cast<int>(step);
        const auto failed = media.writtenExport("failed.mp4");
        // When creation itself fails there is no writer, so a record is not required for that
        // step.
        if (step != FakeVideoMedia::ExportStep::create) {
            ASSERT_TRUE(failed);
            EXPECT_TRUE(failed->removed) << static_cast<int>(step);
        }
        // Cleared before the next round; otherwise the earlier step would keep failing and the
        // next one would not be reached.
        media.failExport(step, std::nullopt);
    }
    media.failExport(FakeVideoMedia::ExportStep::copy, "The disk is full.");
    EXPECT_EQ(media.copyStreams("movie.mp4", "cut.mp4", 1, true), "The disk is full.");

    // Works although the copy step is still set to fail, since failures are set for each step
    // separately.
    auto cancelled = media.createExportWriter("cancelled.mp4", settings);
    ASSERT_TRUE(cancelled.ok());
    cancelled.value()->cancel();
    EXPECT_EQ(cancelled.value()->addFrame(solid(64, 48, 0xffff0000u), 0), "The export was cancelled.");
    EXPECT_TRUE(media.writtenExport("cancelled.mp4")->removed);
}

} // namespace quillfen::movie_export_test
