#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIChat/AINativeTools.h"

#include "AIChatTestSupport.h"

#include <QUrl>

#include <filesystem>

using namespace quillfen;
using quillfen::testing::aichatJsonFixture;
using quillfen::testing::chatErrorOf;

namespace {

AIChatMessage message(
    AIChatMessage::Role role, std::string text, std::optional<std::vector<AIChatAttachment>> attachments = {})
{
    AIChatMessage m;
    m.role = role;
    m.text = std::move(text);
    m.attachments = std::move(attachments);
    return m;
}

AIChatAttachment attachment(AIChatAttachment::Kind kind, std::string path, std::string mime, std::optional<bool> input)
{
    AIChatAttachment a;
    a.kind = kind;
    a.relativePath = std::move(path);
    a.displayName = "shown";
    a.mimeType = std::move(mime);
    a.modelInput = input;
    return a;
}

constexpr auto image = AIChatAttachment::Kind::image;
constexpr auto file = AIChatAttachment::Kind::file;
constexpr auto user = AIChatMessage::Role::user;
constexpr auto assistant = AIChatMessage::Role::assistant;

std::string modelFor(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return "  gpt-5.6 \n";
    case AIProvider::xAI:
        return "grok-4.3";
    case AIProvider::anthropic:
        return "claude-opus-5";
    }
    return {};
}

// Compares a built request with a fixture {method, path, timeout_seconds, headers, body}.
void expectMatchesFixture(const HttpRequest& request, const std::string& fixture)
{
    nlohmann::json expected = aichatJsonFixture(fixture);
    auto& body = expected["body"];
    if (body.contains("tools")) {
        nlohmann::json tools = aichatJsonFixture("native_tools_chat_completions.json");
        for (auto& tool : tools) {
            tool["function"]["description"]
                = nativeChatCompletionsTools()[static_cast<std::size_t>(
                                                   nativeToolPriority(tool["function"]["name"].get<std::string>()))]
                      .function.description;
            if (tool["function"]["parameters"] == "SYNTH_SEQUENCE_PARAMETERS") {
                tool["function"]["parameters"] = nlohmann::json::parse(quillfen::testing::readFile(
                    std::string(QUILLFEN_FIXTURES_DIR) + "/synthstudio/synth_sequence_tool_parameters.json"));
            }
        }
        if (body["tools"] == "NATIVE_ANTHROPIC_TOOLS") {
            nlohmann::json anthropic = nlohmann::json::array();
            for (const auto& tool : tools) {
                anthropic.push_back(
                    {{"name", tool["function"]["name"]}, {"description", tool["function"]["description"]},
                        {"input_schema", tool["function"]["parameters"]}});
            }
            tools = anthropic;
        }
        body["tools"] = tools;
    }
    EXPECT_EQ(request.method, expected["method"].get<std::string>()) << fixture;
    EXPECT_EQ(QUrl(QString::fromStdString(request.url)).path().toStdString(), expected["path"].get<std::string>());
    EXPECT_EQ(request.timeout, std::chrono::seconds(expected["timeout_seconds"].get<int>()));
    EXPECT_FALSE(request.followRedirects);
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : request.headers) {
        headers[name] = value;
    }
    EXPECT_EQ(nlohmann::json(headers), expected["headers"]) << fixture;
    const nlohmann::json actual = nlohmann::json::parse(request.body);
    EXPECT_EQ(actual, body) << fixture << "\n" << nlohmann::json::diff(body, actual).dump(1);
}

class AIProviderRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::path(m_temp.path()) / "AI Workspace";
        std::filesystem::create_directories(m_root / "Projects" / "p");
        write("Projects/p/a.png", "PNGDATA1");
        write("Projects/p/b.webp", "WEBP");
        write("Projects/p/c.jpg", "JPEGBYTES");
        write("Projects/p/d.gif", "GIF");
        quillfen::testing::writeFile(m_temp.file("outside.png"), "OUT");
    }

    void write(const std::string& relative, const std::string& contents)
    {
        quillfen::testing::writeFile((m_root / relative).string(), contents);
    }

    quillfen::testing::TemporaryDirectory m_temp;
    std::filesystem::path m_root;
};

} // namespace

