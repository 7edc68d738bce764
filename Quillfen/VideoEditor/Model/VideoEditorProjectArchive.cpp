#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"

#include "core/AtomicFile.h"
#include "core/Base64.h"
#include "core/Iso8601.h"
#include "core/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace quillfen {

namespace {

using Json = nlohmann::json; // objects keep their keys sorted, as the file wants them

// --- writing ---

class ArchiveWriter {
public:
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }

    Json archive(const VideoEditorProjectArchive& archive)
    {
        Json json = Json::object();
        json["version"] = archive.version;
        json["activeProjectID"] = archive.activeProjectID.toString();
        Json projects = Json::array();
        for (const auto& project : archive.projects)
            projects.push_back(this->project(project));
        json["projects"] = std::move(projects);
        return json;
    }

private:
    Json number(double value, const char* key)
    {
        if (!std::isfinite(value) && m_error.empty())
            m_error = std::string("The value of \"") + key + "\" is not a finite number.";
        return value;
    }

    // A single-precision value as its shortest decimal form, so 0.1f is written 0.1.
    Json number(float value, const char* key)
    {
        if (!std::isfinite(value))
            return number(static_cast<double>(value), key);
        char buffer[64];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
        double shortest = static_cast<double>(value);
        if (error == std::errc())
            std::from_chars(buffer, end, shortest);
        return shortest;
    }

    Json point(double x, double y, const char* key)
    {
        Json json = Json::object();
        json["x"] = number(x, key);
        json["y"] = number(y, key);
        return json;
    }

    Json track(const VideoEditorTrack& track)
    {
        return Json{{"id", track.id.toString()}, {"kind", rawValue(track.kind)}, {"name", track.name}};
    }

    Json keyframe(const VideoEditorKeyframe& keyframe)
    {
        Json curve = Json::object();
        curve["eased"] = keyframe.curve.eased;
        curve["x1"] = number(keyframe.curve.x1, "x1");
        curve["y1"] = number(keyframe.curve.y1, "y1");
        curve["x2"] = number(keyframe.curve.x2, "x2");
        curve["y2"] = number(keyframe.curve.y2, "y2");
        Json json = Json::object();
        json["id"] = keyframe.id.toString();
        json["time"] = number(keyframe.time, "time");
        json["value"] = number(keyframe.value, "value");
        json["y"] = number(keyframe.y, "y");
        json["curve"] = std::move(curve);
        return json;
    }

    Json keyframes(const std::vector<VideoEditorKeyframe>& list)
    {
        Json json = Json::array();
        for (const auto& k : list)
            json.push_back(keyframe(k));
        return json;
    }

    Json animation(const VideoEditorClipAnimation& animation)
    {
        Json json = Json::object();
        json["pan"] = keyframes(animation.pan);
        json["speed"] = keyframes(animation.speed);
        json["rate"] = number(animation.rate, "rate");
        json["preservesPitch"] = animation.preservesPitch;
        return json;
    }

    Json sound(const VideoEditorSound& sound)
    {
        Json points = Json::array();
        for (const auto& p : sound.volumePoints) {
            Json point = Json::object();
            point["id"] = p.id.toString();
            point["sourceTime"] = number(p.sourceTime, "sourceTime");
            point["gain"] = number(p.gain, "gain");
            points.push_back(std::move(point));
        }
        Json json = Json::object();
        json["pan"] = number(sound.pan, "pan");
        json["highPass"] = number(sound.highPass, "highPass");
        json["humHz"] = sound.humHz;
        json["gateEnabled"] = sound.gateEnabled;
        json["gateThreshold"] = number(sound.gateThreshold, "gateThreshold");
        json["gateAttack"] = number(sound.gateAttack, "gateAttack");
        json["gateRelease"] = number(sound.gateRelease, "gateRelease");
        json["gateReduction"] = number(sound.gateReduction, "gateReduction");
        json["volumePoints"] = std::move(points);
        return json;
    }

