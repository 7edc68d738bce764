// The hosted service's requests: relayed chat, managed voice sessions and vocabulary content, with
// the decoding of their answers.

#include "Quillfen/AIChat/HostedServiceClient.h"

#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "core/Iso8601.h"
#include "core/JsonCoding.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace quillfen {

namespace {

using ordered_json = nlohmann::ordered_json;

// The number of bytes a UTF-8 sequence starting with `lead` has; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters, so the two-byte range
    // starts at 0xC2. 0xE2, the first byte of the euro sign (E2 82 AC), gives 3.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    // 0xF4 is the last lead byte that can reach U+10FFFF, the end of Unicode; 0xF5 and above fall
    // through to 0, as do continuation bytes.
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// True for bytes of the form 10xxxxxx: 0x82 & 0xC0 is 0x80, while the lead byte 0xE2 gives 0xC0
// and an ASCII letter gives 0x00 or 0x40.
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Works out the error kind from the wording of the decoder's message, so the phrases searched for
// here must stay in step with the messages that JsonDecoder writes. Text that matches none of
// them, such as the date, URL and UUID failures raised in this file, keeps the kind dataCorrupted.
JSONDecodingError decodingError(const JsonDecoder& decoder)
{
    const std::string& message = decoder.errorMessage();
    JSONDecodingError::Kind kind = JSONDecodingError::Kind::dataCorrupted;
    // A nested member's message is prefixed with the keys that lead to it.
    if (message.find("No value associated with key") != std::string::npos) {
        kind = JSONDecodingError::Kind::keyNotFound;
    } else if (message.find("Type mismatch") != std::string::npos
        || message.find("Expected to decode") != std::string::npos) {
        kind = JSONDecodingError::Kind::typeMismatch;
    }
    return JSONDecodingError{kind, message};
}

// Absent text gives no date and records no failure here, so the same helper serves required and
// optional members. Text that does not parse marks the decoder as failed and also gives no date,
// so callers check failed() before they use the result.
std::optional<Date> isoDate(JsonDecoder& decoder, const std::optional<std::string>& text, const char* key)
{
    if (!text) {
        return std::nullopt;
    }
    auto date = parseIso8601(*text);
    if (!date) {
        decoder.fail(std::string("Key \"") + key + "\": Expected date string to be ISO8601-formatted.");
    }
    return date;
}

// Passes absent text through like isoDate, and fails the decoder for text that is empty or that
// QUrl rejects in strict mode. The QUrl serves only as a check: the caller gets the text exactly
// as the service sent it.
std::optional<std::string> urlText(JsonDecoder& decoder, std::optional<std::string> text, const char* key)
{
    if (!text) {
        return std::nullopt;
    }
    const QUrl parsed(QString::fromStdString(*text), QUrl::StrictMode);
    if (text->empty() || !parsed.isValid()) {
        decoder.fail(std::string("Key \"") + key + "\": Invalid URL string.");
        return std::nullopt;
    }
    return text;
}

// Posts an operation's body once its common opening has given the identity, and decodes the answer.
// The client is a copy: the caller's may be gone by the time the answer arrives.
template <typename T, typename Decode>
QCoro::Task<HostedServiceResult<T>> send(HostedServiceClient client,
    Result<HostedServiceDeviceIdentity, HostedServiceError> identity,
    std::function<ordered_json(const HostedServiceDeviceIdentity&)> makeBody, const char* path,
    std::chrono::seconds timeout, CancellationToken cancellation, Decode decode)
{
    // This check must come before makeBody is called, because sorrelChat passes an empty function
    // together with a failed identity, and calling an empty std::function throws.
    if (!identity) {
        co_return Failure(HostedServiceFailure(identity.error()));
    }
    // The path is held as a bare pointer while the task is suspended, so it must point to text
    // that outlives the task. Transport and service failures from post are handed on unchanged;
    // only a failure to decode is wrapped below.
    auto answer = co_await client.post(path, makeBody(identity.value()), timeout, std::move(cancellation));
    if (!answer) {
        co_return Failure(answer.error());
    }
    auto decoded = decode(answer.value());
    if (!decoded) {
        co_return Failure(HostedServiceFailure(decoded.error()));
    }
    co_return std::move(decoded).value();
}

// The members that open every request body in this file. The ordered JSON type keeps insertion
// order, so they stay ahead of whatever the caller adds. The UUID goes out in lower case, unlike
// the upper-case form kept in the keyring.
ordered_json identityMembers(const HostedServiceDeviceIdentity& identity)
{
    ordered_json body = ordered_json::object();
    body["installationID"] = lowercaseUuidText(identity.installationID);
    body["deviceSecret"] = identity.deviceSecret;
    return body;
}

} // namespace

