#pragma once

#include "Quillfen/AppModel/AppModel.h"

#include <memory>
#include <vector>

namespace quillfen::testing {

// An application model over an in-memory settings store, with fakes for every machine service, and the
// usage events it records.
class DashboardModelFixture {
public:
    DashboardModelFixture();
    ~DashboardModelFixture();

    std::shared_ptr<SettingsStore> defaults;
    std::shared_ptr<std::vector<UsageEvent>> usageEvents = std::make_shared<std::vector<UsageEvent>>();
    std::unique_ptr<AppModel> model;

    // Shows exactly these modules in this order, each on its side.
    void arrange(const std::vector<std::pair<DesktopModule, DesktopSide>>& modules);
    int expandedEvents(DesktopModule module) const;
};

} // namespace quillfen::testing
