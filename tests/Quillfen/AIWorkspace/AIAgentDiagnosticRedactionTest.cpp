#include "Quillfen/AIWorkspace/AIAgentDiagnosticRedaction.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace diagnostic_redaction_test {

const std::string home = "/home/alice";

AIJSONValue nestedArrays(int count, AIJSONValue innermost)
{
    AIJSONValue value = std::move(innermost);
    for (int i = 0; i < count; ++i) {
        value = AIJSONValue::array({value});
    }
    return value;
}

AIJSONValue nestedObjects(int count, AIJSONValue innermost)
{
    AIJSONValue value = std::move(innermost);
    for (int i = 0; i < count; ++i) {
        value = AIJSONValue::object({{"inner", value}});
    }
    return value;
}

AIAgentDiagnosticEvent plainEvent()
{
    AIAgentDiagnosticEvent event;
    event.timestamp = Date::fromReference(800000000.25);
    event.conversationID = QUuid::createUuid();
    event.source = "text";
    event.kind = AIAgentDiagnosticEventKind::toolCall;
    return event;
}

TEST(AIAgentDiagnosticRedaction, MasksCredentialsAndTheHomeFolder)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        // Name and value: the name stays as written, the separator and value become ": [REDACTED]".
        {"api_key=abc123,next", "api_key: [REDACTED],next"},
        {"Password: hunter2 and more", "Password: [REDACTED] and more"},
        {"ACCESS-TOKEN = xyz;rest", "ACCESS-TOKEN: [REDACTED];rest"},
        {"authentication_token:abc}", "authentication_token: [REDACTED]}"},
        {"auth token=t0k3n", "auth token: [REDACTED]"},
        {"secret = s3cr3t\"tail", "secret: [REDACTED]\"tail"},
        {"mysecret=abc", "mysecret=[REDACTED]"},
        // A quoted value keeps its quotes.
        {"password: \"hunter2\"", "password: \"[REDACTED]\""},
        // JSON members with a string value are replaced whole, anywhere in the text.
        {R"(reply {"token":"abc","n":1} end)", R"(reply {"credential":"[REDACTED]","n":1} end)"},
        {R"({"API_KEY" : "v", "Authorization":"Basic x"})",
            R"({"credential":"[REDACTED]", "credential":"[REDACTED]"})"},
        {R"({"token": 12345})", R"({"token": 12345})"},
        {R"({"access_token":"abc"})", R"({"access_token":"[REDACTED]"})"},
        // Provider secret keys need at least 12 characters after the prefix.
        {"key sk-abcdefghijkl end", "key [REDACTED] end"},
        {"sk-abcdefghijk", "sk-abcdefghijk"},
        {"XAI-ABCDEFGHIJKL_-12 x", "[REDACTED] x"},
        {"xai-abcdefghijk", "xai-abcdefghijk"},
        {"sk-ant-api03-abcdefghijklmnop", "[REDACTED]"},
        {"sk-ant-abc", "sk-ant-abc"},
        {"desk-abcdefghijklmnop", "desk-abcdefghijklmnop"},
        // Bearer tokens need 12 characters; the word comes out capitalised.
        {"Bearer abcdefghijk", "Bearer abcdefghijk"},
        {"Authorization: bearer abcdefghijkl", "Authorization: Bearer [REDACTED]"},
        {"BEARER   a.b~c+d/e=f-ghij9", "Bearer [REDACTED]"},
        // The home folder, literally and case-sensitively.
        {"/home/alice/Documents/a.txt", "~/Documents/a.txt"},
        {"open /home/alice and /home/alice/x", "open ~ and ~/x"},
        {"/home/bob/a.txt", "/home/bob/a.txt"},
        {"/HOME/ALICE/a.txt", "/HOME/ALICE/a.txt"},
        // The rules apply in order, each to the result of the one before.
        {"secret=sk-abcdefghijklmnop", "secret: [REDACTED]"},
        {"nothing to hide: résumé ✓", "nothing to hide: résumé ✓"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(redactedDiagnosticText(input, home), expected) << input;
    }
    EXPECT_EQ(redactedDiagnosticText("/home/alice/x", ""), "/home/alice/x");
}

