/*
 * Reads the chat fixtures from the test data folder as text or JSON, and takes one kind of error
 * out of a provider error, so that a test can check for it without visiting the variant.
 */
#pragma once

#include "Quillfen/AIChat/AIChatError.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace quillfen::testing {

inline std::string aichatFixture(const std::string& name)
{
    return readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/aichat/" + name);
}

// The parser throws on malformed text, so a broken fixture ends the test here.
inline nlohmann::json aichatJsonFixture(const std::string& name)
{
    return nlohmann::json::parse(aichatFixture(name));
}

// The chat error inside a provider-layer error, or nothing when it is another kind.
inline std::optional<AIChatError> chatErrorOf(const AIProviderError& error)
{
    if (const auto* chat = std::get_if<AIChatError>(&error)) {
        return *chat;
    }
    return std::nullopt;
}

// Gives a copy, so the result does not depend on how long the error lives.
inline std::optional<JSONDecodingError> decodingErrorOf(const AIProviderError& error)
{
    if (const auto* decoding = std::get_if<JSONDecodingError>(&error)) {
        return *decoding;
    }
    return std::nullopt;
}

} // namespace quillfen::testing