TEST_F(AIProviderRequestTest, TextRequestsMatchTheirFixtures)
{
    const std::vector<AIChatMessage> transcript{
        message(user, "First question"), message(assistant, "First answer"), message(user, "Second question")};
    std::vector<DesktopTodoItem> todos(2);
    todos[0].text = "Buy milk";
    todos[1].text = "Call\nmom";
    todos[1].isCompleted = true;
    const std::vector<std::pair<AIProvider, std::string>> table{{AIProvider::openAI, "requests/openai_text.json"},
        {AIProvider::xAI, "requests/xai_text.json"}, {AIProvider::anthropic, "requests/anthropic_text.json"}};
    for (const auto& [provider, fixture] : table) {
        const auto request = makeProviderRequest(provider, modelFor(provider), AIReasoningLevel::xhigh,
            " sk-test-123\n", transcript, todos, "  Be brief.  ", 2, m_root, false);
        ASSERT_TRUE(request.ok()) << errorDescription(request.error());
        expectMatchesFixture(request.value(), fixture);
    }
}

TEST_F(AIProviderRequestTest, ToolAndImageRequestsMatchTheirFixtures)
{
    const std::vector<AIChatMessage> transcript{
        message(user, "Look at these",
            std::vector{attachment(image, "Projects/p/a.png", "image/png", true),
                attachment(image, "Projects/p/d.gif", "image/gif", true),
                attachment(image, "Projects/p/c.jpg", "image/jpeg", true)}),
        message(
            assistant, "Here is my sketch", std::vector{attachment(image, "Projects/p/b.webp", "image/webp", true)}),
        message(user, "", std::vector{attachment(image, "Projects/p/c.jpg", "image/jpeg", true)}),
        message(user, "And this file?",
            std::vector{attachment(file, "Projects/p/a.png", "image/png", true),
                attachment(image, "Projects/p/a.png", "image/png", std::nullopt)}),
        message(user, "Sneaky",
            std::vector{attachment(image, "../outside.png", "image/png", true),
                attachment(image, "Projects/p/a.png", "image/PNG", true)}),
    };
    const std::vector<std::pair<AIProvider, std::string>> table{
        {AIProvider::openAI, "requests/openai_tools_images.json"}, {AIProvider::xAI, "requests/xai_tools_images.json"},
        {AIProvider::anthropic, "requests/anthropic_tools_images.json"}};
    for (const auto& [provider, fixture] : table) {
        const auto request = makeProviderRequest(provider, modelFor(provider), AIReasoningLevel::low, "sk-test-123",
            transcript, {}, " \n ", std::nullopt, m_root, true);
        ASSERT_TRUE(request.ok()) << errorDescription(request.error());
        expectMatchesFixture(request.value(), fixture);
    }
}

TEST_F(AIProviderRequestTest, ChecksInputsInOrder)
{
    const std::vector<AIChatMessage> one{message(user, "hi")};
    const auto check = [](const Result<HttpRequest, AIProviderError>& result, AIChatError::Case expected) {
        ASSERT_FALSE(result.ok());
        ASSERT_TRUE(chatErrorOf(result.error()));
        EXPECT_EQ(chatErrorOf(result.error())->kind, expected);
    };
    check(makeProviderRequest(AIProvider::openAI, " \n", AIReasoningLevel::low, "", {}, {}, "", {}, {}, false),
        AIChatError::Case::missingModel);
    check(makeProviderRequest(AIProvider::openAI, "m", AIReasoningLevel::low, " \t", {}, {}, "", {}, {}, false),
        AIChatError::Case::missingAPIKey);
    check(makeProviderRequest(AIProvider::anthropic, "m", AIReasoningLevel::low, "k", {}, {}, "", {}, {}, false),
        AIChatError::Case::emptyConversation);
}