    Json color(const VideoEditorColor& color)
    {
        Json curves = Json::array();
        for (const auto& curve : color.curves) {
            Json points = Json::array();
            for (double value : curve)
                points.push_back(number(value, "curves"));
            curves.push_back(std::move(points));
        }
        Json json = Json::object();
        json["contrast"] = number(color.contrast, "contrast");
        json["vibrance"] = number(color.vibrance, "vibrance");
        json["shadows"] = number(color.shadows, "shadows");
        json["highlights"] = number(color.highlights, "highlights");
        json["temperature"] = number(color.temperature, "temperature");
        json["tint"] = number(color.tint, "tint");
        json["neutralRed"] = number(color.neutralRed, "neutralRed");
        json["neutralGreen"] = number(color.neutralGreen, "neutralGreen");
        json["neutralBlue"] = number(color.neutralBlue, "neutralBlue");
        json["curves"] = std::move(curves);
        return json;
    }

    Json clip(const VideoEditorSavedClip& clip)
    {
        Json json = Json::object();
        json["id"] = clip.id.toString();
        if (clip.bookmarkData)
            json["bookmarkData"] = base64Encoded(
                std::string_view(reinterpret_cast<const char*>(clip.bookmarkData->data()), clip.bookmarkData->size()));
        json["sourcePath"] = clip.sourcePath;
        if (clip.renderedPath)
            json["renderedPath"] = *clip.renderedPath;
        json["title"] = clip.title;
        json["kind"] = rawValue(clip.kind);
        json["sourceDuration"] = number(clip.sourceDuration, "sourceDuration");
        json["hasAudio"] = clip.hasAudio;
        json["volume"] = number(clip.volume, "volume");
        json["trimStart"] = number(clip.trimStart, "trimStart");
        json["trimEnd"] = number(clip.trimEnd, "trimEnd");
        json["fadeIn"] = number(clip.fadeIn, "fadeIn");
        json["fadeOut"] = number(clip.fadeOut, "fadeOut");
        json["opacity"] = number(clip.opacity, "opacity");
        json["brightness"] = number(clip.brightness, "brightness");
        json["exposure"] = number(clip.exposure, "exposure");
        json["saturation"] = number(clip.saturation, "saturation");
        if (clip.cropScale)
            json["cropScale"] = number(*clip.cropScale, "cropScale");
        if (clip.cropOffset)
            json["cropOffset"] = point(clip.cropOffset->x, clip.cropOffset->y, "cropOffset");
        if (clip.orientation)
            json["orientation"] = Json{{"quarterTurns", clip.orientation->quarterTurns},
                {"flippedHorizontally", clip.orientation->flippedHorizontally}};
        if (clip.animation)
            json["animation"] = animation(*clip.animation);
        if (clip.timelineDuration)
            json["timelineDuration"] = number(*clip.timelineDuration, "timelineDuration");
        if (clip.waveformPeaks) {
            Json peaks = Json::array();
            for (float peak : *clip.waveformPeaks)
                peaks.push_back(number(peak, "waveformPeaks"));
            json["waveformPeaks"] = std::move(peaks);
        }
        if (clip.equalizer) {
            Json gains = Json::array();
            for (double gain : clip.equalizer->gains)
                gains.push_back(number(gain, "equalizer"));
            json["equalizer"] = std::move(gains);
        }
        if (clip.compression)
            json["compression"] = rawValue(*clip.compression);
        if (clip.sound)
            json["sound"] = sound(*clip.sound);
        if (clip.color)
            json["color"] = color(*clip.color);
        json["includesAudio"] = clip.includesAudio;
        if (clip.trackID)
            json["trackID"] = clip.trackID->toString();
        if (clip.timelineStart)
            json["timelineStart"] = number(*clip.timelineStart, "timelineStart");
        return json;
    }

