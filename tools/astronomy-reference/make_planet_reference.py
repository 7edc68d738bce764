#!/usr/bin/python3
"""Writes the physical-ephemeris reference table the astronomy tests compare against.

Heliocentric planet positions (J2000.0 ecliptic), the Moon's distance, illuminated fraction and
ecliptic position with the surrounding new and full moons, and Earth–Mars closest approaches and
transfer-window phase angles, all from PyEphem (Debian's python3-ephem, VSOP87 and ELP theories).

Run by hand, not by CI; the table it prints is committed:
    apt-get install -y python3-ephem
    /usr/bin/python3 tools/astronomy-reference/make_planet_reference.py \
        > tests/fixtures/astronomy/ephemeris-pyephem.json
"""

import json
import math
import random
import sys

import ephem

AU_KM = ephem.meters_per_au / 1000.0
DAY = 86400.0
# Mars's heliocentric lead over Earth at departure for the two Hohmann transfers.
EARTH_TO_MARS = 44.34587148037588
MARS_TO_EARTH = 75.14070463020835


def to_ephem(unix):
    return ephem.Date(unix / DAY + 25567.5)


def to_unix(date):
    return (float(date) - 25567.5) * DAY


def heliocentric_j2000(body, unix):
    """(longitude, latitude in degrees, distance in AU) in the ecliptic and equinox of J2000.0."""
    date = to_ephem(unix)
    if body == "Earth":
        sun = ephem.Sun()
        sun.compute(date)
        lon, lat, r = sun.hlon, sun.hlat, sun.earth_distance  # the Sun's entry carries the Earth
    else:
        planet = getattr(ephem, body)()
        planet.compute(date)
        lon, lat, r = planet.hlon, planet.hlat, planet.sun_distance
    # PyEphem gives heliocentric coordinates for the equinox of date; precess them to J2000.0.
    j2000 = ephem.Ecliptic(ephem.Ecliptic(lon, lat, epoch=date), epoch=ephem.J2000)
    return math.degrees(j2000.lon) % 360.0, math.degrees(j2000.lat), r


def planets(rng):
    instants = [946728000.0, 978307200.0, 0.0, -3786825600.0, 2524521600.0]  # J2000, 2001, 1970, 1850, 2050
    instants += [float(rng.randrange(-3786825600, 2524521600)) for _ in range(25)]
    rows = []
    for unix in instants:
        for body in ("Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"):
            lon, lat, r = heliocentric_j2000(body, unix)
            rows.append({"unix": unix, "body": body, "longitudeDegrees": lon, "latitudeDegrees": lat,
                         "distanceAU": r})
    return rows


def moon(rng):
    rows = []
    for _ in range(40):
        unix = float(rng.randrange(315532800, 2366841600))  # 1980 to 2045
        date = to_ephem(unix)
        m = ephem.Moon()
        m.compute(date, epoch=date)
        ecliptic = ephem.Ecliptic(m, epoch=date)  # mean ecliptic and equinox of date
        rows.append({
            "unix": unix,
            "distanceKilometers": m.earth_distance * AU_KM,
            "illuminatedFraction": m.moon_phase,
            "eclipticLongitudeDegrees": math.degrees(ecliptic.lon) % 360.0,
            "eclipticLatitudeDegrees": math.degrees(ecliptic.lat),
            "previousNewMoon": to_unix(ephem.previous_new_moon(date)),
            "nextNewMoon": to_unix(ephem.next_new_moon(date)),
            "previousFullMoon": to_unix(ephem.previous_full_moon(date)),
            "nextFullMoon": to_unix(ephem.next_full_moon(date)),
        })
    return rows


def earth_mars_km(unix):
    mars = ephem.Mars()
    mars.compute(to_ephem(unix))
    return mars.earth_distance * AU_KM


def signed_phase_error(unix, angle):
    lead = heliocentric_j2000("Mars", unix)[0] - heliocentric_j2000("Earth", unix)[0] - angle
    return (lead + 180.0) % 360.0 - 180.0


def minimise(f, lo, hi):
    for _ in range(100):
        if hi - lo < 1.0:
            break
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if f(m1) > f(m2):
            lo = m1
        else:
            hi = m2
    return (lo + hi) / 2


def zero_crossings(angle, start, end):
    """Every moment in [start, end] at which Mars leads Earth by exactly `angle`."""
    found = []
    step = DAY / 2
    t, e = start, signed_phase_error(start, angle)
    while t < end:
        t2 = min(t + step, end)
        e2 = signed_phase_error(t2, angle)
        if e <= 0 < e2 or e >= 0 > e2:
            if abs(e) < 10 and abs(e2) < 10:  # a real crossing, not the jump at ±180°
                lo, hi, elo = t, t2, e
                while hi - lo > 1.0:
                    mid = (lo + hi) / 2
                    em = signed_phase_error(mid, angle)
                    if (elo <= 0) == (em <= 0):
                        lo, elo = mid, em
                    else:
                        hi = mid
                found.append((lo + hi) / 2)
        t, e = t2, e2
    return found


def mars(instants):
    rows = []
    for unix in instants:
        span_end = unix + 820 * DAY
        days = [unix + i * DAY for i in range(821)]
        best = min(days, key=earth_mars_km)
        approach = minimise(earth_mars_km, best - DAY, best + DAY)
        rows.append({
            "unix": unix,
            "closestApproach": approach,
            "closestApproachKilometers": earth_mars_km(approach),
            # Windows are listed over a day more than the span on each side: the search may refine
            # past either end.
            "earthToMarsDepartures": zero_crossings(EARTH_TO_MARS, unix - DAY, span_end + DAY),
            "marsToEarthDepartures": zero_crossings(MARS_TO_EARTH, unix - DAY, span_end + DAY),
        })
    return rows


def main():
    rng = random.Random(20260611)
    mars_instants = [946684800.0, 1041379200.0, 1117584000.0, 1262304000.0, 1454284800.0,
                     1596240000.0, 1704067200.0, 1780272000.0, 1924992000.0, 2051222400.0, 2208988800.0]
    table = {
        "source": "PyEphem " + ephem.__version__,
        "planets": planets(rng),
        "moon": moon(rng),
        "mars": mars(mars_instants),
    }
    json.dump(table, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
