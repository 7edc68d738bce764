/*
 * Adapts the broker's static text checks to the interface the chat turn uses; when no folder is
 * found, the target is not looked up.
 */
#include "Quillfen/AIChat/AIMediaImportRequest.h"

#include "Quillfen/AIControl/AIFileAccessBroker.h"

namespace quillfen {

std::optional<AIMediaImportRequest> AIFileAccessBrokerRequestTest::mediaImportRequest(std::string_view userText) const
{
    auto folder = AIFileAccessBroker::mediaImportFolder(userText);
    if (!folder) {
        return std::nullopt;
    }
    return AIMediaImportRequest{std::move(*folder), AIFileAccessBroker::mediaImportTarget(userText)};
}

} // namespace quillfen
