/*
 * Checks image generation from the request built for a provider to the image bytes handed back.
 * Some tests call the request and manifest builders directly; the others run a client, either on a
 * fake transport with queued replies or on a real one against a loopback HTTP peer. An OpenAI
 * image arrives inline in the one reply, while an xAI reply holds a link that costs a second
 * request, so queued replies and recorded request indexes follow that order. The peer tests
 * replace the providers' base URLs and reset them at the end.
 */
#include "Quillfen/AIChat/AIImageGeneration.h"
#include "Quillfen/AIChat/AIProviderRequest.h"

#include "AIChatTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"

using namespace quillfen;
using quillfen::testing::aichatFixture;
using quillfen::testing::chatErrorOf;
using quillfen::testing::waitForTask;

namespace {

AIChatError::Case caseOf(const AIProviderError& error)
{
    return chatErrorOf(error).value().kind;
}

HttpResponse response(int status, std::string body, std::string url, std::vector<HttpHeader> headers = {})
{
    HttpResponse r;
    r.statusCode = status;
    r.body = std::move(body);
    r.finalUrl = std::move(url);
    r.headers = std::move(headers);
    return r;
}

// The client works on the caller's fake, and the task is waited for inside this function, so the
// client outlives the request. The default key is the same text that later tests look for in the
// Authorization header and in redacted messages.
Result<AIImageGenerationResult, AIProviderError> generate(
    FakeHttpTransport& fake, AIProvider provider, std::string key = "sk-img-key", std::string prompt = "a lake")
{
    const AIImageGenerationClient client(fake);
    return waitForTask(client.generateImage(provider, std::move(key), std::move(prompt)));
}

} // namespace

