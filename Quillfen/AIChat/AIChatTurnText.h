#pragma once

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// Text the chat turn hands to a model on the user's behalf is framed as untrusted data: a header line,
// then the text cut to a limit of characters.
inline constexpr std::size_t toolResultCharacterLimit = 60'000;
inline constexpr std::size_t mediaPermissionCharacterLimit = 4'000;
inline constexpr std::size_t revisedPromptCharacterLimit = 4'000;

// Tool cycles a turn may finish before it stops: 11, or 31 when the synthesizer/score guide was
// chosen at the start of the turn.
inline constexpr int standardToolCycleLimit = 11;
inline constexpr int extendedToolCycleLimit = 31;
int toolCycleLimit(bool extendedBudget);

// The framed texts of a tool result and of the media-file permission outcome.
std::string framedToolResultText(std::string_view result);
std::string framedMediaPermissionText(std::string_view result);

// Fixed results and lines of the tool stage.
extern const char* const managedImageGenerationUnavailableText;
extern const char* const compactionManagedAutomaticallyText;
extern const char* const waitingForMediaPermissionText;
extern const char* const cancelledTurnText;

// Whether the guides chosen for a routing text include the synthesizer/score guide.
bool routingTextSelectsSynthesizer(std::string_view routingText);

// The routing text of the next cycle: the turn's own routing text, then "\nCurrent modules: " and the
// call's module, scope and scopes joined by spaces, every "_" shown as a space.
std::string nextRoutingText(std::string_view turnRoutingText, const AIWorkspaceToolCall& call);

// The label of a control_app call in activity lines ("Start Recording in audioRecorder").
std::string toolActivityLabel(const AIWorkspaceToolCall& call);

// The diagnostics detail of a tool call: its scope, else its path, else its project.
std::optional<std::string> toolCallDetail(const AIWorkspaceToolCall& call);

// The text given to the model after an image was generated and saved.
std::string generatedImageResultText(std::string_view relativePath, const std::optional<std::string>& revisedPrompt);

// The once-per-cycle workspace block of the instructions.
struct AIWorkspaceBlockInputs {
    std::size_t retainedMessageCount = 0;
    std::string compactedSummary;
    std::string workspaceListing;
    // The capability manifest of a directly connected provider with image generation; nothing for a
    // relayed turn or a provider without it.
    std::optional<std::string> imageManifest;
};
std::string workspaceInstructionBlock(const AIWorkspaceBlockInputs& inputs);

// The whole instructions text of one cycle: the operational header, the app data, the module guides,
// the memory block and the workspace block, one blank line between them.
std::string chatTurnInstructionsText(std::string_view appDataText, std::string_view moduleSections,
    std::string_view memoryBlock, std::string_view workspaceBlock);

// The detail of the provider_request event.
std::string providerRequestDetail(std::size_t messageCount, std::string_view instructions, AIReasoningLevel level);

// Whether automatic memory extraction skips the message (an explicit "remember this" request).
bool isExplicitMemoryRequest(std::string_view userText);

} // namespace quillfen
