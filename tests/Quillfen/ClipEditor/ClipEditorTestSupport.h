#pragma once

#include "Quillfen/ClipEditor/AudioClipPlayer.h"
#include "platform/Audio/SoundFiles.h"

#include "tests/support/QtWidgetTestApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::clipeditor_test {

// Every EditorModel calls this, and one test may build several, so repeated calls in one process
// have to be harmless.
inline void application()
{
    testing::ensureWidgetApplication("clipeditor_tests", testing::screenOrOffscreenPlatform());
}

// A sound file's frames, read with libsndfile (not with the media layer the editor reads through).
struct Sound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved

    // Samples per channel. A default Sound, as returned when a file does not open, has zero
    // channels and gives 0 here instead of dividing by zero.
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    // There is no range check. In a stereo sound, frame 3 of channel 1 is sample 3 * 2 + 1 = 7.
    float at(std::size_t frame, int channel) const
    {
        return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
};

// Writes a 32-bit float WAV whose sample (frame, channel) is `value(frame, channel)`.
inline void writeSound(const std::string& path, int sampleRate, int channels, std::size_t frames,
    const std::function<float(std::size_t frame, int channel)>& value)
{
    auto writer = SoundFiles::system().create(path, SoundFileContainer::wav, sampleRate, channels);
    // A failed assertion returns from this helper alone; the calling test carries on unless it
    // checks for fatal failures itself.
    ASSERT_TRUE(writer.ok()) << writer.error();
    std::vector<float> block;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            block.push_back(value(f, c));
    }
    // The length is counted in frames, not samples: for stereo, the block holds twice as many
    // floats as the number passed.
    ASSERT_TRUE(writer.value()->write(block.data(), frames).ok());
    ASSERT_TRUE(writer.value()->close().ok());
}

inline Sound readSound(const std::string& path)
{
    Sound sound;
    auto reader = SoundFiles::system().open(path);
    EXPECT_TRUE(reader.ok()) << (reader.ok() ? "" : reader.error());
    // The function returns a value, so it cannot use ASSERT_TRUE; it records the failure above and
    // hands back an empty Sound.
    if (!reader.ok())
        return sound;
    sound.sampleRate = reader.value()->sampleRate();
    sound.channels = reader.value()->channels();
    sound.samples.resize(static_cast<std::size_t>(reader.value()->frames()) * static_cast<std::size_t>(sound.channels));
    auto read = reader.value()->read(sound.samples.data(), static_cast<std::size_t>(reader.value()->frames()));
    EXPECT_TRUE(read.ok());
    return sound;
}

inline float sine(double frequency, std::size_t frame, int rate, float amplitude)
{
    return amplitude * static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(frame) / rate));
}

// Runs a command and gives its standard output.
inline std::string commandOutput(const std::string& command)
{
    std::string output;
    // If the command cannot be started the result is an empty string, and its exit status is not
    // reported.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// ffprobe's view of a file's first audio stream and its container, as "key=value" lines.
inline std::map<std::string, std::string> probe(const std::string& path)
{
    const std::string text = commandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                           "stream=codec_name,sample_rate,channels,bit_rate:format=duration "
                                           "-of default=noprint_wrappers=1 '"
        + path + "'");
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Splits at the first equals sign, so "channels=2" becomes the key "channels" with the
        // value "2"; lines without one are dropped.
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        // A last line without a newline moves the position to the end of the text, which ends the
        // loop.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return values;
}

// What the fake players were asked, in order, as "<file> <call> <argument>".
struct PlayerLog {
    std::vector<std::string> calls;
};

// A preview player that only records what it is told.
class FakeClipPlayer final : public AudioClipPlayer {
public:
    FakeClipPlayer(std::string name, double duration, std::shared_ptr<PlayerLog> log)
        : m_name(std::move(name))
        , m_duration(duration)
        , m_log(std::move(log))
    {
    }
    double duration() const override { return m_duration; }
    void stop() override { m_playing = false; }
    void pause() override { m_playing = false; }
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }
    // The position stays where it is put: playing does not advance it, stopping does not rewind
    // it, and it is not limited to the duration.
    void setCurrentTime(double seconds) override { m_time = seconds; }
    double currentTime() const override { return m_time; }
    // The one call that is logged. std::to_string prints six decimals, so a player at 1.5 s
    // without delay logs "a.wav play at 1.500000 after 0.000000".
    void play(double delay) override
    {
        m_playing = true;
        m_log->calls.push_back(m_name + " play at " + std::to_string(m_time) + " after " + std::to_string(delay));
    }
    bool isPlaying() const override { return m_playing; }

private:
    std::string m_name;
    double m_duration;
    std::shared_ptr<PlayerLog> m_log;
    float m_volume = 1;
    double m_time = 0;
    bool m_playing = false;
};

// Players for files named by their base name ("a.wav" and so on) with the given durations; any other
// file cannot be opened.
inline AudioClipPlayerFactory fakePlayers(std::map<std::string, double> durations, std::shared_ptr<PlayerLog> log)
{
    // Both captures are copies, so the factory can outlive the arguments it was made from.
    return [durations, log](const std::string& path) -> Result<std::unique_ptr<AudioClipPlayer>, AudioEditorError> {
        // A path without a slash works too: npos + 1 wraps to 0 and the whole path is the name.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        auto found = durations.find(name);
        if (found == durations.end())
            return Failure(AudioEditorError::platformError("The audio could not be opened: No such file or directory"));
        return std::unique_ptr<AudioClipPlayer>(std::make_unique<FakeClipPlayer>(name, found->second, log));
    };
}

} // namespace quillfen::clipeditor_test