// A server on this computer takes requests without a key, and is sent no key header; a real service is
// never asked without one.
TEST_F(AIProviderRequestTest, AServerOnThisComputerIsAskedWithoutAKey)
{
    const std::vector<AIChatMessage> one{message(user, "hi")};
    for (const AIProvider provider : {AIProvider::openAI, AIProvider::anthropic}) {
        SCOPED_TRACE(std::string(rawValue(provider)));
        AIProviderEndpoints::resetToDefaults();
        EXPECT_FALSE(AIProviderEndpoints::isOnThisComputer(provider));
        const auto remote = makeProviderRequest(provider, "m", AIReasoningLevel::low, "", one, {}, "", {}, {}, false);
        ASSERT_FALSE(remote.ok());
        EXPECT_EQ(chatErrorOf(remote.error())->kind, AIChatError::Case::missingAPIKey);

        // The address the user gave (a setting), not a stand-in for the provider's own service.
        const auto given = [provider](const char* key) {
            return std::string(key) == AIProviderEndpoints::settingKey(provider)
                ? std::optional<std::string>("http://127.0.0.1:11434")
                : std::nullopt;
        };
        ASSERT_TRUE(AIProviderEndpoints::configure(given).empty());
        EXPECT_TRUE(AIProviderEndpoints::isOnThisComputer(provider));
        const auto local = makeProviderRequest(provider, "m", AIReasoningLevel::low, " ", one, {}, "", {}, {}, false);
        ASSERT_TRUE(local.ok()) << errorDescription(local.error());
        EXPECT_EQ(local.value().url, chatEndpointURL(provider));
        EXPECT_FALSE(local.value().header("Authorization"));
        EXPECT_FALSE(local.value().header("x-api-key"));
        const auto keyed = makeProviderRequest(provider, "m", AIReasoningLevel::low, "k1", one, {}, "", {}, {}, false);
        ASSERT_TRUE(keyed.ok());
        EXPECT_TRUE(keyed.value().header(provider == AIProvider::anthropic ? "x-api-key" : "Authorization"))
            << "a key given is still sent";
    }
    AIProviderEndpoints::resetToDefaults();
}

TEST_F(AIProviderRequestTest, MessageWindow)
{
    std::vector<AIChatMessage> thirty;
    for (int i = 1; i <= 30; ++i) {
        thirty.push_back(message(i % 2 ? user : assistant, "m" + std::to_string(i)));
    }
    const auto contents = [&](std::optional<int> limit, AIProvider provider) {
        const auto request = makeProviderRequest(
            provider, "m", AIReasoningLevel::medium, "k", thirty, {}, "", limit, std::nullopt, false);
        std::vector<std::string> out;
        const nlohmann::json body = nlohmann::json::parse(request.value().body);
        for (const auto& entry : body["messages"]) {
            out.push_back(entry["content"].get<std::string>());
        }
        return out;
    };
    const auto window = contents(24, AIProvider::openAI);
    ASSERT_EQ(window.size(), 25u);
    EXPECT_TRUE(window.front().starts_with("Zentrova todo-list context"));
    EXPECT_EQ(window[1], "m7");
    EXPECT_EQ(window.back(), "m30");
    EXPECT_EQ(contents(0, AIProvider::anthropic), std::vector<std::string>{"m30"});
    EXPECT_EQ(contents(1, AIProvider::anthropic), std::vector<std::string>{"m30"});
    EXPECT_EQ(contents(std::nullopt, AIProvider::anthropic).size(), 30u);
}

