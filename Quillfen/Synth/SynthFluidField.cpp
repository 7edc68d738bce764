/*
 * Moves a small grid of velocities forward one step per advance call, driven by audio levels and
 * new notes. The instrument's profile places and shapes a push, new note events add ripples that
 * kick the field, and the result is then advected, projected and damped. Advection reads a copy of
 * the velocities taken just before it, and projection reuses half of that copy as scratch space,
 * so copy, advect and project must run in this order. Cell updates skip the outermost rows and
 * columns, which therefore stay at zero and keep neighbour lookups inside the arrays.
 */
#include "Quillfen/Synth/SynthFluidField.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Looked up by index(instrument), so the rows must follow that order; the trailing names are
// labels only. A missing last row would still compile and take the struct's defaults.
constexpr std::array<SynthFluidProfile, synthInstrumentCount> profiles{{
    {0.30, 0.48, 1.00, 0.04, 0.18, 1.35, 1.00, 17, 31, 58}, // aetherGlass
    {0.04, 0.68, 0.82, -0.20, -0.08, 0.72, 1.80, 11, 7, 48}, // velvetCurrent
    {0.50, 0.52, 0.12, -0.42, 0.72, 0.48, 0.72, 23, 37, 64}, // lunarChoir
    {0.58, 0.05, -0.08, 1.00, 0.04, 2.40, 0.32, 5, 19, 72}, // rainAlloy
    {0.50, 0.50, 0.08, 0.02, 1.25, 0.34, 1.00, 29, 13, 54}, // deepOrbit
    {0.48, 0.92, 0.18, -0.92, -0.16, 1.82, 0.48, 41, 9, 46}, // auroraPluck
    {0.22, 0.70, 0.72, -0.34, 0.38, 1.12, 1.42, 31, 43, 44}, // porcelainKeys
    {0.52, 0.94, -0.08, -0.72, 0.28, 0.58, 0.24, 7, 47, 68}, // solarStrings
    {0.03, 0.44, 1.00, 0.16, -0.42, 0.92, 2.20, 13, 53, 42}, // nebulaReed
    {0.50, 0.78, 0.00, -0.56, 0.08, 0.26, 0.18, 3, 29, 76}, // tidalOrgan
    {0.90, 0.10, -0.92, 0.76, -0.66, 2.85, 2.70, 37, 17, 38}, // cometDust
    {0.50, 0.86, 0.04, -0.78, 0.14, 0.66, 0.42, 59, 23, 62}, // concertPiano
    {0.18, 0.62, 0.88, -0.15, 0.31, 1.06, 1.30, 61, 11, 50}, // electricPiano
    {0.72, 0.86, -0.45, -0.72, -0.24, 1.55, 0.60, 67, 29, 45}, // nylonGuitar
    {0.28, 0.18, 0.55, 0.70, 0.50, 1.95, 0.85, 71, 41, 56}, // vibraphone
    {0.62, 0.91, -0.15, -0.80, 0.20, 0.44, 0.30, 73, 19, 70}, // warmCello
    {0.08, 0.54, 0.95, -0.08, -0.34, 0.82, 1.90, 79, 47, 60}, // brassEnsemble
    {0.48, 0.80, 0.20, -0.70, 0.28, 1.20, 0.70, 83, 31, 54}, // concertHarp
    {0.20, 0.70, 0.70, -0.50, 0.12, 0.70, 1.40, 89, 37, 42}, // breathFlute
    {0.60, 0.90, -0.30, -0.80, -0.20, 0.90, 0.50, 97, 41, 48}, // chamberClarinet
    {0.50, 0.95, 0.05, -0.60, 0.10, 0.35, 0.40, 101, 43, 64}, // uprightBass
    {0.30, 0.40, 0.50, 0.30, 0.42, 1.80, 1.10, 103, 47, 46}, // marimba
}};

constexpr int lastColumn = SynthFluidField::columns - 1; // 41
constexpr int lastRow = SynthFluidField::rows - 1; // 25