TEST(AIImageGeneration, RequestChecksAndShape)
{
    // When a request is accepted against expectation, this returns a case that none of the checks
    // below expects, so error() is not read on a success and the comparison fails too.
    const auto failure = [](AIProvider provider, const std::string& key, const std::string& prompt) {
        const auto request = makeImageGenerationRequest(provider, key, prompt);
        EXPECT_FALSE(request.ok());
        return request.ok() ? AIChatError::Case::workspaceToolLimit : caseOf(request.error());
    };
    // The first two calls have more than one bad input, which fixes the order of the checks:
    // provider first, then key, then prompt. With Anthropic, an empty key and an empty prompt
    // still give imageGenerationUnavailable. A key or prompt of nothing but whitespace counts as
    // empty.
    EXPECT_EQ(failure(AIProvider::anthropic, "", ""), AIChatError::Case::imageGenerationUnavailable);
    EXPECT_EQ(failure(AIProvider::openAI, "   ", ""), AIChatError::Case::missingAPIKey);
    EXPECT_EQ(failure(AIProvider::xAI, "k", " \n "), AIChatError::Case::emptyImagePrompt);
    std::string threeByte;
    // The limit counts bytes, not characters: this character takes three bytes in UTF-8, so 10,667
    // of them make 32,001 bytes and are refused, while the 32,000 one-byte letters below just fit.
    for (int i = 0; i < 10'667; ++i) {
        threeByte += "\u3042";
    }
    EXPECT_EQ(failure(AIProvider::xAI, "k", threeByte), AIChatError::Case::imagePromptTooLarge);
    EXPECT_TRUE(makeImageGenerationRequest(AIProvider::openAI, "k", std::string(32'000, 'a')).ok());

    // Whitespace around the key and the prompt, the newline included, is cut before use. A newline
    // left in the key would end up inside the Authorization header.
    const auto request = makeImageGenerationRequest(AIProvider::xAI, "  sk-img-key\n", "  a calm lake  ");
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request.value().method, "POST");
    EXPECT_EQ(request.value().url, "https://api.x.ai/v1/images/generations");
    EXPECT_EQ(request.value().timeout, std::chrono::seconds(180));
    EXPECT_EQ(request.value().header("Authorization"), "Bearer sk-img-key");
    EXPECT_EQ(request.value().header("Content-Type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(request.value().body),
        nlohmann::json::parse(R"({"model": "grok-imagine-image-2.0", "prompt": "a calm lake"})"));
    const auto openAI = makeImageGenerationRequest(AIProvider::openAI, "k", "p");
    EXPECT_EQ(nlohmann::json::parse(openAI.value().body)["model"], "gpt-image-2");
}

TEST(AIImageGeneration, CapabilitiesAndManifest)
{
    EXPECT_FALSE(capabilities(AIProvider::anthropic).supportsImageGeneration);
    EXPECT_FALSE(capabilityManifest(AIProvider::anthropic));
    const auto manifest = capabilityManifest(AIProvider::xAI);
    ASSERT_TRUE(manifest);
    // The whole text is compared, so a change of wording in the manifest has to be made here as
    // well. The adjacent literals join into one string.
    const std::string expected
        = "Zentrova capability manifest (authoritative):\nYou can generate a new image with Zentrova's generate_image "
          "tool. It uses grok-imagine-image-2.0, saves the result locally, and returns success only after the image "
          "file "
          "exists.\nYou can create projects and folders; list, read, write, and append supported local text/data "
          "files; "
          "and move workspace items without overwriting an existing destination.\nYou can read, configure, and operate "
          "Zentrova modules through the local app-control tool described below. All chat providers can generate local "
          "procedural animated wallpapers with module wallpaper; this capability is independent of image generation.\n"
          "You do not have: editing an existing image, reading arbitrary files outside Zentrova's AI Workspace, "
          "running "
          "shell commands, browsing the web.\nNever claim to have a capability that is absent from this manifest. "
          "Never "
          "claim an action succeeded until Zentrova returns its tool result.";
    EXPECT_EQ(*manifest, expected);
    EXPECT_NE(capabilityManifest(AIProvider::openAI)->find("It uses gpt-image-2,"), std::string::npos);
}

TEST(AIImageGeneration, OpenAIDecodesTheFirstInlineImage)
{
    FakeHttpTransport fake;
    fake.enqueueResponse(
        200, aichatFixture("replies/image_openai.json"), "https://api.openai.com/v1/images/generations");
    const auto result = generate(fake, AIProvider::openAI);
    ASSERT_TRUE(result.ok()) << errorDescription(result.error());
    EXPECT_EQ(result.value(), (AIImageGenerationResult{"PNGDATA1", "image/png", "A calm lake at dawn"}));
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].header("Authorization"), "Bearer sk-img-key");

    // These replies come with status 200 and an https address, so it is the image entry that is
    // refused. A reply with no data member at all fails differently: noData below ends as a
    // JSONDecodingError.
    const std::vector<std::pair<std::string, AIChatError::Case>> refused{
        {"replies/image_openai_url_only.json", AIChatError::Case::invalidImageResponse},
        {"replies/image_openai_bad_base64.json", AIChatError::Case::invalidImageResponse},
        {"replies/image_empty_data.json", AIChatError::Case::invalidImageResponse},
    };
    for (const auto& [fixture, expected] : refused) {
        FakeHttpTransport one;
        one.enqueueResponse(200, aichatFixture(fixture), "https://api.openai.com/v1/images/generations");
        const auto failed = generate(one, AIProvider::openAI);
        ASSERT_FALSE(failed.ok()) << fixture;
        EXPECT_EQ(caseOf(failed.error()), expected) << fixture;
    }

    FakeHttpTransport oversized;
    oversized.enqueueResponse(200,
        R"({"data":[{"b64_json":")" + base64Encoded(std::string(maximumGeneratedImageBytes + 1, 'x')) + "\"}]}",
        "https://api.openai.com/v1/images/generations");
    EXPECT_EQ(caseOf(generate(oversized, AIProvider::openAI).error()), AIChatError::Case::generatedImageTooLarge);

    FakeHttpTransport noData;
    noData.enqueueResponse(200, R"({"created": 1})", "https://api.openai.com/v1/images/generations");
    EXPECT_TRUE(std::holds_alternative<JSONDecodingError>(generate(noData, AIProvider::openAI).error()));
}

TEST(AIImageGeneration, ResponseChecksAndErrorsNeverCarryTheKey)
{
    FakeHttpTransport limited;
    // The provider repeats the key in its own message. It is replaced before the error is handed
    // back, so neither the stored message nor its description holds it.
    limited.enqueueResponse(429, R"({"error": {"message": "Slow down, key sk-img-key is over quota"}})",
        "https://api.openai.com/v1/images/generations");
    const auto rateLimited = generate(limited, AIProvider::openAI);
    ASSERT_FALSE(rateLimited.ok());
    EXPECT_EQ(
        *chatErrorOf(rateLimited.error()), AIChatError::providerError(429, "Slow down, key [redacted] is over quota"));
    EXPECT_EQ(errorDescription(rateLimited.error()).find("sk-img-key"), std::string::npos);

    FakeHttpTransport plain;
    plain.enqueueResponse(
        200, aichatFixture("replies/image_openai.json"), "http://api.openai.com/v1/images/generations");
    EXPECT_EQ(caseOf(generate(plain, AIProvider::openAI).error()), AIChatError::Case::invalidImageResponse);

    FakeHttpTransport notHttp;
    // A response that is not HTTP is reported as invalidResponse even though its file URL is not
    // https either, so that check comes before the one on the scheme.
    HttpResponse other = response(0, "", "file:///tmp/x");
    other.isHttp = false;
    notHttp.enqueue(other);
    EXPECT_EQ(caseOf(generate(notHttp, AIProvider::xAI).error()), AIChatError::Case::invalidResponse);

    FakeHttpTransport down;
    // A transport failure passes through as the HttpError it was and is not turned into a chat
    // error, so a caller can still tell a failed connection from a bad reply.
    down.enqueue(Failure(HttpError{HttpError::Kind::connectionFailed, "The server could not be found."}));
    const auto failed = generate(down, AIProvider::xAI);
    ASSERT_TRUE(std::holds_alternative<HttpError>(failed.error()));
    EXPECT_EQ(std::get<HttpError>(failed.error()).kind, HttpError::Kind::connectionFailed);

    FakeHttpTransport untouched;
    EXPECT_EQ(caseOf(generate(untouched, AIProvider::anthropic, "", "").error()),
        AIChatError::Case::imageGenerationUnavailable);
    EXPECT_TRUE(untouched.requests().empty());
}