    Json textClip(const VideoEditorTextClip& text)
    {
        Json json = Json::object();
        json["id"] = text.id.toString();
        json["text"] = text.text;
        json["timelineStart"] = number(text.timelineStart, "timelineStart");
        json["duration"] = number(text.duration, "duration");
        json["fadeIn"] = number(text.fadeIn, "fadeIn");
        json["fadeOut"] = number(text.fadeOut, "fadeOut");
        json["fontName"] = text.fontName;
        json["fontSize"] = number(text.fontSize, "fontSize");
        json["characterSpacing"] = number(text.characterSpacing, "characterSpacing");
        json["colorHex"] = text.colorHex;
        json["dropShadow"] = text.dropShadow;
        json["position"] = point(text.position.x, text.position.y, "position");
        if (text.linkedClipID)
            json["linkedClipID"] = text.linkedClipID->toString();
        return json;
    }

    Json caption(const VideoEditorCaption& caption)
    {
        Json json = Json::object();
        json["id"] = caption.id.toString();
        json["start"] = number(caption.start, "start");
        json["end"] = number(caption.end, "end");
        json["text"] = caption.text;
        return json;
    }

    template <typename T, typename F> Json list(const std::vector<T>& values, F each)
    {
        Json json = Json::array();
        for (const auto& value : values)
            json.push_back((this->*each)(value));
        return json;
    }

    Json project(const VideoEditorSavedProject& project)
    {
        Json json = Json::object();
        json["id"] = project.id.toString();
        json["name"] = project.name;
        json["createdAt"] = formatIso8601(project.createdAt);
        json["updatedAt"] = formatIso8601(project.updatedAt);
        json["previewScale"] = number(project.previewScale, "previewScale");
        json["previewOffset"] = point(project.previewOffset.x, project.previewOffset.y, "previewOffset");
        if (project.cropAspect)
            json["cropAspect"] = rawValue(*project.cropAspect);
        if (project.timelineExtent)
            json["timelineExtent"] = number(*project.timelineExtent, "timelineExtent");
        if (project.tracks)
            json["tracks"] = list(*project.tracks, &ArchiveWriter::track);
        json["clips"] = list(project.clips, &ArchiveWriter::clip);
        if (project.textClips)
            json["textClips"] = list(*project.textClips, &ArchiveWriter::textClip);
        if (project.frameRate)
            json["frameRate"] = rawValue(*project.frameRate);
        if (project.captions)
            json["captions"] = list(*project.captions, &ArchiveWriter::caption);
        if (project.burnsCaptions)
            json["burnsCaptions"] = *project.burnsCaptions;
        return json;
    }

    std::string m_error;
};

// --- reading ---

// Reads one object member by member; the first failure wins and names the path to the value.
class ArchiveReader {
public:
    explicit ArchiveReader(const Json& json, std::string path = {})
        : m_decoder(json)
        , m_path(std::move(path))
    {
    }

    bool failed() const { return m_decoder.failed(); }
    std::string error() const
    {
        return m_path.empty() ? m_decoder.errorMessage() : m_path + ": " + m_decoder.errorMessage();
    }
    void fail(std::string message) { m_decoder.fail(std::move(message)); }
    JsonDecoder& decoder() { return m_decoder; }

    std::optional<Uuid> uuid(const char* key, bool required)
    {
        const auto text = required ? m_decoder.requiredString(key) : m_decoder.optionalString(key);
        if (!text)
            return std::nullopt;
        auto id = Uuid::fromString(*text);
        if (!id)
            fail(std::string("The value of \"") + key + "\" is not a valid UUID: \"" + *text + "\".");
        return id;
    }

    std::optional<Date> date(const char* key)
    {
        const auto text = m_decoder.requiredString(key);
        if (!text)
            return std::nullopt;
        auto date = parseIso8601AllowingFraction(*text);
        if (!date)
            fail(std::string("The value of \"") + key + "\" is not an ISO 8601 date: \"" + *text + "\".");
        return date;
    }