// The program's own keys and the common written forms of credentials, as they reach the log in the
// user's typed text and in tool results (a file the assistant read, a reply the service sent).
TEST(AIAgentDiagnosticRedaction, MasksTheProgramsKeysAndTheCommonCredentialForms)
{
    const std::string xToken = "AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAAA0%2BuSeid%2BULvsea4JtiGRiSDSJSI%"
                               "3DEUifiRBkKG5E2XzMDjRfl76ZC9Ub0wnz4XsNiRVBChTYbJcE3F";
    const std::vector<std::pair<std::string, std::string>> cases{
        // The flight service's key in a request address, and a token parameter.
        {"GET https://api.aviationstack.com/v1/flights?access_key=abc123def&flight_iata=NH105",
            "GET https://api.aviationstack.com/v1/flights?access_key=[REDACTED]&flight_iata=NH105"},
        {"https://example.test/feed?page=2&token=t0ps3cret&x=1",
            "https://example.test/feed?page=2&token=[REDACTED]&x=1"},
        {"https://maps.example/tile?key=k123&z=3", "https://maps.example/tile?key=[REDACTED]&z=3"},
        // An X bearer token past its first percent escape, and one recognised by its shape alone.
        {"Bearer " + xToken + " done", "Bearer [REDACTED] done"},
        {"my X token: " + xToken, "my X token: [REDACTED]"},
        {"here it is " + xToken + ".", "here it is [REDACTED]."},
        // A flight service key by its shape.
        {"the aviationstack key is 0123456789abcdef0123456789ABCDEF ok", "the aviationstack key is [REDACTED] ok"},
        // Environment-file lines: the name ends after an underscore.
        {"AVIATIONSTACK_API_KEY=0123abcd\nDB_PASSWORD=hunter2\nGITHUB_TOKEN=ghp_abc123\nDEBUG=1",
            "AVIATIONSTACK_API_KEY=[REDACTED]\nDB_PASSWORD=[REDACTED]\nGITHUB_TOKEN=[REDACTED]\nDEBUG=1"},
        {"export STRIPE_SECRET=\"s k\"", "export STRIPE_SECRET=\"[REDACTED]\""},
        // JSON members whose names end in key, token, secret or password, escaped quotes included.
        {R"({"access_token":"ya29.abc","expires_in":3600})", R"({"access_token":"[REDACTED]","expires_in":3600})"},
        {R"({"x-api-key": "abc", "deviceSecret":"Abc-def_GHI"})",
            R"({"x-api-key":"[REDACTED]", "deviceSecret":"[REDACTED]"})"},
        {R"({"refresh_token":"a\"b\\\"c","n":1})", R"({"refresh_token":"[REDACTED]","n":1})"},
        {R"({"password":"ab\"cd"})", R"({"credential":"[REDACTED]"})"},
        {R"({"db_password": "p", "user": "ann"})", R"({"db_password":"[REDACTED]", "user": "ann"})"},
        // HTTP headers of every scheme.
        {"Authorization: Basic dXNlcjpwYXNzd29yZA==\r\nAccept: */*", "Authorization: Basic [REDACTED]\r\nAccept: */*"},
        {"Authorization: Bearer short", "Authorization: Bearer [REDACTED]"},
        {"Token: Bearer abcdefghijklmnop, token = basic abc", "Token: Bearer [REDACTED], token = basic [REDACTED]"},
        {"proxy-authorization: Digest username=x", "proxy-authorization: Digest [REDACTED]"},
        {"x-api-key: sk-ant-abc\r\nX-Auth-Token: 42abc", "x-api-key: [REDACTED]\r\nX-Auth-Token: [REDACTED]"},
        // Ordinary text stays.
        {"max_tokens: 4096, keyboard layout: us", "max_tokens: 4096, keyboard layout: us"},
        {"The token was refused (401).", "The token was refused (401)."},
        {"commit 0123456789abcdef0123456789abcdef01234567", "commit 0123456789abcdef0123456789abcdef01234567"},
        {"AAAA battery", "AAAA battery"},
        {"musical key: C major, key: F# minor; Key: Eb", "musical key: C major, key: F# minor; Key: Eb"},
        {"checksum d41d8cd98f00b204e9800998ecf8427e of the clip",
            "checksum d41d8cd98f00b204e9800998ecf8427e of the clip"},
        {"key: 12345abc", "key: [REDACTED]"},
        {"the key was refused: d41d8cd98f00b204e9800998ecf8427e", "the key was refused: [REDACTED]"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(redactedDiagnosticText(input, home), expected) << input;
    }
}