TEST(AIImageGeneration, XAIFetchesTheSecureLink)
{
    const std::string endpoint = "https://api.x.ai/v1/images/generations";
    // Replies are handed out in the order queued: first the generation reply, then the download.
    // Just the first data entry is followed, so the second link is not fetched. Parameters of the
    // Content-Type are dropped: "image/webp; q=1" gives image/webp.
    FakeHttpTransport fake;
    fake.enqueueResponse(200,
        R"({"data":[{"url":"https://imgs.x.example/a","revised_prompt":"lake"},{"url":"https://other"}]})", endpoint);
    fake.enqueueResponse(200, "JPEGBYTES", "https://imgs.x.example/a", {{"Content-Type", "image/webp; q=1"}});
    const auto result = generate(fake, AIProvider::xAI);
    ASSERT_TRUE(result.ok()) << errorDescription(result.error());
    EXPECT_EQ(result.value(), (AIImageGenerationResult{"JPEGBYTES", "image/webp", "lake"}));
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[1].method, "GET");
    EXPECT_EQ(fake.requests()[1].url, "https://imgs.x.example/a");
    // The image host need not belong to the provider, so the download must go out without the key.
    EXPECT_FALSE(fake.requests()[1].header("Authorization"));

    // The mime_type in the reply wins over the download's Content-Type, and an empty download
    // still counts as a result. Without revised_prompt the result holds std::nullopt, not an empty
    // string.
    FakeHttpTransport typed;
    typed.enqueueResponse(200, R"({"data":[{"url":"https://i.example/a","mime_type":"image/png"}]})", endpoint);
    typed.enqueueResponse(200, "", "https://i.example/a", {{"Content-Type", "image/webp"}});
    const auto empty = generate(typed, AIProvider::xAI);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), (AIImageGenerationResult{"", "image/png", std::nullopt}));

    // With neither a mime_type nor a Content-Type, the image is taken to be a JPEG.
    FakeHttpTransport untyped;
    untyped.enqueueResponse(200, R"({"data":[{"url":"https://i.example/a"}]})", endpoint);
    untyped.enqueueResponse(200, "X", "https://i.example/a");
    EXPECT_EQ(generate(untyped, AIProvider::xAI).value().mimeType, "image/jpeg");

    for (const char* fixture : {"replies/image_xai_b64_only.json", "replies/image_xai_http_link.json"}) {
        FakeHttpTransport refused;
        refused.enqueueResponse(200, aichatFixture(fixture), endpoint);
        EXPECT_EQ(caseOf(generate(refused, AIProvider::xAI).error()), AIChatError::Case::invalidImageResponse)
            << fixture;
        // A single request means that the reply was refused before anything was downloaded.
        EXPECT_EQ(refused.requests().size(), 1u) << fixture;
    }

    // The link itself is https, but the answer came from an http address, so the final URL of the
    // download is checked as well as the link.
    FakeHttpTransport redirectedToPlain;
    redirectedToPlain.enqueueResponse(200, R"({"data":[{"url":"https://i.example/a"}]})", endpoint);
    redirectedToPlain.enqueueResponse(200, "X", "http://i.example/a");
    EXPECT_EQ(caseOf(generate(redirectedToPlain, AIProvider::xAI).error()), AIChatError::Case::invalidImageResponse);

    FakeHttpTransport missing;
    missing.enqueueResponse(200, R"({"data":[{"url":"https://i.example/a"}]})", endpoint);
    missing.enqueueResponse(404, R"({"error":{"message":"gone"}})", "https://i.example/a");
    EXPECT_EQ(*chatErrorOf(generate(missing, AIProvider::xAI).error()), AIChatError::providerError(404, "gone"));
}

TEST(AIImageGeneration, LoopbackGenerationAndDownload)
{
    quillfen::testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    const std::string oversized(maximumGeneratedImageBytes + 1, 'z');
    // One handler plays both the provider and the image host, choosing by path, then by prompt and
    // model. The "big" prompt is sent with xAI below, so its link leads the client to a download
    // one byte over the maximum.
    peer.setHandler([&](const quillfen::testing::RecordedHttpRequest& request) {
        if (request.target == "/v1/images/generations") {
            const auto body = nlohmann::json::parse(request.body);
            if (body["prompt"] == "big") {
                return quillfen::testing::PeerResponse{200, {}, R"({"data":[{"url":")" + peer.baseUrl() + "/big\"}]}"};
            }
            if (body["model"] == "gpt-image-2") {
                return quillfen::testing::PeerResponse{200, {}, aichatFixture("replies/image_openai.json")};
            }
            return quillfen::testing::PeerResponse{
                200, {}, R"({"data":[{"url":")" + peer.baseUrl() + "/files/1.jpg\",\"revised_prompt\":\"r\"}]}"};
        }
        if (request.target == "/big") {
            return quillfen::testing::PeerResponse{200, {{"Content-Type", "image/jpeg"}}, oversized};
        }
        return quillfen::testing::PeerResponse{200, {{"Content-Type", "image/jpeg"}}, "JPEGBYTES"};
    });
    // The base URLs are state shared beyond this test, so they are set before the client runs and
    // put back after the last call; otherwise later tests would be sent to a peer that is gone.
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, peer.baseUrl()).ok());
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::xAI, peer.baseUrl()).ok());
    NetworkHttpTransport transport;
    const AIImageGenerationClient client(transport);

    const auto openAI = waitForTask(client.generateImage(AIProvider::openAI, " key-1 ", "a lake"));
    ASSERT_TRUE(openAI.ok()) << errorDescription(openAI.error());
    EXPECT_EQ(openAI.value().data, "PNGDATA1");
    const auto xAI = waitForTask(client.generateImage(AIProvider::xAI, "key-2", "a lake"));
    ASSERT_TRUE(xAI.ok()) << errorDescription(xAI.error());
    EXPECT_EQ(xAI.value(), (AIImageGenerationResult{"JPEGBYTES", "image/jpeg", "r"}));
    const auto big = waitForTask(client.generateImage(AIProvider::xAI, "key-2", "big"));
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(caseOf(big.error()), AIChatError::Case::generatedImageTooLarge);
    AIProviderEndpoints::resetToDefaults();

    // The OpenAI call makes one request and the xAI call two, which puts the first download at
    // index 2. The spaces around key-1 are trimmed on this path too.
    ASSERT_GE(peer.requests().size(), 4u);
    EXPECT_EQ(peer.requests()[0].header("Authorization"), "Bearer key-1");
    EXPECT_EQ(peer.requests()[0].header("Content-Type"), "application/json");
    EXPECT_EQ(peer.requests()[2].method, "GET");
    EXPECT_EQ(peer.requests()[2].target, "/files/1.jpg");
    EXPECT_FALSE(peer.requests()[2].header("Authorization"));
}

