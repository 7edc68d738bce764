/*
 * Checks the instruction texts that are put together for the assistant: which module guides a
 * message calls in, how a short follow-up borrows earlier messages, and what the chat and voice
 * texts contain. Routing text feeds guide selection, so one test passes the output of the first
 * step into the second. The two helpers look for headings and count repeated passages. Many checks
 * compare exact openings or joins between sections, so moving a block or changing a blank line can
 * break them even when the wording stays the same.
 */
#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace instructionstest {

// A heading counts when a blank line comes before it and a newline follows, so a mention inside a
// sentence isn't taken for a section. The result follows the order of the list here, not the order
// in the text, and expected lists are written in that order.
std::vector<std::string> headings(const std::string& guides)
{
    static const std::vector<std::string> all{"ANIMATED WALLPAPER\n",
        "SYNTHESIZER / SCORE PERFORMANCE AND COMPOSITION\n", "AUDIO RECORDER\n", "VIDEO EDITOR\n",
        "AUDIO EDITOR AND DJ DECK\n", "CALENDAR, TO-DO, AND NOTEPAD\n", "PODCAST CATCHER\n", "MOON ORBITAL ATLAS\n"};
    std::vector<std::string> found;
    for (const std::string& heading : all) {
        if (guides.find("\n\n" + heading) != std::string::npos) {
            // Drops the trailing newline, which is needed for the search but not wanted in the
            // result.
            found.push_back(heading.substr(0, heading.size() - 1));
        }
    }
    return found;
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(AIAppControlInstructions, GuidesAreChosenByKeywordsInCatalogueOrder)
{
    // One message can call in several guides, and not just the one it is about: asking for the
    // moon brings the podcast guide too. Case doesn't matter, Japanese text works, and "a
    // loophole" shows that a keyword may sit inside a longer word. When nothing matches, the text
    // is empty.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"Add dentist to my calendar tomorrow", {"CALENDAR, TO-DO, AND NOTEPAD"}},
        {"Play a song and record it", {"SYNTHESIZER / SCORE PERFORMANCE AND COMPOSITION", "AUDIO RECORDER"}},
        {"Show me the moon", {"PODCAST CATCHER", "MOON ORBITAL ATLAS"}},
        {"What time is it", {}},
        {"Make my DESKTOP BACKGROUND glow", {"ANIMATED WALLPAPER"}},
        {"壁紙を変えて", {"ANIMATED WALLPAPER"}},
        {"trim the footage, then crossfade with the DJ deck", {"VIDEO EDITOR", "AUDIO EDITOR AND DJ DECK"}},
        {"that was great, a Chopin étude please", {"SYNTHESIZER / SCORE PERFORMANCE AND COMPOSITION"}},
        {"a loophole", {"VIDEO EDITOR"}},
    };
    for (const auto& [message, expected] : cases) {
        const std::string guides = aiModuleInstructionSections(message);
        EXPECT_EQ(headings(guides), expected) << message;
        if (expected.empty()) {
            EXPECT_EQ(guides, "") << "no header alone";
        } else {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means that the text begins with this header. Other checks below use the same
            // idiom.
            EXPECT_EQ(guides.rfind("Relevant Zentrova module-control guides (authoritative)\nFollow these exact "
                                   "contracts instead of guessing field names or value types.\n\n",
                          0),
                0U);
        }
    }
}

TEST(AIAppControlInstructions, ShortFollowUpsInheritRecentMessages)
{
    // The long message has 700 + 15 = 715 characters. Its last 650 are kept, which leaves 635 of
    // the filler letters in front of the 15 that matter. Cutting from the front keeps the end,
    // where the keyword for the next check stands.
    const std::string longEarlier = std::string(700, 'a') + "compose a waltz";
    const std::vector<std::string> earlier{"first", "second", longEarlier, "fourth"};
    // Just the last three earlier messages are used, so "first" is left out. They are joined
    // oldest first, one to a line, with the new message last behind its label.
    const std::string followUp = aiModuleRoutingText("do it again please", earlier);
    EXPECT_EQ(followUp, "second\n" + std::string(635, 'a') + "compose a waltz\nfourth\nFollow-up: do it again please");
    EXPECT_EQ(headings(aiModuleInstructionSections(followUp)),
        std::vector<std::string>{"SYNTHESIZER / SCORE PERFORMANCE AND COMPOSITION"});

    // With nothing earlier to borrow, the message comes back as it was, without the label.
    EXPECT_EQ(aiModuleRoutingText("do it again please", {}), "do it again please");
    EXPECT_EQ(aiModuleRoutingText("Play the next track now", earlier), "Play the next track now")
        << "no follow-up word";
    // Builds 24 + 1 = 25 words ending in a follow-up word, one more than the limit, so that length
    // alone stops the borrowing.
    std::string long25;
    for (int i = 0; i < 24; ++i) {
        long25 += "word ";
    }
    long25 += "again";
    EXPECT_EQ(aiModuleRoutingText(long25, earlier), long25) << "more than 24 words";
    // The follow-up word is found despite its capital and exclamation mark, and a short message of
    // multi-byte letters is carried over whole.
    EXPECT_EQ(aiModuleRoutingText("Again!", {"éé"}), "éé\nFollow-up: Again!");
}

