// Which requests carry a credential, and whether a redirect keeps to the same origin. Compiled into
// the kit and into the network module, which decides redirects with them.

#include "Quillfen/Foundation/HttpTransport.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace quillfen {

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

bool isSameOrigin(const std::string& first, const std::string& second)
{
    const QUrl a(QString::fromStdString(first));
    const QUrl b(QString::fromStdString(second));
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    const QString scheme = a.scheme().toLower();
    const auto defaultPort = [](const QString& s) {
        return s == QStringLiteral("https") ? 443 : s == QStringLiteral("http") ? 80 : -1;
    };
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

} // namespace quillfen
