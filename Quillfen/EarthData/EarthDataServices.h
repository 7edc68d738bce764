#pragma once

#include <string>

namespace quillfen {

class SettingsStore;
struct HttpResponse;

// The base address of one of the outside services the earth-data clients reach: the setting
// `settingKey` when it holds text, else the environment variable `variable`, else `fallback`.
std::string earthDataServiceURL(
    const SettingsStore* settings, const char* settingKey, const char* variable, const char* fallback);

// The address with `path` (which starts with "/") appended, or empty when the base is not one the
// program may use (https, or plain http for this machine only; no credentials, query or fragment).
std::string earthDataEndpoint(const std::string& baseURL, const std::string& path);

// A fixed text of the earth-data services (an error's message, a setting's title) in the user's
// language: looked up in the application's string table with its English text as the key, which is
// what shows where there is no translation.
std::string earthDataText(const char* english);

// Whether an answer is an HTTP response with a status from 200 to 299.
bool isSuccessfulHttpResponse(const HttpResponse& response);

} // namespace quillfen
