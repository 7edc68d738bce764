#include "Quillfen/Synth/Views/SynthFluidBackdrop.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

constexpr double pi = std::numbers::pi;
using I = SynthInstrument;

enum class ArtworkFamily { rings, orbits, waves, strings, keys, reeds, pipes, rain };

ArtworkFamily artworkFamily(SynthInstrument instrument)
{
    switch (instrument) {
    case I::aetherGlass:
    case I::porcelainKeys:
        return ArtworkFamily::rings;
    case I::deepOrbit:
    case I::cometDust:
        return ArtworkFamily::orbits;
    case I::velvetCurrent:
    case I::lunarChoir:
    case I::solarStrings:
    case I::warmCello:
        return ArtworkFamily::waves;
    case I::auroraPluck:
    case I::concertHarp:
    case I::nylonGuitar:
    case I::uprightBass:
        return ArtworkFamily::strings;
    case I::concertPiano:
    case I::electricPiano:
    case I::vibraphone:
    case I::marimba:
        return ArtworkFamily::keys;
    case I::nebulaReed:
    case I::breathFlute:
    case I::chamberClarinet:
        return ArtworkFamily::reeds;
    case I::tidalOrgan:
    case I::brassEnsemble:
        return ArtworkFamily::pipes;
    case I::rainAlloy:
        return ArtworkFamily::rain;
    }
    return ArtworkFamily::waves;
}

// A pen for the backdrop's thin strokes: cosmetic, so that the raster engine draws it directly instead of
// stroking an outline (the backdrop is drawn without a transform, so the width is the same).
QPen thinPen(const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCosmetic(true);
    return pen;
}

// A polyline of `count` + 1 points.
template <typename Point> QPainterPath polyline(int count, Point point)
{
    QPainterPath path(point(0));
    for (int k = 1; k <= count; ++k) {
        path.lineTo(point(k));
    }
    return path;
}

enum class RippleFamily { ring, drop, string, bar, wave };

RippleFamily rippleFamily(SynthInstrument instrument)
{
    switch (instrument) {
    case I::aetherGlass:
    case I::deepOrbit:
    case I::porcelainKeys:
    case I::cometDust:
        return RippleFamily::ring;
    case I::rainAlloy:
        return RippleFamily::drop;
    case I::auroraPluck:
    case I::nylonGuitar:
    case I::concertHarp:
    case I::uprightBass:
        return RippleFamily::string;
    case I::concertPiano:
    case I::electricPiano:
    case I::vibraphone:
    case I::marimba:
        return RippleFamily::bar;
    default:
        return RippleFamily::wave;
    }
}

} // namespace

int synthArtworkStrandCount(SynthInstrument instrument)
{
    switch (instrument) {
    case I::warmCello:
        return 8;
    case I::velvetCurrent:
    case I::lunarChoir:
    case I::solarStrings:
        return 12;
    case I::auroraPluck:
    case I::concertHarp:
        return 18;
    case I::nylonGuitar:
        return 6;
    case I::uprightBass:
        return 4;
    case I::concertPiano:
        return 28;
    case I::nebulaReed:
    case I::breathFlute:
    case I::chamberClarinet:
        return 10;
    case I::rainAlloy:
        return 40;
    default:
        return 16;
    }
}

std::vector<bool> synthArtworkLitStrands(int strandCount, const std::vector<int>& activeNotes)
{
    std::vector<bool> lit(static_cast<std::size_t>(std::max(strandCount, 0)), false);
    for (int i = 0; i < strandCount; ++i) {
        const double h = strandCount > 1 ? static_cast<double>(i) / (strandCount - 1) : 0;
        const int target = 36 + static_cast<int>(std::trunc(60 * h));
        lit[static_cast<std::size_t>(i)] = std::any_of(
            activeNotes.begin(), activeNotes.end(), [target](int note) { return std::abs(note - target) < 3; });
    }
    return lit;
}

