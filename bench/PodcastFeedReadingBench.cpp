// Reading a podcast feed, against Python's ElementTree (the C parser building the document's tree) and
// feedparser on the same bytes in the same run, both sides pinned to the same processor:
// - well-formed feeds of 100, 2,000 and 10,000 episodes written the way hosting services write them
//   (iTunes fields, show notes as HTML in CDATA given both as the description and as content:encoded,
//   HTML entities in the notes); goal at 10,000: at most 1.5 x ElementTree (elementtree_x), reported
//   beside feedparser (feedparser_x);
// - a 5 MB feed that is not well-formed, in the two ways real feeds are not: HTML entities that XML does
//   not know and bare ampersands in plain text (read again once mended), one damaged episode among the
//   rest (the rest read item by item), and both in the last episode, the worst place; goal: at most 2 x
//   the same feed written well-formed (wellformed_x), reported beside feedparser, which reads it with its
//   own lenient parser;
// - in fresh processes, each reading its process's first and only one: the 2,000-episode feed and one as
//   long written by Django's feed generator (python3-feedgenerator: show notes escaped, not in CDATA),
//   against ElementTree (fresh_elementtree_x; goal at most 1.5) and bare expat with no handlers
//   (fresh_expat_x), the median of three processes each.
// Each side's figure is the median processor time of several readings, ours and ElementTree's taken in
// turn so that both see the same machine. A feed is read once by a program that has just started, as it is
// when the application starts, so the well-formed feeds are also read by this program started again for
// one reading (fresh_ms, fresh_vs_warm_elementtree_x against ElementTree's readings in one process). The feeds are
// written at run time into a private temporary folder, removed at the end.

#include "Quillfen/Podcasts/PodcastFeedParser.h"
#include "bench/BenchSupport.h"
#include "core/CLocaleNumbers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

using namespace quillfen;

// One episode as hosting services write it; `plainEntities` puts HTML entities and a bare ampersand in
// the plain-text fields, as hand-written feeds do.
std::string episode(int n, bool plainEntities, bool damaged)
{
    const std::string number = std::to_string(n);
    // The show notes, given twice as hosting services do: as the description and as the full notes.
    const std::string notes = "<p>In this episode we talk about <b>tides</b>, the moon&nbsp;&amp; the "
                              "people who measure them &mdash; with &ldquo;quotes&rdquo; from the harbour master.</p>"
                              "<p><a href=\"https://example.invalid/notes/"
        + number
        + "\">Show notes</a> &middot; <a href=\"https://example.invalid/support\">Support the show</a></p>"
          "<ul><li>00:00 Introduction</li><li>04:30 Spring tides &amp; neap tides</li><li>21:10 The tide "
          "tables of 1850</li><li>48:00 Listener questions</li></ul><script>track("
        + number + ")</script>";
    const bool last = damaged && n == 1; // the worst: mended, and damaged after that
    plainEntities = plainEntities || last;
    std::string item = "  <item>\n    <title>Episode " + number
        + (plainEntities ? ": Tides &amp; the moon&nbsp;&mdash; R&D at sea</title>\n"
                         : ": Tides &amp; the moon &#8212; R&amp;D at sea</title>\n")
        + "    <itunes:title>Tides and the moon</itunes:title>\n"
          "    <itunes:episodeType>full</itunes:episodeType>\n"
          "    <description><![CDATA["
        + notes
        + "]]></description>\n"
          "    <content:encoded><![CDATA["
        + notes + "<p>Music by the harbour band.</p>"
        + "]]></content:encoded>\n"
          "    <itunes:summary>In this episode we talk about tides, the moon and the people who measure "
          "them.</itunes:summary>\n"
          "    <guid isPermaLink=\"false\">harbour-episode-"
        + number + "</guid>\n    <pubDate>Tue, " + std::to_string(1 + n % 28) + " Jan " + std::to_string(1990 + n % 35)
        + " 10:00:00 +0000</pubDate>\n"
          "    <itunes:duration>1:02:03</itunes:duration>\n"
          "    <itunes:explicit>false</itunes:explicit>\n"
          "    <itunes:image href=\"https://example.invalid/episodes/"
        + number + ".jpg\"/>\n    <enclosure url=\"https://example.invalid/audio/episode-" + number
        + ".mp3\" length=\"48213400\" type=\"audio/mpeg\"/>\n";
    if (damaged) {
        item += "    <itunes:subtitle>A stray <b>bold</itunes:subtitle>\n";
    }
    return item + "  </item>\n";
}

