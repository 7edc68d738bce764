/*
 * Asks GeoClue over D-Bus for a single position and turns it into a named weather place.
 * `requestLocation` is the way in: it refuses overlapping requests, awaits `fix` for the
 * coordinates, then takes a name from the given reverse geocoder or from the offline areas and
 * cities, both through `namedLocation`. `fix` runs a fixed sequence: get a client, set its
 * properties, listen, start, read, stop. The provider can be destroyed during a wait, so
 * `requestLocation` checks a copy of the shared `m_alive` flag before it touches members again.
 */
#include "Quillfen/Weather/OneShotLocationProvider.h"

#include <QCoreApplication>
#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

#include <cmath>

namespace quillfen {

namespace {

constexpr const char* service = "org.freedesktop.GeoClue2";
constexpr const char* managerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* managerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* clientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* locationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// Unsigned so that it travels as a D-Bus uint32, the type of the property it is written to; a
// plain int would be sent as int32.
constexpr unsigned neighbourhoodAccuracy = 5;

// Keeps the newest location path of a client's LocationUpdated signals.
class GeoClueLocationReceiver : public QObject {
    Q_OBJECT

public:
    // Empty until the first signal, which is how `fix` tells whether it still has to wait.
    std::optional<QString> latest;

public slots:
    void locationUpdated(const QDBusObjectPath&, const QDBusObjectPath& location)
    {
        // Stored before the signal goes out, because `updated` resumes the waiting `fix`, which
        // reads `latest` straight away.
        latest = location.path();
        emit updated();
    }

signals:
    void updated();
};

QDBusMessage call(
    const QString& path, const QString& interface, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

OneShotLocationProvider::OneShotLocationProvider(std::string busAddress, ReverseGeocoder reverseGeocoder,
    std::shared_ptr<JMAForecastAreaStore> areas, std::shared_ptr<const WorldCityTable> cities, QObject* parent)
    : QObject(parent)
    , m_busAddress(std::move(busAddress))
    , m_reverseGeocoder(std::move(reverseGeocoder))
    , m_areas(areas ? std::move(areas) : JMAForecastAreaStore::shared())
    , m_cities(std::move(cities))
{
}

// A request still waiting holds its own copy of this pointer, so the flag outlives the object and
// the write reaches it.
OneShotLocationProvider::~OneShotLocationProvider()
{
    *m_alive = false;
}

WeatherLocation OneShotLocationProvider::namedLocation(
    double latitude, double longitude, const std::optional<WeatherPlacemark>& placemark)
{
    WeatherLocation location;
    location.latitude = latitude;
    location.longitude = longitude;
    if (placemark) {
        location.name = joinedPlaceName({placemark->locality, placemark->administrativeArea, placemark->country});
        location.timeZoneIdentifier = placemark->timeZoneIdentifier;
        location.countryCode = placemark->isoCountryCode;
    }
    if (location.name.empty()) {
        location.name = QCoreApplication::translate("Localizable", "Current Location").toStdString();
    }
    // A placemark can have a name but no zone, so this is decided apart from the name.
    if (!location.timeZoneIdentifier) {
        location.timeZoneIdentifier = systemTimeZoneIdentifier();
    }
    return location;
}

QCoro::Task<WeatherResult<WeatherLocation>> OneShotLocationProvider::requestLocation()
{
    if (m_pending) {
        co_return Failure(WeatherError::of(LocationRequestError::alreadyInProgress));
    }
    m_pending = true;
    const auto alive = m_alive;
    auto position = co_await fix();
    // `this` may be gone here, so the flag is read through the local copy and `m_pending` is left
    // alone in that case.
    if (!*alive) {
        co_return Failure(WeatherError::of(LocationRequestError::unavailable));
    }
    // Cleared before the outcome is looked at, so that a failed fix does not block the next
    // request.
    m_pending = false;
    if (!position) {
        co_return Failure(position.error());
    }
    const auto [latitude, longitude] = position.value();
    if (m_reverseGeocoder) {
        co_return namedLocation(latitude, longitude, m_reverseGeocoder(latitude, longitude));
    }
    // Offline naming: the agency's areas (a list that cannot be used counts as none) and the cities.
    m_pending = true;
    const auto areas = co_await m_areas->areas();
    if (!*alive) {
        co_return Failure(WeatherError::of(LocationRequestError::unavailable));
    }
    auto cities = m_cities;
    if (!cities) {
        cities = co_await programWorldCities();
        if (!*alive) {
            co_return Failure(WeatherError::of(LocationRequestError::unavailable));
        }
    }
    m_pending = false;
    // Static, so that `known` can refer to an empty list when the areas failed to load.
    static const std::vector<JMAForecastArea> none;
    const std::vector<JMAForecastArea>& known = areas ? *areas.value() : none;
    co_return namedLocation(
        latitude, longitude, offlinePlacemark(latitude, longitude, *cities, known, 500, systemTimeZoneIdentifier()));
}

// Members are read only before the first wait; after it the coroutine works on locals, so it can
// finish even when the provider has been destroyed meanwhile.
QCoro::Task<WeatherResult<std::pair<double, double>>> OneShotLocationProvider::fix()
{
    const auto unavailable = [] { return Failure(WeatherError::of(LocationRequestError::unavailable)); };
    QDBusConnection bus = m_busAddress.empty()
        ? QDBusConnection::systemBus()
        : QDBusConnection::connectToBus(QString::fromStdString(m_busAddress),
            QStringLiteral("quillfen-geoclue-") + QString::fromStdString(m_busAddress));
    if (!bus.isConnected()) {
        co_return unavailable();
    }
    const QDBusMessage getClient = call(managerPath, managerInterface, QStringLiteral("GetClient"));
    const QDBusMessage clientReply = co_await bus.asyncCall(getClient);
    if (clientReply.type() != QDBusMessage::ReplyMessage || clientReply.arguments().isEmpty()) {
        co_return unavailable();
    }
    const QString clientPath = clientReply.arguments().first().value<QDBusObjectPath>().path();
    if (clientPath.isEmpty()) {
        co_return unavailable();
    }
    // GeoClue wants the desktop id before `Start`. The value is wrapped in QDBusVariant because
    // `Set` takes a variant on the wire; a bare string would give the call another signature.
    const QDBusMessage setDesktop = call(clientPath, propertiesInterface, QStringLiteral("Set"),
        {QString::fromLatin1(clientInterface), QStringLiteral("DesktopId"),
            QVariant::fromValue(QDBusVariant(QString::fromLatin1(desktopID)))});
    const QDBusMessage desktopReply = co_await bus.asyncCall(setDesktop);
    const QDBusMessage setAccuracy = call(clientPath, propertiesInterface, QStringLiteral("Set"),
        {QString::fromLatin1(clientInterface), QStringLiteral("RequestedAccuracyLevel"),
            QVariant::fromValue(QDBusVariant(neighbourhoodAccuracy))});
    const QDBusMessage accuracyReply = co_await bus.asyncCall(setAccuracy);
    if (desktopReply.type() == QDBusMessage::ErrorMessage || accuracyReply.type() == QDBusMessage::ErrorMessage) {
        co_return unavailable();
    }

    GeoClueLocationReceiver receiver;
    // Subscribed before `Start`, since the first position may be announced before the reply to
    // `Start` has been handled.
    bus.connect(service, clientPath, clientInterface, QStringLiteral("LocationUpdated"), &receiver,
        SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
    const QDBusMessage start = call(clientPath, clientInterface, QStringLiteral("Start"));
    const QDBusMessage startReply = co_await bus.asyncCall(start);
    if (startReply.type() == QDBusMessage::ErrorMessage) {
        bus.disconnect(service, clientPath, clientInterface, QStringLiteral("LocationUpdated"), &receiver,
            SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
        if (startReply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
            co_return Failure(WeatherError::of(LocationRequestError::permissionDenied));
        }
        co_return unavailable();
    }
    // The signal may already have come while `Start` was awaited; waiting for another one could
    // then last until the position next changes.
    if (!receiver.latest) {
        co_await qCoro(&receiver, &GeoClueLocationReceiver::updated);
    }
    bus.disconnect(service, clientPath, clientInterface, QStringLiteral("LocationUpdated"), &receiver,
        SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
    const QString locationPath = receiver.latest.value_or(QString());
    const QDBusMessage getAll
        = call(locationPath, propertiesInterface, QStringLiteral("GetAll"), {QString::fromLatin1(locationInterface)});
    const QDBusMessage properties = co_await bus.asyncCall(getAll);
    const QDBusMessage stop = call(clientPath, clientInterface, QStringLiteral("Stop"));
    // Sent once the location query has been answered and before that answer is checked, so a bad
    // reply stops the client too. The reply to `Stop` is not awaited.
    bus.asyncCall(stop);
    if (properties.type() != QDBusMessage::ReplyMessage || properties.arguments().isEmpty()) {
        co_return unavailable();
    }
    // The map arrives as a QDBusArgument that still has to be unpacked, which `qdbus_cast` does.
    const QVariantMap values = qdbus_cast<QVariantMap>(properties.arguments().first());
    bool latitudeOK = false;
    bool longitudeOK = false;
    const double latitude = values.value(QStringLiteral("Latitude")).toDouble(&latitudeOK);
    const double longitude = values.value(QStringLiteral("Longitude")).toDouble(&longitudeOK);
    // A missing key gives an invalid QVariant and a false flag, so it is not mistaken for a true 0
    // on the equator. The finite test is needed beside the ranges, because NaN compares false with
    // both limits. Exactly 90 and 180 pass; a latitude of 90.5 is refused.
    if (!latitudeOK || !longitudeOK || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90
        || std::fabs(longitude) > 180) {
        co_return unavailable();
    }
    co_return std::make_pair(latitude, longitude);
}

} // namespace quillfen

#include "OneShotLocationProvider.moc"