// Truncates to a cell and keeps it off the border: 0.30 gives 12.3, so column 12, while 0 gives
// column 1 and 1 gives column 40.
int sourceColumn(double fraction)
{
    return std::clamp(static_cast<int>(std::trunc(fraction * lastColumn)), 1, lastColumn - 1);
}

int sourceRow(double fraction)
{
    return std::clamp(static_cast<int>(std::trunc(fraction * lastRow)), 1, lastRow - 1);
}

} // namespace

const SynthFluidProfile& SynthFluidProfile::profile(SynthInstrument instrument)
{
    return profiles[index(instrument)];
}

SynthFluidRipple::SynthFluidRipple(
    const SynthNoteVisualEvent& event, const SynthFluidProfile& profile, double transient)
    : eventID(event.id)
{
    // A double, so the divisions below keep their fractions. Note 72 gives d = 12: the centre
    // moves right by 12 / 84, about 0.143, and up by 0.045 * 0.25, about 0.011, since row 0 is at
    // the top.
    const double d = event.note - 60;
    const double shift = std::clamp(d / 84, -0.36, 0.36);
    const double lift = std::clamp(d / 48, -1.0, 1.0);
    // Seven consecutive ids spread over -0.0105 to 0.0105, so repeats of one note do not land on
    // the same point. The cast precedes the subtraction so that an unsigned remainder cannot wrap
    // below zero.
    const double jitter = (static_cast<double>(event.id % 7) - 3) * 0.0035;
    centerX = std::clamp(profile.sourceX + shift + jitter, 0.04, 0.96);
    centerY = std::clamp(profile.sourceY - 0.045 * lift - jitter, 0.04, 0.96);
    aspect = std::max((0.94 + 0.03 * static_cast<double>(event.id % 5)) * profile.rippleAspect, 0.14);
    // Velocity 0.5 with transient 0.2 gives 0.37 + 0.072 = 0.442; the floor of 0.28 keeps very
    // soft notes visible in the field.
    strength = std::min(std::max(0.74 * event.velocity + 0.36 * transient, 0.28), 1.0);
    age = 0;
}

SynthFluidField::SynthFluidField()
{
    // A step appends its new ripples before trimming to the maximum, so the eight spare places
    // take a burst of notes without reallocating.
    m_ripples.reserve(maximumRipples + 8);
}

double SynthFluidField::sample(const Grid& grid, double x, double y)
{
    // NaN becomes 0 because converting it to an int below would be undefined.
    x = std::isnan(x) ? 0 : std::min(std::max(x, 0.0), static_cast<double>(lastColumn));
    y = std::isnan(y) ? 0 : std::min(std::max(y, 0.0), static_cast<double>(lastRow));
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    // On the last column x0 is already 41, so x1 stays there too and fx is 0; the cell is blended
    // with itself instead of reading past the row.
    const int x1 = std::min(x0 + 1, lastColumn);
    const int y1 = std::min(y0 + 1, lastRow);
    const double fx = x - x0;
    const double fy = y - y0;
    return (1 - fy) * ((1 - fx) * grid[index(y0, x0)] + fx * grid[index(y0, x1)])
        + fy * ((1 - fx) * grid[index(y1, x0)] + fx * grid[index(y1, x1)]);
}

std::pair<double, double> SynthFluidField::velocity(double x, double y) const
{
    return {sample(m_velocityX, x, y), sample(m_velocityY, x, y)};
}

