// Which requests carry a credential, whether a redirect keeps to the same origin, and which addresses a
// service may have. Compiled into the kit and into the HTTP and WebSocket modules, which decide redirects
// and headers with them.

#include "Quillfen/Foundation/HttpTransport.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include <arpa/inet.h>

namespace quillfen {

// Decides by names alone, never by what a value looks like. The address is parsed last, only when
// neither the flag nor a header has settled the answer.
bool HttpRequest::carriesCredential() const
{
    if (bodyCarriesCredential) {
        return true;
    }
    for (const auto& header : headers) {
        if (isCredentialName(header.first)) {
            return true;
        }
    }
    const QUrlQuery query(QUrl(QString::fromStdString(url)));
    // The names are percent-decoded first, so that "api%5Fkey" is recognised like "api_key".
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (isCredentialName(item.first.toStdString())) {
            return true;
        }
    }
    return false;
}

bool isCredentialName(const std::string& name)
{
    std::string normalised;
    for (const char c : name) {
        if (c != '-' && c != '_') {
            // `std::tolower` is undefined for a negative `char`, hence the cast. "X-Api-Key"
            // becomes "xapikey", which the endings below match.
            normalised.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    if (normalised == "authorization" || normalised == "proxyauthorization" || normalised == "cookie"
        || normalised == "appid") {
        return true;
    }
    return std::ranges::any_of(std::array<std::string_view, 4>{"key", "token", "secret", "password"},
        [&normalised](std::string_view ending) { return normalised.ends_with(ending); });
}

bool holdsControlCharacter(std::string_view credential)
{
    return std::ranges::any_of(credential, [](char c) {
        // Without the cast, the bytes of UTF-8 letters would be negative where `char` is signed
        // and would count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool breaksHeaderLine(std::string_view text)
{
    // The length is given because a view built from the literal alone would stop at the NUL and
    // miss it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isSameOrigin(const std::string& first, const std::string& second)
{
    const QUrl a(QString::fromStdString(first));
    const QUrl b(QString::fromStdString(second));
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    const QString scheme = a.scheme().toLower();
    const auto defaultPort = [](const QString& s) {
        // Makes an https address without a port equal to one with ":443". For other schemes -1
        // stands for "no port written", so two such addresses still match each other.
        return s == QStringLiteral("https") ? 443 : s == QStringLiteral("http") ? 80 : -1;
    };
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

bool isLoopbackHost(const std::string& host)
{
    const QString name = QString::fromStdString(host);
    if (name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QString bare = name;
    // "[::1]" and "::1" are both accepted, since `inet_pton` takes an IPv6 address only without
    // brackets.
    if (bare.startsWith(u'[') && bare.endsWith(u']')) {
        bare = bare.mid(1, bare.size() - 2);
    }
    // A URL's host rules put an address in its one written form ("127.1" is 127.0.0.1, "::0:1" is
    // ::1); a name stays a name, and only written addresses count.
    QUrl url;
    url.setHost(bare, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const std::string address = url.host().toStdString();
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
        return false;
    }
    if (IN6_IS_ADDR_LOOPBACK(&v6)) {
        return true;
    }
    // An IPv4 address written as IPv6 (::ffff:127.0.0.1).
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool isAcceptableServiceUrl(const std::string& url)
{
    // The host is taken from the strictly parsed address, so "localhost" in a path or a user name
    // does not let plain http through.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QStringLiteral("https")) {
        return true;
    }
    return scheme == QStringLiteral("http") && isLoopbackHost(parsed.host().toStdString());
}

} // namespace quillfen
