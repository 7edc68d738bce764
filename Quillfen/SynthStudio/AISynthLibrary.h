#pragma once

#include "Quillfen/SynthStudio/AISynthScore.h"
#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The saved-music library: immutable versions of the scores the user liked, kept across restarts in
// the folder "Music Library" of the assistant's workspace: "catalog.json" (newest first, at most 500
// rows) and one work file per version, named by its identifier. A save adds a version and rewrites
// the catalogue whole; nothing is ever changed or deleted. The value holds only its folder: every
// call reads the files again. Calls are synchronous and come from the main thread.
class AISynthLibrary {
public:
    struct Entry {
        Uuid id;
        std::string title;
        Date savedAt;
        std::optional<Uuid> parentID; // the version this one was derived from
        std::string feedback;
        std::int64_t noteCount = 0;
        double duration = 0; // seconds
        std::string key;
        std::string instrument; // the sound's instrument identifier, or "concertPiano"
        bool operator==(const Entry&) const = default;
    };
    struct Work {
        std::int64_t version = 1;
        Entry entry;
        AISynthScore score;
    };

    static constexpr std::size_t maximumEntries = 500;
    static constexpr std::size_t maximumCatalogBytes = 4'000'000;
    static constexpr std::size_t maximumWorkBytes = 32'000'000;
    static constexpr const char* catalogName = "catalog.json";

    // `rootURL`: the library's folder; it is made by the first save. `now` gives the time of a save
    // (the wall clock when empty).
    explicit AISynthLibrary(std::string rootURL, std::function<Date()> now = {});

    const std::string& rootURL() const { return m_root; }

    // "Saved music: <matches> matches. Offset <offset>, returned <count>. ..." and the page of
    // catalogue rows whose title, feedback and key contain the query (any letter case) as JSON.
    Result<std::string, AISynthScoreError> list(std::string_view query, std::int64_t offset, std::int64_t limit) const;
    // The version with that identifier, checked like a score about to be played. Changes nothing.
    Result<Work, AISynthScoreError> load(const Uuid& id) const;
    // Stores the score as a new version (its parent is the score's parentLibraryID) and gives its row.
    Result<Entry, AISynthScoreError> save(const AISynthScore& score, std::string_view feedback) const;

    // The catalogue's rows in file order; none when there is no catalogue yet.
    Result<std::vector<Entry>, AISynthScoreError> loadCatalog() const;
    // The bytes of a file of the library; refused when it holds more than `maxBytes`.
    Result<std::string, AISynthScoreError> readFile(const std::string& name, std::size_t maxBytes) const;
    // A sound snapshot within its ranges (or none).
    static Result<void, AISynthScoreError> validateSound(const std::optional<SynthParameters>& sound);

private:
    std::string m_root;
    std::function<Date()> m_now;
};

// The library's folder inside the assistant's workspace root.
std::string defaultSynthLibraryRoot(const std::string& workspaceRoot);

} // namespace quillfen
