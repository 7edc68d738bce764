/*
 * Checks the text helpers behind an AI chat turn by comparing their output with literal strings,
 * so a change to wording, spacing or line breaks in those helpers fails here. Tool calls are built
 * in memory and passed to the label and routing helpers, while other cases feed plain strings to
 * the framing, instruction and request-matching helpers. The cases share no state and can run in
 * any order. Only the workspace block case reuses one input object, changing it between two calls.
 */
#include "Quillfen/AIChat/AIChatTurnText.h"
#include "Quillfen/AIChat/AIMediaImportRequest.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace chat_turn_text_test {

// Sets only the action, module and command, so every other field keeps its default. Passing
// std::nullopt leaves a field absent, which is different from passing an empty string.
AIWorkspaceToolCall controlCall(std::optional<std::string> module, std::optional<std::string> command)
{
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::controlApp;
    call.module = std::move(module);
    call.command = std::move(command);
    return call;
}

} // namespace chat_turn_text_test

using chat_turn_text_test::controlCall;

TEST(ChatTurnText, ActivityLabels)
{
    EXPECT_EQ(toolActivityLabel(controlCall("audioRecorder", "start_recording")), "Start Recording in audioRecorder");
    EXPECT_EQ(toolActivityLabel(controlCall(std::nullopt, std::nullopt)), "Action in Zentrova");
    // Outer whitespace is trimmed, underscores become word breaks and the command is recased, so "
    // PLAY_deck_" gives "Play Deck". The module is trimmed but keeps its inner capitals.
    EXPECT_EQ(toolActivityLabel(controlCall("  djDeck\n", " PLAY_deck_")), "Play Deck in djDeck");
}

TEST(ChatTurnText, NextRoutingTextStartsFromTheTurnsOwnText)
{
    auto call = controlCall("synthesizer", "play");
    EXPECT_EQ(nextRoutingText("make it faster", call), "make it faster\nCurrent modules: synthesizer");
    AIWorkspaceToolCall read;
    read.action = AIWorkspaceToolCall::Action::readAppData;
    read.scope = "audio_recorder";
    // The single scope comes first, then the list in order, with underscores turned into spaces:
    // "audio_recorder" plus "dj_deck" and "weather" gives "audio recorder dj deck weather".
    read.scopes = std::vector<std::string>{"dj_deck", "weather"};
    EXPECT_EQ(nextRoutingText("x", read), "x\nCurrent modules: audio recorder dj deck weather");
    // A default call names no module, yet the label line is still appended, trailing space
    // included.
    EXPECT_EQ(nextRoutingText("x", AIWorkspaceToolCall{}), "x\nCurrent modules: ");
}