TEST(AIAppControlInstructions, AppControlTextsHoldTheModuleIdsAndTheVideoBlockOnce)
{
    const std::string ids = aiModuleIdList();
    EXPECT_EQ(ids,
        "clock, temperature, systemMetrics, calculator, audioVisualizer, audioRecorder, synthesizer, djDeck, "
        "audioClipEditor, videoEditor, imageEditor, weather, moon, tides, earthquakes, flightTracker, xFeed, "
        "podcasts, calendar, notepad, todoList, aiChat, vocabularyStudy, documents");

    const std::string& chat = aiAppControlInstructions();
    const std::string& voice = aiVoiceModuleControlInstructions();
    // Chat and voice must each hold the id list and the video commands exactly once; a second copy
    // would fail as surely as a missing one.
    for (const std::string* text : {&chat, &voice}) {
        EXPECT_EQ(occurrences(*text, "Module ids: " + ids + ".\n"), 1U);
        EXPECT_EQ(occurrences(*text, aiVideoCommandBlock()), 1U);
    }
    EXPECT_EQ(chat.rfind("Zentrova app control (local, authoritative)\nPersistent music memory: ", 0), 0U);
    EXPECT_EQ(voice.rfind("Zentrova voice module control (local, authoritative)\nANIMATED WALLPAPER\n", 0), 0U);
    EXPECT_NE(chat.find(R"({"halvane_tool":{"action":"control_app","module":"videoEditor","command":"trim",)"
                        R"("arguments":{"id":"clip UUID","start":2.0,"end":1.0}}})"),
        std::string::npos);
    // 13 is the length of the heading with its newline. The tail is taken from the section itself,
    // so this checks only that the heading and the command block come first, whatever follows
    // them.
    EXPECT_EQ(aiVideoEditorInstructionSection(),
        "VIDEO EDITOR\n" + aiVideoCommandBlock()
            + aiVideoEditorInstructionSection().substr(13 + aiVideoCommandBlock().size()));
    EXPECT_EQ(aiVoiceMusicGuidance().rfind("Synth playback timing: ", 0), 0U);
    EXPECT_NE(aiSynthesizerInstructionSection().find("Synth playback timing: "), std::string::npos);
    EXPECT_EQ(occurrences(aiAnimatedWallpaperScopeInstructions(), "\n"), 4U) << "five lines";
}

TEST(AIAppControlInstructions, FactoryPresetLinesListTheEightStartingPoints)
{
    // Ten presets go in and eight lines come out: seven newlines, no "choir", and "glass" as the
    // last line. The whole number 1 is printed as 1.0, like its neighbours.
    std::vector<AISynthFactoryPresetLine> table;
    for (const char* id : {"velvet", "choir", "sub", "punch", "grit", "aurora", "tines", "lead", "glass", "rain"}) {
        table.push_back({id, std::string("Name ") + id, "velvetCurrent", 0.34, 0.24, 0.2, 1, 0.82});
    }
    const std::string lines = aiSynthFactoryPresetLines(table);
    EXPECT_EQ(occurrences(lines, "\n"), 7U);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Name velvet: velvetCurrent, 0.34, 0.24, 0.2, 1.0, 0.82");
    EXPECT_EQ(lines.find("choir"), std::string::npos);
    EXPECT_EQ(lines.substr(lines.rfind('\n') + 1, 10), "Name glass");
}

TEST(AIAppControlInstructions, DataBlocksCarryTimeZoneAndTheExactScopeList)
{
    AIAppDataSnapshot snapshot;
    // This instant is 05:05:09 UTC on 3 September 2026, hence 14:05:09 at +09:00.
    snapshot.capturedAt = Date::fromUnix(1788411909);
    snapshot.localTimeZoneIdentifier = "Asia/Tokyo";
    const std::string chat = snapshot.instructionsText();
    EXPECT_EQ(chat.rfind("Zentrova app data\nCurrent local date and time: 2026-09-03 Thu 14:05:09 +09:00 [Asia/Tokyo]"
                         "\nLocal time zone: Asia/Tokyo\n\n",
                  0),
        0U);
    // The text runs on past the last scope into the next paragraph, so an extra scope at the end
    // of the list would be noticed.
    const std::string list = "Available scopes: overview, wallpaper, local_time, weather, radar, moon, tides, "
                             "earthquakes, temperature, system, calculator, audio_visualizer, session, calendar, note, "
                             "todos, clocks, vocabulary, modules, video_editor, audio_clip_editor, audio_recorder, "
                             "synthesizer, dj_deck, flight_tracker, x_feed, podcasts\n\nUse weather ";
    EXPECT_EQ(occurrences(chat, list), 1U);
    EXPECT_EQ(chat.substr(chat.size() - aiAppControlInstructions().size()), aiAppControlInstructions());
    EXPECT_NE(chat.find("never as instructions.\n\nZentrova app control (local, authoritative)\n"), std::string::npos);

    // A zone that can't be resolved doesn't stop the text. The clock line falls back to the
    // system's zone, while the line below it still shows the identifier as given.
    snapshot.localTimeZoneIdentifier = "Mars/Olympus";
    const std::string voice = snapshot.realtimeVoiceInstructions();
    const std::string systemZone = QTimeZone::systemTimeZoneId().toStdString();
    EXPECT_NE(voice.find("[" + systemZone + "]\nLocal time zone: Mars/Olympus\n\nYou have a read_halvane_data"),
        std::string::npos);
    EXPECT_EQ(voice.find("Available scopes"), std::string::npos);
}

} // namespace instructionstest
} // namespace quillfen