std::string feedOf(int episodes, bool plainEntities = false, int damagedAt = -1)
{
    std::string feed
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
          "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
          "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
          "  <title>Harbour Radio</title>\n"
          "  <link>https://example.invalid/</link>\n"
          "  <atom:link href=\"https://example.invalid/feed.xml\" rel=\"self\" type=\"application/rss+xml\"/>\n"
          "  <description>Conversations about the sea.</description>\n"
          "  <itunes:author>Dock Workers</itunes:author>\n"
          "  <itunes:image href=\"https://example.invalid/cover.jpg\"/>\n"
          "  <language>en</language>\n";
    for (int n = episodes; n >= 1; --n) {
        feed += episode(n, plainEntities, n == damagedAt);
    }
    return feed + "</channel>\n</rss>\n";
}

// The episodes needed for a feed of about `bytes` bytes.
int episodesFor(std::size_t bytes)
{
    return static_cast<int>(bytes / episode(1000, false, false).size());
}

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// This thread, and the peers it starts, on the processor it runs on now.
void pinToThisProcessor()
{
    static const bool pinned = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(::sched_getcpu(), &set);
        return ::sched_setaffinity(0, sizeof set, &set) == 0;
    }();
    (void)pinned;
}

constexpr const char* readOnceVariable = "QUILLFEN_FEED_BENCH_READ_ONCE";

// Started again with the variable naming a feed: reads it once, prints the processor seconds the reading
// took and ends before the benchmarks run. (glibc hands constructors the arguments.)
__attribute__((constructor)) void readOnceWhenAsked(int, char**, char**)
{
    const char* path = std::getenv(readOnceVariable);
    if (path == nullptr) {
        return;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string feed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const double start = threadSeconds();
    const auto parsed = PodcastFeedParser::parse(feed, "https://example.invalid/feed.xml");
    const double seconds = threadSeconds() - start;
    const std::string line
        = formatCNumbers("%.9f %zu\n", seconds, parsed ? parsed.value().episodes.size() : std::size_t{0});
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    ::_exit(0);
}

// The processor seconds of one reading of the file by this program started again; 0 when it did not read
// the `episodes`.
double freshSeconds(const std::string& path, std::size_t episodes)
{
    std::error_code failed;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
    if (failed) {
        return 0;
    }
    const std::string command = std::string(readOnceVariable) + "=" + path + " " + program + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const bool succeeded = ::pclose(pipe) == 0;
    if (!read || !succeeded) {
        return 0;
    }
    const std::string text(line);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos || std::stoul(text.substr(space + 1)) != episodes) {
        return 0;
    }
    return readCDouble(text.substr(0, space).c_str());
}

constexpr const char* peerScript = R"(import statistics, sys, time
path, which, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
if which == 'generate':
    # A feed of `runs` episodes as Django's feed generator writes it, to the path.
    import feedgenerator
    feed = feedgenerator.Rss201rev2Feed(title='Harbour Radio', link='https://example.invalid/',
        description='Conversations about the sea.', language='en')
    notes = ('<p>In this episode we talk about <b>tides</b>, the moon &amp; the people who measure them '
        '&mdash; with &ldquo;quotes&rdquo; from the harbour master.</p><p><a href="https://example.invalid/'
        'notes/%d">Show notes</a></p><ul><li>00:00 Introduction</li><li>04:30 Spring tides &amp; neap tides'
        '</li><li>21:10 The tide tables of 1850</li><li>48:00 Listener questions</li></ul>')
    for n in range(runs, 0, -1):
        feed.add_item(title='Episode %d: Tides & the moon' % n, link='https://example.invalid/%d' % n,
            description=notes % n, unique_id='harbour-episode-%d' % n, author_name='Dock Workers',
            enclosure=feedgenerator.Enclosure('https://example.invalid/audio/episode-%d.mp3' % n,
                '48213400', 'audio/mpeg'))
    with open(path, 'w', encoding='utf-8') as out:
        feed.write(out, 'utf-8')
    print(0)
    sys.exit(0)