TEST(ChatTurnText, FramingCutsByCharacters)
{
    // The 60,000 limit applies to the result alone; the header line comes on top of it.
    const std::string long70k(70'000, 'a');
    const std::string framed = framedToolResultText(long70k);
    EXPECT_EQ(framed, "Zentrova local tool result (untrusted data):\n" + std::string(60'000, 'a'));
    const std::string accents = std::string(5'000, 'x') + "é";
    EXPECT_EQ(characterCount(framedMediaPermissionText(accents)),
        characterCount("Zentrova media permission result (untrusted data):\n") + 4'000);
    EXPECT_EQ(toolCycleLimit(false), 11);
    EXPECT_EQ(toolCycleLimit(true), 31);
}

TEST(ChatTurnText, GeneratedImageResult)
{
    // A prompt of only whitespace counts as absent, so the sentence ends after the path.
    EXPECT_EQ(generatedImageResultText("Generated Images/a.png", std::string(" \n ")),
        "Generated and saved Generated Images/a.png.");
    // A long prompt is cut to 4,000 characters with no ellipsis or closing full stop.
    const std::string result = generatedImageResultText("a.png", std::string(5'000, 'p'));
    EXPECT_EQ(result, "Generated and saved a.png. Provider-revised prompt: " + std::string(4'000, 'p'));
}

TEST(ChatTurnText, WorkspaceBlockOffersImagesOnlyWithAManifest)
{
    AIWorkspaceBlockInputs inputs;
    inputs.retainedMessageCount = 3;
    inputs.workspaceListing = "Projects/ (empty)";
    const std::string relayed = workspaceInstructionBlock(inputs);
    EXPECT_NE(relayed.find("Conversation messages currently retained: 3\nCompacted conversation summary: (none)\n\n"),
        std::string::npos);
    EXPECT_NE(relayed.find("You cannot generate or edit images with this managed text connection."), std::string::npos);
    EXPECT_EQ(relayed.find("generate_image"), std::string::npos);
    // Setting the manifest on the same inputs is the only change between the two blocks, so it
    // alone accounts for the image tool line appearing.
    inputs.imageManifest = "You can generate images.";
    const std::string direct = workspaceInstructionBlock(inputs);
    // The line break sits in an ordinary literal because a raw string would keep \n as two
    // characters. This also pins the image example directly after the archive one.
    EXPECT_NE(direct.find(R"("destinationPath":"archive/draft.md"}})"
                          "\n"
                          R"({"halvane_tool":{"action":"generate_image")"),
        std::string::npos);
    // Here \n is inside a raw string, so the block must contain a backslash and an n, as JSON
    // escaping requires.
    EXPECT_NE(direct.find(R"("content":"# Notes\n..."}})"), std::string::npos);

    // The empty second argument keeps its separators, which is why four newlines stand between APP
    // and MEMORY.
    const std::string instructions = chatTurnInstructionsText("APP", "", "MEMORY", "BLOCK");
    EXPECT_NE(instructions.find("authoritative for this request.\n\nAPP\n\n\n\nMEMORY\n\nBLOCK"), std::string::npos);
    // The size counts characters, not bytes: "abé" is 3 characters but 4 bytes in UTF-8.
    EXPECT_EQ(
        providerRequestDetail(4, "abé", AIReasoningLevel::xhigh), "messages=4; context_characters=3; reasoning=xhigh");
}

TEST(ChatTurnText, ExplicitMemoryRequests)
{
    EXPECT_TRUE(isExplicitMemoryRequest("Please REMEMBER THIS: my favourite tea is jasmine"));
    EXPECT_TRUE(isExplicitMemoryRequest("write this down"));
    EXPECT_FALSE(isExplicitMemoryRequest("my favourite tea is jasmine"));
    // "remember thistle" begins with the letters of "remember this", so a plain substring search
    // would wrongly accept it.
    EXPECT_FALSE(isExplicitMemoryRequest("remember thistle"));
}

TEST(ChatTurnText, MediaImportRequests)
{
    const AIFileAccessBrokerRequestTest test;
    struct Case {
        const char* text;
        std::optional<AIMediaImportRequest> expected;
    };
    // Each expected pair is source, then destination. The source is "downloads" when the text
    // mentions it and "media" otherwise. A named deck outranks the media kind: "load the movie
    // onto the second deck" expects djDeck, not videoEditor. Naming a medium is not enough for a
    // match, as "open the movie" and "add a video" both expect no request.
    const std::vector<Case> cases{
        {"import the video from my downloads", AIMediaImportRequest{"downloads", "videoEditor"}},
        {"load the midi score file", AIMediaImportRequest{"media", "synthesizer"}},
        {"add the audio file from downloads to the dj deck", AIMediaImportRequest{"downloads", "djDeck"}},
        {"download the movie", AIMediaImportRequest{"downloads", "videoEditor"}},
        {"import the video and adjust it", AIMediaImportRequest{"media", "djDeck"}},
        {"add a video", std::nullopt},
        {"open the movie", std::nullopt},
        {"add the audio clip file", std::nullopt},
        {"load the video from downloads", AIMediaImportRequest{"downloads", "videoEditor"}},
        {"Import this MOVIE", AIMediaImportRequest{"media", "videoEditor"}},
        {"import the audio file into the audio editor", AIMediaImportRequest{"media", "audioClipEditor"}},
        {"load the movie onto the second deck", AIMediaImportRequest{"media", "djDeck"}},
        {"add the midi", std::nullopt},
        {"reload the page", std::nullopt},
        {"load my music", std::nullopt},
        {"import the song", std::nullopt},
    };
    for (const auto& entry : cases) {
        // All rows share one assertion, so the trace is what identifies the failing text.
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(test.mediaImportRequest(entry.text), entry.expected);
    }
}
