#pragma once

#include "Quillfen/Synth/SynthDSPRenderer.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

// The character an instrument gives the synthesizer's animated pictures: where the backdrop's source
// sits (fractions of width and height), its steady flow, swirl and wave rate, the shape of its note
// ripples, two seeds for placing streamlines and phasing the artwork, and how many streamlines it draws.
struct SynthFluidProfile {
    double sourceX = 0.5;
    double sourceY = 0.5;
    double flowX = 0;
    double flowY = 0;
    double swirl = 0;
    double waveRate = 1;
    double rippleAspect = 1;
    int seedA = 1;
    int seedB = 1;
    int streamlineCount = 40;

    static const SynthFluidProfile& profile(SynthInstrument instrument);
};

// One note's ripple: its centre (fractions of the canvas, 0.04…0.96), its aspect, strength and age in
// weighted seconds.
struct SynthFluidRipple {
    std::uint64_t eventID = 0;
    double centerX = 0.5;
    double centerY = 0.5;
    double aspect = 1;
    double strength = 0.28;
    double age = 0;

    SynthFluidRipple() = default;
    SynthFluidRipple(const SynthNoteVisualEvent& event, const SynthFluidProfile& profile, double transient);
};

// The backdrop's small fluid: a fixed 42 × 26 grid of velocities (row-major, row 0 at the top) whose
// border stays still, pushed at the instrument's source by the audio levels, kicked by a ripple for
// every new note, advected semi-Lagrangian, projected with five Jacobi sweeps and damped. Standard C++
// only; one step allocates nothing once the ripple list has grown.
class SynthFluidField {
public:
    static constexpr int columns = 42;
    static constexpr int rows = 26;
    static constexpr int cellCount = columns * rows;
    static constexpr std::size_t maximumRipples = 32;
    static constexpr double rippleLifetime = 4.4;

    using Grid = std::array<double, cellCount>;

    SynthFluidField();

    // One step at `date` (seconds on any steady clock) with the current frame and instrument; nothing
    // when the date is not later than the last step's.
    void advance(double date, const SynthVisualFrame& frame, SynthInstrument instrument);

    // Bilinear samples at a position in grid units (x along columns, y along rows), clamped to the grid.
    static double sample(const Grid& grid, double x, double y);
    std::pair<double, double> velocity(double x, double y) const;

    const Grid& velocityX() const { return m_velocityX; }
    const Grid& velocityY() const { return m_velocityY; }
    double time() const { return m_time; }
    std::optional<double> lastDate() const { return m_lastDate; }
    const std::vector<SynthFluidRipple>& ripples() const { return m_ripples; }
    std::optional<std::uint64_t> lastNoteEventID() const { return m_lastNoteEventID; }

    static constexpr int index(int row, int column) { return row * columns + column; }

private:
    int takeNewNoteEvents(
        const std::vector<SynthNoteVisualEvent>& events, const SynthFluidProfile& profile, double transient);
    void injectRipple(const SynthFluidRipple& ripple, const SynthFluidProfile& profile);
    void advect(double dt);
    void project();

    Grid m_velocityX{};
    Grid m_velocityY{};
    Grid m_previousX{};
    Grid m_previousY{};
    Grid m_pressure{};
    Grid m_divergence{};
    std::optional<double> m_lastDate;
    double m_time = 0;
    std::vector<SynthFluidRipple> m_ripples;
    std::optional<std::uint64_t> m_lastNoteEventID;
    std::optional<SynthInstrument> m_lastInstrument;
};

} // namespace quillfen