// An image whose download is cut half way is never kept as the picture: the generation fails as a lost
// connection.
TEST(AIImageGeneration, ADownloadCutHalfWayIsALostConnection)
{
    quillfen::testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    const std::string picture(20'000, 'j');
    // The handler captures this by reference, so the loop can change the framing between requests
    // without installing a new handler.
    bool chunked = false;
    peer.setHandler([&](const quillfen::testing::RecordedHttpRequest& request) {
        if (request.target == "/v1/images/generations") {
            return quillfen::testing::PeerResponse{
                200, {}, R"({"data":[{"url":")" + peer.baseUrl() + "/files/1.jpg\"}]}"};
        }
        quillfen::testing::PeerResponse response{200, {{"Content-Type", "image/jpeg"}}, picture};
        response.chunked = chunked;
        response.cutAfterBodyBytes = picture.size() / 2;
        return response;
    });
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::xAI, peer.baseUrl()).ok());
    NetworkHttpTransport transport;
    const AIImageGenerationClient client(transport);
    // A short body shows in two ways: fewer bytes than the Content-Length states, or a chunked
    // body without its closing zero-size chunk. Both must be noticed, since the 10,000 bytes that
    // arrive of 20,000 come with status 200 and would otherwise pass for a whole picture.
    for (const bool framing : {false, true}) {
        SCOPED_TRACE(framing ? "chunked" : "stated length");
        chunked = framing;
        const auto generated = waitForTask(client.generateImage(AIProvider::xAI, "key-2", "a lake"));
        ASSERT_FALSE(generated.ok()) << "kept " << generated.value().data.size() << " bytes of " << picture.size();
        EXPECT_EQ(errorDescription(generated.error()), "The network connection was lost.");
    }
    AIProviderEndpoints::resetToDefaults();
}
