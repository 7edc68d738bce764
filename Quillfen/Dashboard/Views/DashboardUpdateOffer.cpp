/*
 * Keeps the process's single offer in a function-local static, built on first use. Setting
 * replaces it whole, and an offer without a version pointer counts as no update.
 */
#include "Quillfen/Dashboard/Views/DashboardUpdateOffer.h"

#include <utility>

namespace quillfen {

namespace {

DashboardUpdateOffer& currentOffer()
{
    static DashboardUpdateOffer offer;
    return offer;
}

} // namespace

void setDashboardUpdateOffer(DashboardUpdateOffer offer)
{
    currentOffer() = std::move(offer);
}

const DashboardUpdateOffer& dashboardUpdateOffer()
{
    return currentOffer();
}

bool dashboardUpdateIsAvailable()
{
    const auto* version = currentOffer().availableVersion;
    return version != nullptr && version->get().has_value();
}

} // namespace quillfen
