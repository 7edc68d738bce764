// The stored and scripting names of the video editor's enumerations.

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <array>
#include <utility>

namespace quillfen {

namespace {

// Translates video editor enumerations to fixed strings and back. One constexpr table per
// enumeration holds both directions, so a name that is written is also the name that is read. The
// rawValue overloads pass their table to nameOf and the FromRaw functions pass the same one to
// valueOf; nothing here changes at run time. A new enumerator needs a row in its table, or its
// name comes out empty and no text reads back as it.
template <typename E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value)
{
    for (const auto& [candidate, name] : table)
        if (candidate == value)
            return name;
    return {};
}

// The comparison is exact, so case and spacing count: "Video" or "video " finds nothing. The empty
// optional keeps an unknown name apart from a real value, and the caller decides what to do with
// it.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view raw)
{
    for (const auto& [candidate, name] : table)
        if (name == raw)
            return candidate;
    return std::nullopt;
}

// The array size must equal the number of rows. Too small does not compile, but too large leaves
// value-initialised pairs at the end, and their empty name would make valueOf accept an empty
// string.
constexpr std::array<std::pair<VideoEditorMediaKind, std::string_view>, 2> mediaKinds{{
    {VideoEditorMediaKind::video, "video"},
    {VideoEditorMediaKind::audio, "audio"},
}};

constexpr std::array<std::pair<VideoEditorTool, std::string_view>, 2> tools{{
    {VideoEditorTool::select, "select"},
    {VideoEditorTool::split, "split"},
}};

constexpr std::array<std::pair<VideoEditorExportResolution, std::string_view>, 4> resolutions{{
    {VideoEditorExportResolution::uhd8K, "uhd8K"},
    {VideoEditorExportResolution::uhd4K, "uhd4K"},
    {VideoEditorExportResolution::fullHD, "fullHD"},
    {VideoEditorExportResolution::hd, "hd"},
}};

// The names here are the ratios themselves, not the enumerator names: portrait is "4:5" and
// vertical is "9:16". Renaming an enumerator leaves the text alone, while editing a string stops
// text written earlier from being recognised.
constexpr std::array<std::pair<VideoEditorCropAspect, std::string_view>, 8> aspects{{
    {VideoEditorCropAspect::cinema, "21:9"},
    {VideoEditorCropAspect::widescreen, "16:9"},
    {VideoEditorCropAspect::photo, "3:2"},
    {VideoEditorCropAspect::classic, "4:3"},
    {VideoEditorCropAspect::print, "5:4"},
    {VideoEditorCropAspect::square, "1:1"},
    {VideoEditorCropAspect::portrait, "4:5"},
    {VideoEditorCropAspect::vertical, "9:16"},
}};

// "off" is a name like the others, so reading it gives a value and not an empty optional.
constexpr std::array<std::pair<VideoEditorCompression, std::string_view>, 4> compressions{{
    {VideoEditorCompression::off, "off"},
    {VideoEditorCompression::gentle, "gentle"},
    {VideoEditorCompression::balanced, "balanced"},
    {VideoEditorCompression::strong, "strong"},
}};

// Rates are matched as text, never as numbers: "24" is found, "24.0" and "23.98" are not.
constexpr std::array<std::pair<VideoEditorFrameRate, std::string_view>, 9> frameRates{{
    {VideoEditorFrameRate::fps23976, "23.976"},
    {VideoEditorFrameRate::fps24, "24"},
    {VideoEditorFrameRate::fps25, "25"},
    {VideoEditorFrameRate::fps2997, "29.97"},
    {VideoEditorFrameRate::fps30, "30"},
    {VideoEditorFrameRate::fps50, "50"},
    {VideoEditorFrameRate::fps5994, "59.94"},
    {VideoEditorFrameRate::fps60, "60"},
    {VideoEditorFrameRate::fps120, "120"},
}};

constexpr std::array<std::pair<VideoEditorKeyframeProperty, std::string_view>, 2> keyframeProperties{{
    {VideoEditorKeyframeProperty::cropPan, "cropPan"},
    {VideoEditorKeyframeProperty::speed, "speed"},
}};

} // namespace

// The returned view points into a string literal, so it stays valid for the whole run and callers
// need not copy it.
std::string_view rawValue(VideoEditorMediaKind kind)
{
    return nameOf(mediaKinds, kind);
}
// Reading needs a function name per enumeration, because overloads cannot differ by return type
// alone.
std::optional<VideoEditorMediaKind> videoEditorMediaKindFromRaw(std::string_view raw)
{
    return valueOf(mediaKinds, raw);
}

std::string_view rawValue(VideoEditorTool tool)
{
    return nameOf(tools, tool);
}
std::optional<VideoEditorTool> videoEditorToolFromRaw(std::string_view raw)
{
    return valueOf(tools, raw);
}

std::string_view rawValue(VideoEditorExportResolution resolution)
{
    return nameOf(resolutions, resolution);
}
std::optional<VideoEditorExportResolution> videoEditorExportResolutionFromRaw(std::string_view raw)
{
    return valueOf(resolutions, raw);
}

std::string_view rawValue(VideoEditorCropAspect aspect)
{
    return nameOf(aspects, aspect);
}
std::optional<VideoEditorCropAspect> videoEditorCropAspectFromRaw(std::string_view raw)
{
    return valueOf(aspects, raw);
}

std::string_view rawValue(VideoEditorCompression compression)
{
    return nameOf(compressions, compression);
}
std::optional<VideoEditorCompression> videoEditorCompressionFromRaw(std::string_view raw)
{
    return valueOf(compressions, raw);
}

std::string_view rawValue(VideoEditorFrameRate rate)
{
    return nameOf(frameRates, rate);
}
std::optional<VideoEditorFrameRate> videoEditorFrameRateFromRaw(std::string_view raw)
{
    return valueOf(frameRates, raw);
}

std::string_view rawValue(VideoEditorKeyframeProperty property)
{
    return nameOf(keyframeProperties, property);
}
std::optional<VideoEditorKeyframeProperty> videoEditorKeyframePropertyFromRaw(std::string_view raw)
{
    return valueOf(keyframeProperties, raw);
}

} // namespace quillfen
