#pragma once

#include "Quillfen/Visualizer/AudioVisualizerSignal.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperRenderer.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"

#include <QObject>

#include <cstdint>
#include <limits>
#include <vector>

namespace quillfen {

// What one screen's wallpaper draws: the configuration, whether it animates, the terrain's height map
// (rebuilt only when its seed or smoothness changes) and the module ripple's bookkeeping. A change of
// the configuration or of `isActive` announces itself with `changed`. Main thread only.
class AnimatedWallpaperRenderState final : public QObject {
    Q_OBJECT

public:
    explicit AnimatedWallpaperRenderState(const DesktopAnimatedWallpaperConfiguration& configuration);

    const DesktopAnimatedWallpaperConfiguration& configuration() const { return m_configuration; }
    void setConfiguration(const DesktopAnimatedWallpaperConfiguration& configuration);
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    const FractalTerrainHeightMap& terrain() const { return m_terrain; }
    // How many times the height map was built (1 after construction).
    int terrainBuildCount() const { return m_terrainBuildCount; }
    const std::vector<AudioFocusFractalPoint>& focusPoints() const { return AudioFocusFractalPoint::fractalPoints(); }

    double moduleRippleStartedAt = -std::numeric_limits<double>::infinity();
    double moduleRippleLastActivity = -std::numeric_limits<double>::infinity();
    std::int64_t activeModuleUses = 0;

signals:
    void changed();

private:
    DesktopAnimatedWallpaperConfiguration m_configuration;
    bool m_isActive = false;
    FractalTerrainHeightMap m_terrain;
    int m_terrainBuildCount = 1;
};

// The height map of a configuration's terrain seed (at least 1) and smoothness.
FractalTerrainHeightMap terrainHeightMap(const DesktopAnimatedWallpaperConfiguration& configuration);

} // namespace quillfen