void drawSynthInstrumentArtwork(QPainter& painter, SynthInstrument instrument, const SynthVisualFrame& frame,
    const QColor& ink, const QColor& accent, QSizeF size, double time, double intensity)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0)) {
        return;
    }
    const SynthFluidProfile& profile = SynthFluidProfile::profile(instrument);
    const double u = std::clamp(frame.energy, 0.0, 1.0);
    const double m = std::min(w, h);
    const double tau = time * (0.12 + 0.09 * profile.waveRate);
    const int n = synthArtworkStrandCount(instrument);
    const std::vector<bool> litStrands = synthArtworkLitStrands(n, frame.activeNotes);
    const ArtworkFamily family = artworkFamily(instrument);

    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < n; ++i) {
        const double H = n > 1 ? static_cast<double>(i) / (n - 1) : 0;
        const double lit = litStrands[static_cast<std::size_t>(i)] ? 1 : 0;
        const double phi = i + profile.seedA;
        const double a = 0.008 + 0.026 * u + 0.025 * lit;
        const double opacity = intensity * (0.08 + 0.13 * u + 0.17 * lit);
        const QColor colour = withOpacity(i % 3 == 0 ? ink : accent, opacity);
        const QPen pen = thinPen(colour, lit > 0 ? 1.6 : 0.8);
        QPainterPath path;
        switch (family) {
        case ArtworkFamily::rings:
        case ArtworkFamily::orbits: {
            const bool orbit = family == ArtworkFamily::orbits;
            const double cx = 0.5 * w;
            const double cy = 0.48 * h;
            const double radius = m * (0.1 + 0.025 * u + 0.48 * H);
            const double alpha = orbit ? tau * 0.32 + 1.3 * H : tau * 0.08 + 0.3 * H;
            const double q = instrument == I::deepOrbit ? 0.38 : instrument == I::cometDust ? 0.7 : 0.85;
            const double lobes = instrument == I::porcelainKeys ? 6 : 3;
            const auto place = [&](double x, double y) {
                return QPointF(
                    cx + x * std::cos(alpha) - y * std::sin(alpha), cy + x * std::sin(alpha) + y * std::cos(alpha));
            };
            path = polyline(80, [&](int k) {
                const double theta = 2 * pi * k / 80;
                const double rho = radius * (1 + a * std::sin(tau + lobes * theta + phi));
                return place(rho * std::cos(theta), q * rho * std::sin(theta));
            });
            if (orbit) {
                const double rd = 2 + 3 * u;
                const double beta = tau * (H + 0.5) + phi;
                const QPointF dot = place(radius * std::cos(beta), q * radius * std::sin(beta));
                painter.setPen(Qt::NoPen);
                painter.setBrush(withOpacity(accent, 1.8 * opacity));
                painter.drawEllipse(dot, rd, rd);
                painter.setBrush(Qt::NoBrush);
            }
            break;
        }
        case ArtworkFamily::waves:
            path = polyline(64, [&](int k) {
                const double s = k / 64.0;
                if (instrument == I::lunarChoir) {
                    const double g = 1 + (0.04 + 0.07 * u) * std::sin(tau + 2 * H);
                    return QPointF(w * (0.5 + (0.12 + 0.35 * H) * std::cos(2 * pi * s)),
                        h * (0.5 + g * (0.08 + 0.28 * H) * std::sin(2 * pi * s)));
                }
                const double r = 0.17 + 0.66 * H + (0.045 + 0.035 * u) * std::sin(tau + 7 * s + 3 * H)
                    + a * std::sin(13 * s - 0.7 * tau + phi);
                if (instrument == I::velvetCurrent) {
                    return QPointF(w * s, h * r);
                }
                return QPointF(w * r, h * s);
            });
            break;
        case ArtworkFamily::strings: {
            double top = 0.12 + 0.76 * H;
            double bottom = top - 0.08;
            if (instrument == I::concertHarp) {
                top = 0.22 + 0.56 * H;
                bottom = 0.49 + 0.12 * H;
            } else if (instrument == I::auroraPluck) {
                bottom = top + 0.18;
            }
            path = polyline(48, [&](int k) {
                const double s = k / 48.0;
                return QPointF(w
                        * (bottom * s + top * (1 - s)
                            + a * std::sin(pi * s) * std::sin((3 * H + 2) * pi * s - 8 * tau + phi)),
                    h * (0.08 + 0.84 * s));
            });
            break;
        }
        case ArtworkFamily::keys: {
            const double kw = 0.48 * w / n;
            const double x = w * (0.1 + 0.8 * H);
            double c = 0.68;
            if (instrument == I::electricPiano) {
                c = 0.52 + 0.08 * std::sin(tau + 5 * H);
            } else if (instrument == I::marimba) {
                c = i % 2 == 1 ? 0.76 : 0.58;
            }
            const double v = instrument == I::vibraphone ? 0.035 * std::sin(9 * tau + 2 * H) : 0;
            const double p = 0.1 + 0.25 * (1 - H) + 0.13 * lit + v;
            path.addRoundedRect(QRectF(x, h * (c - p), kw, h * p), 0.4 * kw, 0.4 * kw);
            const double y = h * c + 12 + 5 * std::sin(2 * tau + phi);
            path.moveTo(x - 0.2 * kw, y);
            path.lineTo(x + 1.2 * kw, y);
            break;
        }
        case ArtworkFamily::reeds: {
            const double k0 = instrument == I::chamberClarinet ? 19 : 9;
            path = polyline(64, [&](int k) {
                const double s = k / 64.0;
                const double y0 = instrument == I::breathFlute ? 0.73 - 0.46 * s : 0.5;
                return QPointF(w * (0.06 + 0.88 * s),
                    h
                        * (0.25 * (H - 0.5) + y0
                            + (u + 0.45) * (0.12 + 0.14 * H) * std::sin(pi * s)
                                * std::sin(1.8 * H + k0 * s - 2 * tau)));
            });
            break;
        }
        case ArtworkFamily::pipes:
            path = polyline(48, [&](int k) {
                const double s = k / 48.0;
                const double d = a * std::sin(2 * tau + 5 * H) * std::sin(pi * s);
                if (instrument == I::tidalOrgan) {
                    return QPointF(w * (0.12 + 0.76 * H + d), h * (0.92 - 0.84 * s));
                }
                return QPointF(w * (0.08 + 0.84 * s), h * (0.52 + 0.95 * (H - 0.5) * s + d));
            });
            break;
        case ArtworkFamily::rain: {
            const double x = w * ((37 * i) % 101) / 100.0;
            const double fall = H + tau * (0.18 + 0.12 * H);
            const double y = h * (fall - std::floor(fall));
            path.moveTo(x, y);
            path.lineTo(x - 6, y - m * (0.02 + 0.03 * u));
            break;
        }
        }
        painter.setPen(pen);
        painter.drawPath(path);
    }
}