// Keys the caller holds are masked whatever their shape, as written and percent-encoded; short values
// are left alone.
TEST(AIAgentDiagnosticRedaction, MasksTheKnownKeysItIsHanded)
{
    const std::vector<std::string> known{"custom/key+1", "tiny", ""};
    EXPECT_EQ(redactedDiagnosticText("sent custom/key+1 and custom%2Fkey%2B1 to a tiny host", home, known),
        "sent [REDACTED] and [REDACTED] to a tiny host");

    AIAgentDiagnosticEvent event = plainEvent();
    event.detail = "reply mentions custom/key+1";
    event.arguments = AIJSONValue::Object{{"path", AIJSONValue::array({AIJSONValue::string("custom/key+1")})}};
    const AIAgentDiagnosticEvent stored = sanitizedEvent(event, known);
    EXPECT_EQ(stored.detail, "reply mentions [REDACTED]");
    EXPECT_EQ(stored.arguments->at("path"), AIJSONValue::array({AIJSONValue::string("[REDACTED]")}));
}

TEST(AIAgentDiagnosticRedaction, ReadsTheHomeFolderOfTheSystem)
{
    const std::string systemHome = diagnosticHomeFolder();
    ASSERT_FALSE(systemHome.ends_with("/"));
    if (systemHome.empty()) {
        GTEST_SKIP() << "no home folder";
    }
    EXPECT_EQ(redactedDiagnosticText(systemHome + "/notes.md token=abc"), "~/notes.md token=[REDACTED]");
}

TEST(AIAgentDiagnosticRedaction, CapsByCharactersAtTheLimit)
{
    const std::string accent = "e\u0301"; // one character of three bytes
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i) {
        sixtyFour += accent;
    }
    EXPECT_EQ(cappedDiagnosticText(sixtyFour, 64), sixtyFour);
    EXPECT_EQ(cappedDiagnosticText(sixtyFour + "x", 64), sixtyFour + "\n[TRUNCATED]");
    EXPECT_EQ(cappedDiagnosticText(sixtyFour, 63), characterPrefix(sixtyFour, 63) + "\n[TRUNCATED]");
    EXPECT_EQ(cappedDiagnosticText("", 0), "");
    EXPECT_EQ(cappedDiagnosticText("a", 0), "\n[TRUNCATED]");
}

TEST(AIAgentDiagnosticRedaction, SanitizesTheEventsTextsAtTheirLimits)
{
    AIAgentDiagnosticEvent event = plainEvent();
    event.schema = 7;
    event.source = std::string(64, 's');
    event.provider = std::string(129, 'p');
    event.model = std::string(256, 'm');
    event.action = "read_file";
    event.module = std::string(128, 'o');
    event.command = std::string(129, 'c');
    event.detail = std::string(16001, 'd');
    event.durationMilliseconds = -5;
    event.success = false;
    event.turnID = QUuid::createUuid();

    const AIAgentDiagnosticEvent stored = sanitizedEvent(event);
    EXPECT_EQ(stored.schema, 1);
    EXPECT_EQ(stored.id, event.id);
    EXPECT_EQ(stored.timestamp, event.timestamp);
    EXPECT_EQ(stored.turnID, event.turnID);
    EXPECT_EQ(stored.success, false);
    EXPECT_EQ(stored.source, event.source);
    EXPECT_EQ(stored.provider, std::string(128, 'p') + "\n[TRUNCATED]");
    EXPECT_EQ(stored.model, event.model);
    EXPECT_EQ(stored.module, event.module);
    EXPECT_EQ(stored.command, std::string(128, 'c') + "\n[TRUNCATED]");
    EXPECT_EQ(stored.detail, std::string(16000, 'd') + "\n[TRUNCATED]");
    EXPECT_EQ(stored.durationMilliseconds, 0);

    event.source = std::string(65, 's');
    event.detail = std::string(16000, 'd');
    event.durationMilliseconds.reset();
    event.provider.reset();
    const AIAgentDiagnosticEvent second = sanitizedEvent(event);
    EXPECT_EQ(second.source, std::string(64, 's') + "\n[TRUNCATED]");
    EXPECT_EQ(second.detail, event.detail);
    EXPECT_FALSE(second.durationMilliseconds.has_value());
    EXPECT_FALSE(second.provider.has_value());
    EXPECT_FALSE(second.arguments.has_value());
}

