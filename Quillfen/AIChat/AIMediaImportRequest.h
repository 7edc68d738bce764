#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// A user's message that asks to import a media file: the folder to offer ("downloads" or "media") and
// the raw name of the module the file is for.
struct AIMediaImportRequest {
    std::string folder;
    std::string module;
    bool operator==(const AIMediaImportRequest&) const = default;
};

// The file-access broker's request test, as far as the chat turn needs it.
class AIMediaImportRequestTesting {
public:
    virtual ~AIMediaImportRequestTesting() = default;
    virtual std::optional<AIMediaImportRequest> mediaImportRequest(std::string_view userText) const = 0;
};

// The plain substring test on the lowercased message: "import" or "load", or "add" together with
// "file", "folder" or "download", and a media word; the folder is "downloads" when the message names
// downloads, else "media"; the module is the synthesizer for MIDI or score files, then the DJ deck,
// the audio clip editor, otherwise the video editor.
class AIMediaImportKeywordTest final : public AIMediaImportRequestTesting {
public:
    std::optional<AIMediaImportRequest> mediaImportRequest(std::string_view userText) const override;
};

} // namespace quillfen