// Limits the instructions by bytes, not characters, so the cut can fall inside a UTF-8 sequence
// and the tail has to be repaired. Text of exactly instructionBytes bytes is returned whole.
std::string sorrelSystemContext(std::string_view instructions)
{
    if (instructions.size() <= sorrelLimits::instructionBytes) {
        return std::string(instructions);
    }
    std::string cut(instructions.substr(0, sorrelLimits::instructionBytes));
    // A character whose bytes run past the cut: its leading bytes become one replacement character.
    std::size_t start = cut.size();
    // Steps back over the continuation bytes at the end, three at most, since a UTF-8 character
    // has no more than that. Afterwards start - 1 is the byte that should lead the last character;
    // for text ending in ASCII the loop does not move at all.
    while (start > 0 && cut.size() - start < 3 && isContinuation(static_cast<unsigned char>(cut[start - 1]))) {
        --start;
    }
    if (start > 0) {
        const std::size_t lead = start - 1;
        const std::size_t length = sequenceLength(static_cast<unsigned char>(cut[lead]));
        // If the cut ends in E2 82, the lead announces 3 bytes and only 2 are there, so both go
        // and U+FFFD takes their place. With E2 82 AC all 3 are present and nothing changes. A
        // length of 0 or 1 means there is no sequence to complete.
        if (length > 1 && cut.size() - lead < length) {
            cut.resize(lead);
            cut += "\xEF\xBF\xBD";
        }
    }
    return cut;
}

