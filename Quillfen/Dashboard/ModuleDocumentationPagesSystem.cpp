// The documentation pages of the system modules and the calculator.
#include "Quillfen/Dashboard/ModuleDocumentationPages.h"

namespace quillfen::documentationpages {

// Returns the page as one nested brace initialiser, built anew at each call, with no stored copy
// and no lookup. The outer values are matched by position: module, title, symbol name, category,
// one-sentence summary, then the sections. Each section is again positional: a heading, one body
// paragraph and a list of three short points. Title, symbol name and summary are neighbouring
// string literals, so swapping two of them would probably still compile and simply show the wrong
// text in each place. The order of the sections in the braces is the order in which they are
// handed to the caller.
ModuleDocumentation clock()
{
    // Long sentences are split into adjacent literals, which C++ joins with nothing between them,
    // so each piece that continues must end in its own space: "publishes each " followed by
    // "second." reads "publishes each second.". Commas separate the values. Dropping the comma
    // between two points would join them into one, leaving two points instead of three, without a
    // syntax error. The 30-minute slider step, the limit of four zones and the one-second tick are
    // plain prose here, not read from constants, so a change to such a figure has to be made in
    // this text by hand.
    return {DesktopModule::clock, "Clock", "clock", ModuleDocumentationCategory::system,
        "Local digital or analog clocks, world time, and daylight-saving-aware conversion.",
        {
            {"Rendering architecture",
                "Every clock face is drawn from the one wall-clock date the application model publishes each "
                "second. Digital faces format that date in the zone of each clock; analog faces compute hand "
                "angles from the same instant, so all clocks on the dashboard tick together.",
                {"Faces are painted vectors, so they stay sharp at every font scale.",
                    "Typefaces the system lacks fall back to the system font or a URW look-alike.",
                    "No clock keeps a timer of its own; the model's tick drives them all."}},
            {"Time-zone identity and DST",
                "Each clock stores an IANA zone identifier such as Europe/Berlin, never a fixed offset. The "
                "offset and the daylight-saving state are looked up in the system's time-zone database for the "
                "instant being shown.",
                {"A zone that moves in or out of daylight saving changes its offset without any edit.",
                    "Zone names come from tzdata's zone1970.tab city list.",
                    "An identifier the database no longer knows falls back to the local zone."}},
            {"Linked converter algorithm",
                "The converter takes one instant and shows it in every listed zone at once. Moving its slider "
                "shifts that instant in 30-minute steps, and each zone recomputes its local time and date from "
                "the shifted instant.",
                {"Half-hour and quarter-hour zones are shown exactly.",
                    "A step across a daylight-saving change shows the real local gap or repeat.",
                    "Resetting returns the converter to the present instant."}},
            {"Refresh and lifecycle",
                "The clocks follow the model's one-second tick while the dashboard is shown. Hidden columns stop "
                "drawing, and a wake from sleep simply shows the current time at the next tick.",
                {"There is no drift to correct: every tick reads the system clock afresh.",
                    "The converter keeps its offset until it is reset or the application quits.",
                    "Changing the system zone takes effect at the next tick."}},
            {"Configuration and persistence",
                "The list of zones, the face style and the converter visibility are stored in the application's "
                "settings file. The list holds at most four zones, and the first entry is the local clock.",
                {"Adding a fifth zone is refused rather than replacing an existing one.",
                    "Settings are written atomically with the rest of the preferences.",
                    "A damaged entry is skipped and the others are kept."}},
            {"Data flow and privacy",
                "All time calculations happen on this computer from the system clock and the local zone "
                "database. The module sends nothing and fetches nothing from the network.",
                {"The assistant can read the clock list only through its clocks scope.",
                    "No location is needed to show a zone.", "Nothing about the clocks leaves the computer."}},
            {"Accuracy and failure boundaries",
                "The clocks are only as correct as the system clock and its time synchronisation. Future "
                "daylight-saving rules are only as current as the installed tzdata package.",
                {"A wrong system time shows wrongly in every zone alike.",
                    "Governments can change zone rules faster than packages are updated.",
                    "Seconds are shown as the system reports them, without leap-second handling."}},
        }};
}

// The page is given word for word; only the names of the Apple platform read as on Linux.
ModuleDocumentation temperature()
{
    // The division by 10 in the first section is the unit rule of the kernel's temp attribute: a
    // raw value of 312 means 31.2 degrees Celsius. The other figures (one sample a minute, five
    // seconds under the load simulator, retention of 7, 30 or 90 days with 30 as default) are also
    // fixed words, so they change only when this text is edited. Some possessives use the
    // typographic apostrophe and others the plain one, so a text search for one form misses the
    // other, and the source has to stay in an encoding that keeps the typographic one intact.
    // Points that wrap over two lines are still one point; the comma marks where each ends.
    return {DesktopModule::temperature, "Battery Temperature", "thermometer.medium",
        ModuleDocumentationCategory::system, "Built-in battery temperature, trend history, and thermal safety state.",
        {
            {"Kernel sensor pipeline",
                "The battery sensor finds the battery among the system's power-supply devices, reads its temp "
                "attribute, and divides the integer value by 10 because the kernel reports tenths of a degree "
                "Celsius. The sample is paired with the thermal state of the system's thermal zones at capture "
                "time.",
                {"The reading represents the built-in battery sensor, not a CPU, GPU, SSD, chassis, or ambient "
                 "sensor.",
                    "Sensor files are closed after each read rather than held open as a long-lived "
                    "connection.",
                    "A missing service or nonnumeric property produces an unavailable temperature while preserving "
                    "the qualitative thermal state."}},
            {"Sampling scheduler",
                "AppModel owns one asynchronous sampling loop. Normal operation records approximately once per "
                "minute; the debug-only CPU load simulator increases cadence to five seconds so safety behavior "
                "can react during an intentional load test without changing production workload.",
                {"The loop is cancelled with the model lifecycle and does not run as a privileged daemon.",
                    "Each sample records timestamp, optional Celsius value, thermal state, and the known lid state.",
                    "UI updates and safety decisions consume the same captured sample so the displayed value and "
                    "cutoff evaluation agree."}},
            {"History store and retention",
                "TemperatureHistoryStore is an actor that serializes load, append, prune, clear, and save "
                "operations. Samples are encoded as JSON in the user's data folder, written "
                "atomically, and pruned against the selected retention horizon whenever new data is appended.",
                {"Supported retention presets are 7, 30, and 90 days; the default is 30 days.",
                    "Clearing history removes the local file rather than writing an empty remote record.",
                    "Legacy samples that predate lid-state storage decode with a safe open-lid default."}},
            {"Trend and chart derivation",
                "The dashboard’s one-hour trace filters local history by timestamp and derives a display range "
                "from the observed minimum and maximum with a minimum visual spread. TemperatureTrend compares the "
                "latest sample with an earlier baseline inside its configured window and reports rising, steady, "
                "falling, or unavailable.",
                {"Unavailable sensor values are excluded from numeric chart points instead of being coerced to "
                 "zero.",
                    "The long-term history window is available in the dedicated chart and CSV export interface.",
                    "Trend classification is a local heuristic and does not estimate component junction "
                    "temperature."}},
            {"Thermal safety state machine",
                "The user cutoff is evaluated only when an exact battery value exists, while Linux Serious or "
                "Critical thermal state is always considered a shutdown condition. Active keep-awake work and "
                "debug load tests are stopped through the same AppModel safety path.",
                {"A session cannot start when the current sample already violates its configured safety boundary.",
                    "Serious and Critical states override a permissive or disabled numeric cutoff.",
                    "Stopping restores ordinary session behavior and presents a cooling instruction; Zentrova does "
                    "not alter fan control or power-management firmware."}},
            {"Failure handling",
                "Sensor absence is represented explicitly rather than inferred from another metric. File decode or "
                "persistence errors do not fabricate history, and the safety path continues to honor the system's "
                "thermal state even when an exact Celsius reading cannot be obtained.",
                {"Laptop models and firmware versions may expose different battery-service behavior.",
                    "Sleep, process suspension, or application termination creates natural gaps in the series.",
                    "Zentrova does not interpolate missing samples or claim continuous monitoring while it is not "
                    "running."}},
            {"Privacy, interpretation, and limits",
                "Sensor reads, calculations, JSON persistence, charting, and CSV export are local. No temperature "
                "or thermal-state value is sent to Zentrova. The battery sensor is useful for trend and session "
                "protection, but it is not calibrated diagnostic equipment or a substitute for the maker's service "
                "diagnostics.",
                {"AI Chat can access the latest bounded temperature snapshot only through the explicit local "
                 "app-data scope.",
                    "A provider sees that snapshot only when the user’s AI request causes the scope to be used.",
                    "Exact thresholds should not be interpreted as CPU throttling points, skin-temperature "
                    "guarantees, or evidence of hardware damage."}},
        }};
}

// Takes no arguments and reads no counters: the page describes the metrics and holds no live
// value, so it can be built without the sensors or the card being there. It has the same shape as
// the clock page, seven sections of three points each. The two-second interval appears twice, as
// the sampling period under "Refresh and concurrency" and as the averaging span of the CPU figure
// under "Presentation semantics". Both sentences rest on the same number, so they have to be
// edited together or the page contradicts itself.
ModuleDocumentation systemMetrics()
{
    // The 67 in the symbol name is part of that name, not a threshold or a reading; altering it
    // would ask for a different symbol. The CPU section describes a rate between two readings: if
    // the total ticks grow by 800 and the idle ticks by 600, then 200 of 800 were busy, which is
    // 25 percent. That is why the text says the first reading shows no value, as there is nothing
    // yet to subtract from. The memory section rests on a similar distinction: with 16 GB in
    // total, 2 GB free and 10 GB available, used memory by the text's rule is 6 GB, not 14.
    return {DesktopModule::systemMetrics, "System Metrics", "gauge.with.dots.needle.67percent",
        ModuleDocumentationCategory::system, "Live CPU, memory-pressure, and disk-capacity instrumentation.",
        {
            {"Reader architecture",
                "One long-lived reader samples the kernel's counters from /proc and statvfs without any "
                "privileges. It keeps the previous CPU sample so that each reading can be turned into a rate.",
                {"The reader never writes to the system.", "It opens its files for each sample and closes them again.",
                    "The test build can point it at a simulated /proc tree."}},
            {"CPU utilization calculation",
                "CPU use is the share of non-idle ticks between two readings of /proc/stat. The first reading "
                "after start only primes the counters, so the card shows a value from the second sample on.",
                {"All cores are summed into one percentage.",
                    "A sample whose counters went backwards is skipped rather than shown as negative.",
                    "The application's own use is shown separately from /proc/self."}},
            {"VM and memory-pressure model",
                "Memory figures come from /proc/meminfo, and the pressure level from the kernel's pressure stall "
                "information in /proc/pressure/memory. The card shows used memory against the total and names "
                "the pressure as normal, warning or critical.",
                {"Available memory, not free memory, decides what counts as used.",
                    "Kernels without pressure information report the level as unknown.",
                    "Swap is not counted as used memory."}},
            {"Disk-capacity source",
                "Disk capacity is read with statvfs for the root file system. The card shows the space in use and "
                "the total as the file system reports them to ordinary users.",
                {"Space reserved for the superuser counts as unavailable.", "Other mounted volumes are not included.",
                    "Network file systems are never queried."}},
            {"Refresh and concurrency",
                "The model samples every two seconds on the main thread while the card is visible. Each sample is "
                "a handful of small file reads, so the cost stays well below the rate it measures.",
                {"Hidden cards do not trigger samples of their own.",
                    "A slow read delays only the next sample, never the interface.",
                    "Values are published only when they change."}},
            {"Presentation semantics",
                "Three readout cells show CPU, memory and disk, each with a figure and a small bar. Colours mark "
                "high use, but the figures are the instantaneous values without smoothing.",
                {"CPU is a two-second average, not a peak.", "Memory pressure can be high while usage looks moderate.",
                    "Disk figures use decimal units as file managers do."}},
            {"Privacy and failure boundaries",
                "Only aggregate counters are read; no process names or file names are collected or sent. When a "
                "source cannot be read the cell says so instead of showing zero.",
                {"Containers may present their own, limited view of the counters.",
                    "Readings stop while the computer sleeps.",
                    "Nothing leaves the computer except through the assistant's explicit system scope."}},
        }};
}

// This page differs from the three before it in its category: it is filed under productivity,
// while clock, temperature and system metrics are filed under system. The category travels inside
// the returned value, so neither the place of the function in the source nor its neighbours decide
// the grouping. Moving the page to another group means changing that one enumerator and nothing
// else here. The module enumerator in front is what ties the page to its module; the title is only
// display text and may be reworded without touching that tie.
ModuleDocumentation calculator()
{
    // The sequencing section describes evaluation from left to right, which differs from written
    // arithmetic: 2 + 3 × 4 resolves 2 + 3 to 5 when the second operator is chosen, and then gives
    // 5 × 4 = 20, where precedence rules would give 14. The point about chained operators states
    // the same rule in short, so both need the same edit if the order of evaluation changes. The
    // twelve-character limit is likewise written twice, in the body of the number section and in
    // its first point, once as the limit and once as what happens to the keys beyond it.
    return {DesktopModule::calculator, "Calculator", "plus.forwardslash.minus",
        ModuleDocumentationCategory::productivity,
        "A compact, local four-operation calculator for quick desktop arithmetic.",
        {
            {"State-machine architecture",
                "The calculator is a small transient state machine holding the displayed operand, a stored operand "
                "and a pending operation. Every key is one transition, so the display is always derived from that "
                "state.",
                {"The state lives in the application model while it runs.",
                    "The assistant can press keys through the same transitions.",
                    "There is no hidden history of earlier results."}},
            {"Number entry and normalization",
                "Digits append to the operand up to twelve characters, with at most one decimal separator. Leading "
                "zeros are dropped, and a separator typed first becomes a leading zero.",
                {"Keys beyond the twelve-character limit are ignored.", "A second separator in one operand is ignored.",
                    "The sign key negates the operand being entered."}},
            {"Operation sequencing",
                "Choosing an operation stores the operand; choosing another one resolves the pending operation "
                "first, so chains evaluate from left to right. Equals resolves the pending operation and keeps the "
                "result as the next operand.",
                {"Chained operators do not follow precedence rules.",
                    "Changing the operator before a new operand replaces it.", "Clear resets the whole state."}},
            {"Formatting and precision",
                "Results are double-precision values formatted compactly: integers without decimals, other values "
                "with trailing zeros removed, and very large or small values in scientific notation.",
                {"Binary floating point can show tiny rounding residues.", "The display never exceeds its width.",
                    "Grouping separators are not shown."}},
            {"Error and recovery behavior",
                "Division by zero is the one error state; the display shows Error until the next key. Any digit or "
                "clear starts a fresh calculation.",
                {"Overflow to infinity is shown as an error as well.",
                    "An error never carries into the next calculation.", "No error is written to a log."}},
            {"Rendering and accessibility",
                "The keypad is five rows of buttons laid out on a grid, with the display above. Each key has an "
                "accessible name, and the display text is readable by assistive technology.",
                {"Keys scale with the dashboard font size.", "The pending operator is highlighted.",
                    "Buttons react to the first click in an inactive panel."}},
            {"Privacy, persistence, and limits",
                "Nothing typed into the calculator is sent anywhere. The value lives in memory while the "
                "application runs and is carried across an update restart only.",
                {"There is no memory register or tape.", "Only four operations are offered.",
                    "Quitting the application clears the calculator."}},
        }};
}

} // namespace quillfen::documentationpages
