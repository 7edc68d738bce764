/*
 * Builds the weather failures and turns them into the text shown to the user. Each factory sets
 * the kind and the field that belongs to it, and leaves the rest at their defaults. message()
 * looks at the area list flags first and only then at the kind, so the flags can replace the text
 * of a decoding or file failure.
 */
#include "Quillfen/Weather/WeatherError.h"

#include <QCoreApplication>

namespace quillfen {

namespace {

// The English text is itself the lookup key, and Qt returns it unchanged when there is no
// translation. Rewording a literal here therefore loses its translation until the catalogue
// follows.
std::string localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english).toStdString();
}

} // namespace

std::string weatherServiceErrorDescription(WeatherServiceError error)
{
    switch (error) {
    case WeatherServiceError::locationNotFound:
        return localized("No matching location was found. Try adding a prefecture or country.");
    case WeatherServiceError::areaMapUnavailable:
        return localized("The bundled JMA forecast area map is unavailable.");
    case WeatherServiceError::outsideJMAForecastArea:
        return localized("JMA forecasts are available for locations in Japan.");
    case WeatherServiceError::forecastAreaMissing:
        return localized("JMA did not include the selected area in this forecast.");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks a text.
    return {};
}

std::string locationRequestErrorDescription(LocationRequestError error)
{
    switch (error) {
    case LocationRequestError::alreadyInProgress:
        return localized("A location request is already in progress.");
    case LocationRequestError::permissionDenied:
        return localized("Location access is off. Allow Zentrova in the desktop's privacy settings (Location "
                         "Services), or enter a place manually.");
    case LocationRequestError::unavailable:
        return localized("The computer’s location is currently unavailable. Enter a place manually instead.");
    }
    return {};
}

// The overloads are told apart by the argument's type. The unused fields still hold real
// enumerators (service defaults to locationNotFound), so a field means something only after kind
// has been checked, as the is() tests do.
WeatherError WeatherError::of(WeatherServiceError error)
{
    WeatherError result;
    result.kind = Kind::service;
    result.service = error;
    return result;
}

WeatherError WeatherError::of(WeatherURLError error)
{
    WeatherError result;
    result.kind = Kind::url;
    result.url = error;
    return result;
}

WeatherError WeatherError::of(LocationRequestError error)
{
    WeatherError result;
    result.kind = Kind::location;
    result.location = error;
    return result;
}

WeatherError WeatherError::of(HttpError error)
{
    WeatherError result;
    result.kind = Kind::transport;
    result.transport = std::move(error);
    return result;
}

WeatherError WeatherError::decoding(std::string detail)
{
    WeatherError result;
    result.kind = Kind::decoding;
    result.detail = std::move(detail);
    return result;
}

WeatherError WeatherError::file(std::string detail)
{
    WeatherError result;
    result.kind = Kind::file;
    result.detail = std::move(detail);
    return result;
}

WeatherError WeatherError::areaListTooLarge(std::string what)
{
    // Starts from decoding(), so the kind is decoding and the exceeded bound lands in detail.
    // message() needs both flags to choose the size text.
    WeatherError result = decoding(std::move(what));
    result.fromAreaList = true;
    result.areaListRefusedForSize = true;
    return result;
}

WeatherError WeatherError::geocoder(std::string message)
{
    WeatherError result;
    result.kind = Kind::geocoder;
    result.detail = std::move(message);
    return result;
}

WeatherError WeatherError::cancelled()
{
    // Takes the form of a transport failure, so isCancellation() treats it like a cancellation
    // reported by the network.
    return of(HttpError{HttpError::Kind::cancelled, "cancelled"});
}

std::string WeatherError::message() const
{
    // Must come before the next test: a list refused for its size also has the decoding kind and
    // would otherwise be reported as unreadable.
    if (fromAreaList && areaListRefusedForSize) {
        return localized("The forecast area list is too large to use") + " (" + detail + ").";
    }
    // An area list failure of another kind, such as a timeout, goes on to the switch and keeps its
    // ordinary text.
    if (fromAreaList && (kind == Kind::decoding || kind == Kind::file)) {
        return localized("The forecast area list could not be read") + " (" + detail + ").";
    }
    switch (kind) {
    case Kind::service:
        return weatherServiceErrorDescription(service);
    case Kind::location:
        return locationRequestErrorDescription(location);
    case Kind::url:
        switch (url) {
        case WeatherURLError::badServerResponse:
            return localized("The weather service sent a bad response.");
        case WeatherURLError::cannotParseResponse:
            return localized("The weather service's response could not be read.");
        case WeatherURLError::resourceUnavailable:
            return localized("This information is not available for the place.");
        case WeatherURLError::cannotDecodeContentData:
            return localized("The weather data could not be decoded.");
        }
        return {};
    case Kind::transport:
        if (transport.kind == HttpError::Kind::timedOut) {
            return localized("The request timed out.");
        }
        if (transport.kind == HttpError::Kind::cancelled) {
            return localized("The request was cancelled.");
        }
        if (transport.kind == HttpError::Kind::responseTooLarge) {
            return localized("The weather service's response was too large.");
        }
        // Catches the remaining transport kinds, whose details are not shown to the user.
        return localized("The weather service could not be reached.");
    case Kind::decoding:
        return localized("The weather data could not be read.") + " (" + detail + ")";
    case Kind::file:
        return localized("The forecast area file could not be read.") + " (" + detail + ")";
    case Kind::geocoder:
        // Passed on as received, without a translation lookup here.
        return detail;
    }
    return {};
}

} // namespace quillfen
