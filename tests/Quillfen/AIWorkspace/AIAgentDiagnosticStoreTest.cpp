#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"
#include "Quillfen/AIWorkspace/AIAgentDiagnosticRedaction.h"
#include "core/Iso8601.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace quillfen;

namespace diagnostic_store_test {

namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;

QUuid uuid(const char* text)
{
    return QUuid::fromString(QString::fromLatin1(text));
}

Date at(const char* iso8601)
{
    return *parseIso8601(iso8601);
}

const QUuid conversationA = uuid("AAAAAAAA-1111-4111-8111-111111111111");
const QUuid conversationB = uuid("BBBBBBBB-2222-4222-8222-222222222222");

AIAgentDiagnosticEvent event(const QUuid& conversation, Date timestamp, std::string detail)
{
    AIAgentDiagnosticEvent event;
    event.conversationID = conversation;
    event.timestamp = timestamp;
    event.source = "text";
    event.kind = AIAgentDiagnosticEventKind::toolProgress;
    event.detail = std::move(detail);
    return event;
}

std::vector<std::string> details(const std::vector<AIAgentDiagnosticEvent>& events)
{
    std::vector<std::string> out;
    for (const auto& event : events) {
        out.push_back(event.detail.value_or("-"));
    }
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text does not end with a line feed";
    return out;
}

class AIAgentDiagnosticStoreTest : public ::testing::Test {
protected:
    quillfen::testing::TemporaryDirectory folder;
    AIAgentDiagnosticStore store{fs::path(folder.path()) / "AI Workspace"};

    std::string logText() const { return readFile(store.eventLogURL().string()); }

    // A log of exactly `size` bytes of one old line.
    void writeLogOfSize(std::size_t size) const
    {
        ASSERT_TRUE(store.ensureDiagnosticsDirectory());
        writeFile(store.eventLogURL().string(), std::string(size - 1, 'x') + "\n");
    }

    std::vector<AIAgentDiagnosticEvent> eventsOf(const QUuid& conversation) const
    {
        auto events = store.eventsForConversation(conversation);
        EXPECT_TRUE(events) << (events ? "" : events.error().description());
        return events ? events.value() : std::vector<AIAgentDiagnosticEvent>{};
    }
};

TEST_F(AIAgentDiagnosticStoreTest, TheFirstEventCreatesTheLogWithOneSanitizedSortedLine)
{
    AIAgentDiagnosticEvent call;
    call.id = uuid("0F8E4C1A-5B6D-4E7F-8A9B-0C1D2E3F4A5B");
    call.schema = 9;
    call.timestamp = at("2026-12-13T20:15:30Z") + 0.75;
    call.conversationID = conversationA;
    call.turnID = uuid("cccccccc-3333-4333-8333-333333333333");
    call.source = "text";
    call.kind = AIAgentDiagnosticEventKind::toolCall;
    call.provider = "openAI";
    call.model = "gpt-5";
    call.action = "control_app";
    call.module = "calculator";
    call.command = "press";
    call.arguments = AIJSONValue::Object{
        {"b", AIJSONValue::number(3)},
        {"a", AIJSONValue::object({{"z", AIJSONValue::boolean(true)}, {"api_key", AIJSONValue::string("k")}})},
        {"c", AIJSONValue::number(0.5)},
    };
    call.detail = "token: \"kept\" Bearer abcdefghijklmnop";
    call.durationMilliseconds = 12;

    ASSERT_FALSE(fs::exists(store.diagnosticsDirectory()));
    ASSERT_TRUE(store.recordEvent(call));
    EXPECT_EQ(logText(),
        R"({"action":"control_app","arguments":{"a":{"api_key":"[REDACTED]","z":true},"b":3,"c":0.5},)"
        R"("command":"press","conversationID":"AAAAAAAA-1111-4111-8111-111111111111",)"
        R"("detail":"token: \"[REDACTED]\" Bearer [REDACTED]","durationMilliseconds":12,)"
        R"("id":"0F8E4C1A-5B6D-4E7F-8A9B-0C1D2E3F4A5B","kind":"tool_call","model":"gpt-5","module":"calculator",)"
        R"("provider":"openAI","schema":1,"source":"text","timestamp":"2026-12-13T20:15:30Z",)"
        R"("turnID":"CCCCCCCC-3333-4333-8333-333333333333"})"
        "\n");

