// The clips' graphic equaliser.

#include "Quillfen/VideoEditor/Render/VideoEditorGraphicEqualizer.h"

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute lets one function use these instructions while the rest of the build does
// not require them, so a run-time check must still guard its call. On other platforms neither the
// function nor the check is compiled.
#define QUILLFEN_EQUALIZER_FUSED 1
#else
#define QUILLFEN_EQUALIZER_FUSED 0
#endif

namespace quillfen {

namespace {

constexpr double twoPi = 6.283185307179586;
// Half an octave wide: neighbouring sections overlap enough that a row of equal gains stays smooth
// between the centres, and little enough that the solve stays well conditioned.
const double bandQ = std::sqrt(std::sqrt(2.0)) / (std::sqrt(2.0) - 1);
// The gain at which each band's shape is taken for the first pass.
constexpr double prototypeGain = 12;
// A section this close to 0 dB is not run.
constexpr double silentSection = 1e-6;

using Vector2 = double __attribute__((vector_size(16)));

// Solves a x = b for the leading n x n block of `a` (destroyed) by elimination with partial pivoting;
// `b` becomes x.
template <typename Matrix, typename Column> void solve(Matrix& a, Column& b, int n)
{
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row) {
            // Taking the largest remaining entry keeps the factors below at 1 or less in size,
            // which limits the growth of rounding errors.
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        }
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        const double diagonal = a[col][col];
        // A column with no usable pivot is passed over here, and its unknown becomes 0 in the back
        // substitution instead of a division by zero.
        if (diagonal == 0)
            continue;
        for (int row = col + 1; row < n; ++row) {
            const double factor = a[row][col] / diagonal;
            if (factor == 0)
                continue;
            // Entries left of `col` are already zero in both rows, so the subtraction can start at
            // the diagonal.
            for (int k = col; k < n; ++k)
                a[row][k] -= factor * a[col][k];
            b[row] -= factor * b[col];
        }
    }
    // Works from the last row up, because each row needs the unknowns after it, which by then have
    // replaced their entries in `b`.
    for (int row = n - 1; row >= 0; --row) {
        double sum = b[row];
        for (int k = row + 1; k < n; ++k)
            sum -= a[row][k] * b[k];
        b[row] = a[row][row] != 0 ? sum / a[row][row] : 0;
    }
}

// A section's gain in dB at the angular frequency whose cosine is `c1` (and that of twice it `c2`).
template <typename Section> double magnitudeDB(const Section& s, double c1, double c2)
{
    // Numerator and denominator are squared magnitudes on the unit circle, expanded so that only
    // the two cosines are needed and no complex arithmetic.
    const double numerator
        = s.b0 * s.b0 + s.b1 * s.b1 + s.b2 * s.b2 + 2 * (s.b0 * s.b1 + s.b1 * s.b2) * c1 + 2 * s.b0 * s.b2 * c2;
    const double denominator = 1 + s.a1 * s.a1 + s.a2 * s.a2 + 2 * (s.a1 + s.a1 * s.a2) * c1 + 2 * s.a2 * c2;
    // The ratio is one of powers, hence 10 and not 20: a squared magnitude of 4, a doubled
    // amplitude, gives about 6.02 dB.
    return 10 * std::log10(numerator / denominator);
}