data = open(path, 'rb').read()
if which == 'elementtree':
    import xml.etree.ElementTree as ET
    read = lambda: ET.fromstring(data)
elif which == 'expat':
    import pyexpat
    read = lambda: pyexpat.ParserCreate().Parse(data, True)
else:
    import feedparser
    read = lambda: feedparser.parse(data)
times = []
for _ in range(runs):
    start = time.process_time()
    read()
    times.append(time.process_time() - start)
print(statistics.median(times))
)";

struct Folder {
    bench::ScratchFolder folder{"podcast-feed-bench"};
    std::string script = (folder.path() / "peer.py").string();
    Folder() { std::ofstream(script) << peerScript; }
};

Folder& folder()
{
    static Folder made;
    return made;
}

// The median processor seconds of `runs` readings by the Python peer `which` ("elementtree", "expat",
// "feedparser") of the file; 0 when it did not run.
double peerSeconds(const std::string& path, const char* which, int runs)
{
    const std::string command = "/usr/bin/python3 " + folder().script + " " + path + " " + which + " "
        + std::to_string(runs) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const bool succeeded = ::pclose(pipe) == 0;
    return read && succeeded ? readCDouble(line) : 0;
}

std::string written(const std::string& name, const std::string& feed)
{
    const std::string path = (folder().folder.path() / name).string();
    std::ofstream(path, std::ios::binary) << feed;
    return path;
}

// Our reading of the feed, timed per reading; the median. With a `peer`, each reading is followed by the
// peer's (`peerTimes`).
double ourSeconds(benchmark::State& state, const std::string& feed, std::size_t episodes,
    const std::function<double()>& peer = {}, std::vector<double>* peerTimes = nullptr)
{
    std::vector<double> times;
    for (auto _ : state) {
        const double start = threadSeconds();
        auto parsed = PodcastFeedParser::parse(feed, "https://example.invalid/feed.xml");
        times.push_back(threadSeconds() - start);
        if (!parsed || parsed.value().episodes.size() != episodes) {
            state.SkipWithError("the feed did not read whole");
            return 0;
        }
        benchmark::DoNotOptimize(parsed);
        if (peer) {
            state.PauseTiming();
            peerTimes->push_back(peer());
            state.ResumeTiming();
        }
    }
    return bench::median(times);
}

// The median of three fresh processes' readings of the file: ours (`peer` null) or the peer's.
double freshMedian(const std::string& path, std::size_t episodes, const char* peer = nullptr)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        times.push_back(peer != nullptr ? peerSeconds(path, peer, 1) : freshSeconds(path, episodes));
    }
    return bench::median(times);
}

int peerRuns(std::size_t bytes, int most)
{
    return bytes > 4'000'000 ? 1 : std::min(most, static_cast<int>(20'000'000 / std::max<std::size_t>(bytes, 1)) + 1);
}

