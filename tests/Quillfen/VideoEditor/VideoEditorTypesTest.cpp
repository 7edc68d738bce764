/*
 * Checks the editor's plain value rules: the export preset and pixel size for a format, the
 * equalizer's bands and the tracks of a new project. The equalizer has the most state: its
 * constructor brings any list of gains to 31 values in range, and setPosition then redraws the
 * bands from five anchor bands, whose gains it reads from the same list.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen::videoeditor_types_test {

TEST(VideoEditorTypes, ExportPresetsFollowResolutionAndFrameRate)
{
    using R = VideoEditorExportResolution;
    using F = VideoEditorFrameRate;
    for (F rate : {F::fps23976, F::fps24, F::fps25, F::fps2997, F::fps30, F::fps50, F::fps5994, F::fps60, F::fps120}) {
        SCOPED_TRACE(rawValue(rate));
        // Frame rates of 50 and above change the preset at 4K only; 8K is HEVC at each rate, and
        // the two smaller sizes never are.
        const bool fast = rate == F::fps50 || rate == F::fps5994 || rate == F::fps60 || rate == F::fps120;
        EXPECT_EQ(exportPreset(R::uhd8K, rate), "HEVC7680x4320");
        EXPECT_EQ(exportPreset(R::uhd4K, rate), fast ? "HEVC3840x2160" : "3840x2160");
        EXPECT_EQ(exportPreset(R::fullHD, rate), "1920x1080");
        EXPECT_EQ(exportPreset(R::hd, rate), "1280x720");
    }
}

TEST(VideoEditorTypes, RenderSizesFitTheResolutionsBoxInEvenPixels)
{
    using A = VideoEditorCropAspect;
    using R = VideoEditorExportResolution;
    struct Case {
        A aspect;
        R resolution;
        int width;
        int height;
    };
    const Case cases[] = {
        {A::widescreen, R::fullHD, 1920, 1080},
        {A::widescreen, R::uhd8K, 7680, 4320},
        {A::cinema, R::fullHD, 1920, 822},
        {A::cinema, R::uhd4K, 3840, 1644},
        {A::photo, R::hd, 1080, 720},
        {A::classic, R::fullHD, 1440, 1080},
        {A::print, R::uhd4K, 2700, 2160},
        {A::square, R::hd, 720, 720},
        {A::portrait, R::fullHD, 1080, 1350},
        {A::vertical, R::fullHD, 1080, 1920},
        {A::vertical, R::hd, 720, 1280},
        {A::vertical, R::uhd8K, 4320, 7680},
    };
    for (const Case& c : cases) {
        const VideoEditorRenderSize size = renderSize(c.aspect, c.resolution);
        EXPECT_EQ(size.width, c.width) << rawValue(c.aspect) << " " << rawValue(c.resolution);
        EXPECT_EQ(size.height, c.height) << rawValue(c.aspect) << " " << rawValue(c.resolution);
        // The ratio stays that of the aspect, not of the rounded pixels: 1920 / 822 is about
        // 2.336, while cinema is 2.333.
        EXPECT_EQ(size.ratio, ratio(c.aspect));
    }
    EXPECT_EQ(ratio(A::cinema), 21.0 / 9);
    EXPECT_EQ(ratio(A::portrait), 0.8);
}

TEST(VideoEditorEqualizer, BuildingFromAnyGainsGivesThirtyOneBandsInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(VideoEditorEqualizer(std::vector<double>{}).gains, std::vector<double>(31, 0.0));
    EXPECT_TRUE(VideoEditorEqualizer{}.isFlat());

    // Four gains for 31 bands: the NaN becomes 0, -20 and 30 stop at the limits of -12 and 12, and
    // the bands without a gain are 0.
    const VideoEditorEqualizer short_({3, nan, -20, 30});
    std::vector<double> want(31, 0.0);
    want[0] = 3;
    want[2] = -12;
    want[3] = 12;
    EXPECT_EQ(short_.gains, want);
    EXPECT_FALSE(short_.isFlat());

    std::vector<double> many(40, 1.0);
    // Marks the last band that is kept; the nine gains behind it are dropped.
    many[30] = 2;
    const VideoEditorEqualizer long_(many);
    ASSERT_EQ(long_.gains.size(), 31U);
    EXPECT_EQ(long_.gains[30], 2);

    // Flat means that each gain is less than 0.001 from 0, in either direction; 0.001 itself is no
    // longer flat.
    std::vector<double> almostFlat(31, 0.0009);
    almostFlat[7] = -0.0009;
    EXPECT_TRUE(VideoEditorEqualizer(almostFlat).isFlat());
    almostFlat[7] = 0.001;
    EXPECT_FALSE(VideoEditorEqualizer(almostFlat).isFlat());

    ASSERT_EQ(VideoEditorEqualizer::bandFrequencies().size(), 31U);
    EXPECT_EQ(VideoEditorEqualizer::bandFrequencies().front(), 20);
    EXPECT_EQ(VideoEditorEqualizer::bandFrequencies()[17], 1000);
    EXPECT_EQ(VideoEditorEqualizer::bandFrequencies().back(), 20000);
    // These are the anchors, six bands apart, that setPosition addresses by their index from 0 to
    // 4.
    EXPECT_EQ(VideoEditorEqualizer::positionBands(), (std::vector<int>{5, 11, 17, 23, 29}));
}

TEST(VideoEditorEqualizer, APositionRewritesTheBandsAsALineThroughTheAnchors)
{
    VideoEditorEqualizer equalizer;
    // Position 2 is band 17. Its neighbours at bands 11 and 23 stay at 0, so the gains rise and
    // fall by 1 a band, with 3 at band 14 and again at band 20.
    equalizer.setPosition(2, 6);
    for (int band = 0; band < 31; ++band) {
        double want = 0;
        if (band > 11 && band <= 17)
            want = (band - 11) / 6.0 * 6;
        else if (band > 17 && band < 23)
            want = 6 - (band - 17) / 6.0 * 6;
        EXPECT_NEAR(equalizer.gains[static_cast<std::size_t>(band)], want, 1e-12) << band;
    }
    EXPECT_EQ(equalizer.gains[17], 6);

    // The other anchors are read from their bands; band edits between anchors are replaced.
    equalizer.gains[3] = 5;
    equalizer.gains[29] = -4;
    // The gain of 20 is limited to 12. Bands before the first anchor take its value, so the 5 set
    // on band 3 is lost, and band 30 likewise takes the -4 of the last anchor. Band 26 lies
    // halfway between 0 at band 23 and -4 at band 29, hence -2.
    equalizer.setPosition(0, 20);
    for (int band = 0; band <= 5; ++band)
        EXPECT_EQ(equalizer.gains[static_cast<std::size_t>(band)], 12) << band;
    EXPECT_EQ(equalizer.gains[17], 6);
    EXPECT_EQ(equalizer.gains[29], -4);
    EXPECT_EQ(equalizer.gains[30], -4);
    EXPECT_NEAR(equalizer.gains[26], -2, 1e-12);

    const VideoEditorEqualizer before = equalizer;
    // Positions outside 0 to 4 are ignored and leave the bands as they are.
    equalizer.setPosition(5, 3);
    equalizer.setPosition(-1, 3);
    EXPECT_EQ(equalizer, before);

    equalizer.setPosition(4, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(equalizer.gains[29], 0);
    EXPECT_EQ(equalizer.gains[30], 0);
}

TEST(VideoEditorTypes, ANewProjectHasOneVideoAndOneAudioTrack)
{
    const auto tracks = VideoEditorTrack::defaultPair();
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].kind, VideoEditorMediaKind::video);
    EXPECT_EQ(tracks[0].name, "VIDEO 1");
    EXPECT_EQ(tracks[1].kind, VideoEditorMediaKind::audio);
    EXPECT_EQ(tracks[1].name, "AUDIO 1");
    EXPECT_NE(tracks[0].id, tracks[1].id);
    // A second call gives new ids, so the tracks of two projects do not share one.
    EXPECT_NE(tracks[0].id, VideoEditorTrack::defaultPair()[0].id);
}

} // namespace quillfen::videoeditor_types_test
