#include "platform/Video/VideoMedia.h"
#include "platform/Video/PartialFile.h"
#include "platform/Video/VideoPictureMoves.h"
#include "platform/Video/VideoYuvPlanes.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::video_media_test {

using testing::ffprobe;
using testing::ProbeAnswer;
using testing::run;

// Media made once for the suite with Debian's ffmpeg, each at most 3 s.
class VideoMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<testing::TemporaryDirectory>();
        makeTestMediaFiles(*s_folder);
        std::ofstream(s_folder->file("notes.txt")) << "Not a movie at all.\n";
        std::ofstream(s_folder->file("empty.mov"));
        // Raw video whose header declares frames wider than the layer opens, and no frame.
        std::ofstream(s_folder->file("huge.y4m")) << "YUV4MPEG2 W17000 H16 F25:1 Ip A1:1 C420jpeg\n";
        std::ofstream(s_folder->file("enormous.y4m")) << "YUV4MPEG2 W100000 H100000 F25:1 Ip A1:1 C420jpeg\n";
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static std::string file(const std::string& name) { return s_folder->file(name); }

    std::unique_ptr<VideoMedia> media = makeSystemVideoMedia();
    static std::unique_ptr<testing::TemporaryDirectory> s_folder;
};

std::unique_ptr<testing::TemporaryDirectory> VideoMediaTest::s_folder;

TEST_F(VideoMediaTest, ProbesAgreeWithFfprobe)
{
    for (const char* name : {"h264.mp4", "hevc.mp4", "vp9.webm", "rotated.mp4", "tone.mp3", "tone.wav"}) {
        const ProbeAnswer expected = ffprobe(file(name));
        const auto probed = media->probe(file(name));
        ASSERT_TRUE(probed.ok()) << name << ": " << probed.error().description;
        const VideoMediaInfo& info = probed.value();
        EXPECT_NEAR(info.duration, expected.duration, 0.001) << name;
        EXPECT_EQ(info.videoTracks, expected.videoStreams) << name;
        EXPECT_EQ(info.audioTracks, expected.audioStreams) << name;
        EXPECT_EQ(info.width, expected.width) << name;
        EXPECT_EQ(info.height, expected.height) << name;
        EXPECT_EQ(info.rotation, expected.rotation) << name;
        EXPECT_EQ(info.videoCodec, expected.videoCodec) << name;
    }
    // The facts the editor relies on, beside ffprobe's.
    const VideoMediaInfo phone = media->probe(file("rotated.mp4")).value();
    EXPECT_EQ(phone.rotation % 180, 90);
    EXPECT_EQ(phone.displayWidth(), 240);
    EXPECT_EQ(phone.displayHeight(), 320);
    const VideoMediaInfo movie = media->probe(file("h264.mp4")).value();
    EXPECT_EQ(movie.videoTracks, 1);
    EXPECT_EQ(movie.audioTracks, 1);
    EXPECT_NEAR(movie.frameRate, 25, 0.01);
    EXPECT_EQ(movie.audioSampleRate, 44100);
    EXPECT_EQ(media->probe(file("tone.mp3")).value().videoTracks, 0);
}

TEST_F(VideoMediaTest, FilesThatAreNotUsableMediaAreRefusedWithTheirReason)
{
    const struct {
        const char* name;
        VideoProbeFailure failure;
    } cases[] = {
        {"notes.txt", VideoProbeFailure::cannotOpen},
        {"empty.mov", VideoProbeFailure::cannotOpen},
        {"missing.mp4", VideoProbeFailure::cannotOpen},
        {"huge.y4m", VideoProbeFailure::unsupportedSize},
    };
    for (const auto& c : cases) {
        const auto probed = media->probe(file(c.name));
        ASSERT_FALSE(probed.ok()) << c.name;
        EXPECT_EQ(probed.error().failure, c.failure) << c.name << ": " << probed.error().description;
        EXPECT_FALSE(probed.error().description.empty()) << c.name;
    }
    EXPECT_FALSE(media->probe(file("enormous.y4m")).ok());
    EXPECT_FALSE(media->openFrames(file("huge.y4m")).ok());
    const auto audioOnly = media->openFrames(file("tone.wav"));
    ASSERT_FALSE(audioOnly.ok());
    EXPECT_EQ(audioOnly.error(), "The file holds no video.");
    // Only local files: another protocol named as a path is a file name that does not exist.
    EXPECT_FALSE(media->probe("http://127.0.0.1:9/movie.mp4").ok());
}