TEST(AIAgentDiagnosticRedaction, RedactsBeforeCappingSoACutCredentialStaysMasked)
{
    AIAgentDiagnosticEvent event = plainEvent();
    event.detail = std::string(15995, 'a') + " Bearer abcdefghijklmnopqrstuvwxyz";
    event.source = "voice api_key=" + std::string(60, 'k');
    const AIAgentDiagnosticEvent stored = sanitizedEvent(event);
    EXPECT_EQ(stored.detail, std::string(15995, 'a') + " Bear\n[TRUNCATED]");
    EXPECT_EQ(stored.source, "voice api_key: [REDACTED]");
}

TEST(AIAgentDiagnosticRedaction, BoundsAndMasksToolArguments)
{
    AIJSONValue::Object many;
    for (int i = 0; i < 100; ++i) {
        many.emplace("k" + std::to_string(1000 + i), AIJSONValue::number(i));
    }
    EXPECT_EQ(sanitizedArguments(many).size(), 96U);

    AIJSONValue::Array numbers;
    for (int i = 0; i < 600; ++i) {
        numbers.push_back(AIJSONValue::number(i));
    }
    const std::string longName(200, 'n');
    const AIJSONValue::Object arguments{
        {"API_KEY", AIJSONValue::object({{"nested", AIJSONValue::string("v")}})},
        {"accessToken", AIJSONValue::number(3)},
        {"client_secret", AIJSONValue::null()},
        {"Authorization", AIJSONValue::string("Basic abc")},
        {"newPassword", AIJSONValue::array({})},
        {"x-api-key", AIJSONValue::string("hidden")},
        {"access_key", AIJSONValue::string("hidden")},
        {"keyboard", AIJSONValue::string("kept")},
        {"numbers", AIJSONValue::array(numbers)},
        {"text", AIJSONValue::string(std::string(5000, 't'))},
        {"note", AIJSONValue::string("use bearer abcdefghijklmnop")},
        {longName, AIJSONValue::boolean(true)},
        {"options", AIJSONValue::object({{"token", AIJSONValue::string("x")}, {"ok", AIJSONValue::number(1.5)}})},
    };
    const AIJSONValue::Object stored = sanitizedArguments(arguments);

    const AIJSONValue masked = AIJSONValue::string("[REDACTED]");
    for (const char* name :
        {"API_KEY", "accessToken", "client_secret", "Authorization", "newPassword", "x-api-key", "access_key"}) {
        EXPECT_EQ(stored.at(name), masked) << name;
    }
    EXPECT_EQ(stored.at("keyboard"), AIJSONValue::string("kept"));
    const auto& keptNumbers = *stored.at("numbers").asArray();
    ASSERT_EQ(keptNumbers.size(), 512U);
    EXPECT_EQ(keptNumbers.back(), AIJSONValue::number(511));
    EXPECT_EQ(stored.at("text"), AIJSONValue::string(std::string(4000, 't') + "\n[TRUNCATED]"));
    EXPECT_EQ(stored.at("note"), AIJSONValue::string("use Bearer [REDACTED]"));
    EXPECT_EQ(stored.at(std::string(128, 'n') + "\n[TRUNCATED]"), AIJSONValue::boolean(true));
    EXPECT_EQ(stored.at("options"),
        AIJSONValue::object({{"token", AIJSONValue::string("[REDACTED]")}, {"ok", AIJSONValue::number(1.5)}}));
    EXPECT_EQ(stored.size(), arguments.size());
}

TEST(AIAgentDiagnosticRedaction, OnlyArraysInsideArraysReachTheDepthLimit)
{
    const AIJSONValue one = AIJSONValue::number(1);
    const AIJSONValue limit = AIJSONValue::string("[DEPTH LIMIT]");
    EXPECT_EQ(sanitizedJSONValue(nestedArrays(5, one), 0), nestedArrays(5, one));
    EXPECT_EQ(sanitizedJSONValue(nestedArrays(6, one), 0), nestedArrays(6, limit));
    EXPECT_EQ(sanitizedJSONValue(nestedArrays(6, nestedArrays(2, one)), 0), nestedArrays(6, limit));
    EXPECT_EQ(sanitizedJSONValue(one, 6), limit);
    EXPECT_EQ(sanitizedJSONValue(one, 5), one);

    // An object starts counting again, so objects in objects never reach the limit.
    const AIJSONValue deepObjects = nestedObjects(12, one);
    EXPECT_EQ(sanitizedJSONValue(deepObjects, 0), deepObjects);
    const AIJSONValue mixed = nestedArrays(4, nestedObjects(1, nestedArrays(4, one)));
    EXPECT_EQ(sanitizedJSONValue(mixed, 0), mixed);
}

} // namespace diagnostic_redaction_test
