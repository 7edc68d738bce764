#pragma once

#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Result.h"

#include <string>

namespace quillfen {

// The weather subsystem's own failures, each with a fixed message.
enum class WeatherServiceError { locationNotFound, areaMapUnavailable, outsideJMAForecastArea, forecastAreaMissing };

// "No matching location was found. …" and the others (localised).
std::string weatherServiceErrorDescription(WeatherServiceError error);

// The transport failures the services report by code, as the platform's URL errors do.
enum class WeatherURLError { badServerResponse, cannotParseResponse, resourceUnavailable, cannotDecodeContentData };

// The failures of the one-shot location request.
enum class LocationRequestError { alreadyInProgress, permissionDenied, unavailable };

std::string locationRequestErrorDescription(LocationRequestError error);

// Any failure of a weather operation: one of the errors above, the network's own error (cancellation
// included), a reply or file that could not be decoded, or a file that could not be read.
struct WeatherError {
    enum class Kind { service, url, location, transport, decoding, file, geocoder };
    Kind kind = Kind::service;
    WeatherServiceError service = WeatherServiceError::locationNotFound;
    WeatherURLError url = WeatherURLError::badServerResponse;
    LocationRequestError location = LocationRequestError::unavailable;
    HttpError transport;
    std::string detail; // what could not be decoded or read, or the geocoder's message
    // The forecast-area list could not be used (read, decoded, or it was past its bounds): the message
    // says so, naming the list.
    bool fromAreaList = false;
    bool areaListRefusedForSize = false;

    static WeatherError of(WeatherServiceError error);
    static WeatherError of(WeatherURLError error);
    static WeatherError of(LocationRequestError error);
    static WeatherError of(HttpError error);
    static WeatherError decoding(std::string detail);
    static WeatherError file(std::string detail);
    // The forecast-area list refused for its size: `what` says which bound it passed.
    static WeatherError areaListTooLarge(std::string what);
    static WeatherError geocoder(std::string message);
    static WeatherError cancelled();

    bool isCancellation() const { return kind == Kind::transport && transport.kind == HttpError::Kind::cancelled; }
    bool is(WeatherServiceError error) const { return kind == Kind::service && service == error; }
    bool is(WeatherURLError error) const { return kind == Kind::url && url == error; }
    bool is(LocationRequestError error) const { return kind == Kind::location && location == error; }

    // What the user is shown.
    std::string message() const;
};

template <typename T> using WeatherResult = Result<T, WeatherError>;

} // namespace quillfen