TEST_F(VideoMediaTest, APictureBeyondThePixelBudgetIsRefusedBeforeItIsDecoded)
{
    // One grey frame of 16384 × 8192 pixels (within the side limit, 134 megapixels) at the lowest
    // quality: a few hundred kilobytes that decode to gigabytes. The raw stream has no container to
    // state its size, so reading its facts decodes its first frame.
    const std::string movie = file("vast.mp4");
    const std::string raw = file("vast.h264");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=c=gray:s=16384x8192:d=1:r=1,format=yuv420p -frames:v 1 "
                    "-c:v libx264 -preset ultrafast -tune zerolatency -threads 1 -crf 51 '"
        + movie + "'")
                    .first);
    ASSERT_TRUE(run("ffmpeg -v error -y -i '" + movie + "' -c copy -f h264 '" + raw + "'").first);

    const testing::PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.started());
    for (const std::string& path : {movie, raw}) {
        const auto probed = media->probe(path);
        ASSERT_FALSE(probed.ok()) << path;
        EXPECT_EQ(probed.error().failure, VideoProbeFailure::unsupportedSize) << path;
        EXPECT_EQ(probed.error().description, "The video's frame size (16384 × 8192) is not supported.") << path;
        // What a thumbnail or a preview frame would do.
        auto frames = media->openFrames(path);
        if (frames.ok()) {
            ADD_FAILURE() << path << " was opened";
            (void)frames.value()->frameAt(0, 92, 90, 0);
        }
    }
    EXPECT_LT(growth.bytes(), 1LL << 30);
}

// The colour of an image's centre, as red, green and blue each above half or not ("R", "G", "B").
std::string colourName(const VideoImage& image)
{
    const std::uint32_t pixel = image.pixel(image.width / 2, image.height / 2);
    std::string name;
    if (((pixel >> 16) & 0xff) > 128)
        name += 'R';
    if (((pixel >> 8) & 0xff) > 128)
        name += 'G';
    if ((pixel & 0xff) > 128)
        name += 'B';
    return name;
}

TEST_F(VideoMediaTest, FramesAreTheOnesShownAtTheTimeInAnyOrder)
{
    auto opened = media->openFrames(file("colours.mp4"));
    ASSERT_TRUE(opened.ok()) << opened.error();
    VideoFrameReader& reader = *opened.value();
    // Forward (decoding on, and jumping over key frames), backward, repeated, and past the end.
    const struct {
        double seconds;
        const char* colour;
    } requests[] = {{0.5, "R"}, {0.6, "R"}, {1.5, "G"}, {2.5, "B"}, {0.2, "R"}, {1.02, "G"}, {1.02, "G"}, {0.98, "R"},
        {2.99, "B"}, {9.0, "B"}, {-1, "R"}};
    for (const auto& request : requests) {
        const auto frame = reader.frameAt(request.seconds, 160, 90, 0.0);
        ASSERT_TRUE(frame.ok()) << request.seconds << ": " << frame.error();
        EXPECT_EQ(colourName(frame.value()), request.colour) << request.seconds;
        EXPECT_EQ(frame.value().width, 64);
        EXPECT_EQ(frame.value().height, 48);
    }
    // Scaled down to fit with the shape kept; never enlarged.
    const VideoImage small = reader.frameAt(0.1, 32, 32, 0.1).value();
    EXPECT_EQ(small.width, 32);
    EXPECT_EQ(small.height, 24);
    EXPECT_FALSE(reader.frameAt(0.1, 0, 10, 0.1).ok());
}

// A picture's digest (FNV-1a over its pixels).
std::uint64_t pictureDigest(const VideoImage& image)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint32_t pixel : image.pixels)
        hash = (hash ^ pixel) * 1099511628211ull;
    return hash;
}