// Chooses the messages to send, walking from the newest to the oldest so that recent ones get the
// budget first. At most the last messageCount messages are looked at, and skipped ones still count
// towards that number. Each text is first shortened to the limit for its role.
Result<std::vector<SorrelChatMessage>, HostedServiceError> sorrelMessages(const std::vector<AIChatMessage>& messages)
{
    std::vector<SorrelChatMessage> kept;
    std::size_t remaining = sorrelLimits::messageBudget;
    const std::size_t considered = std::min(messages.size(), sorrelLimits::messageCount);
    for (std::size_t i = 0; i < considered; ++i) {
        const AIChatMessage& message = messages[messages.size() - 1 - i];
        const bool isAssistant = message.role == AIChatMessage::Role::assistant;
        const std::size_t limit
            = isAssistant ? sorrelLimits::assistantMessageCharacters : sorrelLimits::userMessageCharacters;
        std::string content = characterPrefix(message.text, limit);
        // The cost is in bytes although the limit above is in characters, so accented or non-Latin
        // text uses up the budget faster than its length suggests.
        const std::size_t cost = content.size() + sorrelLimits::messageOverhead;
        // A message that does not fit is passed over, but the walk goes on, so an older and
        // shorter one may still be kept. With 100 left, a cost of 120 is skipped and a following
        // cost of 60 is accepted, leaving 40.
        if (cost > remaining) {
            continue;
        }
        remaining -= cost;
        // Every role other than assistant is sent as "user".
        kept.push_back(SorrelChatMessage{isAssistant ? "assistant" : "user", std::move(content)});
    }
    // Reached for an empty conversation, or when none of the messages considered fits the budget;
    // the caller then reports a failure without posting anything.
    if (kept.empty()) {
        return Failure(HostedServiceError(HostedServiceError::Case::invalidResponse));
    }
    // The messages were gathered newest first; the request lists them in conversation order.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// The provider names used in the voice session request. They differ from modelIdentifier, which
// gives the stored form of the same selection, so the two must not be interchanged.
std::string_view managedVoiceProviderName(AIRealtimeVoiceSelection selection)
{
    switch (selection) {
    case AIRealtimeVoiceSelection::xAI:
        return "xai";
    case AIRealtimeVoiceSelection::openAI:
        return "openai";
    case AIRealtimeVoiceSelection::openAILive:
        return "openai-live";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new enumerator is left out.
    return "openai";
}

// Reads every member before it looks at failed(), letting the decoder collect problems along the
// way. The optionals may be empty until that check has passed, so nothing outside the usage block
// dereferences them earlier.
Result<HalvaneSorrelChatReply, JSONDecodingError> decodeSorrelChatReply(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    auto requestID = decoder.requiredString("requestID");
    auto model = decoder.requiredString("model");
    auto text = decoder.requiredString("text");
    HalvaneSorrelChatReply reply;
    if (const nlohmann::json* usage = decoder.requiredObject("usage")) {
        JsonDecoder usageDecoder(*usage);
        auto input = usageDecoder.requiredInt("inputTokens");
        auto output = usageDecoder.requiredInt("outputTokens");
        auto total = usageDecoder.requiredInt("totalTokens");
        // The nested decoder keeps its own failure state, so its error has to be passed to the
        // outer one by hand; otherwise a reply with broken token counts would be accepted.
        if (usageDecoder.failed()) {
            decoder.fail("Key \"usage\": " + usageDecoder.errorMessage());
        } else {
            reply.usage = {*input, *output, *total};
        }
    }
    std::optional<Uuid> uuid;
    if (requestID) {
        uuid = Uuid::fromString(*requestID);
        if (!uuid) {
            decoder.fail("Key \"requestID\": Attempted to decode UUID from invalid UUID string.");
        }
    }
    if (decoder.failed()) {
        return Failure(decodingError(decoder));
    }
    // The UUID is present here: a missing requestID or one that does not parse has already failed
    // the decoder.
    reply.requestID = *uuid;
    reply.model = std::move(*model);
    reply.text = std::move(*text);
    return reply;
}

// The helpers wrap the required reads: a missing member reaches them as an empty optional, which
// they pass on, and the required read accounts for the failure. The dereferences at the end depend
// on the failed() check before them.
Result<HalvaneManagedVoiceSession, JSONDecodingError> decodeManagedVoiceSession(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    auto clientSecret = decoder.requiredString("clientSecret");
    auto webSocketURL = urlText(decoder, decoder.requiredString("webSocketURL"), "webSocketURL");
    auto expiresAt = isoDate(decoder, decoder.requiredString("expiresAt"), "expiresAt");
    auto maximumDuration = decoder.requiredInt("maximumDurationSeconds");
    if (decoder.failed()) {
        return Failure(decodingError(decoder));
    }
    return HalvaneManagedVoiceSession{std::move(*clientSecret), std::move(*webSocketURL), *expiresAt, *maximumDuration};
}

Result<VocabularyCatalogPage, JSONDecodingError> decodeVocabularyCatalogPage(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    VocabularyCatalogPage page;
    auto revision = decoder.requiredString("revision");
    // A page without a nextOffset is still valid, unlike one without a revision or cards.
    page.nextOffset = decoder.optionalInt("nextOffset");
    if (const nlohmann::json* cards = decoder.requiredArray("cards")) {
        auto decoded = decodeJsonArray<VocabularyStudyCard>(*cards, decodeVocabularyStudyCard);
        if (!decoded) {
            // An error from the card array fails the whole page, so a caller does not receive a
            // partly decoded list.
            decoder.fail("Key \"cards\": " + decoded.error());
        } else {
            page.cards = std::move(decoded).value();
        }
    }
    if (decoder.failed()) {
        return Failure(decodingError(decoder));
    }
    page.revision = std::move(*revision);
    return page;
}

// Only the availability is required. The other members are taken as they come, whatever the
// availability says, so an "available" answer without a url still decodes and callers must check
// for it.
Result<VocabularyAudioResolution, JSONDecodingError> decodeVocabularyAudioResolution(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    VocabularyAudioResolution resolution;
    if (auto availability = decoder.requiredString("availability")) {
        if (*availability == "available") {
            resolution.availability = VocabularyAudioResolution::Availability::available;
        } else if (*availability == "missing") {
            resolution.availability = VocabularyAudioResolution::Availability::missing;
        } else {
            // An unknown word is an error and is not treated as "missing".
            decoder.fail("Key \"availability\": Cannot initialize Availability from invalid String value.");
        }
    }
    // An absent url is accepted, but one that is present and malformed fails the whole answer; the
    // same holds for expiresAt.
    resolution.url = urlText(decoder, decoder.optionalString("url"), "url");
    resolution.expiresAt = isoDate(decoder, decoder.optionalString("expiresAt"), "expiresAt");
    resolution.objectIdentity = decoder.optionalString("objectIdentity");
    resolution.etag = decoder.optionalString("etag");
    resolution.byteCount = decoder.optionalInt("byteCount");
    resolution.audioSourceText = decoder.optionalString("audioSourceText");
    if (decoder.failed()) {
        return Failure(decodingError(decoder));
    }
    return resolution;
}

// A plain function, not a coroutine: it prepares everything at once and returns the task of send,
// which holds its own copy of the client. The identity is opened before the messages are examined,
// so an identity failure is the one reported when both would fail.
QCoro::Task<HostedServiceResult<HalvaneSorrelChatReply>> HostedServiceClient::sorrelChat(std::string instructions,
    std::vector<AIChatMessage> messages, std::string purpose, CancellationToken cancellation) const
{
    auto identity = openOperation();
    if (!identity) {
        return send<HalvaneSorrelChatReply>(
            *this, std::move(identity), {}, chatPath, chatTimeout, std::move(cancellation), decodeSorrelChatReply);
    }
    auto kept = sorrelMessages(messages);
    if (!kept) {
        // The message failure has the same error type as a failed identity, so it travels in that
        // place and send ends before it needs a body.
        return send<HalvaneSorrelChatReply>(
            *this, Failure(kept.error()), {}, chatPath, chatTimeout, std::move(cancellation), decodeSorrelChatReply);
    }
    auto makeBody = [instructions = std::move(instructions), kept = std::move(kept).value(),
                        purpose = std::move(purpose)](const HostedServiceDeviceIdentity& device) {
        ordered_json body = identityMembers(device);
        // A fresh request ID is drawn each time the body is built, so two calls with the same
        // messages carry different IDs.
        body["requestID"] = lowercaseUuidText(Uuid::random());
        body["systemContext"] = sorrelSystemContext(instructions);
        ordered_json list = ordered_json::array();
        for (const auto& message : kept) {
            ordered_json item = ordered_json::object();
            item["role"] = message.role;
            item["content"] = message.content;
            list.push_back(std::move(item));
        }
        body["messages"] = std::move(list);
        body["purpose"] = purpose;
        return body;
    };
    return send<HalvaneSorrelChatReply>(*this, std::move(identity), std::move(makeBody), chatPath, chatTimeout,
        std::move(cancellation), decodeSorrelChatReply);
}

QCoro::Task<HostedServiceResult<HalvaneManagedVoiceSession>> HostedServiceClient::createManagedVoiceSession(
    AIRealtimeVoiceSelection selection, CancellationToken cancellation) const
{
    // The selection is captured by value because send builds the body later, when it has the
    // identity.
    auto makeBody = [selection](const HostedServiceDeviceIdentity& identity) {
        ordered_json body = identityMembers(identity);
        body["provider"] = std::string(managedVoiceProviderName(selection));
        return body;
    };
    return send<HalvaneManagedVoiceSession>(*this, openOperation(), std::move(makeBody), voiceSessionPath,
        contentTimeout, std::move(cancellation), decodeManagedVoiceSession);
}

QCoro::Task<HostedServiceResult<VocabularyCatalogPage>> HostedServiceClient::vocabularyCatalogPage(
    VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation) const
{
    auto makeBody = [difficulty, offset](const HostedServiceDeviceIdentity& identity) {
        ordered_json body = identityMembers(identity);
        // Catalogue and audio requests go to the same path; "action" tells them apart.
        body["action"] = "catalog";
        body["difficulty"] = std::string(rawValue(difficulty));
        body["offset"] = offset;
        return body;
    };
    return send<VocabularyCatalogPage>(*this, openOperation(), std::move(makeBody), vocabularyPath, contentTimeout,
        std::move(cancellation), decodeVocabularyCatalogPage);
}

QCoro::Task<HostedServiceResult<VocabularyAudioResolution>> HostedServiceClient::vocabularyAudio(
    VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation) const
{
    auto makeBody = [source = std::move(source), target](const HostedServiceDeviceIdentity& identity) {
        ordered_json body = identityMembers(identity);
        body["action"] = "audio";
        body["sourceRecordID"] = source.sourceRecordID;
        // The revision goes with the record ID, so the request names the catalogue revision the
        // card came from.
        body["revision"] = source.revision;
        body["target"] = std::string(rawValue(target));
        return body;
    };
    return send<VocabularyAudioResolution>(*this, openOperation(), std::move(makeBody), vocabularyPath, contentTimeout,
        std::move(cancellation), decodeVocabularyAudioResolution);
}

} // namespace quillfen