void paintSynthFluidBackdrop(QPainter& painter, const SynthFluidField& field, SynthInstrument instrument,
    const SynthVisualFrame& frame, const QColor& ink, const QColor& accent, QSizeF size, double intensity,
    bool reduceMotion)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0)) {
        return;
    }
    const SynthFluidProfile& profile = SynthFluidProfile::profile(instrument);
    painter.setRenderHint(QPainter::Antialiasing);

    // The gradient from the source across the canvas.
    QLinearGradient gradient(
        w * profile.sourceX, h * profile.sourceY, w * (1 - profile.sourceX), h * (1 - profile.sourceY));
    gradient.setColorAt(0, withOpacity(ink, 0.018 * intensity));
    gradient.setColorAt(
        0.5, withOpacity(accent, reduceMotion ? intensity * 0.025 : intensity * (0.025 + 0.045 * frame.bass)));
    gradient.setColorAt(1, withOpacity(ink, 0.008 * intensity));
    painter.fillRect(QRectF(0, 0, w, h), gradient);

    const double time = field.time();
    if (!reduceMotion) {
        // Streamlines traced through the velocity field.
        const double o = intensity * (0.02 + 0.065 * frame.energy);
        const double j = 0.025 + 0.12 * frame.energy;
        const double kk = 0.4 + 0.5 * frame.mid;
        const double omega = profile.waveRate + frame.high;
        const QPen accentThin = thinPen(withOpacity(accent, 1.25 * o), 0.65);
        const QPen accentWide = thinPen(withOpacity(accent, 1.25 * o), 1.25);
        const QPen inkThin = thinPen(withOpacity(ink, o), 0.65);
        const QPen inkWide = thinPen(withOpacity(ink, o), 1.25);
        for (int i = 0; i < profile.streamlineCount; ++i) {
            double x = ((profile.seedA * i + profile.seedB) % 79) / 78.0 * 41
                + 0.7 * std::sin(0.08 * profile.waveRate * time + i);
            double y = ((profile.seedB * i + profile.seedA) % 83) / 82.0 * 25;
            const double phi = 0.17 * i;
            std::array<QPointF, 11> points;
            points[0] = QPointF(w * x / 41, h * y / 25);
            for (int step = 1; step <= 10; ++step) {
                const auto [vx, vy] = field.velocity(x, y);
                const double s = std::sin(phi + omega * time - kk * (profile.flowY * x - profile.flowX * y));
                y += 0.42 * profile.flowY + 14 * vy + j * profile.flowX * s;
                x += 0.42 * profile.flowX + 14 * vx - j * profile.flowY * s;
                points[static_cast<std::size_t>(step)] = QPointF(w * x / 41, h * y / 25);
            }
            const bool wide = i % 7 == 0;
            painter.setPen(i % 4 == 0 ? (wide ? accentWide : accentThin) : (wide ? inkWide : inkThin));
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }

    drawSynthInstrumentArtwork(painter, instrument, reduceMotion ? SynthVisualFrame::silent() : frame, ink, accent,
        size, reduceMotion ? 0 : time, intensity);

    if (reduceMotion) {
        return;
    }
    // The ripple outlines, oldest first.
    const RippleFamily family = rippleFamily(instrument);
    painter.setBrush(Qt::NoBrush);
    for (const SynthFluidRipple& ripple : field.ripples()) {
        const double p = std::min(ripple.age / SynthFluidField::rippleLifetime, 1.0);
        const double s = std::min(w, h) * (0.06 + 1.4 * (1 - std::pow(1 - p, 1.12)));
        const double cx = w * ripple.centerX;
        const double cy = h * ripple.centerY;
        painter.setPen(thinPen(withOpacity(accent, intensity * (0.08 + 0.11 * ripple.strength) * std::pow(1 - p, 1.35)),
            0.7 + 1.35 * ripple.strength));
        switch (family) {
        case RippleFamily::ring:
            painter.drawEllipse(QPointF(cx, cy), ripple.aspect * s / 2, s / ripple.aspect / 2);
            break;
        case RippleFamily::drop:
            painter.drawEllipse(QPointF(cx, cy), s / 2, 0.1 * s);
            break;
        case RippleFamily::string:
            painter.drawPath(polyline(48, [&](int k) {
                const double t = k / 48.0;
                return QPointF(
                    cx + 0.12 * s * (1 - p) * std::sin(pi * t) * std::sin(6 * pi * t - 20 * p), h * (0.06 + 0.88 * t));
            }));
            break;
        case RippleFamily::bar:
            painter.drawRoundedRect(QRectF(cx - s / 2, cy - 0.12 * s, s, 0.24 * s), 10, 10);
            break;
        case RippleFamily::wave:
            painter.drawPath(polyline(48, [&](int k) {
                const double t = k / 48.0;
                return QPointF(cx + 1.8 * s * (t - 0.5), cy + 0.13 * s * std::sin(7 * p + 2 * pi * t));
            }));
            break;
        }
    }
}

} // namespace quillfen