void SynthFluidField::advance(double date, const SynthVisualFrame& frame, SynthInstrument instrument)
{
    // The negated comparison also turns away a NaN date once a step has been taken.
    if (m_lastDate && !(date > *m_lastDate)) {
        return;
    }
    // Also true on the first step. Time and the last note id carry on across a change, so notes
    // already seen do not ripple again for the new instrument.
    if (m_lastInstrument != instrument) {
        m_velocityX.fill(0);
        m_velocityY.fill(0);
        m_ripples.clear();
        m_lastInstrument = instrument;
    }
    double dt = m_lastDate ? date - *m_lastDate : 1.0 / 30;
    if (std::isnan(dt)) {
        dt = 0;
    }
    // After a pause of two seconds the field moves on by only 0.05 s. The full date is stored all
    // the same, so the rest of the gap is dropped rather than caught up.
    dt = std::min(std::max(dt, 0.0), 0.05);
    m_lastDate = date;
    m_time += dt;

    const SynthFluidProfile& profile = SynthFluidProfile::profile(instrument);

    // The source's push, once per step.
    const int cCol = sourceColumn(profile.sourceX);
    const int cRow = sourceRow(profile.sourceY);
    // The constant part keeps a faint flow going at zero energy; energy 0.5 gives 0.068.
    const double push = 0.008 + 0.12 * frame.energy;
    for (int row = std::max(cRow - 5, 1); row <= std::min(cRow + 5, lastRow - 1); ++row) {
        for (int column = std::max(cCol - 5, 1); column <= std::min(cCol + 5, lastColumn - 1); ++column) {
            const double dx = (column - cCol) / 5.0;
            const double dy = (row - cRow) / 5.0;
            const double strength = push * std::exp(-1.55 * (dx * dx + dy * dy));
            const double wave = std::sin((profile.waveRate + 1.4) * m_time - 2.1 * profile.waveRate * (dx + dy));
            // The swirl terms, -dy here and +dx below, turn the flow around the source. The wave
            // is not scaled by strength, so it acts evenly over the whole window, whereas the push
            // falls to about 0.21 of its value five cells out along an axis.
            m_velocityX[index(row, column)]
                += strength * (profile.flowX - profile.swirl * dy) + 0.018 * frame.high * wave;
            m_velocityY[index(row, column)]
                += strength * (profile.flowY + profile.swirl * dx) + 0.02 * frame.mid * wave;
        }
    }

    const int taken = takeNewNoteEvents(frame.noteEvents, profile, frame.transient);
    // New ripples are appended at the back, so cutting from the front drops the oldest.
    if (m_ripples.size() > maximumRipples) {
        m_ripples.erase(m_ripples.begin(), m_ripples.end() - static_cast<std::ptrdiff_t>(maximumRipples));
    }
    const double busy
        = std::max(static_cast<double>(frame.activeNotes.size()) + taken, static_cast<double>(m_ripples.size()));
    // Crowded ripples age faster: up to 4 the factor is 1, at 10 it is 1.9, and from 16 on it
    // stays at 2.8, which shortens a ripple's life from 4.4 s to about 1.6 s.
    const double factor = std::min(1 + 0.15 * std::max(0.0, busy - 4), 2.8);
    for (SynthFluidRipple& ripple : m_ripples) {
        ripple.age += dt * factor;
    }
    std::erase_if(m_ripples, [](const SynthFluidRipple& ripple) { return ripple.age >= rippleLifetime; });

    m_previousX = m_velocityX;
    m_previousY = m_velocityY;
    advect(dt);
    project();
    // The exponent follows dt, so fading per second does not depend on the step rate: one step of
    // 1/30 s multiplies by 0.987, and so do two of 1/60 s together.
    const double damping = std::pow(0.987, 30 * dt);
    for (int i = 0; i < cellCount; ++i) {
        m_velocityX[i] *= damping;
        m_velocityY[i] *= damping;
    }
}

