/*
 * Holds the small helpers shared by the earth-data clients for addresses, response checks and
 * translated texts.
 */
#include "Quillfen/EarthData/EarthDataServices.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include <QCoreApplication>

#include <cstdlib>

namespace quillfen {

std::string earthDataText(const char* english)
{
    return QCoreApplication::translate("Localizable", english).toStdString();
}

std::string earthDataServiceURL(
    const SettingsStore* settings, const char* settingKey, const char* variable, const char* fallback)
{
    if (settings) {
        // An empty setting counts as unset and falls through to the environment, where an empty
        // variable likewise yields to the fallback.
        if (auto stored = settings->stringValue(settingKey); stored && !stored->empty()) {
            return *stored;
        }
    }
    if (const char* value = std::getenv(variable); value && *value) {
        return value;
    }
    return fallback;
}

bool isSuccessfulHttpResponse(const HttpResponse& response)
{
    // The isHttp test comes first, so a status in an answer that is not HTTP is disregarded.
    return response.isHttp && response.statusCode >= 200 && response.statusCode <= 299;
}

std::string earthDataEndpoint(const std::string& baseURL, const std::string& path)
{
    return serviceEndpoint(baseURL, path);
}

} // namespace quillfen
