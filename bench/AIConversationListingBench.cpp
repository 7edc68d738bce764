// Listing the assistant's conversations: 500 stored conversations of 40 messages each, listed
// through an up-to-date summaries index (the common case: no file has changed since the last
// listing), and, for comparison, with the index gone so that every file is read and decoded.
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int conversationCount = 500;
constexpr int messagesPerConversation = 40;

class Workspace {
public:
    Workspace()
    {
        const quillfen::AIConversationStore store(m_folder.path());
        for (int i = 0; i < conversationCount; ++i) {
            quillfen::AIConversationRecord record;
            record.title = "Conversation " + std::to_string(i);
            record.createdAt = quillfen::Date::fromReference(7.5e8 + i * 60.0);
            record.updatedAt = record.createdAt + 3600;
            for (int m = 0; m < messagesPerConversation; ++m) {
                quillfen::AIChatMessage message;
                message.role = m % 2 ? quillfen::AIChatMessage::Role::assistant : quillfen::AIChatMessage::Role::user;
                message.text = std::string(400, static_cast<char>('a' + m % 26));
                record.messages.push_back(std::move(message));
            }
            (void)store.save(record);
        }
    }
    const std::filesystem::path& root() const { return m_folder.path(); }

private:
    quillfen::bench::ScratchFolder m_folder{"conversation-bench"};
};

void listingThroughTheIndex(benchmark::State& state)
{
    const Workspace workspace;
    const quillfen::AIConversationStore store(workspace.root());
    (void)store.listConversations();
    for (auto _ : state) {
        auto listed = store.listConversations();
        if (!listed || listed.value().size() != conversationCount) {
            state.SkipWithError("the listing failed");
            break;
        }
        benchmark::DoNotOptimize(listed);
    }
}

void listingWithoutAnIndex(benchmark::State& state)
{
    const Workspace workspace;
    const quillfen::AIConversationStore store(workspace.root());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(store.summaryIndexURL());
        state.ResumeTiming();
        auto listed = store.listConversations();
        if (!listed || listed.value().size() != conversationCount) {
            state.SkipWithError("the listing failed");
            break;
        }
        benchmark::DoNotOptimize(listed);
    }
}

} // namespace

BENCHMARK(listingThroughTheIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(listingWithoutAnIndex)->Unit(benchmark::kMillisecond);