    template <typename E, typename Parse> std::optional<E> enumeration(const char* key, bool required, Parse parse)
    {
        const auto text = required ? m_decoder.requiredString(key) : m_decoder.optionalString(key);
        if (!text)
            return std::nullopt;
        std::optional<E> value = parse(*text);
        if (!value)
            fail(std::string("Cannot initialize the value of \"") + key + "\" from invalid value \"" + *text + "\".");
        return value;
    }

    std::optional<VideoEditorCropOffset> point(const char* key, bool required)
    {
        const Json* json = required ? m_decoder.requiredObject(key) : m_decoder.optionalObject(key);
        if (!json)
            return std::nullopt;
        ArchiveReader inner(*json, key);
        const auto x = inner.m_decoder.requiredDouble("x");
        const auto y = inner.m_decoder.requiredDouble("y");
        if (!adopt(inner))
            return std::nullopt;
        return VideoEditorCropOffset{*x, *y};
    }

    // An array of numbers, each element checked.
    std::optional<std::vector<double>> numbers(const Json& array, const std::string& key)
    {
        std::vector<double> values;
        values.reserve(array.size());
        for (std::size_t index = 0; index < array.size(); ++index) {
            if (!array[index].is_number()) {
                fail(key + ": Index " + std::to_string(index) + ": " + jsonTypeMismatchMessage("Double", array[index]));
                return std::nullopt;
            }
            values.push_back(array[index].get<double>());
        }
        return values;
    }

    std::optional<std::vector<double>> numbers(const char* key, bool required)
    {
        const Json* json = required ? m_decoder.requiredArray(key) : m_decoder.optionalArray(key);
        if (!json)
            return std::nullopt;
        return numbers(*json, key);
    }

    // An array of objects, each read by `read(ArchiveReader&) -> std::optional<T>`.
    template <typename T, typename Read>
    std::optional<std::vector<T>> records(const char* key, bool required, Read read)
    {
        const Json* json = required ? m_decoder.requiredArray(key) : m_decoder.optionalArray(key);
        if (!json)
            return std::nullopt;
        std::vector<T> values;
        values.reserve(json->size());
        for (std::size_t index = 0; index < json->size(); ++index) {
            ArchiveReader inner((*json)[index], std::string(key) + ": Index " + std::to_string(index));
            std::optional<T> value = inner.failed() ? std::nullopt : read(inner);
            if (!adopt(inner) || !value)
                return std::nullopt;
            values.push_back(std::move(*value));
        }
        return values;
    }

    template <typename T, typename Read> std::optional<T> record(const char* key, bool required, Read read)
    {
        const Json* json = required ? m_decoder.requiredObject(key) : m_decoder.optionalObject(key);
        if (!json)
            return std::nullopt;
        ArchiveReader inner(*json, key);
        std::optional<T> value = read(inner);
        if (!adopt(inner) || !value)
            return std::nullopt;
        return value;
    }

    bool adopt(const ArchiveReader& inner)
    {
        if (inner.failed())
            fail(inner.error());
        return !failed();
    }

private:
    JsonDecoder m_decoder;
    std::string m_path;
};

std::optional<VideoEditorTrack> readTrack(ArchiveReader& r)
{
    const auto id = r.uuid("id", true);
    const auto kind = r.enumeration<VideoEditorMediaKind>("kind", true, videoEditorMediaKindFromRaw);
    const auto name = r.decoder().requiredString("name");
    if (r.failed())
        return std::nullopt;
    return VideoEditorTrack{*id, *kind, *name};
}