// Movies whose frames all differ, in the codecs movies come in, with frames no other frame refers to:
// H.264 with three of every four frames B-frames that are no reference, at 1080p so that its decoder runs
// frames on two threads; HEVC with B-frames; VP9 with hidden reference frames; AV1. Whatever the reader
// leaves undecoded on its way to a frame, each frame asked for is the picture of that frame as reading
// the movie frame after frame gives it.
TEST_F(VideoMediaTest, FramesReachedByJumpingAheadAreThoseReadFrameAfterFrame)
{
    const struct {
        const char* name;
        const char* size;
        const char* encoding; // ffmpeg's output options
    } movies[] = {
        {"bframes.mp4", "1920x1080", "-c:v libx264 -preset veryfast -bf 3 -x264-params b-adapt=0:b-pyramid=none"},
        {"bframes-hevc.mp4", "640x360", "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=3"},
        {"altref.webm", "640x360", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -auto-alt-ref 1 -lag-in-frames 16"},
        {"av1.mp4", "640x360", "-c:v libsvtav1 -preset 12"},
    };
    struct Request {
        int frame; // the frame whose middle is asked for
        double tolerance;
        int expected;
    };
    // A second apart as the filmstrips ask, a few frames apart, and with a tolerance that takes the first
    // frame within it (two frames earlier).
    const std::vector<std::vector<Request>> journeys = {
        {{12, 0, 12}, {37, 0, 37}, {49, 0, 49}},
        {{5, 0.1, 3}, {30, 0.1, 28}, {45, 0.1, 43}},
        {{3, 0, 3}, {4, 0, 4}, {9, 0, 9}, {17, 0, 17}, {18, 0, 18}, {26, 0, 26}, {41, 0, 41}, {46, 0, 46}},
    };
    for (const auto& movie : movies) {
        SCOPED_TRACE(movie.name);
        const std::string path = s_folder->file(movie.name);
        ASSERT_TRUE(run(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + movie.size
            + ":rate=25:duration=2 " + movie.encoding + " -g 50 -pix_fmt yuv420p '" + path + "'")
                        .first);
        std::vector<std::uint64_t> frames(50);
        int width = 0;
        int height = 0;
        {
            auto reader = media->openFrames(path);
            ASSERT_TRUE(reader.ok()) << reader.error();
            VideoImage image;
            for (std::size_t k = 0; k < frames.size(); ++k) {
                ASSERT_EQ(reader.value()->exactFrameAt((k + 0.5) / 25, image), std::nullopt) << k;
                frames[k] = pictureDigest(image);
            }
            width = image.width;
            height = image.height;
        }
        // Every frame differs, so that a frame taken for another shows.
        EXPECT_EQ(std::set<std::uint64_t>(frames.begin(), frames.end()).size(), frames.size());
        for (std::size_t j = 0; j < journeys.size(); ++j) {
            auto reader = media->openFrames(path);
            ASSERT_TRUE(reader.ok()) << reader.error();
            for (const Request& request : journeys[j]) {
                SCOPED_TRACE("journey " + std::to_string(j) + ", frame " + std::to_string(request.frame));
                const auto frame
                    = reader.value()->frameAt((request.frame + 0.5) / 25, width, height, request.tolerance);
                ASSERT_TRUE(frame.ok()) << frame.error();
                EXPECT_EQ(pictureDigest(frame.value()), frames[static_cast<std::size_t>(request.expected)]);
            }
        }
    }
}

// The frames of the movie at `path` reached by jumping, forward a second and more, back, and a few
// frames on, with no tolerance and with one of 0.1 s: each is the frame asked for as reading the movie
// frame after frame gives it, or with the tolerance one that starts within it (before or after).
void expectJumpsReachTheFramesAskedFor(VideoMedia& media, const std::string& path)
{
    SCOPED_TRACE(path);
    auto opened = media.openFrames(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    const VideoMediaInfo info = opened.value()->info();
    ASSERT_GT(info.frameRate, 0);
    const int width = info.displayWidth();
    const int height = info.displayHeight();
    const double rate = info.frameRate;
    // Every frame but the last, which may be cut short.
    const int count = static_cast<int>(std::floor(info.duration * rate)) - 1;
    ASSERT_GT(count, rate);
    std::vector<std::uint64_t> frames(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const auto frame = opened.value()->frameAt((k + 0.5) / rate, width, height, 0);
        ASSERT_TRUE(frame.ok()) << k << ": " << frame.error();
        frames[static_cast<std::size_t>(k)] = pictureDigest(frame.value());
    }
    const int second = static_cast<int>(std::lround(rate));
    std::vector<std::vector<int>> journeys(3);
    for (int k = 2; k < count; k += second)
        journeys[0].push_back(k);
    for (int k = count - 1; k >= 0; k -= second + second / 3)
        journeys[1].push_back(k);
    for (int k = 1; k < std::min(count, 2 * second); k += 3)
        journeys[2].push_back(k);
    for (const double tolerance : {0.0, 0.1}) {
        for (const std::vector<int>& journey : journeys) {
            auto reader = media.openFrames(path);
            ASSERT_TRUE(reader.ok()) << reader.error();
            for (const int k : journey) {
                SCOPED_TRACE("frame " + std::to_string(k) + ", tolerance " + std::to_string(tolerance));
                const auto frame = reader.value()->frameAt((k + 0.5) / rate, width, height, tolerance);
                ASSERT_TRUE(frame.ok()) << frame.error();
                // The frame shown at the time, or one that starts within the tolerance of it.
                const double at = k + 0.5;
                const int from = std::max(0, std::min(k, static_cast<int>(std::ceil(at - tolerance * rate - 1e-9))));
                const int to
                    = std::min(count - 1, std::max(k, static_cast<int>(std::floor(at + tolerance * rate + 1e-9))));
                const std::uint64_t shown = pictureDigest(frame.value());
                const auto first = frames.begin() + from;
                const auto last = frames.begin() + to + 1;
                EXPECT_NE(std::find(first, last, shown), last)
                    << "not the frame asked for but frame "
                    << (std::find(frames.begin(), frames.end(), shown) - frames.begin()) << " (" << count << ": none)";
            }
        }
    }
}

// An MPEG program stream (as camcorders and recorders write) has no index: a seek may land on a key frame
// past the time asked for, and the frame shown must still be the one asked for.
TEST_F(VideoMediaTest, FramesReachedBySeekingInAFileWithoutAnIndexAreTheOnesAskedFor)
{
    const std::string path = s_folder->file("program-stream.mpg");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=8 -c:v mpeg2video -g 12 "
                    "-bf 2 -pix_fmt yuv420p '"
        + path + "'")
                    .first);
    expectJumpsReachTheFramesAskedFor(*media, path);
}