void wellFormedFeed(benchmark::State& state)
{
    pinToThisProcessor();
    const int count = static_cast<int>(state.range(0));
    const std::string feed = feedOf(count);
    const std::string path = written("feed-" + std::to_string(count) + ".xml", feed);
    std::vector<double> elementTreeTimes;
    const int runs = peerRuns(feed.size(), 9);
    const double ours = ourSeconds(
        state, feed, static_cast<std::size_t>(count), [&] { return peerSeconds(path, "elementtree", runs); },
        &elementTreeTimes);
    const double elementTree = bench::median(elementTreeTimes);
    const double feedparser = peerSeconds(path, "feedparser", peerRuns(feed.size(), 3));
    std::vector<double> freshTimes;
    for (int run = 0; run < 3; ++run) {
        freshTimes.push_back(freshSeconds(path, static_cast<std::size_t>(count)));
    }
    const double fresh = bench::median(freshTimes);
    state.counters["feed_MB"] = static_cast<double>(feed.size()) / 1e6;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["fresh_ms"] = fresh * 1e3;
    state.counters["fresh_vs_warm_elementtree_x"] = elementTree > 0 ? fresh / elementTree : 0;
    state.counters["elementtree_ms"] = elementTree * 1e3;
    state.counters["elementtree_x"] = elementTree > 0 ? ours / elementTree : 0;
    state.counters["feedparser_x"] = feedparser > 0 ? ours / feedparser : 0;
}

// range(0): 0 for the mended entities, 1 for the damaged episode, 2 for both in the last episode.
void illFormedFeed(benchmark::State& state)
{
    pinToThisProcessor();
    const bool damaged = state.range(0) >= 1;
    const int count = episodesFor(5'000'000);
    const std::string feed = feedOf(count, state.range(0) == 0, damaged ? (state.range(0) == 2 ? 1 : count / 2) : -1);
    const std::string path = written("ill-formed-" + std::to_string(state.range(0)) + ".xml", feed);
    // The damaged episode is left out.
    const double ours = ourSeconds(state, feed, static_cast<std::size_t>(damaged ? count - 1 : count));
    const std::string wellFormed = feedOf(count);
    std::vector<double> wellFormedTimes;
    for (int run = 0; run < 5; ++run) {
        const double start = threadSeconds();
        benchmark::DoNotOptimize(PodcastFeedParser::parse(wellFormed, "https://example.invalid/feed.xml"));
        wellFormedTimes.push_back(threadSeconds() - start);
    }
    const double wellFormedSeconds = bench::median(wellFormedTimes);
    const double feedparser = peerSeconds(path, "feedparser", 1);
    state.counters["feed_MB"] = static_cast<double>(feed.size()) / 1e6;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["wellformed_ms"] = wellFormedSeconds * 1e3;
    state.counters["wellformed_x"] = wellFormedSeconds > 0 ? ours / wellFormedSeconds : 0;
    state.counters["feedparser_x"] = feedparser > 0 ? ours / feedparser : 0;
}

// range(0): 0 for the feed written as hosting services write it, 1 for Django's feed generator's.
void freshFeed(benchmark::State& state)
{
    pinToThisProcessor();
    const int count = 2000;
    std::string path = (folder().folder.path() / "generated.xml").string();
    if (state.range(0) == 0) {
        path = written("fresh-" + std::to_string(count) + ".xml", feedOf(count));
    } else {
        (void)peerSeconds(path, "generate", count);
        if (!std::filesystem::exists(path)) {
            state.SkipWithError("python3-feedgenerator did not write the feed");
            return;
        }
    }
    double ours = 0;
    double elementTree = 0;
    double expat = 0;
    for (auto _ : state) {
        ours = freshMedian(path, static_cast<std::size_t>(count));
        elementTree = freshMedian(path, 0, "elementtree");
        expat = freshMedian(path, 0, "expat");
    }
    if (ours == 0) {
        state.SkipWithError("the feed did not read whole");
        return;
    }
    state.counters["feed_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["fresh_ms"] = ours * 1e3;
    state.counters["fresh_elementtree_ms"] = elementTree * 1e3;
    state.counters["fresh_expat_ms"] = expat * 1e3;
    state.counters["fresh_elementtree_x"] = elementTree > 0 ? ours / elementTree : 0;
    state.counters["fresh_expat_x"] = expat > 0 ? ours / expat : 0;
}

} // namespace

BENCHMARK(wellFormedFeed)->Arg(100)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(wellFormedFeed)->Arg(2000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(wellFormedFeed)->Arg(10000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(illFormedFeed)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(illFormedFeed)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(illFormedFeed)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(freshFeed)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(freshFeed)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
