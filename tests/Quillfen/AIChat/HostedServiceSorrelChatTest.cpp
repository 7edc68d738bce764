// The relayed chat's bounded request: the instructions cut to their byte budget and the conversation
// walked from the newest message within its message, character and byte budgets.
#include "Quillfen/AIWorkspace/AIChatMessage.h"

#include "HostedServiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillfen;

namespace sorrelchat {

using Role = AIChatMessage::Role;

AIChatMessage chat(Role role, std::string text)
{
    AIChatMessage m;
    m.role = role;
    m.text = std::move(text);
    return m;
}

// The count is in units, not bytes: a three-byte unit repeated 12,000 times gives 36,000 bytes.
std::string repeated(const std::string& unit, std::size_t count)
{
    std::string out;
    out.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// Drops the roles, so tests that compare through this function check text and order alone.
std::vector<std::string> contents(const std::vector<SorrelChatMessage>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages) {
        out.push_back(m.content);
    }
    return out;
}

// Spelled as UTF-8 bytes, so the lengths the budgets are worked out from do not depend on the
// encoding of the source file.
const std::string threeByte = "\xE3\x81\x82"; // あ
const std::string fourByte = "\xF0\x9F\x98\x80"; // 😀
const std::string twoByte = "\xC3\xA9"; // é

TEST(SorrelChat, OnlyTheLast24MessagesAreConsidered)
{
    // Thirty messages of two or three bytes stay far below the byte budget, so the count of 24
    // alone drops m0 to m5.
    std::vector<AIChatMessage> conversation;
    for (int i = 0; i < 30; ++i) {
        conversation.push_back(chat(i % 2 == 0 ? Role::user : Role::assistant, "m" + std::to_string(i)));
    }
    const auto kept = sorrelMessages(conversation);
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept.value().size(), 24u);
    EXPECT_EQ(kept.value().front(), (SorrelChatMessage{"user", "m6"}));
    EXPECT_EQ(kept.value().back(), (SorrelChatMessage{"assistant", "m29"}));
    // In the conversation's order, oldest first.
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(kept.value()[i].content, "m" + std::to_string(i + 6));
    }
}