// Movies that ship in Debian's packages, made by other encoders than the tests' own: H.264 in 4:4:4 with
// B-frames and MP3 sound at 20 fps, and H.264 at 29.97 fps with AAC (python3-imageio's sample movies).
TEST_F(VideoMediaTest, FramesOfMoviesFromDebiansPackagesAreReachedByJumping)
{
    const std::string folder = "/usr/lib/python3/dist-packages/imageio/resources/images/";
    for (const char* name : {"cockatoo.mp4", "realshort.mp4"}) {
        if (!std::filesystem::exists(folder + name)) {
            SKIP_WITHOUT_PEER() << folder << name << " (python3-imageio, tools/install-deps) is not installed";
        }
    }
    for (const char* name : {"cockatoo.mp4", "realshort.mp4"})
        expectJumpsReachTheFramesAskedFor(*media, folder + name);
}

// The threads of this process.
int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A reader's decoder has threads for its frames' size, not one per processor of the machine: none of its
// own for a small movie, two for 1080p; they go with the reader.
TEST_F(VideoMediaTest, AReadersDecoderThreadsFitItsFramesSize)
{
    const std::string fullHD = s_folder->file("fullhd.mp4");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=0.4 -c:v libx264 "
                    "-preset ultrafast -pix_fmt yuv420p '"
        + fullHD + "'")
                    .first);
    for (const auto& [name, most] : {std::pair{std::string("h264.mp4"), 0}, std::pair{std::string("vp9.webm"), 0},
             std::pair{std::string("fullhd.mp4"), 2}}) {
        SCOPED_TRACE(name);
        const int before = threadCount();
        {
            auto reader = media->openFrames(file(name));
            ASSERT_TRUE(reader.ok()) << reader.error();
            VideoImage frame;
            ASSERT_EQ(reader.value()->exactFrameAt(0.2, frame), std::nullopt);
            EXPECT_LE(threadCount() - before, most);
        }
        EXPECT_LE(threadCount(), before);
    }
}

