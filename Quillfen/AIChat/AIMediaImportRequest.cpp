#include "Quillfen/AIChat/AIMediaImportRequest.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

namespace quillfen {

namespace {

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words)
{
    for (const auto word : words) {
        if (text.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<AIMediaImportRequest> AIMediaImportKeywordTest::mediaImportRequest(std::string_view userText) const
{
    const std::string text = lowercased(trimmingWhitespaceAndNewlines(userText));
    const bool asks = containsAny(text, {"import", "load"})
        || (text.find("add") != std::string::npos && containsAny(text, {"file", "folder", "download"}));
    const bool media = containsAny(text,
        {"video", "movie", "film", "footage", "midi", "score", "audio file", "sound file", "song", "music", "mp3",
            "wav", "mp4", ".mov"});
    if (!asks || !media) {
        return std::nullopt;
    }
    AIMediaImportRequest request;
    request.folder = text.find("download") != std::string::npos ? "downloads" : "media";
    if (containsAny(text, {"midi", "score"})) {
        request.module = "synthesizer";
    } else if (text.find("dj") != std::string::npos) {
        request.module = "djDeck";
    } else if (containsAny(text, {"audio", "clip editor", "sound", "song", "music", "mp3", "wav"})) {
        request.module = "audioClipEditor";
    } else {
        request.module = "videoEditor";
    }
    return request;
}

} // namespace quillfen
