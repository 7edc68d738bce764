// Recall of the assistant's memories for a chat message over a full store (5,000 memories, the
// store's cap): the full-text query, ranking, budget and block, as the chat session asks for them
// (6 items, 6,000 characters). Three messages: an everyday one that matches a few memories, a broad
// one whose words are in most memories, and one that matches nothing.
#include "Quillfen/AIWorkspace/AIMemoryStore.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::array<const char*, 24> subjects{"green tea", "jazz piano", "long walks", "Rust", "the synth plugin",
    "a garden shed", "Italian food", "early mornings", "quiet cafés", "a podcast", "mountain biking", "the tax return",
    "dark roast coffee", "sci-fi novels", "the kitchen", "a birthday party", "tennis", "the photo archive",
    "a Linux laptop", "board games", "the budget sheet", "a violin", "sourdough bread", "a trip to Lisbon"};
constexpr std::array<const char*, 8> details{"on weekends", "with friends", "for work", "after dinner",
    "in the evening", "when travelling", "at home", "since last year"};

// Builds `count` candidates by cycling through the word lists, the same ones in each run, so
// timings stay comparable. Number 30 takes form 0, subject 6 and detail 1: "The user prefers
// Italian food with friends #30."
std::vector<quillfen::AIMemoryCandidate> memories(int count)
{
    using quillfen::AIMemoryKind;
    const std::array<std::pair<AIMemoryKind, const char*>, 5> forms{{
        {AIMemoryKind::preference, "The user prefers "},
        {AIMemoryKind::project, "The user is working on "},
        {AIMemoryKind::decision, "Decision: keep "},
        {AIMemoryKind::commitment, "Open work: sort out "},
        {AIMemoryKind::profile, "The user knows a lot about "},
    }};
    std::vector<quillfen::AIMemoryCandidate> out;
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const auto& [kind, prefix] = forms[index % forms.size()];
        quillfen::AIMemoryCandidate candidate;
        candidate.kind = kind;
        // The detail moves on only after all 24 subjects have passed. Form, subject and detail
        // together repeat after 960 candidates, so the number at the end is what keeps the texts
        // distinct.
        candidate.value = prefix + std::string(subjects[index % subjects.size()]) + " "
            + details[(index / subjects.size()) % details.size()] + " #" + std::to_string(i) + ".";
        candidate.confidence = 0.8;
        out.push_back(std::move(candidate));
    }
    return out;
}

class FullStore {
public:
    FullStore()
        : m_store(m_folder.path())
    {
        auto written = m_store.ingest(memories(quillfen::AIMemoryStore::maximumRows));
        // Ends the program when any row is missing, since a smaller store would yield timings for
        // a lighter load.
        if (!written || written.value().size() != quillfen::AIMemoryStore::maximumRows) {
            std::abort();
        }
    }

    quillfen::AIMemoryStore& store() { return m_store; }

private:
    // Has to be declared before the store: the store is built from the folder's path, and it is
    // destroyed first, before the folder is removed.
    quillfen::bench::ScratchFolder m_folder{"quillfen-memory-bench"};
    quillfen::AIMemoryStore m_store;
};

// Filled on the first call and then shared by the three benchmarks, so the costly ingest runs once
// per process however often the library calls a benchmark function.
FullStore& fullStore()
{
    static FullStore store;
    return store;
}

void recall(benchmark::State& state, const char* message)
{
    // Fetched ahead of the loop, which keeps the first call's filling of the store out of the
    // measured time.
    auto& store = fullStore().store();
    std::size_t items = 0;
    for (auto _ : state) {
        auto retrieval = store.retrieveMemories(message, std::nullopt, 6, 6000);
        if (!retrieval) {
            state.SkipWithError(retrieval.error().description().c_str());
            return;
        }
        items = retrieval.value().items.size();
        benchmark::DoNotOptimize(retrieval);
    }
    // Reports how many items the last iteration brought back, so a change in speed can be told
    // from a change in what was found.
    state.counters["items"] = static_cast<double>(items);
}

void BM_RecallEveryday(benchmark::State& state)
{
    // Names two of the 24 subjects, sourdough bread and the birthday party; among 5,000 memories
    // each of them occurs 208 times.
    recall(state, "Can you suggest a sourdough bread recipe for the birthday party on Saturday?");
}
BENCHMARK(BM_RecallEveryday)->Unit(benchmark::kMicrosecond);

void BM_RecallBroad(benchmark::State& state)
{
    // Shares a word with each of the five forms: "user" with three, "keep" with decisions, "open"
    // and "work" with commitments.
    recall(state, "What do you know about the user and the work they keep open?");
}
BENCHMARK(BM_RecallBroad)->Unit(benchmark::kMicrosecond);

void BM_RecallNoMatch(benchmark::State& state)
{
    // None of these words occurs in the generated texts, so this times a query without hits.
    recall(state, "Explain quantum chromodynamics briefly.");
}
BENCHMARK(BM_RecallNoMatch)->Unit(benchmark::kMicrosecond);

} // namespace
