/*
 * Turns saved projects into indented JSON text and back, and saves that text as a file. Encoding
 * appends to one string in a single walk from the archive down to its clips, while a cache
 * supplies the text of waveform peaks that have not changed. The cache takes no lock itself, so
 * its user holds its mutex for the whole encoding. Decoding parses the complete text first, then
 * reads it object by object and passes a failure outward, adding the path to the value on the way.
 * Project summaries are worked out from the saved records directly.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"

#include "core/AtomicFile.h"
#include "core/Base64.h"
#include "core/Iso8601.h"
#include "core/JsonCoding.h"
#include "core/PrivateFolder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace quillfen {

// The peaks' text of the clips the last encoding wrote, each kept with the values and the depth it
// was written for.
class VideoEditorArchiveTextCache {
public:
    // To be held from beginEncoding to the last use of the buffer or of a pointer from find; the
    // other methods rely on it.
    std::mutex& mutex() { return m_mutex; }
    // The byte length of the previous encoding, from which writeArchiveText estimates how much to
    // reserve.
    std::size_t lastSize() const { return m_lastSize; }
    // Shared storage for the text of a save, so its content belongs to whoever holds the mutex and
    // is overwritten by the next save.
    std::string& buffer() { return m_buffer; }

    // Gives this encoding a number of its own. Entries found or stored from now on carry it, which
    // is how endEncoding knows them from leftovers.
    void beginEncoding() { ++m_generation; }

    // Drops what this encoding did not use.
    void endEncoding(std::size_t size)
    {
        // In encoding 7, an entry last used in encoding 6 goes. This is how the text of deleted
        // clips and removed projects leaves memory.
        std::erase_if(m_entries, [&](const auto& entry) { return entry.second.generation != m_generation; });
        m_lastSize = size;
    }

    // Returns the kept text, or null when there is none or the depth or peaks differ. The pointer
    // leads into the entry, so it ends with the entry's replacement or removal; the writer copies
    // from it at once.
    const std::string* find(const Uuid& project, const Uuid& clip, int depth, const std::vector<float>& peaks)
    {
        const auto found = m_entries.find(Key{project, clip});
        if (found == m_entries.end())
            return nullptr;
        Entry& entry = found->second;
        // Bit for bit: 0 and -0 are written differently.
        if (entry.depth != depth || entry.peaks.size() != peaks.size()
            || (!peaks.empty() && std::memcmp(entry.peaks.data(), peaks.data(), peaks.size() * sizeof(float)) != 0))
            return nullptr;
        // Marks the entry as used; without this, endEncoding would drop a text that had just been
        // reused.
        entry.generation = m_generation;
        return &entry.text;
    }

    void store(const Uuid& project, const Uuid& clip, int depth, const std::vector<float>& peaks, std::string text)
    {
        // Replaces an outdated entry under the same key, so a clip has at most one kept text. The
        // peaks are copied, as find must compare against the values of that time.
        m_entries.insert_or_assign(Key{project, clip}, Entry{peaks, depth, std::move(text), m_generation});
    }

private:
    // The project is part of the key so that two projects holding a clip with the same id do not
    // replace each other's text.
    struct Key {
        Uuid project;
        Uuid clip;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            // The factor makes the two ids count differently, so swapping them usually changes the
            // hash. A collision costs time but not correctness, as the map still compares both
            // ids.
            return std::hash<Uuid>{}(key.project) * 31 + std::hash<Uuid>{}(key.clip);
        }
    };
    struct Entry {
        std::vector<float> peaks;
        // The text contains its indentation, so it fits nowhere but at the nesting depth it was
        // written for.
        int depth = 0;
        std::string text;
        // The number of the last encoding that stored or reused this entry.
        std::uint64_t generation = 0;
    };

    std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    std::uint64_t m_generation = 0;
    std::size_t m_lastSize = 0;
    std::string m_buffer;
};

std::shared_ptr<VideoEditorArchiveTextCache> makeVideoEditorArchiveTextCache()
{
    // Code that does not see the class definition can still create a cache and share it through
    // this pointer.
    return std::make_shared<VideoEditorArchiveTextCache>();
}

VideoEditorProjectStore::VideoEditorProjectStore(std::string root)
    : rootURL(std::move(root))
    , textCache(makeVideoEditorArchiveTextCache())
{
}

namespace {

using Json = nlohmann::json;

// --- writing ---

// Writes the file's text as it goes, in the layout of the JSON library's pretty printer with an
// indent of two spaces: members in ascending key order (the callers write them so), numbers in the
// library's shortest form, strings escaped as the library escapes them.
class ArchiveWriter {
public:
    // Keeps a reference and a plain pointer, so the string and the cache must outlive the writer.
    // Without a cache, the peaks are formatted anew.
    ArchiveWriter(std::string& out, VideoEditorArchiveTextCache* cache)
        : m_out(out)
        , m_cache(cache)
    {
    }

    // A failure does not stop the writing. The text is completed with null in place of the bad
    // number, and the caller must ask here before using it.
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }

    void archive(const VideoEditorProjectArchive& archive)
    {
        beginObject();
        member("activeProjectID", archive.activeProjectID);
        key("projects");
        beginArray();
        for (const auto& project : archive.projects) {
            element();
            this->project(project);
        }
        endArray();
        key("version");
        integer(archive.version);
        endObject();
    }

private:
    // --- layout ---

    void newLine()
    {
        m_out += '\n';
        // Two spaces a level: inside a project, at depth 3, a member starts after six spaces.
        m_out.append(static_cast<std::size_t>(m_depth) * 2, ' ');
    }

    void open(char bracket)
    {
        m_out += bracket;
        ++m_depth;
        // No comma is due before the first entry of the new container.
        m_empty = true;
        // The deepest value is a keyframe's curve at 9: root, projects, project, clips, clip,
        // animation, list, keyframe, curve. A new level of nesting has to stay below the 16 slots.
        assert(m_depth < static_cast<int>(m_lastKey.size()));
        // The slot may still hold the last key of an earlier object at this depth, which would
        // trip the order check for the first key here.
        m_lastKey[static_cast<std::size_t>(m_depth)] = {};
    }

    void close(char bracket)
    {
        // Lowered before the line break, so the closing bracket lines up with the line that opened
        // it.
        --m_depth;
        // An empty container stays on one line, as [] or {}.
        if (!m_empty)
            newLine();
        m_out += bracket;
        // The container just closed is itself an entry of the one around it, which therefore is
        // not empty. That is why one flag is enough for all levels.
        m_empty = false;
    }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    void separate()
    {
        // The comma is written ahead of the next entry, not after the last one, so no trailing
        // comma has to be taken back.
        if (!m_empty)
            m_out += ',';
        m_empty = false;
        newLine();
    }

    // Keys are plain ASCII names, written in ascending byte order.
    void key(std::string_view name)
    {
        // The comparison is strict, so it catches a repeated key as well as a misplaced one, in
        // builds with assertions enabled.
        assert(m_lastKey[static_cast<std::size_t>(m_depth)] < name);
        // Keeps a view, not a copy: the name must stay alive while its object is written, which
        // string literals do.
        m_lastKey[static_cast<std::size_t>(m_depth)] = name;
        separate();
        m_out += '"';
        // Written without escaping, so a name must not contain quotes, backslashes or control
        // characters.
        m_out += name;
        m_out += "\": ";
    }

    void element() { separate(); }

    // --- values ---

    void boolean(bool value) { m_out += value ? "true" : "false"; }

    void integer(std::int64_t value)
    {
        // Enough for the longest 64-bit value, which takes 20 characters with its sign.
        char buffer[24];
        const char* end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
        m_out.append(buffer, static_cast<std::size_t>(end - buffer));
    }

    void number(double value, const char* name)
    {
        if (!std::isfinite(value)) {
            // The first bad number is the one reported; later ones do not overwrite its name.
            if (m_error.empty())
                m_error = std::string("The value of \"") + name + "\" is not a finite number.";
            // JSON has no NaN or infinity. Writing null keeps the layout regular until the caller
            // discards the text.
            m_out += "null";
            return;
        }
        char buffer[64];
        // The library's own conversion, so that every number reads as it always has.
        const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof(buffer), value);
        m_out.append(buffer, static_cast<std::size_t>(end - buffer));
    }

    // A single-precision value as its shortest decimal form, so 0.1f is written 0.1.
    void number(float value, const char* name)
    {
        if (!std::isfinite(value)) {
            // Passed on so that the failure is recorded in one place.
            number(static_cast<double>(value), name);
            return;
        }
        char buffer[64];
        // Widening 0.1f directly would give 0.10000000149011612. Formatting it as a float gives
        // 0.1, which is parsed back as the double nearest to 0.1.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
        double shortest = static_cast<double>(value);
        // If the formatting fails, the plainly widened value is used.
        if (error == std::errc())
            std::from_chars(buffer, end, shortest);
        number(shortest, name);
    }

    void string(std::string_view text)
    {
        // Most names, ids and raw values pass this test and are copied without building a JSON
        // value. The casts make the result the same whether char is signed or not.
        const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 && c != '"'
                && c != '\\';
        });
        if (plain) {
            m_out += '"';
            m_out += text;
            m_out += '"';
        } else {
            escaped(text);
        }
    }

    // Text beyond plain ASCII: the library escapes it (and refuses malformed UTF-8) for the writer.
    void escaped(std::string_view text) { m_out += Json(std::string(text)).dump(); }

    void uuid(const Uuid& id) { string(id.toString()); }

    // A member whose value, if it is no finite number, is named by its key.
    void member(const char* name, double value)
    {
        key(name);
        number(value, name);
    }
    void member(const char* name, bool value)
    {
        key(name);
        boolean(value);
    }
    // A value of type const char* would choose the bool overload, because pointer to bool is a
    // built-in conversion and beats the one to string_view. Pass a std::string or a string_view.
    void member(const char* name, std::string_view value)
    {
        key(name);
        string(value);
    }
    void member(const char* name, const Uuid& value)
    {
        key(name);
        uuid(value);
    }

    // The name serves error messages: a bad element is reported under the member that holds the
    // list.
    void numbers(const std::vector<double>& values, const char* name)
    {
        beginArray();
        for (double value : values) {
            element();
            number(value, name);
        }
        endArray();
    }

    // A bad coordinate is reported under the name of the whole point, such as "position", rather
    // than as x or y.
    void point(double x, double y, const char* name)
    {
        beginObject();
        key("x");
        number(x, name);
        key("y");
        number(y, name);
        endObject();
    }

    // Takes the record's writer as a pointer to a member function and calls it on this object, so
    // the elements share the output, depth and failure state.
    template <typename T, typename Write> void list(const std::vector<T>& values, Write write)
    {
        beginArray();
        for (const auto& value : values) {
            element();
            (this->*write)(value);
        }
        endArray();
    }

    // --- records ---

    void track(const VideoEditorTrack& track)
    {
        beginObject();
        member("id", track.id);
        member("kind", rawValue(track.kind));
        member("name", track.name);
        endObject();
    }

    void keyframe(const VideoEditorKeyframe& keyframe)
    {
        beginObject();
        key("curve");
        beginObject();
        member("eased", keyframe.curve.eased);
        // The order here is that of the key names, x1, x2, y1, y2, which differs from the order of
        // the struct's fields.
        member("x1", keyframe.curve.x1);
        member("x2", keyframe.curve.x2);
        member("y1", keyframe.curve.y1);
        member("y2", keyframe.curve.y2);
        endObject();
        member("id", keyframe.id);
        member("time", keyframe.time);
        member("value", keyframe.value);
        member("y", keyframe.y);
        endObject();
    }

    void animation(const VideoEditorClipAnimation& animation)
    {
        beginObject();
        key("pan");
        list(animation.pan, &ArchiveWriter::keyframe);
        member("preservesPitch", animation.preservesPitch);
        member("rate", animation.rate);
        key("speed");
        list(animation.speed, &ArchiveWriter::keyframe);
        endObject();
    }

    void volumePoint(const VideoEditorVolumePoint& point)
    {
        beginObject();
        member("gain", point.gain);
        member("id", point.id);
        member("sourceTime", point.sourceTime);
        endObject();
    }

    void sound(const VideoEditorSound& sound)
    {
        beginObject();
        member("gateAttack", sound.gateAttack);
        member("gateEnabled", sound.gateEnabled);
        member("gateReduction", sound.gateReduction);
        member("gateRelease", sound.gateRelease);
        member("gateThreshold", sound.gateThreshold);
        member("highPass", sound.highPass);
        // Integers go through key() and integer(): an int passed to member() would be ambiguous
        // between the double and bool overloads.
        key("humHz");
        integer(sound.humHz);
        member("pan", sound.pan);
        key("volumePoints");
        list(sound.volumePoints, &ArchiveWriter::volumePoint);
        endObject();
    }

    void color(const VideoEditorColor& color)
    {
        beginObject();
        member("contrast", color.contrast);
        key("curves");
        beginArray();
        // Written as a loop because list() passes its writer the element alone, while numbers()
        // also needs a name for failures.
        for (const auto& curve : color.curves) {
            element();
            numbers(curve, "curves");
        }
        endArray();
        member("highlights", color.highlights);
        member("neutralBlue", color.neutralBlue);
        member("neutralGreen", color.neutralGreen);
        member("neutralRed", color.neutralRed);
        member("shadows", color.shadows);
        member("temperature", color.temperature);
        member("tint", color.tint);
        member("vibrance", color.vibrance);
        endObject();
    }

    // The peaks are most of a project's text and seldom change: their text is kept between
    // encodings and written again as long as the values are the same, bit for bit.
    void waveformPeaks(const VideoEditorSavedClip& clip)
    {
        // Requires the peaks to be present; clip() checks that before calling.
        const std::vector<float>& peaks = *clip.waveformPeaks;
        if (m_cache) {
            // The project's id must already be set, as it is half of the cache key.
            if (const std::string* text = m_cache->find(m_projectID, clip.id, m_depth, peaks)) {
                // The kept text runs from the opening to the closing bracket. Skipping the array
                // leaves the writer's state right: the depth is unchanged, and the key before it
                // has already marked the object as not empty.
                m_out += *text;
                return;
            }
        }
        // An offset rather than a pointer, since the string may move its storage as it grows.
        const std::size_t start = m_out.size();
        const bool failedBefore = failed();
        beginArray();
        for (float peak : peaks) {
            element();
            number(peak, "waveformPeaks");
        }
        endArray();
        // A text in which null stands for a non-finite peak must not be kept: reusing it later
        // would skip number() and so hide the failure.
        if (m_cache && !failed() && !failedBefore)
            m_cache->store(m_projectID, clip.id, m_depth, peaks, m_out.substr(start));
    }

    void clip(const VideoEditorSavedClip& clip)
    {
        beginObject();
        // An optional setting without a value is left out altogether instead of being written as
        // null, and readClip leaves it unset again.
        if (clip.animation) {
            key("animation");
            animation(*clip.animation);
        }
        if (clip.bookmarkData) {
            // The bytes are viewed as characters without copying. Base64 text is plain ASCII, so
            // string() adds it without escaping.
            member("bookmarkData",
                base64Encoded(std::string_view(
                    reinterpret_cast<const char*>(clip.bookmarkData->data()), clip.bookmarkData->size())));
        }
        member("brightness", clip.brightness);
        if (clip.color) {
            key("color");
            color(*clip.color);
        }
        if (clip.compression) {
            member("compression", rawValue(*clip.compression));
        }
        if (clip.cropOffset) {
            key("cropOffset");
            point(clip.cropOffset->x, clip.cropOffset->y, "cropOffset");
        }
        if (clip.cropScale) {
            member("cropScale", *clip.cropScale);
        }
        if (clip.equalizer) {
            key("equalizer");
            numbers(clip.equalizer->gains, "equalizer");
        }
        member("exposure", clip.exposure);
        member("fadeIn", clip.fadeIn);
        member("fadeOut", clip.fadeOut);
        member("hasAudio", clip.hasAudio);
        member("id", clip.id);
        // A new member has to go where its key falls in byte order, not beside related settings:
        // "id" precedes "includesAudio" because d sorts before n.
        member("includesAudio", clip.includesAudio);
        member("kind", rawValue(clip.kind));
        member("opacity", clip.opacity);
        if (clip.orientation) {
            key("orientation");
            beginObject();
            member("flippedHorizontally", clip.orientation->flippedHorizontally);
            key("quarterTurns");
            integer(clip.orientation->quarterTurns);
            endObject();
        }
        if (clip.renderedPath) {
            member("renderedPath", *clip.renderedPath);
        }
        member("saturation", clip.saturation);
        if (clip.sound) {
            key("sound");
            sound(*clip.sound);
        }
        member("sourceDuration", clip.sourceDuration);
        member("sourcePath", clip.sourcePath);
        if (clip.timelineDuration) {
            member("timelineDuration", *clip.timelineDuration);
        }
        if (clip.timelineStart) {
            member("timelineStart", *clip.timelineStart);
        }
        // "timelineStart" comes before "title" because m sorts before t; capitals sort before
        // lower-case letters, which matters for names such as "trackID".
        member("title", clip.title);
        if (clip.trackID) {
            member("trackID", *clip.trackID);
        }
        member("trimEnd", clip.trimEnd);
        member("trimStart", clip.trimStart);
        member("volume", clip.volume);
        if (clip.waveformPeaks) {
            key("waveformPeaks");
            waveformPeaks(clip);
        }
        endObject();
    }

    void textClip(const VideoEditorTextClip& text)
    {
        beginObject();
        member("characterSpacing", text.characterSpacing);
        member("colorHex", text.colorHex);
        member("dropShadow", text.dropShadow);
        member("duration", text.duration);
        member("fadeIn", text.fadeIn);
        member("fadeOut", text.fadeOut);
        member("fontName", text.fontName);
        member("fontSize", text.fontSize);
        member("id", text.id);
        // Absent for a text that is linked to no clip.
        if (text.linkedClipID) {
            member("linkedClipID", *text.linkedClipID);
        }
        key("position");
        point(text.position.x, text.position.y, "position");
        member("text", text.text);
        member("timelineStart", text.timelineStart);
        endObject();
    }

    void caption(const VideoEditorCaption& caption)
    {
        beginObject();
        member("end", caption.end);
        member("id", caption.id);
        member("start", caption.start);
        member("text", caption.text);
        endObject();
    }

    void project(const VideoEditorSavedProject& project)
    {
        // Set before the clips are written, because waveformPeaks looks up its kept text under
        // this id.
        m_projectID = project.id;
        beginObject();
        // No value is different from false here: the member is then missing from the file and
        // stays unset on reading.
        if (project.burnsCaptions) {
            member("burnsCaptions", *project.burnsCaptions);
        }
        if (project.captions) {
            key("captions");
            list(*project.captions, &ArchiveWriter::caption);
        }
        key("clips");
        list(project.clips, &ArchiveWriter::clip);
        member("createdAt", formatIso8601(project.createdAt));
        if (project.cropAspect) {
            member("cropAspect", rawValue(*project.cropAspect));
        }
        if (project.frameRate) {
            member("frameRate", rawValue(*project.frameRate));
        }
        member("id", project.id);
        member("name", project.name);
        key("previewOffset");
        point(project.previewOffset.x, project.previewOffset.y, "previewOffset");
        member("previewScale", project.previewScale);
        // An empty list is written as [] while a missing one writes nothing, so the two remain
        // distinct after a round trip.
        if (project.textClips) {
            key("textClips");
            list(*project.textClips, &ArchiveWriter::textClip);
        }
        if (project.timelineExtent) {
            member("timelineExtent", *project.timelineExtent);
        }
        // The summary falls back to grouping clips by kind when there are no tracks, so whether
        // this member exists has an effect.
        if (project.tracks) {
            key("tracks");
            list(*project.tracks, &ArchiveWriter::track);
        }
        member("updatedAt", formatIso8601(project.updatedAt));
        endObject();
    }

    std::string& m_out;
    VideoEditorArchiveTextCache* m_cache;
    Uuid m_projectID;
    // The number of containers open at the moment; 0 before the root object starts and again after
    // it ends.
    int m_depth = 0;
    // True while the innermost open container has no entry yet.
    bool m_empty = true;
    // The last key written at each depth, used by the order check in key().
    std::array<std::string_view, 16> m_lastKey{};
    // Empty while nothing has failed, which is what failed() tests.
    std::string m_error;
};

// --- reading ---

// Reads one object member by member; the first failure wins and names the path to the value.
class ArchiveReader {
public:
    // The path is where this object lies within its parent, such as "clips: Index 3"; the root
    // reader has none.
    explicit ArchiveReader(const Json& json, std::string path = {})
        : m_decoder(json)
        , m_path(std::move(path))
    {
    }

    bool failed() const { return m_decoder.failed(); }
    std::string error() const
    {
        // Parents add their own path in adopt(), so a message grows from the inside out:
        // "projects: Index 0: clips: Index 3: " and then the cause.
        return m_path.empty() ? m_decoder.errorMessage() : m_path + ": " + m_decoder.errorMessage();
    }
    void fail(std::string message) { m_decoder.fail(std::move(message)); }
    JsonDecoder& decoder() { return m_decoder; }

    // For an optional key, nothing comes back both when it is absent and when its text is no UUID;
    // failed() tells the two apart.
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

    // A name that parse does not know is a failure even for an optional key, so an unknown value
    // is reported instead of being taken as absent.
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
        // False if either coordinate failed or this reader had failed before, so both values exist
        // when they are used below.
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
            // Whole numbers count too: a stored 1 is read as 1.0. Elements have no key, so the
            // message is put together here with the index.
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
        // Calls the overload above, which takes the array itself; readColor uses that one directly
        // for its nested curves.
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
            // A reader that has already failed on creation is not handed to read, and its failure
            // is passed on by adopt() below.
            std::optional<T> value = inner.failed() ? std::nullopt : read(inner);
            // One bad element gives up the whole list: no partly read list is returned.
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
        // The second test covers a read function that returns nothing without recording a failure.
        if (!adopt(inner) || !value)
            return std::nullopt;
        return value;
    }

    bool adopt(const ArchiveReader& inner)
    {
        // Carries the inner failure outward with the inner path in front. Without this call, a
        // nested failure would stay in the temporary reader and be lost.
        if (inner.failed())
            fail(inner.error());
        // Also false when this reader had failed earlier, even if the inner object was read well.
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
    // The members are read first and checked once. A missing required member records a failure, so
    // the values may be dereferenced after this test but not before it.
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
        // Both returns must have the same type for the lambda's return type to be deduced, so the
        // empty optional is spelled out instead of std::nullopt.
        if (c.failed())
            return std::optional<VideoEditorKeyframeCurve>();
        // Filled by position, in the order of the struct's fields. Four of them are doubles, so
        // the compiler would not notice two being swapped.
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
    // The lists are taken as stored, without the sorting and limits that setKeyframes applies.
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
    // The decoder's integer is wider than int: 3000000000 is refused here instead of changing its
    // value in the cast. This has to follow the failure check, as it dereferences the value.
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
    // Pairs the keys with pointers into the local grade, so a value that is present overwrites the
    // neutral default in place.
    const std::pair<const char*, double*> members[] = {{"contrast", &color.contrast}, {"vibrance", &color.vibrance},
        {"shadows", &color.shadows}, {"highlights", &color.highlights}, {"temperature", &color.temperature},
        {"tint", &color.tint}, {"neutralRed", &color.neutralRed}, {"neutralGreen", &color.neutralGreen},
        {"neutralBlue", &color.neutralBlue}};
    for (const auto& [key, field] : members)
        if (const auto value = d.optionalDouble(key))
            *field = *value;
    // Without the key, the grade keeps the identity curves it was constructed with.
    if (const Json* curves = d.optionalArray("curves")) {
        std::vector<VideoEditorColor::Curve> read;
        for (std::size_t index = 0; index < curves->size() && !r.failed(); ++index) {
            const Json& curve = (*curves)[index];
            const std::string key = "curves: Index " + std::to_string(index);
            if (!curve.is_array()) {
                r.fail(key + ": " + jsonTypeMismatchMessage("Array<Any>", curve));
                break;
            }
            // The key already contains the curve's index, so a bad point reads "curves: Index 2:
            // Index 4: " and the cause.
            if (auto points = r.numbers(curve, key))
                read.push_back(std::move(*points));
        }
        // The number of curves and points is taken as stored; VideoEditorColor::normalize replaces
        // a set of the wrong shape.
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
    // Text that is present but not valid base64 fails the whole clip; a missing bookmark does not.
    if (const auto bookmark = d.optionalString("bookmarkData")) {
        if (const auto bytes = base64DecodedStrictly(*bookmark))
            clip.bookmarkData = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
        else
            r.fail("The value of \"bookmarkData\" is not valid base64.");
    }
    const auto sourcePath = d.requiredString("sourcePath");
    // Optional members go straight into the clip, since having no value is a valid state for them.
    // Required ones wait in locals until the check near the end.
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
        // Checked while the value is still in its wider type, and reported through the inner
        // reader so that the message includes "orientation".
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
            // Converting a double beyond the float range is undefined, so 1e39 is refused by this
            // test, which comes before the cast.
            if (std::fabs(peak) > static_cast<double>(std::numeric_limits<float>::max())) {
                r.fail("waveformPeaks: a value does not fit in Float.");
                break;
            }
            values.push_back(static_cast<float>(peak));
        }
        // After a failure this list may be incomplete, but the check below then discards the whole
        // clip.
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
    // The locals for required members may be dereferenced from here on. A member added above needs
    // its assignment after this point too.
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
    // The shared point reader returns a crop offset, so the coordinates are moved into the text's
    // own position type.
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
    // Start and end are neighbouring doubles filled by position, so their order has to match the
    // struct.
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
    // The clips are required and held in a local, while the neighbouring lists are optional and
    // assigned directly.
    auto clips = r.records<VideoEditorSavedClip>("clips", true, readClip);
    project.textClips = r.records<VideoEditorTextClip>("textClips", false, readTextClip);
    project.frameRate = r.enumeration<VideoEditorFrameRate>("frameRate", false, videoEditorFrameRateFromRaw);
    project.captions = r.records<VideoEditorCaption>("captions", false, readCaption);
    project.burnsCaptions = d.optionalBool("burnsCaptions");
    // One bad clip or caption anywhere below makes this true, and the project is then not returned
    // at all.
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

// Writes the archive's text into `text`, with `cache` (if any) locked by the caller. Returns the
// failure's message.
std::optional<std::string> writeArchiveText(
    const VideoEditorProjectArchive& archive, VideoEditorArchiveTextCache* cache, std::string& text)
{
    // Clearing a string normally keeps its memory, which is what makes reusing the cache's buffer
    // worthwhile.
    text.clear();
    if (cache) {
        cache->beginEncoding();
        // Leaves an eighth of room for growth: after 8,000,000 bytes, 9,000,000 are reserved, and
        // the memory is given up first if the capacity exceeds 18,065,536.
        const std::size_t expected = cache->lastSize() + cache->lastSize() / 8;
        if (text.capacity() > 2 * expected + 65536)
            text.shrink_to_fit(); // the projects became much smaller
        text.reserve(expected);
    }
    ArchiveWriter writer(text, cache);
    writer.archive(archive);
    if (cache)
        cache->endEncoding(text.size());
    // Asked after the cache has been told that the encoding ended, so a failed encoding also
    // clears out unused entries.
    if (writer.failed())
        return "The projects could not be encoded: " + writer.error();
    return std::nullopt;
}

} // namespace

Result<std::string, std::string> encodeVideoEditorProjectArchive(
    const VideoEditorProjectArchive& archive, VideoEditorArchiveTextCache* cache)
{
    // Stays empty without a cache. With one, it is held until the function returns, since the
    // cache is used throughout the writing.
    std::unique_lock<std::mutex> lock;
    if (cache)
        lock = std::unique_lock(cache->mutex());
    std::string text;
    if (auto error = writeArchiveText(archive, cache, text))
        return Failure(std::move(*error));
    return text;
}

Result<VideoEditorProjectArchive, std::string> decodeVideoEditorProjectArchive(std::string_view text)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // which is tested next.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return Failure(std::string("The data couldn’t be read because it isn’t in the correct format."));
    ArchiveReader reader(json);
    const auto version = reader.decoder().requiredInt("version");
    const auto active = reader.uuid("activeProjectID", true);
    auto projects = reader.records<VideoEditorSavedProject>("projects", true, readProject);
    // The three values above are dereferenced after this check, which also covers failures from
    // deep inside a project.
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
    // A stored timeline duration wins. Otherwise the time map is built over what trimming leaves:
    // 10 seconds of source with trimStart 1 and trimEnd 2 give the range from 1 to 8.
    const auto length = [](const VideoEditorSavedClip& clip) {
        if (clip.timelineDuration)
            return *clip.timelineDuration;
        // A clip without an animation gets the default one, with no keyframes and rate 1.
        const VideoEditorClipAnimation animation = clip.animation.value_or(VideoEditorClipAnimation{});
        return VideoEditorTimeMap(animation, clip.trimStart, clip.sourceDuration - clip.trimEnd).end();
    };
    // Adds up the lengths of the clips that belong to a lane. Start times are not consulted, so
    // gaps between clips do not count.
    const auto laneLength = [&](auto belongs) {
        double sum = 0;
        for (const auto& clip : project.clips)
            if (belongs(clip))
                sum += length(clip);
        return sum;
    };
    // The longest lane decides: clips of 5 and 4 seconds on one track and 6 on another give 9. A
    // clip without a track id matches no track and adds nothing here.
    if (project.tracks && !project.tracks->empty()) {
        for (const auto& track : *project.tracks)
            duration = std::max(
                duration, laneLength([&](const VideoEditorSavedClip& clip) { return clip.trackID == track.id; }));
    } else {
        // With no tracks, or an empty list of them, the video clips form one lane and the audio
        // clips another.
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
    // Set to an empty list rather than left unset, so a new project's file contains "textClips":
    // [].
    project.textClips = std::vector<VideoEditorTextClip>{};
    return project;
}

Result<void, std::string> VideoEditorProjectStore::save(const VideoEditorProjectArchive& archive) const
{
    std::error_code error;
    // The folder call returns an errno-style number, 0 for success; the generic category turns it
    // into readable text.
    error = std::error_code(makeOwnerOnlyFolder(rootURL), std::generic_category());
    if (error)
        return Failure("The folder “" + rootURL + "” could not be created: " + error.message() + ".");
    // The text goes into the cache's buffer, which keeps its memory from one save to the next.
    const std::scoped_lock lock(textCache->mutex());
    // The lock covers the file write as well as the encoding, because the text being written lives
    // in the shared buffer and another save would overwrite it.
    std::string& text = textCache->buffer();
    // An encoding failure returns before the file is touched, so the archive saved earlier stays
    // as it was.
    if (auto encodingError = writeArchiveText(archive, textCache.get(), text))
        return Failure(std::move(*encodingError));
    // A linked archive stays linked, as the settings files do: the link's target is replaced when it is
    // the user's own file; a link to anything else is refused and left alone.
    if (auto saved = saveFileAtomically(archivePath(), text, 0600); !saved) {
        // ELOOP marks the refused link, and its own message is passed on; other codes get a
        // sentence with the file, the folder and the system's reason.
        if (saved.error().code == ELOOP)
            return Failure(saved.error().message);
        return Failure("The file “" + std::string(fileName) + "” couldn’t be saved in the folder “"
            + std::filesystem::path(rootURL).filename().string() + "”: " + std::strerror(saved.error().code) + ".");
    }
    return Result<void, std::string>::success();
}

} // namespace quillfen
