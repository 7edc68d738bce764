#pragma once

#include "Quillfen/RealtimeVoice/AIRealtimeVoiceSelection.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The first message on a connection to xAI: "session.update" with the voice, the instructions, voice
// activity detection, 24 kHz PCM audio both ways, input transcription and the ten voice tools, in
// their priority order. Pure: built anew for every connection.
Result<std::string, RealtimeVoiceFailure> makeSessionConfiguration(const std::string& instructions);
// The voice tools of that message: ten function tools, sorted by priority.
Result<std::vector<nlohmann::json>, RealtimeVoiceFailure> voiceToolDefinitions();
// A tool's place in the voice tool list: the synthesizer, podcast and video tools first, then memory,
// data and module control; a name not among them 10.
int voiceToolPriority(const nlohmann::json& tool);

// The first message on a connection to OpenAI: "session.update" of a realtime audio session with the
// same tools as for xAI.
Result<std::string, RealtimeVoiceFailure> openAISessionUpdateMessage(const std::string& instructions);
// One chunk of microphone audio (24 kHz mono 16-bit PCM) for a provider: "input_audio_buffer.append"
// with the chunk in Base64.
std::string inputAudioAppendMessage(std::span<const std::uint8_t> audio);

// The "message" of a provider's error body: inside its "error" object when it has one, else at the top
// level; none when the body is not a JSON object or has no text message there.
std::optional<std::string> providerErrorMessage(std::string_view body);
// The "value" of a client-secret reply; other members are ignored. A missing or non-text "value" is a
// decoding error.
Result<std::string, JSONDecodingError> decodeClientSecret(std::string_view body);

} // namespace quillfen
