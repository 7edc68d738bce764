#pragma once

// Media files made by the tests with Debian's ffmpeg, and ffprobe's answers about them, for the suites
// that check the media layer and what the editors make of it. Header-only.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace quillfen::testing {

// What a command prints on its standard output (its errors are dropped), and whether it succeeded.
inline std::pair<bool, std::string> run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return {false, output};
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    return {pclose(pipe) == 0, output};
}

// ffprobe's answers about a file: its duration, and per stream its type, codec, size and rotation.
struct ProbeAnswer {
    double duration = 0;
    int videoStreams = 0;
    int audioStreams = 0;
    int width = 0;
    int height = 0;
    int rotation = 0; // clockwise degrees, as the layer reports it
    std::string videoCodec;
};

inline ProbeAnswer ffprobe(const std::string& path)
{
    const auto [ok, text] = run("ffprobe -v error -show_entries "
                                "format=duration:stream=codec_type,codec_name,width,height:stream_side_data=rotation "
                                "-of default=nw=1 '"
        + path + "'");
    EXPECT_TRUE(ok) << path;
    ProbeAnswer answer;
    std::istringstream lines(text);
    std::string line;
    std::string codec;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name")
            codec = value;
        else if (key == "codec_type" && value == "video" && answer.videoStreams++ == 0)
            answer.videoCodec = codec;
        else if (key == "codec_type" && value == "audio")
            ++answer.audioStreams;
        else if (key == "width" && answer.width == 0 && value != "N/A")
            answer.width = std::stoi(value);
        else if (key == "height" && answer.height == 0 && value != "N/A")
            answer.height = std::stoi(value);
        else if (key == "rotation")
            answer.rotation = ((-std::stoi(value)) % 360 + 360) % 360;
        else if (key == "duration" && value != "N/A")
            answer.duration = std::stod(value);
    }
    return answer;
}

// `seconds` of a test pattern, 320 × 180 at 30 frames a second (H.264), with a stereo tone of `toneHertz`
// (AAC at 48 kHz) unless it is 0, written into `folder` as `name`; the file's path.
inline std::string makeTestPatternMovie(
    const TemporaryDirectory& folder, const std::string& name, int seconds, int toneHertz = 0)
{
    const std::string path = folder.file(name);
    const std::string length = std::to_string(seconds);
    const std::string tone = toneHertz == 0 ? std::string()
                                            : "-f lavfi -i sine=frequency=" + std::to_string(toneHertz)
            + ":duration=" + length + " -shortest -c:a aac -ac 2 -ar 48000 ";
    const auto [ok, output] = run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x180:rate=30:duration=" + length + " "
        + tone + "-c:v libx264 -pix_fmt yuv420p '" + path + "'");
    EXPECT_TRUE(ok) << output;
    return path;
}

// Writes into `folder`, each at most 3 s: "h264.mp4" (H.264 and AAC), "hevc.mp4", "vp9.webm" (VP9 and
// Opus), "tone.mp3", "tone.wav", "colours.mp4" (a second each of red, green and blue), a phone's
// portrait recording "rotated.mp4", "colours-turned.mp4", and the images "picture.png" and
// "picture.jpg".
inline void makeTestMediaFiles(const TemporaryDirectory& folder)
{
    const std::string ffmpeg = "ffmpeg -v error -y ";
    const std::string picture = "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 ";
    const std::string tone = "-f lavfi -i sine=frequency=440:duration=2 ";
    const std::map<std::string, std::string> commands = {
        {"h264.mp4", ffmpeg + picture + tone + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest"},
        {"hevc.mp4", ffmpeg + picture + "-c:v libx265 -preset ultrafast -x265-params log-level=error -t 1"},
        {"vp9.webm", ffmpeg + picture + tone + "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus -t 1"},
        {"tone.mp3", ffmpeg + tone + "-c:a libmp3lame"},
        {"tone.wav", ffmpeg + tone + "-c:a pcm_s16le"},
        // One second each of red, green and blue, a key frame every ten frames.
        {"colours.mp4",
            ffmpeg
                + "-f lavfi -i color=c=red:size=64x48:rate=25:duration=1 "
                  "-f lavfi -i color=c=lime:size=64x48:rate=25:duration=1 "
                  "-f lavfi -i color=c=blue:size=64x48:rate=25:duration=1 "
                  "-filter_complex concat=n=3:v=1:a=0 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p"},
    };
    for (const auto& [name, command] : commands) {
        const auto [ok, output] = run(command + " '" + folder.file(name) + "'");
        ASSERT_TRUE(ok) << command;
    }
    // A phone's portrait recording: the stored frames are landscape, the display matrix turns them.
    // And one with the picture wider than tall, turned the other way.
    for (const auto& [name, degrees] : {std::pair{"rotated.mp4", 90}, std::pair{"colours-turned.mp4", 270}}) {
        const std::string source = name == std::string("rotated.mp4") ? "h264.mp4" : "colours.mp4";
        const auto [ok, output] = run(ffmpeg + "-i '" + folder.file(source)
            + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees) + " '" + folder.file(name) + "'");
        ASSERT_TRUE(ok) << name;
    }
    for (const char* image : {"picture.png", "picture.jpg"}) {
        const auto [ok, output]
            = run(ffmpeg + "-f lavfi -i testsrc=size=160x90 -frames:v 1 '" + folder.file(image) + "'");
        ASSERT_TRUE(ok) << image;
    }
}

} // namespace quillfen::testing
