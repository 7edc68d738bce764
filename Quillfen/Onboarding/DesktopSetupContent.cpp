/*
 * Holds the setup's sample and note texts for the modules and formats the installed size. The
 * samples and notes are plain English literals that live as long as the program, so callers do not
 * free them. The size line is translated through onboardingText().
 */
#include "Quillfen/Onboarding/DesktopSetupContent.h"

#include "Quillfen/Onboarding/DesktopTour.h"

namespace quillfen {

// The result is not null, so it can be used without a test. The switch has no default, which lets
// a compiler warn when a new module has no sample; a value outside the enumeration ends at the
// empty string below.
const char* moduleExample(DesktopModule module)
{
    switch (module) {
    case DesktopModule::clock:
        return "09:41  Tokyo\n20:41  New York";
    case DesktopModule::temperature:
        return "Battery 32°C\n▁▂▂▃▂▂▁  Temperature trend";
    case DesktopModule::systemMetrics:
        return "CPU 12% · Memory 48%\nDisk 210 GB available";
    case DesktopModule::calculator:
        return "128 × 4 =\n512";
    case DesktopModule::audioVisualizer:
        return "▁ ▃ ▆ █ ▅ ▂ ▄ ▇ ▃ ▁\nSystem audio spectrum";
    case DesktopModule::audioRecorder:
        return "● 00:24\nMicrophone + system audio";
    case DesktopModule::synthesizer:
        return "Keys · Bass · Pads\nPlay and shape your sound";
    case DesktopModule::djDeck:
        return "Deck 1  ← Mix →  Deck 2\nCue · Scratch · Crossfade";
    case DesktopModule::audioClipEditor:
        return "▂▅▇▃▂▆▇▅▁\nTrim · Arrange · Export";
    case DesktopModule::videoEditor:
        return "Clip 1 ▰▰  Clip 2 ▰▰▰\nVideo + audio timeline";
    case DesktopModule::imageEditor:
        return "Photo editing\nCrop · Adjust · Markup";
    case DesktopModule::weather:
        return "22°  Partly cloudy\nToday 24° / 18° · Wind / Rain";
    case DesktopModule::moon:
        return "◐  First quarter\nMoon · Solar system · Star map";
    case DesktopModule::tides:
        return "High 06:24 · Low 12:38\nNearby station predictions";
    case DesktopModule::earthquakes:
        return "M 3.2 · 14:08\nLocation · Depth · Epicenter map";
    case DesktopModule::flightTracker:
        return "Flight · On time\nDeparture → Arrival";
    case DesktopModule::xFeed:
        return "@account · Latest post\nYour hashtag or mentions";
    case DesktopModule::podcasts:
        return "Your podcast · Episode 12\n−5s    Play    +5s";
    case DesktopModule::calendar:
        return "September\nMon  Tue  Wed  Thu  Fri\n  7      8      9     10    11";
    case DesktopModule::notepad:
        return "Ideas for today\nA little space to think…";
    case DesktopModule::todoList:
        return "☑ Plan the day\n☐ Take a walk";
    case DesktopModule::aiChat:
        return "How can I help?\n“Show the Moon”";
    case DesktopModule::vocabularyStudy:
        return "木漏れ日 · komorebi\nSunlight through the trees";
    case DesktopModule::documents:
        return "Documents inbox\nImport · Review · Organize";
    }
    return "";
}

// Unlike moduleExample(), this gives null when there is nothing to say, so callers must test it
// before making a string of it.
const char* moduleNote(DesktopModule module)
{
    switch (module) {
    case DesktopModule::temperature:
        return "Hiding this module does not turn off temperature monitoring or change your thermal safety settings.";
    case DesktopModule::audioVisualizer:
        return "System audio visualization listens to the sound your computer plays; nothing is recorded.";
    case DesktopModule::audioRecorder:
        return "Recording asks for microphone or system audio permission when used.";
    // These three share one note because they depend on the same location setting.
    case DesktopModule::weather:
    case DesktopModule::tides:
    case DesktopModule::earthquakes:
        return "Set your location in Settings. Availability depends on your region.";
    case DesktopModule::flightTracker:
        return "Requires your aviationstack API key in Settings.";
    case DesktopModule::xFeed:
        return "Requires your X API token in Settings; X usage charges may apply.";
    // A module added later lands here without a compiler warning, so a note it needs has to be
    // added by hand.
    default:
        return nullptr;
    }
}

// A missing size and a size of zero differ: zero counts as known and is shown as 0.0 MB.
QString installedSizeText(std::optional<std::int64_t> bytes, const QLocale& locale)
{
    if (!bytes) {
        return onboardingText("A lightweight native computer app");
    }
    // The marker is replaced as text and not passed to a printf function. A translation has to
    // keep "%.1f" exactly, or the number does not appear.
    QString text = onboardingText("App size on this computer: %.1f MB");
    // The divisor is a decimal million, so 52,428,800 bytes shows as 52.4, or 52,4 in a German
    // locale.
    return text.replace(QStringLiteral("%.1f"), locale.toString(double(*bytes) / 1'000'000.0, 'f', 1));
}

} // namespace quillfen
