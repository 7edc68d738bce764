#pragma once

#include <vector>

namespace quillfen {

// One row of the data sources and network use disclosure: a symbol and three English texts that are
// also their keys in the string table.
struct APIUsageRow {
    const char* symbol;
    const char* title;
    const char* provider;
    const char* detail;
};

// A link of the disclosure to a provider's terms or attribution page.
struct APIUsageLink {
    const char* text;
    const char* url;
};

// The rows in their order: the outside services this program reaches, each with what it sends, and
// the features that stay on this computer.
const std::vector<APIUsageRow>& apiUsageRows();
const std::vector<APIUsageLink>& apiUsageLinks();

inline constexpr const char* apiUsageTitle = "Data Sources & Network Use";
// The program shares usage summaries only when the user turns them on, so the subtitle says so.
inline constexpr const char* apiUsageSubtitle
    = "Zentrova has no accounts, advertising, or cloud storage, and shares usage summaries only if you turn "
      "them on. Network access is limited to the enabled features below.";
inline constexpr const char* apiUsageClosingNote
    = "Zentrova embeds no developer API keys. AI and Vocabulary Study use Zentrova’s managed service. X Feed "
      "uses a user-supplied X credential. Podcast search uses Apple’s public directory without an API key. "
      "Open-Meteo forecasts need no API key; regional coverage and provider terms still apply.";

} // namespace quillfen