    // Read back: the stored form, with the fraction of the second dropped.
    AIAgentDiagnosticEvent expected = sanitizedEvent(call);
    expected.timestamp = at("2026-12-13T20:15:30Z");
    EXPECT_EQ(eventsOf(conversationA), std::vector{expected});

    // The next one is appended as the second line.
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-12-13T20:15:31Z"), "second")));
    const auto written = lines(logText());
    ASSERT_EQ(written.size(), 2U);
    EXPECT_TRUE(
        written[1].starts_with(R"({"conversationID":"AAAAAAAA-1111-4111-8111-111111111111","detail":"second","id":")"))
        << written[1];
}

TEST_F(AIAgentDiagnosticStoreTest, RotatesAtTheByteThresholdBeforeWriting)
{
    // One byte below the threshold: the line goes into the same log.
    writeLogOfSize(1'999'999);
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-01-01T00:00:00Z"), "below")));
    EXPECT_FALSE(fs::exists(store.previousEventLogURL()));
    EXPECT_GT(fs::file_size(store.eventLogURL()), 2'000'000U);
    EXPECT_EQ(details(eventsOf(conversationA)), std::vector<std::string>{"below"});

    // The log has passed the threshold: the next event starts a new log.
    const std::string full = logText();
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-01-01T00:00:01Z"), "after")));
    EXPECT_EQ(readFile(store.previousEventLogURL().string()), full);
    EXPECT_EQ(lines(logText()).size(), 1U);
    EXPECT_EQ(details(eventsOf(conversationA)), (std::vector<std::string>{"below", "after"}));

    // Exactly at the threshold: moved aside, replacing the older generation, whose events are gone.
    writeLogOfSize(2'000'000);
    const std::string atThreshold = logText();
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-01-01T00:00:02Z"), "new")));
    EXPECT_EQ(readFile(store.previousEventLogURL().string()), atThreshold);
    EXPECT_EQ(details(eventsOf(conversationA)), std::vector<std::string>{"new"});
}

TEST_F(AIAgentDiagnosticStoreTest, ReadsOneConversationFromBothGenerationsInTimeOrder)
{
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:05Z"), "previous, later")));
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "previous, earlier")));
    ASSERT_TRUE(store.recordEvent(event(conversationB, at("2026-05-01T10:00:01Z"), "other conversation")));
    fs::rename(store.eventLogURL(), store.previousEventLogURL());
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:02Z"), "current, same second 1")));
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:02Z") + 0.9, "current, same second 2")));

    EXPECT_EQ(details(eventsOf(conversationA)),
        (std::vector<std::string>{
            "previous, earlier", "current, same second 1", "current, same second 2", "previous, later"}));
    EXPECT_EQ(details(eventsOf(conversationB)), std::vector<std::string>{"other conversation"});
    EXPECT_TRUE(eventsOf(QUuid::createUuid()).empty());
}

TEST_F(AIAgentDiagnosticStoreTest, SkipsDamagedLinesAndKeepsTheRest)
{
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "good 1")));
    const std::string good = logText();
    const std::string id = R"("id":"0F8E4C1A-5B6D-4E7F-8A9B-0C1D2E3F4A5B")";
    const std::string rest = R"("conversationID":"AAAAAAAA-1111-4111-8111-111111111111","source":"text")";
    const std::string time = R"("timestamp":"2026-05-01T10:00:01Z")";
    const std::vector<std::string> damaged{
        "{" + id + ",\"schema\":1," + time + "," + rest + ",\"kind\":\"tool_exploded\"}",
        "{" + id + ",\"schema\":1," + time + "," + rest + "}",
        "{\"schema\":1," + time + "," + rest + ",\"kind\":\"cancelled\"}",
        "{" + id + ",\"schema\":\"1\"," + time + "," + rest + ",\"kind\":\"cancelled\"}",
        "{" + id + ",\"schema\":1," + time + "," + rest + ",\"kind\":\"cancelled\",\"success\":\"yes\"}",
        "{" + id + ",\"schema\":1," + time + "," + rest + ",\"kind\":\"cancelled\",\"turnID\":\"not-a-uuid\"}",
        "{" + id + ",\"schema\":1,\"timestamp\":\"2026-05-01T10:00:01.5Z\"," + rest + ",\"kind\":\"cancelled\"}",
        "{" + id + ",\"schema\":1,\"timestamp\":800000000," + rest + ",\"kind\":\"cancelled\"}",
        "{" + id + ",\"schema\":1," + time + "," + rest + ",\"kind\":\"cancelled\",\"arguments\":[1]}",
        "{" + id + ",\"schema\":1," + time + "," + rest + ",\"kind\":\"cancelled\",\"durationMilliseconds\":1.5}",
        "{\"broken json",
        "[1,2,3]",
        "\r",
    };
    // Null optional members and unknown members are accepted.
    const std::string readable = "{" + id + ",\"schema\":1," + time + "," + rest
        + ",\"kind\":\"cancelled\",\"turnID\":null,\"detail\":null,\"extra\":{\"x\":1},\"durationMilliseconds\":2.0}";
    std::string text = good + "\n\n";
    for (const auto& line : damaged) {
        text += line + "\n";
    }
    text += readable + "\n\n";
    writeFile(store.eventLogURL().string(), text);
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:02Z"), "good 3")));

    const auto events = eventsOf(conversationA);
    EXPECT_EQ(details(events), (std::vector<std::string>{"good 1", "-", "good 3"}));
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1].kind, AIAgentDiagnosticEventKind::cancelled);
    EXPECT_FALSE(events[1].turnID.has_value());
    EXPECT_EQ(events[1].durationMilliseconds, 2);
}