std::optional<VideoEditorKeyframe> readKeyframe(ArchiveReader& r)
{
    const auto id = r.uuid("id", true);
    const auto time = r.decoder().requiredDouble("time");
    const auto value = r.decoder().requiredDouble("value");
    const auto y = r.decoder().requiredDouble("y");
    const auto curve = r.record<VideoEditorKeyframeCurve>("curve", true, [](ArchiveReader& c) {
        const auto eased = c.decoder().requiredBool("eased");
        const auto x1 = c.decoder().requiredDouble("x1");
        const auto y1 = c.decoder().requiredDouble("y1");
        const auto x2 = c.decoder().requiredDouble("x2");
        const auto y2 = c.decoder().requiredDouble("y2");
        if (c.failed())
            return std::optional<VideoEditorKeyframeCurve>();
        return std::optional(VideoEditorKeyframeCurve{*eased, *x1, *y1, *x2, *y2});
    });
    if (r.failed())
        return std::nullopt;
    return VideoEditorKeyframe{*id, *time, *value, *y, *curve};
}

std::optional<VideoEditorClipAnimation> readAnimation(ArchiveReader& r)
{
    auto pan = r.records<VideoEditorKeyframe>("pan", true, readKeyframe);
    auto speed = r.records<VideoEditorKeyframe>("speed", true, readKeyframe);
    const auto rate = r.decoder().requiredDouble("rate");
    const auto preservesPitch = r.decoder().requiredBool("preservesPitch");
    if (r.failed())
        return std::nullopt;
    VideoEditorClipAnimation animation;
    animation.pan = std::move(*pan);
    animation.speed = std::move(*speed);
    animation.rate = *rate;
    animation.preservesPitch = *preservesPitch;
    return animation;
}

std::optional<VideoEditorSound> readSound(ArchiveReader& r)
{
    VideoEditorSound sound;
    auto& d = r.decoder();
    const auto pan = d.requiredDouble("pan");
    const auto highPass = d.requiredDouble("highPass");
    const auto humHz = d.requiredInt("humHz");
    const auto gateEnabled = d.requiredBool("gateEnabled");
    const auto gateThreshold = d.requiredDouble("gateThreshold");
    const auto gateAttack = d.requiredDouble("gateAttack");
    const auto gateRelease = d.requiredDouble("gateRelease");
    const auto gateReduction = d.requiredDouble("gateReduction");
    auto points = r.records<VideoEditorVolumePoint>("volumePoints", true, [](ArchiveReader& p) {
        const auto id = p.uuid("id", true);
        const auto sourceTime = p.decoder().requiredDouble("sourceTime");
        const auto gain = p.decoder().requiredDouble("gain");
        if (p.failed())
            return std::optional<VideoEditorVolumePoint>();
        return std::optional(VideoEditorVolumePoint{*id, *sourceTime, *gain});
    });
    if (r.failed())
        return std::nullopt;
    if (*humHz < std::numeric_limits<int>::min() || *humHz > std::numeric_limits<int>::max()) {
        r.fail("The value of \"humHz\" does not fit in Int.");
        return std::nullopt;
    }
    sound.pan = *pan;
    sound.highPass = *highPass;
    sound.humHz = static_cast<int>(*humHz);
    sound.gateEnabled = *gateEnabled;
    sound.gateThreshold = *gateThreshold;
    sound.gateAttack = *gateAttack;
    sound.gateRelease = *gateRelease;
    sound.gateReduction = *gateReduction;
    sound.volumePoints = std::move(*points);
    return sound;
}