// FFmpeg's YUV to RGB converters write whole blocks of pixels: for a portrait movie 360 or 1080 pixels
// wide the last row's last block reaches 32 bytes past the picture. Those bytes must be the image's own
// memory (they were the heap's next block, which an export of a VP9 movie and a portrait movie
// corrupted). Reading them is allowed only inside the image's allocation, which the address sanitizer
// checks; the pictures themselves are whole.
TEST_F(VideoMediaTest, TheConvertersLastBlockStaysInsideTheImage)
{
    const std::string portrait = s_folder->file("portrait-1080.mp4");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=c=blue:size=1080x1920:rate=25:duration=0.2 -c:v libx264 "
                    "-preset ultrafast -pix_fmt yuv420p '"
        + portrait + "'")
                    .first);
    auto reader = media->openFrames(portrait);
    ASSERT_TRUE(reader.ok()) << reader.error();
    const auto blockAfterTheEnd = [](const VideoImage& image) {
        const std::uint32_t* end = image.pixels.data() + image.pixels.size();
        std::uint32_t sum = 0;
        for (int i = 0; i < 8; ++i)
            sum += end[i];
        return sum;
    };
    struct Case {
        const char* what;
        int width;
        int height;
    };
    for (const Case& c : {Case{"at its own size", 0, 0}, Case{"scaled down", 360, 640}, Case{"odd size", 358, 637}}) {
        SCOPED_TRACE(c.what);
        VideoImage frame;
        ASSERT_EQ(reader.value()->exactFrameAt(0, frame, c.width, c.height), std::nullopt);
        EXPECT_EQ(frame.width, c.width == 0 ? 1080 : c.width);
        EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(frame.width) * frame.height);
        const volatile std::uint32_t read = blockAfterTheEnd(frame);
        (void)read;
        const std::uint32_t last = frame.pixels.back();
        EXPECT_GT(last & 0xff, 200u) << "the last pixel is blue";
        EXPECT_LT((last >> 16) & 0xff, 40u);
    }
    const VideoImage shown = reader.value()->frameAt(0, 1080, 1920, 0).value();
    EXPECT_EQ(shown.width, 1080);
    const volatile std::uint32_t read = blockAfterTheEnd(shown);
    (void)read;
}

// A frame handed over as the decoder's planes is the picture the reader's image of it shows (the
// converters round differently by a code at most, a wrong matrix or range is tens of codes off), turned
// upright where its display matrix turns it, stays readable after the reader is gone, and is not handed
// over in another format.
TEST_F(VideoMediaTest, DecodedPlanesShowThePictureOfTheFrameAndOutliveTheReader)
{
    struct Case {
        const char* name;
        const char* encoding; // ffmpeg's output options
        bool handed;
        int turn = 0; // the display matrix's turn, in degrees
    };
    const char* const bt709 = "-pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709";
    const Case cases[] = {
        {"bt709.mp4", bt709, true},
        {"untagged.mp4", "-pix_fmt yuv420p", true},
        {"fullrange.mp4", "-pix_fmt yuvj420p -colorspace bt470bg", true},
        {"yuv444.mp4", "-pix_fmt yuv444p", false},
        {"turned-90.mp4", bt709, true, 90},
        {"turned-270.mp4", "-pix_fmt yuv420p", true, 270},
        {"turned-180.mp4", bt709, true, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = s_folder->file(c.name);
        const std::string made = c.turn == 0 ? path : s_folder->file(std::string("upright-") + c.name);
        const std::string source
            = "-f lavfi -i testsrc2=size=320x180:rate=25:duration=0.4 -c:v libx264 -preset ultrafast ";
        ASSERT_TRUE(run("ffmpeg -v error -y " + source + c.encoding + " '" + made + "'").first);
        if (c.turn != 0) {
            ASSERT_TRUE(run("ffmpeg -v error -y -i '" + made
                + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(c.turn) + " '" + path + "'")
                            .first);
        }
        VideoDecodedPlanes planes;
        VideoImage image;
        {
            auto reader = media->openFrames(path);
            ASSERT_TRUE(reader.ok()) << reader.error();
            // The display matrix turns the other way round.
            ASSERT_EQ(reader.value()->info().rotation, (360 - c.turn) % 360);
            ASSERT_EQ(reader.value()->exactPlanesAt(0.2, planes), std::nullopt);
            EXPECT_EQ(!planes.isEmpty(), c.handed);
            // The same frame as an image, without decoding again.
            ASSERT_EQ(reader.value()->exactFrameAt(0.2, image), std::nullopt);
            // The reader moves on and closes; the planes handed over stay.
            VideoImage later;
            ASSERT_EQ(reader.value()->exactFrameAt(0.36, later), std::nullopt);
        }
        if (!c.handed)
            continue;
        const VideoImage converted = videoImageFromPlanes(planes);
        ASSERT_EQ(converted.width, image.width);
        ASSERT_EQ(converted.height, image.height);
        int worst = 0;
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst,
                    std::abs(static_cast<int>((image.pixels[i] >> shift) & 0xff)
                        - static_cast<int>((converted.pixels[i] >> shift) & 0xff)));
        EXPECT_LE(worst, 3);
    }
}