TEST_F(AIAgentDiagnosticStoreTest, ALineThatIsNotUTF8IsSkippedAndTheRestKept)
{
    EXPECT_TRUE(eventsOf(conversationA).empty()); // no diagnostics folder at all
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "older")));
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:01Z"), "spoilt")));
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:02Z"), "newer")));
    // One byte of the middle line's detail becomes one that is never UTF-8.
    std::string text = logText();
    text[text.find("spoilt")] = '\xff';
    writeFile(store.previousEventLogURL().string(), text);
    fs::remove(store.eventLogURL());
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:03Z"), "current")));
    writeFile(store.eventLogURL().string(), logText() + "\xfe\xff\n");

    EXPECT_EQ(details(eventsOf(conversationA)), (std::vector<std::string>{"older", "newer", "current"}));
}

TEST_F(AIAgentDiagnosticStoreTest, ALogThatIsNotAFileFailsTheReadAtOnce)
{
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "good")));
    fs::remove(store.previousEventLogURL());
    fs::create_directory(store.previousEventLogURL());
    const auto events = store.eventsForConversation(conversationA);
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().description(), "The file \u201CAgentEvents.previous.jsonl\u201D couldn\u2019t be opened.");
}

TEST_F(AIAgentDiagnosticStoreTest, RemovesEverythingAndStartsAgain)
{
    EXPECT_TRUE(store.removeAllDiagnostics());
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "one")));
    fs::create_directories(store.reportsDirectory());
    writeFile((store.reportsDirectory() / "report.md").string(), "# report\n");
    writeFile(store.previousEventLogURL().string(), "\n");

    ASSERT_TRUE(store.removeAllDiagnostics());
    EXPECT_FALSE(fs::exists(store.diagnosticsDirectory()));
    EXPECT_TRUE(fs::exists(store.rootURL));
    EXPECT_TRUE(eventsOf(conversationA).empty());
    ASSERT_TRUE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:01Z"), "two")));
    EXPECT_EQ(details(eventsOf(conversationA)), std::vector<std::string>{"two"});
}

TEST_F(AIAgentDiagnosticStoreTest, FileSystemFailuresAreReportedNotThrown)
{
    // The workspace root is a file: nothing can be created under it.
    writeFile(store.rootURL.string(), "not a folder");
    const auto recorded = store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "lost"));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().kind, AIAgentDiagnosticError::Kind::file);
    EXPECT_EQ(recorded.error().file.operation, AIStoreFileError::Operation::createFolder);
    EXPECT_EQ(recorded.error().description(),
        "The file \u201CDiagnostics\u201D couldn\u2019t be saved in the folder \u201CAI Workspace\u201D.");
    EXPECT_TRUE(eventsOf(conversationA).empty());
}

TEST_F(AIAgentDiagnosticStoreTest, NeverWritesThroughALinkInPlaceOfTheLog)
{
    const std::string outside = folder.file("outside.txt");
    writeFile(outside, "untouched\n");
    ASSERT_TRUE(store.ensureDiagnosticsDirectory());
    fs::create_symlink(outside, store.eventLogURL());
    EXPECT_FALSE(store.recordEvent(event(conversationA, at("2026-05-01T10:00:00Z"), "lost")));
    EXPECT_EQ(readFile(outside), "untouched\n");
}

} // namespace diagnostic_store_test
