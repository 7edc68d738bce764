#include "Quillfen/VideoEditor/Views/VideoEditorDurationText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillfen {

QString videoEditorDurationText(double seconds)
{
    // Held below what a 64-bit count of seconds can take, so that the conversion stays defined.
    const auto whole = std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(std::min(seconds, 1e15)) : 0;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

} // namespace quillfen
