/*
 * Holds one factory for the whole process and calls it to make markers, returning null while none
 * is set.
 */
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"

#include <utility>

namespace quillfen {

namespace {

UsageRegionFactory& factory()
{
    static UsageRegionFactory made;
    return made;
}

} // namespace

void setUsageRegionFactory(UsageRegionFactory made)
{
    factory() = std::move(made);
}

QWidget* makeUsageRegion(DesktopModule module, QWidget* parent)
{
    return factory() ? factory()(module, parent) : nullptr;
}

} // namespace quillfen