// The cascade over stereo frames: `state` holds z1 left, z1 right, z2 left, z2 right per section.
template <typename Section>
void stereoCascade(const Section* c, double* state, std::size_t count, float* interleaved, std::size_t frames)
{
    // The arrays bound the cascade: `count` must not exceed 31. The delays live here during the
    // block and go back to `state` after the last frame, so that the next block continues where
    // this one ended.
    std::array<Vector2, 31> z1;
    std::array<Vector2, 31> z2;
    for (std::size_t i = 0; i < count; ++i) {
        z1[i] = Vector2{state[i * 4], state[i * 4 + 1]};
        z2[i] = Vector2{state[i * 4 + 2], state[i * 4 + 3]};
    }
    for (std::size_t m = 0; m < frames; ++m) {
        float* frame = interleaved + m * 2;
        Vector2 x = {frame[0], frame[1]};
        for (std::size_t i = 0; i < count; ++i) {
            const Section& s = c[i];
            const Vector2 y = s.b0 * x + z1[i];
            // The order matters: `y` needs the old z1, and the new z1 needs the old z2, so z2 may
            // be overwritten only afterwards.
            z1[i] = s.b1 * x - s.a1 * y + z2[i];
            z2[i] = s.b2 * x - s.a2 * y;
            // The sections run in series, each fed with the output of the one before, so their
            // gains in dB add up.
            x = y;
        }
        frame[0] = static_cast<float>(x[0]);
        frame[1] = static_cast<float>(x[1]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        state[i * 4] = z1[i][0];
        state[i * 4 + 1] = z1[i][1];
        state[i * 4 + 2] = z2[i][0];
        state[i * 4 + 3] = z2[i][1];
    }
}

#if QUILLFEN_EQUALIZER_FUSED
// The same cascade with fused multiply-adds, for processors that have them: five operations a section
// instead of nine.
template <typename Section>
[[gnu::target("fma")]] void stereoCascadeFused(
    const Section* c, double* state, std::size_t count, float* interleaved, std::size_t frames)
{
    __m128d z1[31];
    __m128d z2[31];
    // Each coefficient is spread over both lanes once per call, so the loop over frames only reads
    // ready registers.
    __m128d k[31 * 5];
    for (std::size_t i = 0; i < count; ++i) {
        z1[i] = _mm_loadu_pd(state + i * 4);
        z2[i] = _mm_loadu_pd(state + i * 4 + 2);
        k[i * 5] = _mm_set1_pd(c[i].b0);
        k[i * 5 + 1] = _mm_set1_pd(c[i].b1);
        k[i * 5 + 2] = _mm_set1_pd(c[i].b2);
        k[i * 5 + 3] = _mm_set1_pd(c[i].a1);
        k[i * 5 + 4] = _mm_set1_pd(c[i].a2);
    }
    for (std::size_t m = 0; m < frames; ++m) {
        float* frame = interleaved + m * 2;
        // The intrinsic takes the high lane first, so left lands in the low lane, matching the
        // state order z1 left, z1 right.
        __m128d x = _mm_set_pd(frame[1], frame[0]);
        for (std::size_t i = 0; i < count; ++i) {
            const __m128d* s = k + i * 5;
            const __m128d y = _mm_fmadd_pd(s[0], x, z1[i]);
            // The inner step forms z2 − a1·y and the outer one adds b1·x. Each product is added
            // unrounded, so the last bits may differ from those of the plain cascade.
            z1[i] = _mm_fmadd_pd(s[1], x, _mm_fnmadd_pd(s[3], y, z2[i]));
            z2[i] = _mm_fnmadd_pd(s[4], y, _mm_mul_pd(s[2], x));
            x = y;
        }
        alignas(16) double out[2];
        _mm_store_pd(out, x);
        frame[0] = static_cast<float>(out[0]);
        frame[1] = static_cast<float>(out[1]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        _mm_storeu_pd(state + i * 4, z1[i]);
        _mm_storeu_pd(state + i * 4 + 2, z2[i]);
    }
}
#endif

} // namespace

// Prepares all that depends only on the sample rate: the cosines at the band centres, how many
// bands are usable, and the inverse that turns wanted levels into first-pass gains. The state has
// two delays per band and channel.
VideoEditorGraphicEqualizer::VideoEditorGraphicEqualizer(double sampleRate, int channels)
    : m_sampleRate(std::max(sampleRate, 1.0))
    , m_channels(std::max(channels, 1))
    , m_state(static_cast<std::size_t>(bandCount) * 2 * static_cast<std::size_t>(std::max(channels, 1)), 0.0)
{
    const std::vector<double>& centres = VideoEditorEqualizer::bandFrequencies();
    for (int band = 0; band < bandCount; ++band) {
        const double omega = twoPi * centres[static_cast<std::size_t>(band)] / m_sampleRate;
        m_cos1[static_cast<std::size_t>(band)] = std::cos(omega);
        m_cos2[static_cast<std::size_t>(band)] = std::cos(2 * omega);
        // Bands too near half the sample rate are left out: at 44100 Hz the limit is 19845 Hz, so
        // a centre of 20000 Hz would not be used. Counting by `band + 1` relies on centres in
        // ascending order.
        if (centres[static_cast<std::size_t>(band)] < 0.45 * m_sampleRate)
            m_usedBands = band + 1;
    }
    const int n = m_usedBands;
    // Row `at`, column `band` holds the dB that a section adds at another band's centre per dB of
    // its own gain. The diagonal is 1 apart from rounding, as a peaking section reaches its full
    // gain at its centre.
    for (int band = 0; band < n; ++band) {
        const Coefficients section = design(band, prototypeGain);
        for (int at = 0; at < n; ++at)
            m_interaction[static_cast<std::size_t>(at)][static_cast<std::size_t>(band)]
                = sectionDB(section, at) / prototypeGain;
    }
    // Solving for each unit vector yields the inverse column by column. The solver destroys its
    // matrix, so every column starts from a fresh copy.
    for (int column = 0; column < n; ++column) {
        std::array<double, bandCount> unit{};
        unit[static_cast<std::size_t>(column)] = 1;
        Matrix scratch = m_interaction;
        solve(scratch, unit, n);
        for (int row = 0; row < n; ++row)
            m_inverse[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                = unit[static_cast<std::size_t>(row)];
    }
}

// The amplitude is the square root of the linear gain, which the centre reaches as its square: 12
// dB gives about 1.995 and a centre gain of about 3.98. At 0 dB numerator and denominator coincide
// and the signal passes unchanged. Dividing by `a0` makes the leading feedback coefficient 1, as
// the cascades assume.
VideoEditorGraphicEqualizer::Coefficients VideoEditorGraphicEqualizer::design(int band, double gainDB) const
{
    // The cookbook peaking section.
    const double amplitude = std::pow(10.0, gainDB / 40);
    const double omega = twoPi * VideoEditorEqualizer::bandFrequencies()[static_cast<std::size_t>(band)] / m_sampleRate;
    const double alpha = std::sin(omega) / (2 * bandQ);
    const double c = std::cos(omega);
    const double a0 = 1 + alpha / amplitude;
    return {(1 + alpha * amplitude) / a0, -2 * c / a0, (1 - alpha * amplitude) / a0, -2 * c / a0,
        (1 - alpha / amplitude) / a0};
}

double VideoEditorGraphicEqualizer::sectionDB(const Coefficients& s, int at) const
{
    return magnitudeDB(s, m_cos1[static_cast<std::size_t>(at)], m_cos2[static_cast<std::size_t>(at)]);
}

// Sums the running sections at any frequency, not only at the centres, for the gains last set; 0
// dB when none runs.
double VideoEditorGraphicEqualizer::responseDB(double frequency) const
{
    const double omega = twoPi * frequency / m_sampleRate;
    const double c1 = std::cos(omega);
    const double c2 = std::cos(2 * omega);
    double total = 0;
    for (int i = 0; i < m_runningCount; ++i)
        total += magnitudeDB(m_sections[static_cast<std::size_t>(m_running[static_cast<std::size_t>(i)])], c1, c2);
    return total;
}

// Forgets the sound already heard but keeps the gains and sections, as needed before unrelated
// audio follows.
void VideoEditorGraphicEqualizer::reset()
{
    std::fill(m_state.begin(), m_state.end(), 0.0);
}

void VideoEditorGraphicEqualizer::configure(const VideoEditorEqualizerSegment& segment)
{
    setGains(segment.equalizer.gains);
}

// Finds section gains whose combined response meets `gains` at the band centres, since neighbours
// overlap. If two bands each passed a quarter of their gain to the other, 5 dB wanted at both
// would need 4 dB each: 4 + 1. Missing or non-finite entries count as 0 dB, and entries beyond the
// usable bands are ignored.
void VideoEditorGraphicEqualizer::setGains(const std::vector<double>& gains)
{
    const int n = m_usedBands;
    std::array<double, bandCount> target{};
    for (int band = 0; band < n && static_cast<std::size_t>(band) < gains.size(); ++band)
        target[static_cast<std::size_t>(band)]
            = std::isfinite(gains[static_cast<std::size_t>(band)]) ? gains[static_cast<std::size_t>(band)] : 0;

    // First pass: every band shaped as at the prototype gain.
    std::array<double, bandCount> first{};
    for (int row = 0; row < n; ++row) {
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += m_inverse[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)]
                * target[static_cast<std::size_t>(k)];
        first[static_cast<std::size_t>(row)] = sum;
    }
    // Second pass: each band's shape at its first-pass gain (a peaking section's shape in dB changes
    // with its gain).
    for (int band = 0; band < n; ++band) {
        const double gain = first[static_cast<std::size_t>(band)];
        // Dividing a response by a gain near zero would give 0/0 or mostly rounding noise, so the
        // prototype shape stands in.
        if (std::abs(gain) < 0.001) {
            for (int at = 0; at < n; ++at)
                m_work[static_cast<std::size_t>(at)][static_cast<std::size_t>(band)]
                    = m_interaction[static_cast<std::size_t>(at)][static_cast<std::size_t>(band)];
            continue;
        }
        const Coefficients section = design(band, gain);
        for (int at = 0; at < n; ++at)
            m_work[static_cast<std::size_t>(at)][static_cast<std::size_t>(band)] = sectionDB(section, at) / gain;
    }
    // Goes in as the wanted levels and comes out as the section gains. The solve also destroys
    // `m_work`, which is why it is refilled on every call.
    std::array<double, bandCount> second = target;
    solve(m_work, second, n);

    m_runningCount = 0;
    for (int band = 0; band < bandCount; ++band) {
        const double gain = band < n ? second[static_cast<std::size_t>(band)] : 0;
        m_sectionGains[static_cast<std::size_t>(band)] = gain;
        // The finite test is needed separately, because a comparison with NaN is false. Unusable
        // bands arrive with gain 0 and end here too.
        if (std::abs(gain) < silentSection || !std::isfinite(gain)) {
            m_sections[static_cast<std::size_t>(band)] = {};
            continue;
        }
        m_sections[static_cast<std::size_t>(band)] = design(band, gain);
        m_running[static_cast<std::size_t>(m_runningCount++)] = band;
    }
}

// Filters in place and carries the delays over from call to call, so a stream may be cut into
// blocks of any length. With no section running the samples stay exactly as they were.
void VideoEditorGraphicEqualizer::process(float* interleaved, std::size_t frames)
{
    if (interleaved == nullptr || m_runningCount == 0)
        return;
    const auto channels = static_cast<std::size_t>(m_channels);
    const auto count = static_cast<std::size_t>(m_runningCount);
    if (channels == 2) {
        // Both sides at once, left and right in one register.
        std::array<Coefficients, bandCount> c;
        // Packs the running sections next to each other, so the cascade needs no lookup through
        // `m_running` for every frame.
        for (std::size_t i = 0; i < count; ++i)
            c[i] = m_sections[static_cast<std::size_t>(m_running[i])];
        std::array<double, bandCount * 4> state;
        for (std::size_t i = 0; i < count; ++i)
            std::copy_n(m_state.data() + static_cast<std::size_t>(m_running[i]) * 4, 4, state.data() + i * 4);
#if QUILLFEN_EQUALIZER_FUSED
        // The processor is asked once, on the first stereo block that gets here, and the answer is
        // kept for all instances.
        static const bool fused = __builtin_cpu_supports("fma");
        if (fused)
            stereoCascadeFused(c.data(), state.data(), count, interleaved, frames);
        else
#endif
            stereoCascade(c.data(), state.data(), count, interleaved, frames);
        // Each state returns to the place of its band, not of its position in the cascade, so it
        // stays with that band when the set of running sections changes.
        for (std::size_t i = 0; i < count; ++i)
            std::copy_n(state.data() + i * 4, 4, m_state.data() + static_cast<std::size_t>(m_running[i]) * 4);
        return;
    }
    for (std::size_t m = 0; m < frames; ++m) {
        float* frame = interleaved + m * channels;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            // The sample stays in double precision through all sections and is rounded to float
            // once at the end. Nothing is clamped, so a boost can exceed full scale.
            double x = frame[ch];
            for (std::size_t i = 0; i < count; ++i) {
                const auto band = static_cast<std::size_t>(m_running[i]);
                const Coefficients& s = m_sections[band];
                // A band's block holds z1 for all channels, then z2 for all: with 6 channels, band
                // 3 starts at 36, and channel 2 has its z1 at 38 and its z2 at 44. With two
                // channels this is the layout the stereo path copies.
                double* state = m_state.data() + (band * 2) * channels;
                double& z1 = state[ch];
                double& z2 = state[channels + ch];
                const double y = s.b0 * x + z1;
                z1 = s.b1 * x - s.a1 * y + z2;
                z2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            frame[ch] = static_cast<float>(x);
        }
    }
}

} // namespace quillfen
