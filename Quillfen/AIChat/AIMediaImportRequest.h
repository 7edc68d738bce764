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

// The file-access broker's own test (AIFileAccessBroker::mediaImportFolder and mediaImportTarget).
class AIFileAccessBrokerRequestTest final : public AIMediaImportRequestTesting {
public:
    std::optional<AIMediaImportRequest> mediaImportRequest(std::string_view userText) const override;
};

} // namespace quillfen
