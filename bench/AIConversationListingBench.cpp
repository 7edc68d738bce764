// Listing the assistant's conversations: 500 stored conversations of 40 messages each, listed
// through an up-to-date summaries index (the common case: no file has changed since the last
// listing), and, for comparison, with the index gone so that every file is read and decoded.
// Saving one conversation among 500 and among 10,000 (with an up-to-date index): the cost of a save
// is the same whatever the number of conversations beside it, so the two come out alike.
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Conversations of a few messages, written as files and indexed by one listing.
class ManyConversations {
public:
    explicit ManyConversations(int count)
    {
        const quillfen::AIConversationStore store(m_folder.path());
        std::filesystem::create_directories(store.conversationsFolder());
        for (int i = 0; i < count; ++i) {
            quillfen::AIConversationRecord record = conversation(i);
            std::ofstream(store.fileURL(record.id), std::ios::binary) << record.encodedText();
        }
        (void)store.listConversations();
    }
    const std::filesystem::path& root() const { return m_folder.path(); }

    static quillfen::AIConversationRecord conversation(int i)
    {
        quillfen::AIConversationRecord record;
        record.id = QUuid(static_cast<uint>(i + 1), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
        record.title = "Conversation " + std::to_string(i);
        record.createdAt = quillfen::Date::fromReference(7.5e8 + i * 60.0);
        record.updatedAt = record.createdAt + 3600;
        for (int m = 0; m < 4; ++m) {
            quillfen::AIChatMessage message;
            message.role = m % 2 ? quillfen::AIChatMessage::Role::assistant : quillfen::AIChatMessage::Role::user;
            message.text = std::string(200, static_cast<char>('a' + m));
            record.messages.push_back(std::move(message));
        }
        return record;
    }

private:
    quillfen::bench::ScratchFolder m_folder{"conversation-save-bench"};
};

// One save (the conversation file written and synced, the index brought up to date) among
// `state.range(0)` stored conversations; the saved conversation gains a message each time.
void savingOneConversation(benchmark::State& state)
{
    const ManyConversations workspace(static_cast<int>(state.range(0)));
    const quillfen::AIConversationStore store(workspace.root());
    quillfen::AIConversationRecord record = ManyConversations::conversation(7);
    for (auto _ : state) {
        record.title = "Conversation 7, " + std::to_string(record.messages.size()) + " messages";
        record.messages.push_back(record.messages.front());
        if (record.messages.size() > 40) {
            record.messages.resize(4);
        }
        if (!store.save(record)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    auto listed = store.listConversations();
    if (!listed || listed.value().size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the saves did not reach the listing");
    }
}

} // namespace

BENCHMARK(savingOneConversation)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(listingThroughTheIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(listingWithoutAnIndex)->Unit(benchmark::kMillisecond);
