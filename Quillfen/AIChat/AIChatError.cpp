/*
 * Turns errors of the provider layer into text for the user and strips a key out of text. The
 * factories fill the fields that belong to their case, the member `errorDescription` picks a
 * translated sentence by case, and the free function of that name asks whichever error the variant
 * holds. An error's message is inserted as it stands, so `redactingSecret` has to be applied
 * before the error is built.
 */
#include "Quillfen/AIChat/AIChatError.h"

#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

namespace quillfen {

namespace {

// The English text is also the lookup key, and Qt returns it unchanged when no translation is
// found. Rewording a message therefore detaches it from its existing translations.
QString localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

AIChatError AIChatError::imageGenerationUnavailable(AIProvider provider)
{
    AIChatError error(Case::imageGenerationUnavailable);
    error.provider = provider;
    return error;
}

AIChatError AIChatError::providerError(int statusCode, std::optional<std::string> message)
{
    AIChatError error(Case::providerError);
    error.statusCode = statusCode;
    error.message = std::move(message);
    return error;
}

std::string AIChatError::errorDescription() const
{
    switch (kind) {
    case Case::imageGenerationUnavailable:
        // The placeholders are plain text replaced by hand, not printf formats; a translation that
        // drops one loses the value.
        return localized("Image generation is not available with %@. Use a connection that supports image generation.")
            .replace(QStringLiteral("%@"), QString::fromStdString(aiProviderDisplayName(provider)))
            .toStdString();
    case Case::providerError:
        if (message && !message->empty()) {
            // The number goes in before the message, so a "%d" in the provider's own words
            // survives: status 429 with "limit %d" gives "Provider error 429: limit %d".
            return localized("Provider error %d: %@")
                .replace(QStringLiteral("%d"), QLocale().toString(statusCode))
                .replace(QStringLiteral("%@"), QString::fromStdString(*message))
                .toStdString();
        }
        return localized("The AI provider returned error %d.")
            .replace(QStringLiteral("%d"), QLocale().toString(statusCode))
            .toStdString();
    case Case::missingAPIKey:
        return localized("Add an API key in Zentrova Settings first.").toStdString();
    case Case::invalidAPIKey:
        return localized(controlCharacterKeyMessage).toStdString();
    case Case::missingModel:
        return localized("Choose a model in Zentrova Settings first.").toStdString();
    case Case::emptyConversation:
        return localized("Write a message before sending.").toStdString();
    case Case::invalidResponse:
        return localized("The AI provider returned an invalid response.").toStdString();
    case Case::emptyResponse:
        return localized("The AI provider returned an empty response.").toStdString();
    case Case::emptyImagePrompt:
        return localized("Describe the image to generate.").toStdString();
    case Case::imagePromptTooLarge:
        return localized("The image prompt is too large.").toStdString();
    case Case::invalidImageResponse:
        return localized("The AI provider returned an invalid image response.").toStdString();
    case Case::generatedImageTooLarge:
        return localized("The generated image is larger than Zentrova's 25 MB limit.").toStdString();
    case Case::visualAttachmentUnavailable:
        return localized("The visual inspection attachment is unavailable or too large.").toStdString();
    case Case::workspaceToolLimit:
        return localized("Zentrova stopped after too many consecutive local actions.").toStdString();
    case Case::streamedResponse:
        return localized("The AI provider answered with an event stream, which Zentrova does not read. Turn off "
                         "streamed answers on the server.")
            .toStdString();
    }
    return {};
}

std::string errorDescription(const AIProviderError& error)
{
    // The branch is chosen at compile time. `HttpError` takes the last one, and so would a new
    // alternative of the variant, which then needs a `message` member to compile.
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, AIChatError> || std::is_same_v<T, AIAppControlError>) {
                return e.errorDescription();
            } else if constexpr (std::is_same_v<T, JSONDecodingError>) {
                return e.description();
            } else if constexpr (std::is_same_v<T, AIFileReadError>) {
                return e.description;
            } else {
                return e.message;
            }
        },
        error);
}

std::string redactingSecret(std::string text, const std::string& secret)
{
    // This also keeps out the empty secret, which `find` would match at every position, so that
    // the loop below would never end.
    if (secret.size() < 4) {
        return text;
    }
    static const std::string replacement = "[redacted]";
    std::size_t position = 0;
    while ((position = text.find(secret, position)) != std::string::npos) {
        text.replace(position, secret.size(), replacement);
        // Steps over the inserted text. Otherwise a secret such as "redacted" would be found
        // inside its own replacement again and again.
        position += replacement.size();
    }
    return text;
}

} // namespace quillfen
