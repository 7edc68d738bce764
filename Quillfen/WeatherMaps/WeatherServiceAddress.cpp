/*
 * Chooses one address, trims its end and then checks it; an override that is refused yields
 * nothing, without falling back to the built-in address.
 */
#include "Quillfen/WeatherMaps/WeatherServiceAddress.h"

#include "Quillfen/Foundation/HttpTransport.h"

#include <QUrl>

#include <cstdlib>

namespace quillfen {

std::optional<std::string> resolveWeatherServiceBaseURL(
    const char* variable, const std::optional<std::string>& setting, const std::string& builtIn)
{
    std::string address = builtIn;
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        address = value;
    } else if (setting && !setting->empty()) {
        address = *setting;
    }
    // An ending such as `/v1//` becomes `/v1`, so a path with a leading slash can be appended
    // without doubling it.
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    if (!isAcceptableServiceUrl(address)) {
        return std::nullopt;
    }
    const QUrl parsed(QString::fromStdString(address), QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.userInfo().isEmpty() || parsed.hasQuery() || parsed.hasFragment()) {
        return std::nullopt;
    }
    return address;
}

} // namespace quillfen
