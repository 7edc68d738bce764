/*
 * Holds one configuration together with the height map built from it, and signals listeners when
 * the configuration or the active flag really changes.
 */
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"

#include <algorithm>

namespace quillfen {

FractalTerrainHeightMap terrainHeightMap(const DesktopAnimatedWallpaperConfiguration& configuration)
{
    // Clamping comes before the cast, because a negative seed would otherwise wrap to a huge
    // unsigned value; 0 and -5 both become 1.
    return FractalTerrainHeightMap(
        static_cast<unsigned long long>(std::max<std::int64_t>(configuration.terrainSeed, 1)),
        configuration.terrainSmoothness);
}

AnimatedWallpaperRenderState::AnimatedWallpaperRenderState(const DesktopAnimatedWallpaperConfiguration& configuration)
    : m_configuration(configuration)
    , m_terrain(terrainHeightMap(configuration))
{
}

void AnimatedWallpaperRenderState::setConfiguration(const DesktopAnimatedWallpaperConfiguration& configuration)
{
    const bool terrainChanged = configuration.terrainSeed != m_configuration.terrainSeed
        || configuration.terrainSmoothness != m_configuration.terrainSmoothness;
    // Both comparisons need the old configuration, so they precede the assignment. The terrain is
    // replaced before the signal, so listeners never read a stale map.
    const bool differs = !(configuration == m_configuration);
    m_configuration = configuration;
    if (terrainChanged) {
        m_terrain = terrainHeightMap(configuration);
        ++m_terrainBuildCount;
    }
    if (differs) {
        emit changed();
    }
}

void AnimatedWallpaperRenderState::setActive(bool active)
{
    if (m_isActive == active) {
        return;
    }
    m_isActive = active;
    emit changed();
}

} // namespace quillfen