TEST_F(AIProviderRequestTest, ImageSizeLimits)
{
    write("Projects/p/exact.png", std::string(maximumProviderImageBytes, 'x'));
    write("Projects/p/over.png", std::string(maximumProviderImageBytes + 1, 'x'));
    write("Projects/p/half1.png", std::string(4'194'304, 'x'));
    write("Projects/p/half2.png", std::string(4'194'304, 'y'));
    write("Projects/p/half2plus.png", std::string(4'194'305, 'y'));
    write("Projects/p/empty.png", "");
    const auto build = [&](std::vector<std::vector<std::string>> perMessage) {
        std::vector<AIChatMessage> transcript;
        for (const auto& paths : perMessage) {
            std::vector<AIChatAttachment> list;
            for (const auto& path : paths) {
                list.push_back(attachment(image, "Projects/p/" + path, "image/png", true));
            }
            transcript.push_back(message(user, "look", list));
        }
        return makeProviderRequest(
            AIProvider::openAI, "m", AIReasoningLevel::low, "k", transcript, {}, "", {}, m_root, false);
    };
    const auto unavailable = [](const Result<HttpRequest, AIProviderError>& result) {
        return !result.ok() && chatErrorOf(result.error())
            && chatErrorOf(result.error())->kind == AIChatError::Case::visualAttachmentUnavailable;
    };
    EXPECT_TRUE(build({{"exact.png"}}).ok());
    EXPECT_TRUE(unavailable(build({{"over.png"}})));
    EXPECT_TRUE(build({{"half1.png", "half2.png"}}).ok());
    EXPECT_TRUE(unavailable(build({{"half1.png", "half2plus.png"}})));
    EXPECT_TRUE(build({{"half1.png", "half2.png"}, {"half1.png", "half2.png"}}).ok());
    EXPECT_TRUE(unavailable(build({{"empty.png"}})));
    EXPECT_TRUE(build({{"missing-but-skipped/../x.png"}}).ok());

    const auto missing = build({{"missing.png"}});
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(std::holds_alternative<AIFileReadError>(missing.error()));
    std::filesystem::create_directories(m_root / "Projects" / "p" / "folder.png");
    EXPECT_TRUE(std::holds_alternative<AIFileReadError>(build({{"folder.png"}}).error()));
    ::mkfifo((m_root / "Projects" / "p" / "pipe.png").c_str(), 0600);
    EXPECT_TRUE(std::holds_alternative<AIFileReadError>(build({{"pipe.png"}}).error()));

    const auto noRoot = makeProviderRequest(AIProvider::openAI, "m", AIReasoningLevel::low, "k",
        {message(user, "t", std::vector{attachment(image, "Projects/p/over.png", "image/png", true)})}, {}, "", {},
        std::nullopt, false);
    ASSERT_TRUE(noRoot.ok());
    EXPECT_EQ(nlohmann::json::parse(noRoot.value().body)["messages"][1]["content"], "t");
}

TEST(AINativeTools, OfferingOrderEncodingsAndSchemaRules)
{
    const auto& chat = nativeChatCompletionsTools();
    const auto& anthropic = nativeAnthropicTools();
    ASSERT_EQ(chat.size(), 10u);
    ASSERT_EQ(anthropic.size(), 10u);
    const nlohmann::json fixture = aichatJsonFixture("native_tools_chat_completions.json");
    for (std::size_t i = 0; i < chat.size(); ++i) {
        EXPECT_EQ(chat[i].function.name, fixture[i]["function"]["name"]);
        EXPECT_EQ(nativeToolPriority(chat[i].function.name), static_cast<int>(i));
        const nlohmann::json encoded = anthropic[i].toJson();
        EXPECT_EQ(encoded.size(), 3u);
        EXPECT_EQ(encoded["input_schema"], chat[i].toJson()["function"]["parameters"]);
        EXPECT_EQ(encoded["name"], chat[i].function.name);
        EXPECT_EQ(chat[i].function.parameters.asObject()->at("additionalProperties"), AIJSONValue::boolean(false));
    }
    EXPECT_EQ(nativeToolPriority("anything_else"), 10);
    EXPECT_EQ(&nativeChatCompletionsTools(), &chat);

    const std::string& sequence = chat[0].function.description;
    for (const char* quoted :
        {"Build, inspect and perform complete polyphonic scores on the audio clock. Supports "
         "create/append/revise/inspect/play/stop, patterns, tempo maps, sustain and 50,000 notes.",
            "with mode save and actual user feedback",
            "mode list/load retrieves persistent versions for replay or iteration without overwriting originals",
            "Save without score_id targets the last completed performance.",
            "using synthesizer authorize_import/import_authorized, then play its score_id",
            "a memory sketch is a faithful complete score"}) {
        EXPECT_NE(sequence.find(quoted), std::string::npos) << quoted;
    }
    EXPECT_TRUE(sequence.ends_with("Optional recording and Video Editor import."));
    EXPECT_TRUE(chat[1].function.description.starts_with(
        "Play a SHORT SIMPLIFIED APPROXIMATION, not a complete or score-verified classical work. Use ONLY when the "
        "user explicitly requests or accepts a simplified excerpt. "));
}