// A picture turned by each quarter turn lands where the turn takes each element, bytes (turned in
// blocks of sixteen, the edges past the last whole block one by one) and pixels alike, whatever the
// sides and the rows' padding.
TEST(VideoPictureTurn, EveryElementLandsWhereTheTurnTakesIt)
{
    const auto check = [](auto element, int w, int h, int rotation) {
        using Element = decltype(element);
        SCOPED_TRACE(std::to_string(sizeof(Element)) + " bytes, " + std::to_string(w) + " x " + std::to_string(h)
            + " turned " + std::to_string(rotation));
        const int inStride = w + 3;
        std::vector<Element> in(static_cast<std::size_t>(inStride) * h);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<Element>(i * 2654435761u >> 7);
        const bool quarter = rotation % 180 != 0;
        const int outWidth = quarter ? h : w;
        const int outHeight = quarter ? w : h;
        const int outStride = outWidth + 5;
        std::vector<Element> out(static_cast<std::size_t>(outStride) * outHeight, Element{});
        turnInto(in.data(), inStride, w, h, rotation, out.data(), outStride);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Clockwise: (x, y) to (h − 1 − y, x); counterclockwise to (y, w − 1 − x).
                const int tx = rotation == 90 ? h - 1 - y : rotation == 270 ? y : rotation == 180 ? w - 1 - x : x;
                const int ty = rotation == 90 ? x : rotation == 270 ? w - 1 - x : rotation == 180 ? h - 1 - y : y;
                wrong += out[static_cast<std::size_t>(ty) * outStride + tx]
                    != in[static_cast<std::size_t>(y) * inStride + x];
            }
        }
        EXPECT_EQ(wrong, 0);
    };
    for (const int rotation : {0, 90, 180, 270}) {
        for (const auto& [w, h] : {std::pair{16, 16}, {48, 32}, {37, 21}, {5, 70}, {130, 9}}) {
            check(std::uint8_t{}, w, h, rotation);
            check(std::uint32_t{}, w, h, rotation);
        }
    }
}

// Samples into codes by each matrix and range: black, white, grey and the primaries at their nominal
// samples, and samples past the range clamped.
TEST(VideoPlaneConversion, SamplesBecomeTheCodesOfTheirMatrixAndRange)
{
    struct Case {
        VideoYuvMatrix matrix;
        bool fullRange;
        std::uint8_t y, cb, cr;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {VideoYuvMatrix::bt709, false, 16, 128, 128, 0xff000000},
        {VideoYuvMatrix::bt709, false, 235, 128, 128, 0xffffffff},
        {VideoYuvMatrix::bt709, false, 126, 128, 128, 0xff808080},
        {VideoYuvMatrix::bt709, false, 63, 102, 240, 0xffff0000},
        {VideoYuvMatrix::bt709, false, 173, 42, 26, 0xff00ff00},
        {VideoYuvMatrix::bt709, false, 32, 240, 118, 0xff0000ff},
        {VideoYuvMatrix::bt601, false, 81, 90, 240, 0xffff0000},
        {VideoYuvMatrix::bt601, false, 145, 54, 34, 0xff00ff00},
        {VideoYuvMatrix::bt601, true, 0, 128, 128, 0xff000000},
        {VideoYuvMatrix::bt601, true, 255, 128, 128, 0xffffffff},
        {VideoYuvMatrix::bt601, true, 76, 85, 255, 0xffff0000},
        {VideoYuvMatrix::bt709, false, 0, 128, 128, 0xff000000},
        {VideoYuvMatrix::bt709, false, 255, 128, 128, 0xffffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.cb) + " " + std::to_string(c.cr));
        const std::uint8_t luma[2] = {c.y, c.y};
        const VideoDecodedPlanes planes{2, 1, luma, &c.cb, &c.cr, 2, 1, 1, c.matrix, c.fullRange, nullptr};
        const VideoImage image = videoImageFromPlanes(planes);
        ASSERT_EQ(image.pixels.size(), 2u);
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(
                static_cast<int>((image.pixels[0] >> shift) & 0xff), static_cast<int>((c.pixel >> shift) & 0xff), 1)
                << "shift " << shift;
        EXPECT_EQ(image.pixels[1], image.pixels[0]);
    }
}