TEST(SorrelChat, TheBudgetWalkSkipsWhatDoesNotFitAndGoesOnWithOlderMessages)
{
    struct Case {
        std::string name;
        std::vector<AIChatMessage> conversation;
        std::vector<std::string> expected; // contents, oldest first; empty: invalidResponse
    };
    // Its 12,000 characters are just within the assistant's character limit, so no cut makes it
    // smaller and the byte budget alone rules it out.
    const std::string big = repeated(threeByte, 12'000); // 36,000 bytes + 16 > 32,000
    // Each message costs its bytes plus 16. The exact case adds up to 12,000 + 12,000 + 8,000 =
    // 32,000; with 7,985 bytes the oldest costs 8,001 and no longer fits the 8,000 left. In the
    // last case the two newest cost 12,016 + 8,016 = 20,032, the 20,000 letters are cut to 12,000
    // and would bring it to 32,048, and "first" still fits at 20,053.
    const std::vector<Case> cases{
        {"a too-large newest assistant message is skipped, the older user message sent",
            {chat(Role::user, "Summarise this."), chat(Role::assistant, big)}, {"Summarise this."}},
        {"a user message of 8,000 four-byte characters costs 32,016 and never fits",
            {chat(Role::user, repeated(fourByte, 8'000))}, {}},
        {"an empty conversation", {}, {}},
        {"an empty message is sent empty", {chat(Role::user, "")}, {""}},
        {"messages that use the budget exactly are all sent",
            {chat(Role::user, std::string(7'984, 'a')), chat(Role::assistant, std::string(11'984, 'b')),
                chat(Role::assistant, std::string(11'984, 'c'))},
            {std::string(7'984, 'a'), std::string(11'984, 'b'), std::string(11'984, 'c')}},
        {"one byte over: the oldest message is skipped",
            {chat(Role::user, std::string(7'985, 'a')), chat(Role::assistant, std::string(11'984, 'b')),
                chat(Role::assistant, std::string(11'984, 'c'))},
            {std::string(11'984, 'b'), std::string(11'984, 'c')}},
        {"an older short message is still taken after a skipped one",
            {chat(Role::user, "first"), chat(Role::assistant, std::string(20'000, 'x')),
                chat(Role::user, std::string(8'000, 'y')), chat(Role::assistant, std::string(12'000, 'z'))},
            {"first", std::string(8'000, 'y'), std::string(12'000, 'z')}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto kept = sorrelMessages(entry.conversation);
        // An empty list stands for failure, so the case of one empty message expects a list
        // holding one empty string and takes the other branch.
        if (entry.expected.empty()) {
            ASSERT_FALSE(kept.ok());
            EXPECT_EQ(kept.error(), HostedServiceError(HostedServiceError::Case::invalidResponse));
        } else {
            ASSERT_TRUE(kept.ok());
            EXPECT_EQ(contents(kept.value()), entry.expected);
        }
    }
}

TEST(SorrelChat, MessagesAreCutToTheirCharacterLimits)
{
    // Characters are user-perceived ones: "e" with a combining accent counts once.
    const std::string combined = "e\xCC\x81";
    // Each unit is two code points in three bytes. A cut that counted code points would keep 4,000
    // accented letters; this one keeps 8,000, which cost 24,016 and fit the budget.
    const auto user = sorrelMessages({chat(Role::user, repeated(combined, 8'001))});
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(user.value(), (std::vector<SorrelChatMessage>{{"user", repeated(combined, 8'000)}}));
    const auto assistant = sorrelMessages({chat(Role::assistant, std::string(12'005, 'w'))});
    ASSERT_TRUE(assistant.ok());
    EXPECT_EQ(assistant.value(), (std::vector<SorrelChatMessage>{{"assistant", std::string(12'000, 'w')}}));

    // The cut applies before the cost: a long assistant text of two-byte letters costs its first 12,000.
    const auto cut = sorrelMessages({chat(Role::assistant, repeated(twoByte, 20'000))});
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(cut.value()[0].content.size(), 24'000u);
}

TEST(SorrelChat, InstructionsAreCutToTheirByteBudget)
{
    EXPECT_EQ(sorrelSystemContext("Be brief."), "Be brief.");
    // Exactly at the budget nothing is cut, so the limit is inclusive.
    const std::string exact(30'000, 'i');
    EXPECT_EQ(sorrelSystemContext(exact), exact);

    // 29,999 ASCII bytes and a two-byte letter: the cut falls after its first byte.
    const std::string split = std::string(29'999, 'i') + twoByte;
    const std::string context = sorrelSystemContext(split);
    EXPECT_EQ(context, std::string(29'999, 'i') + "\xEF\xBF\xBD");
    // The lone first byte gives way to a replacement character of three bytes: 29,999 + 3 =
    // 30,002. The budget governs where the text is cut, so a repaired result can end up slightly
    // above it.
    EXPECT_EQ(context.size(), 30'002u);

    // A four-byte character cut after two bytes becomes one replacement character too.
    EXPECT_EQ(sorrelSystemContext(std::string(29'998, 'i') + fourByte), std::string(29'998, 'i') + "\xEF\xBF\xBD");
    // A cut between two characters needs no repair.
    EXPECT_EQ(sorrelSystemContext(std::string(29'997, 'i') + threeByte + "tail"), std::string(29'997, 'i') + threeByte);
}

TEST(SorrelChat, RequestsThroughTheClient)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    auto transport = std::make_shared<FakeHttpTransport>();
    // A handler rather than a queued reply, since the same answer has to serve both requests sent
    // below.
    transport->setHandler([](const HttpRequest&) -> HttpResult {
        HttpResponse response;
        response.statusCode = 200;
        response.body = R"({"requestID":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","model":"m","text":"ok",)"
                        R"("usage":{"inputTokens":1,"outputTokens":1,"totalTokens":2}})";
        return response;
    });
    const HostedServiceClient client = quillfen::testing::makeHostedClient(
        HostedServiceEnvironment::sandbox, "https://hosted.example", keychain, transport);

    // Nothing fits: the request fails before anything is sent.
    const auto nothing
        = quillfen::testing::waitForTask(client.sorrelChat("x", {chat(Role::user, repeated(fourByte, 8'000))}, "chat"));
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(quillfen::testing::hostedErrorOf(nothing.error()),
        HostedServiceError(HostedServiceError::Case::invalidResponse));
    // Checked before the successful calls, whose requests would otherwise hide one sent by
    // mistake.
    EXPECT_TRUE(transport->requests().empty());

    std::vector<AIChatMessage> conversation;
    for (int i = 0; i < 40; ++i) {
        // The letter follows from the index, so the content of a kept message tells which one it
        // was.
        conversation.push_back(chat(Role::user, std::string(2'000, static_cast<char>('a' + i % 26))));
    }
    const std::string longInstructions = std::string(40'000, 's');
    // Sent twice with the same input, so what changes per request can be told from what stays with
    // the installation.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(quillfen::testing::waitForTask(
            client.sorrelChat(longInstructions, conversation, "document_initial_analysis"))
                        .ok());
    }
    ASSERT_EQ(transport->requests().size(), 2u);
    const auto first = nlohmann::json::parse(transport->requests()[0].body);
    const auto second = nlohmann::json::parse(transport->requests()[1].body);
    EXPECT_EQ(transport->requests()[0].url, "https://hosted.example/api/halvane/ai/chat");
    // No reply limit was given to makeHostedClient, so the 120 seconds are the client's own choice
    // for this call.
    EXPECT_EQ(transport->requests()[0].timeout, std::chrono::seconds(120));
    // The request ID is new for each call, while the installation ID comes from the identity that
    // the keychain keeps between them.
    EXPECT_NE(first["requestID"], second["requestID"]);
    EXPECT_EQ(first["installationID"], second["installationID"]);
    EXPECT_EQ(first["purpose"], "document_initial_analysis");
    // One-byte letters let the cut fall exactly on the budget, with no replacement character to
    // add to the size.
    EXPECT_EQ(first["systemContext"].get<std::string>().size(), 30'000u);
    // 15 messages of 2,016 fit in 32,000; the newest 15, oldest first.
    ASSERT_EQ(first["messages"].size(), 15u);
    // A sixteenth message would raise 30,240 to 32,256. The kept ones are therefore numbers 25 to
    // 39, which start with "z" and end with "n" (39 % 26 = 13).
    EXPECT_EQ(first["messages"][0]["content"], std::string(2'000, static_cast<char>('a' + 25 % 26)));
    EXPECT_EQ(first["messages"][14]["content"], std::string(2'000, static_cast<char>('a' + 39 % 26)));
    // Every member is present, and nothing else.
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items()) {
        keys.push_back(key);
    }
    // Sorted, so the comparison tests which members exist and not the order they come in.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys,
        (std::vector<std::string>{
            "deviceSecret", "installationID", "messages", "purpose", "requestID", "systemContext"}));
}

TEST(SorrelChat, TextThatIsNotUtf8IsSentWithReplacementCharacters)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    auto transport = std::make_shared<FakeHttpTransport>();
    // The reply is a failure on purpose of no interest to the checks: the request is recorded
    // either way, and its body is what counts.
    transport->enqueueResponse(500, "", "");
    const HostedServiceClient client = quillfen::testing::makeHostedClient(
        HostedServiceEnvironment::sandbox, "https://hosted.example", keychain, transport);
    const auto result
        = quillfen::testing::waitForTask(client.sorrelChat("bad \xFF byte", {chat(Role::user, "x\xC3")}, "chat"));
    ASSERT_FALSE(result.ok());
    // One request in all, so the failed call was not sent again.
    ASSERT_EQ(transport->requests().size(), 1u);
    // parse() throws on ill-formed UTF-8, so getting past this line also shows that the message
    // ending in a lone 0xC3 was repaired.
    const auto body = nlohmann::json::parse(transport->requests()[0].body);
    EXPECT_EQ(body["systemContext"], "bad \xEF\xBF\xBD byte");
}

} // namespace sorrelchat
