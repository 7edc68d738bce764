/*
 * Exports a generated two-second mix to MP3 and measures what comes out. makeMix builds the mix
 * through the editor's own timeline export, an MP3ExportRequest encodes it, and the result is
 * probed and decoded back to floats by ffmpeg for a comparison with the mix, frame by frame. Other
 * tests give the request a simulated clock and a cancel function, so pacing and clean-up are
 * checked without waiting.
 */
#include "Quillfen/ClipEditor/MP3Export.h"
#include "Quillfen/ClipEditor/AudioClipExport.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillfen::clipeditor_test {

namespace {

// The file decoded by ffmpeg (not by the media layer) to float frames at 44,100 Hz.
std::vector<float> decodeWithFFmpeg(const std::string& path, int channels, const std::string& scratch)
{
    // Raw f32le output has no header, so the file holds nothing but interleaved samples of four
    // bytes each. The -y flag lets the second case overwrite the scratch file of the first.
    commandOutput("ffmpeg -v error -y -i '" + path + "' -f f32le -ac " + std::to_string(channels) + " -ar 44100 '"
        + scratch + "'");
    const std::string bytes = testing::readFile(scratch);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// A two-second mix of a tone and clicks, written by the editor's own export.
std::string makeMix(testing::TemporaryDirectory& folder)
{
    const std::string tone = folder.file("tone.wav");
    // Tones whose phases move apart quickly, so that audio out of step with them does not match.
    writeSound(tone, 44100, 1, 88200, [](std::size_t f, int) {
        return sine(440, f, 44100, 0.25F) + sine(1234.5, f, 44100, 0.15F) + sine(2345, f, 44100, 0.1F)
            + (f % 11025 == 0 ? 0.2F : 0.0F);
    });
    const std::string mix = folder.file("mix.wav");
    std::vector<AudioTimelineExportClip> clips{{tone, 0, {0, 2}, 1, false, false}};
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns a string.
    EXPECT_TRUE(exportAudioTimeline(clips, mix, 2).ok());
    return mix;
}

} // namespace

TEST(MP3Export, WritesAConstantBitRateStreamThatAnIndependentDecoderReadsBack)
{
    testing::TemporaryDirectory folder;
    const std::string mix = makeMix(folder);
    struct Case {
        MP3ExportSettings settings;
        const char* channels;
        const char* bitRate;
    };
    for (const Case& c : {Case{{MP3ExportSettings::Bitrate::kb128, MP3ExportSettings::Channels::mono}, "1", "128000"},
             Case{{MP3ExportSettings::Bitrate::kb256, MP3ExportSettings::Channels::stereo}, "2", "256000"}}) {
        const std::string mp3 = folder.file("out.mp3");
        std::vector<double> reports;
        MP3ExportRequest request(mix, 2.0, mp3, c.settings);
        const auto ran = request.run([&](double fraction) { reports.push_back(fraction); });
        ASSERT_TRUE(ran.ok()) << ran.error().message;
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 1.0);

        const auto probed = probe(mp3);
        EXPECT_EQ(probed.at("codec_name"), "mp3");
        EXPECT_EQ(probed.at("sample_rate"), "44100");
        EXPECT_EQ(probed.at("channels"), c.channels);
        EXPECT_EQ(probed.at("bit_rate"), c.bitRate);
        // One MP3 frame lasts 1152 / 44100 = 0.026 s, so the tolerance leaves room for two frames
        // of padding.
        EXPECT_NEAR(std::stod(probed.at("duration")), 2.0, 0.06);

        // The first frame is LAME's tag frame ("Info" for a constant bit rate, with the encoder's name).
        const std::string head = testing::readFile(mp3).substr(0, 200);
        // Plain char may be signed, and the byte would then read as -1 and never equal 0xFF; hence
        // the cast.
        ASSERT_EQ(static_cast<unsigned char>(head[0]), 0xFF);
        EXPECT_NE(head.find("Info"), std::string::npos);
        EXPECT_NE(head.find("LAME"), std::string::npos);

        // With the tag's encoder delay the decoder gives back the exported frames in step with the source,
        // at the mix's level: a mono export is the mean of the mix's two sides, not 3 dB louder.
        const int channels = static_cast<int>(c.settings.channels);
        const std::vector<float> decoded = decodeWithFFmpeg(mp3, channels, folder.file("decoded.raw"));
        const Sound source = readSound(mix);
        // Also guards the loops below, which read decoded up to frame 88,199 without testing its
        // size.
        ASSERT_GE(decoded.size(), 88200U * static_cast<std::size_t>(channels));
        EXPECT_LE(decoded.size(), (88200U + 2 * 1152U) * static_cast<std::size_t>(channels));
        double product = 0;
        double energy = 0;
        for (std::size_t f = 0; f < 88200; ++f) {
            product += decoded[f * static_cast<std::size_t>(channels)] * source.at(f, 0);
            energy += std::pow(source.at(f, 0), 2);
        }
        // The least-squares gain: the factor that brings the source closest to the first decoded
        // channel. If each decoded sample were 0.9 times the source, product would be 0.9 * energy
        // and level 0.9. Sound out of step with the source lowers product, and the level with it.
        const double level = product / energy;
        EXPECT_NEAR(level, 1.0, 0.08) << "the export's level against the mix (3 dB louder would be 1.41)";
        double error = 0;
        for (std::size_t f = 0; f < 88200; ++f)
            error += std::pow(decoded[f * static_cast<std::size_t>(channels)] - level * source.at(f, 0), 2);
        // Dividing by the energy of the source scaled by level makes this a share of the power: up
        // to 5% may be lost to coding, whatever the gain.
        EXPECT_LT(error / (energy * level * level), 0.05) << "the decoded sound follows the source";
    }
}

