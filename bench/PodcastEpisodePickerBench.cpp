// Opening the podcast card's episode picker: the list is made when the feed changes, so opening it
// costs the same for a feed of 10,000 episodes as for one of 100 (the peer in the same run). Changing
// the feed, which makes the list anew, is measured beside it.
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastPlayer.h"
#include "Quillfen/Podcasts/Views/DesktopPodcastModule.h"
#include "Quillfen/Podcasts/Views/PodcastEpisodePicker.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

namespace {

// A player that plays nothing.
class SilentPlayer final : public quillfen::PodcastPlayer {
public:
    std::shared_ptr<quillfen::PodcastPlayerItem> makeItem(const std::string& url) override
    {
        return std::make_shared<quillfen::PodcastPlayerItem>(url);
    }
    // The item is dropped, and the observer below likewise, so no playback progress is reported
    // while the card is measured.
    void replaceCurrentItem(std::shared_ptr<quillfen::PodcastPlayerItem>) override { }
    void play() override { }
    void pause() override { }
    void seek(double) override { }
    double rate() const override { return 0; }
    double currentTime() const override { return 0; }
    void setTimeObserver(TimeObserver) override { }
    QCoro::Task<std::optional<double>> loadDuration(std::shared_ptr<quillfen::PodcastPlayerItem>) override
    {
        // The co_return makes this a coroutine; it ends at once with no duration known.
        co_return std::nullopt;
    }
};

// Numbers run downwards, so feedOf(100, "e") starts with e100 and ends with e1. The prefix goes
// into the id and the address but not the title, so feeds with different prefixes share no id.
std::vector<quillfen::PodcastEpisode> feedOf(int count, const std::string& prefix)
{
    std::vector<quillfen::PodcastEpisode> episodes;
    episodes.reserve(static_cast<std::size_t>(count));
    for (int i = count; i >= 1; --i) {
        quillfen::PodcastEpisode episode;
        episode.id = prefix + std::to_string(i);
        episode.title = "Episode " + std::to_string(i) + ": a conversation about tides and the moon";
        episode.audioURL = "https://example.invalid/" + episode.id + ".mp3";
        episodes.push_back(std::move(episode));
    }
    return episodes;
}

// The order of the members matters: the catcher is given a plain pointer to the settings store,
// and the card is built on the catcher and the clock. Destruction runs backwards, so the card goes
// first and the store outlives the catcher.
struct Card {
    Card()
    {
        // A widget may be made only once the application exists. The members are initialised
        // before this body runs, which is why the card is a pointer filled in here.
        quillfen::bench::ensureOffscreenApplication<QApplication>("podcast-picker-bench", runtime.path());
        card = std::make_unique<quillfen::DesktopPodcastModule>(
            catcher, clock, quillfen::DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
        card->resize(330, card->height());
        card->show();
    }
    quillfen::bench::ScratchFolder runtime{"podcast-picker-runtime"};
    quillfen::ManualClock clock;
    std::unique_ptr<quillfen::SettingsStore> defaults = quillfen::SettingsStore::inMemory();
    quillfen::PodcastCatcherModel catcher{defaults.get(), nullptr, std::make_unique<SilentPlayer>()};
    std::unique_ptr<quillfen::DesktopPodcastModule> card;
};

void openingTheEpisodePicker(benchmark::State& state)
{
    Card card;
    // Set before the loop, so this assignment is not in the measured time.
    card.catcher.episodes = feedOf(static_cast<int>(state.range(0)), "e");
    auto* picker = card.card->findChild<QToolButton*>(QStringLiteral("episodePicker"));
    for (auto _ : state) {
        picker->click();
        // Handles the events the click left waiting, so that their work counts as part of opening.
        QCoreApplication::processEvents();
        // Closes the popup so that the next click opens it again; the hiding is timed too.
        card.card->episodePopup()->hide();
    }
}

void changingTheFeed(benchmark::State& state)
{
    Card card;
    const auto first = feedOf(static_cast<int>(state.range(0)), "a");
    const auto second = feedOf(static_cast<int>(state.range(0)), "b");
    bool flip = false;
    for (auto _ : state) {
        // Takes a, b, a and so on: each assignment brings ids that differ from those in place, so
        // it is a real change of feed.
        card.catcher.episodes = (flip = !flip) ? first : second;
    }
}

} // namespace

// The argument is the episode count that state.range(0) returns. Similar times for 100 and 10,000
// show that opening does not depend on the feed's length.
BENCHMARK(openingTheEpisodePicker)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(changingTheFeed)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
