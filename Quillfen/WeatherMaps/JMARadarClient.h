#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/WeatherMaps/JMARadarFrame.h"
#include "Quillfen/WeatherMaps/WeatherMapsURLError.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

namespace quillfen {

class HttpTransport;

// Asks the agency which nowcast frame is current: downloads the frame list and picks the newest
// frame that offers the precipitation product "hrpns". Keeps nothing between calls.
class JMARadarClient {
public:
    static constexpr const char* baseURLVariable = "HALVANE_JMA_URL";
    static constexpr const char* defaultBaseURL = "https://www.jma.go.jp";
    static constexpr const char* frameListPath = "/bosai/jmatile/data/nowc/targetTimes_N1.json";

    // `baseURL` nothing: the address was refused, every call fails with `badServerResponse`.
    JMARadarClient(std::shared_ptr<HttpTransport> transport, std::optional<std::string> baseURL);

    // A client over the process's network transport with the address from `HALVANE_JMA_URL`, else the
    // setting, else the agency's.
    static JMARadarClient standard(const std::optional<std::string>& baseURLSetting = std::nullopt);

    QCoro::Task<Result<JMARadarFrame, WeatherMapsURLError>> latestFrame(CancellationToken cancellation = {}) const;

    // The frame chosen from a frame-list body (the decoding half of `latestFrame`).
    static Result<JMARadarFrame, WeatherMapsURLError> frameFromList(const std::string& body);
    // "yyyyMMddHHmmss" read in UTC; nothing when the text does not match.
    static std::optional<Date> date(const std::string& timestamp);

    // The address of a rain tile of a frame: /bosai/jmatile/data/nowc/<base>/none/<valid>/surf/hrpns/z/x/y.png.
    std::optional<std::string> tileURL(const JMARadarFrame& frame, int z, long long x, long long y) const;

    const std::shared_ptr<HttpTransport>& transport() const { return m_transport; }

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::optional<std::string> m_baseURL;
};

} // namespace quillfen
