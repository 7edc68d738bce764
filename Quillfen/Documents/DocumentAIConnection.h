#pragma once

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChat/HostedServiceClient.h"

#include <optional>
#include <string>

namespace quillfen {

// Where a document request goes: the model alias it names (which selects the relayed purpose) and
// the hosted-service client it is sent through.
struct DocumentAIConnection {
    AIProvider provider = AIProvider::openAI;
    std::string model;
    AIReasoningLevel reasoning = AIReasoningLevel::low;
    std::optional<std::string> apiKey;
    // The provider's base address `apiKey` was read for: the key is sent to no other (a request
    // prepared before the address changed is refused).
    std::string keyAddress;
    std::optional<HostedServiceClient> managedClient;
};

} // namespace quillfen
