/*
 * Builds voice errors that carry details from the service and turns any error into the sentence
 * shown for it. The two factories store their details unchanged, and errorDescription later picks
 * the wording by kind, so translation and number formatting follow the language and locale in
 * force when the description is requested.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceError.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

namespace quillfen {

namespace {

// Qt returns the English source text when no installed translation matches, so the result is still
// readable without a catalogue. The context name and the English text together form the lookup
// key; changing either loses existing translations.
QString localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

XAIRealtimeVoiceError XAIRealtimeVoiceError::providerError(int statusCode, std::optional<std::string> message)
{
    XAIRealtimeVoiceError error(Case::providerError);
    error.statusCode = statusCode;
    error.message = std::move(message);
    return error;
}

XAIRealtimeVoiceError XAIRealtimeVoiceError::providerMessage(std::string text)
{
    XAIRealtimeVoiceError error(Case::providerMessage);
    error.text = std::move(text);
    return error;
}

std::string XAIRealtimeVoiceError::errorDescription() const
{
    switch (kind) {
    case Case::providerError: {
        // Filled in one pass, so that a "%" in the service's message is never read as a placeholder.
        const QString code = QLocale().toString(statusCode);
        // An empty message counts as absent: status 401 with "" gives the sentence with the code
        // alone, not one ending in a bare colon. The message goes in last, so a "%d" inside it
        // stays as written.
        if (message && !message->empty()) {
            return localized("Voice service error %d: %@")
                .replace(QStringLiteral("%d"), code)
                .replace(QStringLiteral("%@"), QString::fromStdString(*message))
                .toStdString();
        }
        return localized("The voice service returned error %d.").replace(QStringLiteral("%d"), code).toStdString();
    }
    // The service's own words are passed on untranslated.
    case Case::providerMessage:
        return text;
    case Case::invalidResponse:
        return localized("The voice service returned an invalid response.").toStdString();
    case Case::microphoneUnavailable:
        return localized("Zentrova could not start the microphone.").toStdString();
    case Case::microphoneTimedOut:
        return localized("Zentrova started the microphone, but the system sent no audio. Reconnect or unmute the "
                         "input device and try again.")
            .toStdString();
    case Case::echoCancellationUnavailable:
        return localized(
            "Zentrova could not enable system echo cancellation. Reconnect your audio device and try again.")
            .toStdString();
    case Case::configurationTimedOut:
        return localized(
            "The voice service did not finish configuring the session. Check your connection and try again.")
            .toStdString();
    case Case::disconnected:
        return localized("Voice disconnected").toStdString();
    }
    // Reached only if kind holds a value without a case above.
    return {};
}

} // namespace quillfen