TEST_F(VideoMediaTest, TurnedRecordingsComeOutUprightAsFfmpegShowsThem)
{
    // ffmpeg turns a recording by its display matrix when it decodes: its first frame, as 32-bit pixels.
    const auto ffmpegFrame = [](const std::string& path) {
        const auto [ok, bytes] = run("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt bgra -");
        EXPECT_TRUE(ok) << path;
        std::vector<std::uint32_t> pixels(bytes.size() / 4);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        return pixels;
    };
    const auto channelDistance = [](std::uint32_t a, std::uint32_t b) {
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(
                worst, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
        return worst;
    };
    // The 320 × 240 recording turned each way, over whole and part tiles of the turn; and the movies of
    // python3-imageio (made by other encoders, one in 4:4:4 at 1280 × 720) turned a quarter each way,
    // where that package is installed.
    std::vector<std::string> names = {"rotated.mp4", "colours-turned.mp4", "h264.mp4"};
    const auto turnedCopy = [&](const std::string& from, const std::string& name, int degrees) {
        ASSERT_TRUE(run("ffmpeg -v error -y -i '" + from
            + "' -map 0:v -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees) + " '" + file(name) + "'")
                        .first);
        names.push_back(name);
    };
    for (const int degrees : {180, 270})
        turnedCopy(file("h264.mp4"), "h264-turned-" + std::to_string(degrees) + ".mp4", degrees);
    const std::string debian = "/usr/lib/python3/dist-packages/imageio/resources/images/";
    for (const char* movie : {"realshort", "cockatoo"}) {
        if (!std::filesystem::exists(debian + movie + ".mp4"))
            continue;
        for (const int degrees : {90, 270})
            turnedCopy(debian + movie + ".mp4", std::string(movie) + "-" + std::to_string(degrees) + ".mp4", degrees);
    }
    for (const std::string& name : names) {
        auto reader = media->openFrames(file(name));
        ASSERT_TRUE(reader.ok()) << name;
        const VideoMediaInfo& info = reader.value()->info();
        EXPECT_EQ(info.rotation != 0, name != "h264.mp4") << name;
        const VideoImage upright = reader.value()->frameAt(0, info.displayWidth(), info.displayHeight(), 0).value();
        ASSERT_EQ(upright.width, info.displayWidth()) << name;
        ASSERT_EQ(upright.height, info.displayHeight()) << name;
        const std::vector<std::uint32_t> expected = ffmpegFrame(file(name));
        ASSERT_EQ(expected.size(), upright.pixels.size()) << name;
        int far = 0;
        for (std::size_t index = 0; index < expected.size(); index += 7)
            far += channelDistance(expected[index], upright.pixels[index]) > 40 ? 1 : 0;
        EXPECT_LT(far, static_cast<int>(expected.size() / 7 / 100)) << name; // under 1 % (scaler rounding)
    }
    auto turned = media->openFrames(file("colours-turned.mp4"));
    ASSERT_TRUE(turned.ok());
    const VideoImage tall = turned.value()->frameAt(1.5, 160, 160, 0).value();
    EXPECT_EQ(tall.width, 48);
    EXPECT_EQ(tall.height, 64);
    EXPECT_EQ(colourName(tall), "G");
}

TEST_F(VideoMediaTest, AStillBecomesAMovieOfOneFrameForItsLength)
{
    VideoImage image;
    image.width = 301; // odd sides become even
    image.height = 201;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0xff2080e0u);
    const std::string path = file("still.mov");
    ASSERT_EQ(writeStillMovie(*media, image, 5.0, path), std::nullopt);

    const ProbeAnswer answer = ffprobe(path);
    EXPECT_NEAR(answer.duration, 5.0, 0.01);
    EXPECT_EQ(answer.videoCodec, "h264");
    EXPECT_EQ(answer.width, 300);
    EXPECT_EQ(answer.height, 200);
    const auto [counted, frames] = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                       "stream=nb_read_frames -of default=nw=1:nk=1 '"
        + path + "'");
    EXPECT_EQ(frames, "1\n");
    // The frame reads back as the image's colour at every time of the movie.
    auto reader = media->openFrames(path);
    ASSERT_TRUE(reader.ok()) << reader.error();
    for (double seconds : {0.0, 2.5, 4.9}) {
        const std::uint32_t pixel = reader.value()->frameAt(seconds, 64, 64, 0.1).value().pixel(10, 10);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xff), 0x20, 6) << seconds;
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xff), 0x80, 6) << seconds;
        EXPECT_NEAR(static_cast<int>(pixel & 0xff), 0xe0, 6) << seconds;
    }
}