int SynthFluidField::takeNewNoteEvents(
    const std::vector<SynthNoteVisualEvent>& events, const SynthFluidProfile& profile, double transient)
{
    if (!m_lastNoteEventID) {
        // Notes already sounding when the backdrop starts throw no ripples.
        m_lastNoteEventID = events.empty() ? 0 : events.back().id;
        return 0;
    }
    if (events.empty()) {
        return 0;
    }
    int taken = 0;
    for (const SynthNoteVisualEvent& event : events) {
        // An event may stay in the list over several frames; the mark lets it through once. With
        // mark 7 and ids 6, 7, 8, 9, two ripples are made and the mark becomes 9. Ids must rise
        // along the list, since the last one sets the mark.
        if (event.id > *m_lastNoteEventID) {
            const SynthFluidRipple ripple(event, profile, transient);
            m_ripples.push_back(ripple);
            injectRipple(ripple, profile);
            ++taken;
        }
    }
    m_lastNoteEventID = std::max(*m_lastNoteEventID, events.back().id);
    return taken;
}

void SynthFluidField::injectRipple(const SynthFluidRipple& ripple, const SynthFluidProfile& profile)
{
    const int rCol = sourceColumn(ripple.centerX);
    const int rRow = sourceRow(ripple.centerY);
    for (int row = 1; row < lastRow; ++row) {
        for (int column = 1; column < lastColumn; ++column) {
            const double rx = column - rCol;
            const double ry = ripple.aspect * (row - rRow);
            // The lower limit of 1 avoids dividing by zero at the centre, where the outward part
            // vanishes and only the share of the profile's flow remains. An aspect below 1 shrinks
            // row distances, so the kick reaches further vertically.
            const double dist = std::max(std::sqrt(rx * rx + ry * ry), 1.0);
            const double weight = 0.12 * ripple.strength * std::exp(-0.22 * dist);
            m_velocityX[index(row, column)] += (0.35 * profile.flowX + rx / dist) * weight;
            m_velocityY[index(row, column)] += (0.35 * profile.flowY + ry / dist) * weight;
        }
    }
}

void SynthFluidField::advect(double dt)
{
    for (int row = 1; row < lastRow; ++row) {
        for (int column = 1; column < lastColumn; ++column) {
            const int i = index(row, column);
            // Traces back to where the flow came from: at velocity 1 and dt 1/30 that is about
            // 1.27 cells upstream. Reading only the copies keeps the result independent of loop
            // order, and interpolating between old values cannot exceed them.
            const double x = column - 38 * dt * m_previousX[i];
            const double y = row - 38 * dt * m_previousY[i];
            m_velocityX[i] = sample(m_previousX, x, y);
            m_velocityY[i] = sample(m_previousY, x, y);
        }
    }
}

void SynthFluidField::project()
{
    for (int row = 1; row < lastRow; ++row) {
        for (int column = 1; column < lastColumn; ++column) {
            const int i = index(row, column);
            m_divergence[i] = -0.5
                * (m_velocityX[i + 1] - m_velocityX[i - 1] + m_velocityY[i + columns] - m_velocityY[i - columns]);
            m_pressure[i] = 0;
        }
    }
    // Advection is done with this grid, and the next step overwrites it before reading it again.
    Grid& scratch = m_previousX;
    for (int sweep = 0; sweep < 5; ++sweep) {
        // Each sweep reads only the previous sweep's pressures. The copy also brings along the
        // border, which is never written and so acts as pressure 0.
        scratch = m_pressure;
        for (int row = 1; row < lastRow; ++row) {
            for (int column = 1; column < lastColumn; ++column) {
                const int i = index(row, column);
                m_pressure[i] = 0.25
                    * (m_divergence[i] + scratch[i - 1] + scratch[i + 1] + scratch[i - columns] + scratch[i + columns]);
            }
        }
    }
    for (int row = 1; row < lastRow; ++row) {
        for (int column = 1; column < lastColumn; ++column) {
            const int i = index(row, column);
            // Subtracting the pressure gradient removes much of the inflow and outflow measured
            // above; five sweeps only approximate a divergence-free field.
            m_velocityX[i] -= 0.5 * (m_pressure[i + 1] - m_pressure[i - 1]);
            m_velocityY[i] -= 0.5 * (m_pressure[i + columns] - m_pressure[i - columns]);
        }
    }
}

} // namespace quillfen