// Every key of a colour grade is optional: an absent one keeps its neutral value.
std::optional<VideoEditorColor> readColor(ArchiveReader& r)
{
    VideoEditorColor color;
    auto& d = r.decoder();
    const std::pair<const char*, double*> members[] = {{"contrast", &color.contrast}, {"vibrance", &color.vibrance},
        {"shadows", &color.shadows}, {"highlights", &color.highlights}, {"temperature", &color.temperature},
        {"tint", &color.tint}, {"neutralRed", &color.neutralRed}, {"neutralGreen", &color.neutralGreen},
        {"neutralBlue", &color.neutralBlue}};
    for (const auto& [key, field] : members)
        if (const auto value = d.optionalDouble(key))
            *field = *value;
    if (const Json* curves = d.optionalArray("curves")) {
        std::vector<VideoEditorColor::Curve> read;
        for (std::size_t index = 0; index < curves->size() && !r.failed(); ++index) {
            const Json& curve = (*curves)[index];
            const std::string key = "curves: Index " + std::to_string(index);
            if (!curve.is_array()) {
                r.fail(key + ": " + jsonTypeMismatchMessage("Array<Any>", curve));
                break;
            }
            if (auto points = r.numbers(curve, key))
                read.push_back(std::move(*points));
        }
        color.curves = std::move(read);
    }
    if (r.failed())
        return std::nullopt;
    return color;
}

std::optional<VideoEditorSavedClip> readClip(ArchiveReader& r)
{
    VideoEditorSavedClip clip;
    auto& d = r.decoder();
    const auto id = r.uuid("id", true);
    if (const auto bookmark = d.optionalString("bookmarkData")) {
        if (const auto bytes = base64DecodedStrictly(*bookmark))
            clip.bookmarkData = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
        else
            r.fail("The value of \"bookmarkData\" is not valid base64.");
    }
    const auto sourcePath = d.requiredString("sourcePath");
    clip.renderedPath = d.optionalString("renderedPath");
    const auto title = d.requiredString("title");
    const auto kind = r.enumeration<VideoEditorMediaKind>("kind", true, videoEditorMediaKindFromRaw);
    const auto sourceDuration = d.requiredDouble("sourceDuration");
    const auto hasAudio = d.requiredBool("hasAudio");
    const auto volume = d.requiredDouble("volume");
    const auto trimStart = d.requiredDouble("trimStart");
    const auto trimEnd = d.requiredDouble("trimEnd");
    const auto fadeIn = d.requiredDouble("fadeIn");
    const auto fadeOut = d.requiredDouble("fadeOut");
    const auto opacity = d.requiredDouble("opacity");
    const auto brightness = d.requiredDouble("brightness");
    const auto exposure = d.requiredDouble("exposure");
    const auto saturation = d.requiredDouble("saturation");
    clip.cropScale = d.optionalDouble("cropScale");
    clip.cropOffset = r.point("cropOffset", false);
    clip.orientation = r.record<VideoEditorOrientation>("orientation", false, [](ArchiveReader& o) {
        const auto turns = o.decoder().requiredInt("quarterTurns");
        const auto flipped = o.decoder().requiredBool("flippedHorizontally");
        if (o.failed())
            return std::optional<VideoEditorOrientation>();
        if (*turns < std::numeric_limits<int>::min() || *turns > std::numeric_limits<int>::max()) {
            o.fail("The value of \"quarterTurns\" does not fit in Int.");
            return std::optional<VideoEditorOrientation>();
        }
        return std::optional(VideoEditorOrientation{static_cast<int>(*turns), *flipped});
    });
    clip.animation = r.record<VideoEditorClipAnimation>("animation", false, readAnimation);
    clip.timelineDuration = d.optionalDouble("timelineDuration");
    if (const auto peaks = r.numbers("waveformPeaks", false)) {
        std::vector<float> values;
        values.reserve(peaks->size());
        for (double peak : *peaks) {
            if (std::fabs(peak) > static_cast<double>(std::numeric_limits<float>::max())) {
                r.fail("waveformPeaks: a value does not fit in Float.");
                break;
            }
            values.push_back(static_cast<float>(peak));
        }
        clip.waveformPeaks = std::move(values);
    }
    // Kept as read; opening the project brings the gains into range.
    if (auto gains = r.numbers("equalizer", false)) {
        VideoEditorEqualizer equalizer;
        equalizer.gains = std::move(*gains);
        clip.equalizer = std::move(equalizer);
    }
    clip.compression = r.enumeration<VideoEditorCompression>("compression", false, videoEditorCompressionFromRaw);
    clip.sound = r.record<VideoEditorSound>("sound", false, readSound);
    clip.color = r.record<VideoEditorColor>("color", false, readColor);
    const auto includesAudio = d.requiredBool("includesAudio");
    clip.trackID = r.uuid("trackID", false);
    clip.timelineStart = d.optionalDouble("timelineStart");
    if (r.failed())
        return std::nullopt;
    clip.id = *id;
    clip.sourcePath = *sourcePath;
    clip.title = *title;
    clip.kind = *kind;
    clip.sourceDuration = *sourceDuration;
    clip.hasAudio = *hasAudio;
    clip.volume = *volume;
    clip.trimStart = *trimStart;
    clip.trimEnd = *trimEnd;
    clip.fadeIn = *fadeIn;
    clip.fadeOut = *fadeOut;
    clip.opacity = *opacity;
    clip.brightness = *brightness;
    clip.exposure = *exposure;
    clip.saturation = *saturation;
    clip.includesAudio = *includesAudio;
    return clip;
}

