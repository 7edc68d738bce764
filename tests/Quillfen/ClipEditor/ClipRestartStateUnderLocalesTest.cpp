#include "Quillfen/ClipEditor/AudioEditorRestartState.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

// The clip editor's restart record keeps its fractions (gains, peaks, places on the timeline) under
// every locale of the process, the C library's included.
namespace quillfen {
namespace {

class ClipRestartStateUnderLocale : public testing::UnderEachNumberLocale { };

TEST_P(ClipRestartStateUnderLocale, GainsPeaksAndPlacesComeBackAsWritten)
{
    AudioTimelineClip clip;
    clip.id = Uuid::random();
    clip.sourceURL = "file:///music/a.wav";
    clip.title = "a";
    clip.duration = 4.25;
    clip.waveformPeaks = {0.125F, 0.3F, 0.987654F};
    clip.timelineStart = 1.5;
    clip.selection = {0.25, 3.75};
    clip.gain = 0.35F;
    AudioEditorRestartState state;
    state.clips = {clip};
    state.playhead = 2.5;
    state.trackCount = 2;

    const auto json = encodeAudioEditorRestartState(state);
    const std::string text = json.dump();
    EXPECT_NE(text.find("\"gain\":0.35"), std::string::npos) << text;
    EXPECT_NE(text.find("0.3,"), std::string::npos) << text;
    const auto decoded = decodeAudioEditorRestartState(nlohmann::json::parse(text));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), state);
    EXPECT_EQ(decoded.value().clips.at(0).gain, 0.35F);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ClipRestartStateUnderLocale, ::testing::ValuesIn(testing::numberLocales), testing::LocaleParameterName());

} // namespace
} // namespace quillfen
