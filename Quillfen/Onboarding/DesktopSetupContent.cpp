#include "Quillfen/Onboarding/DesktopSetupContent.h"

#include "Quillfen/Onboarding/DesktopTour.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <atomic>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <system_error>

namespace quillfen {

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

const char* moduleNote(DesktopModule module)
{
    switch (module) {
    case DesktopModule::temperature:
        return "Hiding this module does not turn off temperature monitoring or change your thermal safety settings.";
    case DesktopModule::audioVisualizer:
        return "System audio visualization requires screen and system audio recording permission.";
    case DesktopModule::audioRecorder:
        return "Recording asks for microphone or system audio permission when used.";
    case DesktopModule::weather:
    case DesktopModule::tides:
    case DesktopModule::earthquakes:
        return "Set your location in Settings. Availability depends on your region.";
    case DesktopModule::flightTracker:
        return "Requires your aviationstack API key in Settings.";
    case DesktopModule::xFeed:
        return "Requires your X API token in Settings; X usage charges may apply.";
    default:
        return nullptr;
    }
}

QString installedSizeText(std::optional<std::int64_t> bytes, const QLocale& locale)
{
    if (!bytes) {
        return onboardingText("A lightweight native computer app");
    }
    QString text = onboardingText("App size on this computer: %.1f MB");
    return text.replace(QStringLiteral("%.1f"), locale.toString(double(*bytes) / 1'000'000.0, 'f', 1));
}

std::vector<std::filesystem::path> installedProgramFiles(const std::filesystem::path& mapsFile)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        files.push_back(program);
    }
    std::ifstream maps(mapsFile);
    std::set<std::filesystem::path> seen(files.begin(), files.end());
    std::string line;
    // Each line ends with the mapped file's path, after five fields; only absolute paths are files.
    while (std::getline(maps, line) && files.size() <= 10'000) {
        const auto slash = line.find(" /");
        if (slash == std::string::npos) {
            continue;
        }
        const std::filesystem::path path = line.substr(slash + 1);
        if (path.filename().string().rfind("libquillfen", 0) == 0 && seen.insert(path).second) {
            files.push_back(path);
        }
    }
    return files;
}

std::optional<std::int64_t> installedByteCount(
    const std::vector<std::filesystem::path>& files, const std::function<bool()>& cancelled)
{
    if (files.size() > 10'000) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    for (const auto& file : files) {
        if (cancelled && cancelled()) {
            return std::nullopt;
        }
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        if (error || size > std::uint64_t(std::numeric_limits<std::int64_t>::max() - total)) {
            return std::nullopt;
        }
        total += std::int64_t(size);
    }
    return total > 0 ? std::optional<std::int64_t>(total) : std::nullopt;
}

QCoro::Task<std::optional<std::int64_t>> installedProgramByteCount(CancellationToken cancellation)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const CancellationRegistration registration = cancellation.onCancel([stop] { stop->store(true); });
    QFuture<std::optional<std::int64_t>> scan = QtConcurrent::run(
        [stop] { return installedByteCount(installedProgramFiles(), [stop] { return stop->load(); }); });
    std::optional<std::int64_t> size = co_await scan;
    co_return cancellation.isCancelled() ? std::nullopt : size;
}

} // namespace quillfen