std::optional<VideoEditorTextClip> readTextClip(ArchiveReader& r)
{
    auto& d = r.decoder();
    VideoEditorTextClip text;
    const auto id = r.uuid("id", true);
    const auto body = d.requiredString("text");
    const auto timelineStart = d.requiredDouble("timelineStart");
    const auto duration = d.requiredDouble("duration");
    const auto fadeIn = d.requiredDouble("fadeIn");
    const auto fadeOut = d.requiredDouble("fadeOut");
    const auto fontName = d.requiredString("fontName");
    const auto fontSize = d.requiredDouble("fontSize");
    const auto spacing = d.requiredDouble("characterSpacing");
    const auto colorHex = d.requiredString("colorHex");
    const auto dropShadow = d.requiredBool("dropShadow");
    const auto position = r.point("position", true);
    text.linkedClipID = r.uuid("linkedClipID", false);
    if (r.failed())
        return std::nullopt;
    text.id = *id;
    text.text = *body;
    text.timelineStart = *timelineStart;
    text.duration = *duration;
    text.fadeIn = *fadeIn;
    text.fadeOut = *fadeOut;
    text.fontName = *fontName;
    text.fontSize = *fontSize;
    text.characterSpacing = *spacing;
    text.colorHex = *colorHex;
    text.dropShadow = *dropShadow;
    text.position = VideoEditorTextPosition{position->x, position->y};
    return text;
}

std::optional<VideoEditorCaption> readCaption(ArchiveReader& r)
{
    const auto id = r.uuid("id", true);
    const auto start = r.decoder().requiredDouble("start");
    const auto end = r.decoder().requiredDouble("end");
    const auto text = r.decoder().requiredString("text");
    if (r.failed())
        return std::nullopt;
    return VideoEditorCaption{*id, *start, *end, *text};
}

std::optional<VideoEditorSavedProject> readProject(ArchiveReader& r)
{
    auto& d = r.decoder();
    VideoEditorSavedProject project;
    const auto id = r.uuid("id", true);
    const auto name = d.requiredString("name");
    const auto createdAt = r.date("createdAt");
    const auto updatedAt = r.date("updatedAt");
    const auto previewScale = d.requiredDouble("previewScale");
    const auto previewOffset = r.point("previewOffset", true);
    project.cropAspect = r.enumeration<VideoEditorCropAspect>("cropAspect", false, videoEditorCropAspectFromRaw);
    project.timelineExtent = d.optionalDouble("timelineExtent");
    project.tracks = r.records<VideoEditorTrack>("tracks", false, readTrack);
    auto clips = r.records<VideoEditorSavedClip>("clips", true, readClip);
    project.textClips = r.records<VideoEditorTextClip>("textClips", false, readTextClip);
    project.frameRate = r.enumeration<VideoEditorFrameRate>("frameRate", false, videoEditorFrameRateFromRaw);
    project.captions = r.records<VideoEditorCaption>("captions", false, readCaption);
    project.burnsCaptions = d.optionalBool("burnsCaptions");
    if (r.failed())
        return std::nullopt;
    project.id = *id;
    project.name = *name;
    project.createdAt = *createdAt;
    project.updatedAt = *updatedAt;
    project.previewScale = *previewScale;
    project.previewOffset = *previewOffset;
    project.clips = std::move(*clips);
    return project;
}

} // namespace

