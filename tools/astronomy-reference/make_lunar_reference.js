#!/usr/bin/env node
// Writes the lunar reference table the astronomy tests compare against: moon position, illumination
// and the next moonrise or moonset for a fixed set of instants and observers, computed with the
// SunCalc library, whose 1.x releases use the same low-precision lunar series as our calculator.
// (SunCalc 2.x switched to a longer series and is not a reference for it.)
//
// Run by hand, not by CI; the table it prints is committed. Install SunCalc into a scratch folder
// outside the repository (SCRATCH below), never into it:
//   mkdir -p "$SCRATCH" && (cd "$SCRATCH" && npm install suncalc@1.9.0)
//   NODE_PATH="$SCRATCH/node_modules" node tools/astronomy-reference/make_lunar_reference.js \
//       > tests/fixtures/astronomy/lunar-suncalc.json
'use strict';

const SunCalc = require('suncalc');
const version = require('suncalc/package.json').version;
if (!version.startsWith('1.')) {
    process.stderr.write(`suncalc ${version} found; the reference needs a 1.x release (npm install suncalc@1.9.0)\n`);
    process.exit(1);
}

const dayMs = 86400000;
const window = 3 * dayMs; // the calculator looks 3 days ahead for the next rise or set

// A small deterministic generator, so the table is the same on every run.
let seed = 20260611;
function random() {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
}
function randomInstant(fromYear, toYear) {
    const from = Date.UTC(fromYear, 0, 1);
    const to = Date.UTC(toYear, 0, 1);
    return Math.round((from + random() * (to - from)) / 1000) * 1000;
}

// Positions and illumination: fixed instants first (J2000.0, 2001-01-01, the Unix epoch), then random ones.
const positionCases = [
    {unixMs: Date.UTC(2000, 0, 1, 12), latitude: 0, longitude: 0},
    {unixMs: Date.UTC(2001, 0, 1), latitude: 51.4779, longitude: -0.0015},
    {unixMs: 0, latitude: -33.87, longitude: 151.21},
];
for (let i = 0; i < 45; i++) {
    positionCases.push({
        unixMs: randomInstant(1980, 2045),
        latitude: Math.round((random() * 160 - 80) * 1000) / 1000,
        longitude: Math.round((random() * 360 - 180) * 1000) / 1000,
    });
}

const positions = positionCases.map(c => {
    const date = new Date(c.unixMs);
    const p = SunCalc.getMoonPosition(date, c.latitude, c.longitude);
    const illumination = SunCalc.getMoonIllumination(date);
    return {
        unix: c.unixMs / 1000,
        latitude: c.latitude,
        longitude: c.longitude,
        // SunCalc measures azimuth from south towards west, in radians
        altitudeDegrees: p.altitude * 180 / Math.PI,
        azimuthFromSouthDegrees: p.azimuth * 180 / Math.PI,
        distanceKilometers: p.distance,
        illuminatedFraction: illumination.fraction,
        phase: illumination.phase,
    };
});

// Every rise and set SunCalc reports for the UTC days around [start, start + 3 days].
function eventsAround(startMs, latitude, longitude) {
    const events = [];
    const firstDay = Math.floor(startMs / dayMs) * dayMs;
    for (let day = firstDay - dayMs; day <= startMs + window + dayMs; day += dayMs) {
        const times = SunCalc.getMoonTimes(new Date(day), latitude, longitude, true);
        if (times.rise) events.push({kind: 'rise', ms: times.rise.valueOf()});
        if (times.set) events.push({kind: 'set', ms: times.set.valueOf()});
    }
    return events.filter(e => e.ms >= startMs && e.ms <= startMs + window).sort((a, b) => a.ms - b.ms);
}

const threshold = 0.133 * Math.PI / 180;
// The least distance of the moon's apparent altitude from the rise and set threshold over 3 days,
// sampled every minute; used to keep only cases that are not grazing the horizon.
function closestApproachToThreshold(startMs, latitude, longitude) {
    let closest = Infinity;
    for (let ms = startMs; ms <= startMs + window; ms += 60000) {
        const h = SunCalc.getMoonPosition(new Date(ms), latitude, longitude).altitude - threshold;
        closest = Math.min(closest, Math.abs(h));
    }
    return closest * 180 / Math.PI;
}

const horizonEvents = [];
const edgeMs = 20 * 60000;
while (horizonEvents.length < 40) {
    const startMs = randomInstant(1990, 2040);
    const latitude = Math.round((random() * 120 - 60) * 1000) / 1000;
    const longitude = Math.round((random() * 360 - 180) * 1000) / 1000;
    const events = eventsAround(startMs, latitude, longitude);
    // Skip cases whose first event lies at an edge of the window, where a minute's difference
    // between the two searches decides whether it is found at all.
    if (events.length === 0 || events[0].ms - startMs < edgeMs || startMs + window - events[0].ms < edgeMs) {
        continue;
    }
    horizonEvents.push({
        unix: startMs / 1000,
        latitude,
        longitude,
        kind: events[0].kind,
        eventUnix: events[0].ms / 1000,
    });
}

// Far north and south, around the Moon's extreme declinations, it stays up or down for days.
const noEvents = [];
for (const latitude of [78, -78, 82]) {
    for (let startMs = Date.UTC(2025, 0, 1); noEvents.filter(c => c.latitude === latitude).length < 2 &&
         startMs < Date.UTC(2025, 3, 1); startMs += 6 * 3600000) {
        const longitude = 15;
        if (eventsAround(startMs, latitude, longitude).length === 0 &&
            closestApproachToThreshold(startMs, latitude, longitude) > 1) {
            const above = SunCalc.getMoonPosition(new Date(startMs), latitude, longitude).altitude > threshold;
            noEvents.push({unix: startMs / 1000, latitude, longitude, staysAbove: above});
            startMs += 10 * dayMs; // the next case from another stretch
        }
    }
}

process.stdout.write(JSON.stringify({
    source: `suncalc ${version}`,
    positions,
    horizonEvents,
    noHorizonEvents: noEvents,
}, null, 1) + '\n');