TEST(MP3Export, StopsAtTheDurationAndPacesItsProgress)
{
    testing::TemporaryDirectory folder;
    const std::string mix = makeMix(folder);
    MP3ExportRequest request(mix, 1.0, folder.file("one.mp3"), {});
    std::vector<double> reports;
    // Shared by two callbacks: the clock function moves it on and the progress function stamps
    // each report with it, so the gaps are in simulated time.
    auto now = std::chrono::steady_clock::time_point{};
    std::vector<std::chrono::steady_clock::time_point> reportTimes;
    const auto ran = request.run(
        [&](double fraction) {
            reports.push_back(fraction);
            reportTimes.push_back(now);
        },
        {},
        [&] {
            // Reports must be 100 ms apart, so at least four readings (120 ms) lie between two of
            // them.
            now += std::chrono::milliseconds(30); // every block seems to take 30 ms
            return now;
        });
    ASSERT_TRUE(ran.ok()) << ran.error().message;
    ASSERT_GE(reports.size(), 3U);
    // The last report is left out, since the final 1.0 may follow the one before it at once. Three
    // reports are the fewest that leave a gap to check.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_LE(reports[i], 0.99);
        if (i > 0) {
            EXPECT_GE(reportTimes[i] - reportTimes[i - 1], std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_NEAR(std::stod(probe(folder.file("one.mp3")).at("duration")), 1.0, 0.06);
}

TEST(MP3Export, FailuresAndCancellationLeaveNoFile)
{
    testing::TemporaryDirectory folder;
    const std::string mix = makeMix(folder);

    MP3ExportRequest missingLibrary(mix, 2.0, folder.file("a.mp3"), {});
    missingLibrary.setLibrary(folder.file("libmp3lame-not-here.so.0"));
    const auto unloaded = missingLibrary.run({});
    ASSERT_FALSE(unloaded.ok());
    EXPECT_EQ(unloaded.error().code, audioeditorerror::executableLoad);
    EXPECT_FALSE(testing::fileExists(folder.file("a.mp3")));

    // With a file already at the target, the check below shows that a cancelled run leaves that
    // path empty and does not keep the earlier export.
    testing::writeFile(folder.file("b.mp3"), "an earlier export");
    bool cancel = false;
    MP3ExportRequest request(mix, 2.0, folder.file("b.mp3"), {});
    // The first progress report sets cancel, so the run is stopped after it has begun. The clock
    // jumps a second per reading, well past the 100 ms pacing, so that a report comes early.
    const auto cancelled = request.run([&](double) { cancel = true; }, [&] { return cancel; },
        [] {
            static auto now = std::chrono::steady_clock::time_point{};
            return now += std::chrono::seconds(1);
        });
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancellation());
    EXPECT_FALSE(testing::fileExists(folder.file("b.mp3")));

    testing::writeFile(folder.file("text.txt"), "no audio");
    MP3ExportRequest unreadable(folder.file("text.txt"), 2.0, folder.file("c.mp3"), {});
    const auto refused = unreadable.run({});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, audioeditorerror::fileReadCorruptFile);
    EXPECT_FALSE(testing::fileExists(folder.file("c.mp3")));
}

TEST(MP3ExportSettings, RawValuesAndTitles)
{
    EXPECT_EQ(MP3ExportSettings::bitrateFromRaw(192), MP3ExportSettings::Bitrate::kb192);
    // 160 is a regular MP3 rate but not one of the choices here, so it is refused, not rounded to
    // a neighbour.
    EXPECT_EQ(MP3ExportSettings::bitrateFromRaw(160), std::nullopt);
    EXPECT_EQ(MP3ExportSettings::channelsFromRaw(2), MP3ExportSettings::Channels::stereo);
    EXPECT_EQ(MP3ExportSettings::channelsFromRaw(3), std::nullopt);
    EXPECT_EQ(MP3ExportSettings::title(MP3ExportSettings::Bitrate::kb64), "64 kbps");
    EXPECT_EQ(MP3ExportSettings::title(MP3ExportSettings::Channels::mono), "Mono");
}

} // namespace quillfen::clipeditor_test