// A still's movie is encoded at 400 kbit/s for its one frame a second, whatever the picture holds: a
// full-size picture of noise (which at a constant quality takes megabytes) stays within a second's bits.
TEST_F(VideoMediaTest, AStillIsEncodedAtItsAverageBitRate)
{
    VideoImage noise;
    noise.width = 1920;
    noise.height = 1080;
    noise.pixels.resize(static_cast<std::size_t>(noise.width) * noise.height);
    std::uint32_t seed = 12345;
    for (std::uint32_t& pixel : noise.pixels) {
        seed = seed * 1664525u + 1013904223u;
        pixel = 0xff000000u | (seed >> 8);
    }
    const std::string path = file("noise.mov");
    ASSERT_EQ(writeStillMovie(*media, noise, 5.0, path), std::nullopt);
    const ProbeAnswer answer = ffprobe(path);
    EXPECT_EQ(answer.width, 1920);
    EXPECT_EQ(answer.height, 1080);
    EXPECT_NEAR(answer.duration, 5.0, 0.01);
    const auto [counted, bytes] = run("ffprobe -v error -select_streams v:0 -show_entries packet=size "
                                      "-of default=nw=1:nk=1 '"
        + path + "'");
    ASSERT_TRUE(counted);
    ASSERT_FALSE(bytes.empty());
    EXPECT_LE(std::stol(bytes) * 8, stillMovieBitRate) << "the one frame's bits";
}

TEST_F(VideoMediaTest, AWriterRefusesWhatItCannotWriteAndLeavesNoStillBehind)
{
    VideoWriterSettings odd;
    odd.width = 101;
    odd.height = 100;
    EXPECT_FALSE(media->createWriter(file("odd.mp4"), odd).ok());
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 48;
    EXPECT_FALSE(media->createWriter(file("movie.unknownformat"), settings).ok());
    EXPECT_FALSE(media->createWriter(file("no-such-folder/movie.mp4"), settings).ok());

    auto writer = media->createWriter(file("frames.mp4"), settings);
    ASSERT_TRUE(writer.ok()) << writer.error();
    VideoImage frame{64, 48, std::vector<std::uint32_t>(64 * 48, 0xffff0000u)};
    EXPECT_EQ(writer.value()->addFrame(frame, 0.0, 0.5), std::nullopt);
    EXPECT_EQ(writer.value()->addFrame(frame, 0.5, 0.5), std::nullopt);
    EXPECT_NE(writer.value()->addFrame(frame, 0.5, 0.5), std::nullopt); // times must increase
    EXPECT_EQ(writer.value()->finish(), std::nullopt);
    EXPECT_NEAR(ffprobe(file("frames.mp4")).duration, 1.0, 0.01);

    const std::string still = file("empty-still.mov");
    EXPECT_NE(writeStillMovie(*media, VideoImage{}, 5.0, still), std::nullopt);
    VideoImage image{4, 4, std::vector<std::uint32_t>(16, 0xffffffffu)};
    EXPECT_NE(writeStillMovie(*media, image, 0.0, still), std::nullopt);
    EXPECT_FALSE(std::ifstream(still).good());
}

// A movie made from a still, and the hidden file an export is built in, are as private as their
// folder: owner-only in the profile's folders, readable as before in a folder others read. A link in
// the still's place is refused and what it points to stays as it was.
TEST_F(VideoMediaTest, StillsAndPartialExportsAreAsPrivateAsTheirFolder)
{
    testing::TemporaryDirectory folder;
    const VideoImage image{4, 4, std::vector<std::uint32_t>(16, 0xff808080u)};
    for (const auto& [name, folderMode, fileMode] :
        std::vector<std::tuple<std::string, mode_t, mode_t>>{{"private", 0700, 0600}, {"shared", 0755, 0644}}) {
        SCOPED_TRACE(name);
        const std::string place = folder.file(name);
        ASSERT_EQ(::mkdir(place.c_str(), folderMode), 0);
        ASSERT_EQ(::chmod(place.c_str(), folderMode), 0);
        const std::string still = place + "/still.mov";
        ASSERT_EQ(writeStillMovie(*media, image, 1.0, still), std::nullopt);
        std::string error;
        const auto partial = makePartialFileBeside(place + "/export.mp4", error);
        ASSERT_TRUE(partial) << error;
        for (const std::string& path : {still, *partial}) {
            struct stat status { };
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, fileMode) << path;
        }
    }
    const std::string target = folder.file("document.txt");
    testing::writeFile(target, "the user's own");
    const std::string link = folder.file("private/linked.mov");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_NE(writeStillMovie(*media, image, 1.0, link), std::nullopt);
    EXPECT_EQ(testing::readFile(target), "the user's own");
}

} // namespace quillfen::video_media_test