Result<std::string, std::string> encodeVideoEditorProjectArchive(const VideoEditorProjectArchive& archive)
{
    ArchiveWriter writer;
    const Json json = writer.archive(archive);
    if (writer.failed())
        return Failure("The projects could not be encoded: " + writer.error());
    return json.dump(2);
}

Result<VideoEditorProjectArchive, std::string> decodeVideoEditorProjectArchive(std::string_view text)
{
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return Failure(std::string("The data couldn’t be read because it isn’t in the correct format."));
    ArchiveReader reader(json);
    const auto version = reader.decoder().requiredInt("version");
    const auto active = reader.uuid("activeProjectID", true);
    auto projects = reader.records<VideoEditorSavedProject>("projects", true, readProject);
    if (reader.failed())
        return Failure(reader.error());
    return VideoEditorProjectArchive{*version, *active, std::move(*projects)};
}

VideoEditorProjectSummary::VideoEditorProjectSummary(const VideoEditorSavedProject& project)
    : id(project.id)
    , name(project.name)
    , updatedAt(project.updatedAt)
    , clipCount(static_cast<int>(project.clips.size() + (project.textClips ? project.textClips->size() : 0)))
{
    const auto length = [](const VideoEditorSavedClip& clip) {
        if (clip.timelineDuration)
            return *clip.timelineDuration;
        const VideoEditorClipAnimation animation = clip.animation.value_or(VideoEditorClipAnimation{});
        return VideoEditorTimeMap(animation, clip.trimStart, clip.sourceDuration - clip.trimEnd).end();
    };
    const auto laneLength = [&](auto belongs) {
        double sum = 0;
        for (const auto& clip : project.clips)
            if (belongs(clip))
                sum += length(clip);
        return sum;
    };
    if (project.tracks && !project.tracks->empty()) {
        for (const auto& track : *project.tracks)
            duration = std::max(
                duration, laneLength([&](const VideoEditorSavedClip& clip) { return clip.trackID == track.id; }));
    } else {
        for (const auto kind : {VideoEditorMediaKind::video, VideoEditorMediaKind::audio})
            duration = std::max(
                duration, laneLength([kind](const VideoEditorSavedClip& clip) { return clip.kind == kind; }));
    }
}

VideoEditorSavedProject VideoEditorSavedProject::empty(std::string name, Date now)
{
    VideoEditorSavedProject project;
    project.id = Uuid::random();
    project.name = std::move(name);
    project.createdAt = now;
    project.updatedAt = now;
    project.cropAspect = VideoEditorCropAspect::widescreen;
    project.timelineExtent = 0;
    project.tracks = VideoEditorTrack::defaultPair();
    project.textClips = std::vector<VideoEditorTextClip>{};
    return project;
}

Result<void, std::string> VideoEditorProjectStore::save(const VideoEditorProjectArchive& archive) const
{
    std::error_code error;
    std::filesystem::create_directories(rootURL, error);
    if (error)
        return Failure("The folder “" + rootURL + "” could not be created: " + error.message() + ".");
    const auto text = encodeVideoEditorProjectArchive(archive);
    if (!text)
        return Failure(text.error());
    if (!writeFileAtomically(archivePath(), text.value()))
        return Failure("The file “" + std::string(fileName) + "” couldn’t be saved in the folder “"
            + std::filesystem::path(rootURL).filename().string() + "”.");
    return Result<void, std::string>::success();
}

} // namespace quillfen
