// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own, of a user whose note is 50 MB long (a paste gone wrong, or a note the assistant
// kept growing): the dashboard shows within seconds of a start with a short note (the note is read once
// and neither laid out nor encoded whole again), in memory of two copies of the note, the note opens
// for editing at once, and the program ends as soon as it is asked to, by the session's SIGTERM or by
// the user's Quit. The note is kept whole, byte for byte. The dashboard with the long note is kept as a
// picture.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace quillfen {
namespace longnotejourney {

using namespace std::chrono_literals;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-long-note-5d1e";

// The program's resident size now, in bytes (0 when it cannot be read).
std::uint64_t residentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// 50 MB of a note's lines, one of them very long.
std::string longNote()
{
    std::string note = "Shopping: eggs, rice, lemons\n" + std::string(2'000'000, 'x') + "\n";
    for (int line = 0; note.size() < 50'000'000; ++line) {
        note += "line " + std::to_string(line) + " of the pasted log, with some words after it\n";
    }
    return note;
}

using LongNoteJourneyTest = testing::ProgramDesktopJourney;

TEST_F(LongNoteJourneyTest, AFiftyMegabyteNoteKeepsTheStartAndTheEndQuick)
{
    const std::string note = longNote();
    struct Run {
        double dashboardSeconds = 1e9;
        std::uint64_t memory = 0;
        double endSeconds = 1e9;
    };
    // From the start to the note card on the dashboard, the memory a moment later, and from SIGTERM (or
    // the main window's Quit, when `byQuit`) to the end.
    const auto run = [&](const std::string& stored, const std::string& picture, bool byQuit) {
        TemporaryDirectory home;
        const auto [config, data] = testing::makeProfileFolders(home);
        EXPECT_TRUE(testing::keepAssistantUser(home, config, providerKey, [&](SettingsStore& store) {
            store.setValue(std::string(showsModuleKey(DesktopModule::notepad)), true);
            store.setValue("desktopNote", stored);
        }));
        Run measured;
        const std::string log = home.file("program.log");
        // The sanitizer holds freed memory back for a while (its quarantine), which would count the
        // note's passing copies as held: it holds little here, so that the size read is what the
        // program keeps.
        const auto program
            = testing::startProgram(home, *desktop, log, {{"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=16"}});
        // (From the program's start: preparing its home reads and writes the settings file in the test.)
        const auto started = std::chrono::steady_clock::now();
        const bool shown = testing::serveUntil(
            [&] { return !program->running() || !desktop->widgets("*", "Click to edit note").empty(); }, 120s);
        measured.dashboardSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(shown && program->running()) << "the note card did not show\n" << readFile(log);
        testing::serveUntil([] { return false; }, 2s);
        measured.memory = residentBytes(program->pid());
        desktop->keepPicture(picture);

        // The note opens for editing, and closes again, at once.
        if (const auto card = desktop->waitForWidget("*", "Click to edit note", 5s)) {
            desktop->click(*card);
            EXPECT_TRUE(desktop->waitForWidget("*", "Desktop note", 5s)) << "the editor did not open\n"
                                                                         << desktop->widgetList();
            desktop->key("Escape");
            EXPECT_TRUE(desktop->waitForWidget("*", "Click to edit note", 5s)) << "the editor did not close";
        }
        std::vector<QRect> quit;
        if (byQuit) {
            quit = desktop->widgets("push button", "Quit");
            EXPECT_FALSE(quit.empty()) << "the main window's Quit is not on the screen\n" << desktop->widgetList();
        }
        const auto asked = std::chrono::steady_clock::now();
        if (!quit.empty())
            desktop->click(quit.front());
        else
            program->kill(SIGTERM);
        EXPECT_EQ(program->waitForExit(60s), std::optional<int>(0)) << readFile(log);
        measured.endSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();

        auto store = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(store && store.value()->stringValue("desktopNote") == stored) << "the note is kept whole";
        return measured;
    };
    // The starts alternate, and each kind's best is compared; the second round ends by Quit.
    Run plain;
    Run large;
    // Each way of ending must be quick.
    double slowestEnd = 0;
    for (int round = 0; round < 2; ++round) {
        const Run shortNote = run("Shopping: eggs, rice, lemons", "long-note-short.png", round == 1);
        const Run longOne = run(note, "long-note-50-mb.png", round == 1);
        plain.dashboardSeconds = std::min(plain.dashboardSeconds, shortNote.dashboardSeconds);
        large.dashboardSeconds = std::min(large.dashboardSeconds, longOne.dashboardSeconds);
        plain.memory = std::max(plain.memory, shortNote.memory);
        large.memory = std::max(large.memory, longOne.memory);
        slowestEnd = std::max(slowestEnd, longOne.endSeconds);
    }
    std::cout << "dashboard " << plain.dashboardSeconds << " s, " << plain.memory / 1'000'000 << " MB; with the "
              << "50 MB note " << large.dashboardSeconds << " s, " << large.memory / 1'000'000 << " MB, ended in "
              << slowestEnd << " s\n";
    // A whole layout of the note, or an encoding of it at every save, costs tens of seconds and gigabytes.
    // What the start costs is measured in the start-up benchmark of the release build (a few tenths of a
    // second); the sanitizers' build reads and decodes the note some ten times slower, hence the margin.
    EXPECT_LT(large.dashboardSeconds, plain.dashboardSeconds + 8.0);
    // The program holds the note twice (the stored text and the card's model): 100 MB, and the
    // sanitizer's shadow of them.
    EXPECT_LT(large.memory, plain.memory + 125'000'000u);
    EXPECT_LT(slowestEnd, 5.0);
}

} // namespace longnotejourney
} // namespace quillfen
