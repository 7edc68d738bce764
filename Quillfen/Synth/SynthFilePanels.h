#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What an open or save panel of the synthesizer's studio shows.
struct SynthFilePanel {
    enum class Kind { openFolder, save };
    Kind kind = Kind::save;
    std::string title;
    std::string defaultName; // save panels
    // The extensions (without the dot) a save panel allows; empty: not restricted.
    std::vector<std::string> allowedExtensions;

    bool operator==(const SynthFilePanel&) const = default;
};

// The studio's file panels: the application shows them as modal dialogs, tests script the answers.
class SynthFilePanels {
public:
    virtual ~SynthFilePanels() = default;
    // The chosen folder or destination; none when the panel was cancelled.
    virtual std::optional<std::filesystem::path> run(const SynthFilePanel& panel) = 0;
};

} // namespace quillfen
