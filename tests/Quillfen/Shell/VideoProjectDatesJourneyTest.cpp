// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// window manager and a session bus of its own, in each of the journeys' worlds (the C locale on bare X,
// German under a compositing manager). The profile holds two media projects last edited on two days of
// autumn: "Harbour" (one clip, the one open) and "Meadow". The user opens the media editor's full-screen
// page and its list of all projects, switches to Meadow and back to Harbour, and leaves with Ctrl+Q; the
// next start lists each project with the day and hour of its last edit, in the locale's own writing, the
// most recent first, never the start's or the switch's time. The program is then killed (SIGKILL) and
// started once more: the list and the project file say the same.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "tests/support/VirtualDisplay.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillfen {
namespace videoprojectdatesjourney {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-project-dates-9e4a";
// The size the projects list opens at.
constexpr QSize listSize{440, 360};

struct KeptProject {
    const char* name;
    const char* lastEdit;
};
constexpr KeptProject harbour{"Harbour", "2026-11-02T10:00:00Z"};
constexpr KeptProject meadow{"Meadow", "2026-10-15T08:30:00Z"};

// The two projects as the program's store keeps them in the profile's data folder, Harbour open with one
// clip of `movie`; the project file's path.
std::string keepProjects(const std::string& data, const std::string& movie)
{
    VideoEditorSavedProject first = VideoEditorSavedProject::empty(harbour.name, *parseIso8601(harbour.lastEdit));
    VideoEditorSavedClip clip;
    clip.id = Uuid::random();
    clip.sourcePath = movie;
    clip.title = "harbour";
    clip.sourceDuration = 2;
    clip.trackID = first.tracks->front().id;
    first.clips.push_back(clip);
    const VideoEditorSavedProject second = VideoEditorSavedProject::empty(meadow.name, *parseIso8601(meadow.lastEdit));
    const VideoEditorProjectStore store(*VideoEditorModel::defaultProjectDirectory(data));
    EXPECT_TRUE(store.save(VideoEditorProjectArchive{1, first.id, {first, second}}));
    return store.archivePath();
}

// Each project's last edit as the project file holds it, by name.
std::map<std::string, std::string> keptDates(const std::string& archive)
{
    std::map<std::string, std::string> dates;
    const auto decoded = decodeVideoEditorProjectArchive(readFile(archive));
    if (decoded.ok()) {
        for (const VideoEditorSavedProject& project : decoded.value().projects)
            dates[project.name] = formatIso8601(project.updatedAt);
    }
    return dates;
}

// How the list writes a moment's day in `locale` (the program's local time is this process's).
// The day as the list writes it: the locale's abbreviated date ("Nov 2, 2026", "2. Nov. 2026").
std::string shownDay(const QDateTime& moment, const QLocale& locale)
{
    return formatDateFromSkeleton(Date::fromUnix(static_cast<double>(moment.toSecsSinceEpoch())), "yMMMd", locale)
        .toStdString();
}

std::string shownDay(const KeptProject& project, const QLocale& locale)
{
    return shownDay(QDateTime::fromString(QString::fromLatin1(project.lastEdit), Qt::ISODate), locale);
}

// A word as text recognition reads it, with the letters it mistakes for digits in a date taken as those.
std::string asDate(std::string word)
{
    if (word.find_first_of("0123456789") == std::string::npos)
        return word;
    for (char& c : word) {
        c = c == 'O' || c == 'o' ? '0' : c == 'l' || c == 'I' || c == '|' ? '1' : c;
    }
    return word;
}

// The words of the picture's `place` as tesseract reads them, with their places on the screen.
std::vector<std::pair<QRect, std::string>> recognisedWords(const std::string& picture, const QRect& place)
{
    // Tripled, as the list's small details read far better so.
    constexpr int scale = 3;
    const QImage shown = QImage(QString::fromStdString(picture)).copy(place);
    const TemporaryDirectory scratch;
    const std::string enlarged = scratch.file("list.png");
    EXPECT_TRUE(shown.scaled(shown.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(QString::fromStdString(enlarged)));
    // On one thread: its threads wait for one another by spinning, which on a loaded machine takes long.
    std::istringstream lines(testing::commandOutput(
        {findProgram("tesseract"), enlarged, "-", "--psm", "4", "tsv"}, {{"OMP_THREAD_LIMIT", "1"}}));
    std::vector<std::pair<QRect, std::string>> words;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string column; std::getline(fields, column, '\t');)
            columns.push_back(column);
        if (columns.size() < 12 || columns[0] != "5" || columns[11].empty())
            continue;
        const QRect box(std::stoi(columns[6]) / scale, std::stoi(columns[7]) / scale, std::stoi(columns[8]) / scale,
            std::stoi(columns[9]) / scale);
        words.emplace_back(box.translated(place.topLeft()), asDate(columns[11]));
    }
    return words;
}

std::string joined(const std::vector<std::pair<QRect, std::string>>& words)
{
    std::string text;
    for (const auto& [place, word] : words)
        text += word + " ";
    return text;
}

// The place on the screen of the program's window of `size` (the list is a pop-up, which the
// accessibility tree does not list).
std::optional<QRect> programWindowOfSize(const testing::ProgramDesktop& desktop, QSize size)
{
    for (const auto& [title, place] : testing::programWindows(desktop)) {
        if (place.size() == size)
            return place;
    }
    return std::nullopt;
}

// The list of all projects, opened from the editor's entry to it: its place and the words it shows, once
// it shows both projects.
struct ShownList {
    QRect place;
    std::vector<std::pair<QRect, std::string>> words;

    std::optional<QRect> word(const std::string& text) const
    {
        for (const auto& [box, shown] : words) {
            if (shown == text)
                return box;
        }
        return std::nullopt;
    }
};

std::optional<ShownList> openTheProjectsList(const testing::ProgramDesktop& desktop, const std::string& picture)
{
    std::optional<QRect> entry;
    serveUntil(
        [&] {
            for (const auto& [place, text] : desktop.shownTexts("push button", "*")) {
                if (text.find("All Projects") != std::string::npos)
                    entry = place;
            }
            return entry.has_value();
        },
        30s);
    if (!entry) {
        ADD_FAILURE() << "the editor shows no entry to its projects\n" << desktop.widgetList();
        return std::nullopt;
    }
    desktop.click(*entry);
    std::optional<QRect> place;
    serveUntil(
        [&] {
            place = programWindowOfSize(desktop, listSize);
            return place.has_value();
        },
        30s);
    if (!place) {
        ADD_FAILURE() << "the projects list did not open";
        return std::nullopt;
    }
    ShownList list{*place, {}};
    // Read once its rows are drawn: both names show.
    serveUntil(
        [&] {
            list.words = recognisedWords(desktop.keepPicture(picture), *place);
            return list.word(harbour.name) && list.word(meadow.name);
        },
        30s);
    if (!list.word(harbour.name) || !list.word(meadow.name)) {
        ADD_FAILURE() << "the projects list does not name both projects: " << joined(list.words);
        return std::nullopt;
    }
    return list;
}

// The user opens `name` from the list (a click on its name), which closes the list.
void openFromTheList(const testing::ProgramDesktop& desktop, const std::string& name, const std::string& picture)
{
    const auto list = openTheProjectsList(desktop, picture);
    ASSERT_TRUE(list.has_value());
    desktop.click(*list->word(name));
    EXPECT_TRUE(serveUntil([&] { return !programWindowOfSize(desktop, listSize); }, 30s))
        << "the list stayed open after " << name << " was opened";
}

// The list shows each project with the day of its last edit, the most recent first, and no project with
// today's day (the start's or a switch's).
void expectListedByTheirLastEdits(
    const testing::ProgramDesktop& desktop, const QLocale& locale, const std::string& picture)
{
    const auto list = openTheProjectsList(desktop, picture);
    ASSERT_TRUE(list.has_value());
    // A day is written in one word or several ("2. Nov. 2026", "Nov 2, 2026").
    const std::string text = joined(list->words);
    const auto listed = [&](const std::string& day) { return (" " + text).find(" " + day + " ") != std::string::npos; };
    for (const KeptProject& project : {harbour, meadow}) {
        EXPECT_TRUE(listed(shownDay(project, locale)))
            << project.name << "'s last edit, " << shownDay(project, locale) << ", is not in the list: " << text;
    }
    EXPECT_FALSE(listed(shownDay(QDateTime::currentDateTime(), locale)))
        << "a project is listed with today's date: " << text;
    EXPECT_LT(list->word(harbour.name)->top(), list->word(meadow.name)->top())
        << "the project edited last is not listed first: " << text;
    desktop.key("Escape");
    EXPECT_TRUE(serveUntil([&] { return !programWindowOfSize(desktop, listSize); }, 30s)) << "the list stayed open";
}

// The user opens the media editor's full-screen page from its card; true once the open project's clip shows.
bool openTheEditor(const testing::ProgramDesktop& desktop)
{
    const auto open = desktop.waitForWidget("push button", "Open media editor in Dera Dovodov", 30s);
    if (!open) {
        ADD_FAILURE() << "the media editor's card has no full-screen button\n" << desktop.widgetList();
        return false;
    }
    desktop.click(*open);
    if (!desktop.waitForWidget("push button", "harbour", 60s)) {
        ADD_FAILURE() << "the open project's clip does not show\n" << desktop.widgetList();
        return false;
    }
    return true;
}

using VideoProjectDatesJourneyTest = testing::ProgramDesktopWorldJourney;

TEST_P(VideoProjectDatesJourneyTest, TheProjectsListShowsEachProjectsLastEditAcrossRestartsAndSwitches)
{
    ASSERT_FALSE(findProgram("tesseract").empty()) << "tesseract (tools/install-deps) reads the list";
    const std::string world = GetParam().name;
    const QLocale locale(QString::fromLatin1(GetParam().locale));
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    const std::string movie = home.file("harbour.mp4");
    ASSERT_TRUE(testing::makePatternMovie(movie, 2)) << "ffmpeg made no movie";
    const std::string archive = keepProjects(data, movie);
    const std::map<std::string, std::string> edits{{harbour.name, harbour.lastEdit}, {meadow.name, meadow.lastEdit}};
    ASSERT_EQ(keptDates(archive), edits);
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey,
        [](SettingsStore& store) { store.setValue(std::string(showsModuleKey(DesktopModule::videoEditor)), true); }));
    const std::string log = home.file("program.log");

    // The user switches to the other project and back, then leaves.
    {
        auto program = testing::startProgram(home, *desktop, log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n"
                                                                    << readFile(log);
        ASSERT_TRUE(openTheEditor(*desktop));
        openFromTheList(*desktop, meadow.name, "video-project-dates-" + world + "-list.png");
        openFromTheList(*desktop, harbour.name, "video-project-dates-" + world + "-list-switched.png");
        EXPECT_TRUE(desktop->waitForWidget("push button", "harbour", 60s)) << "Harbour did not open again";
        desktop->key("ctrl+q");
        EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
    }
    EXPECT_EQ(keptDates(archive), edits) << "the switches or the quit changed the projects' dates";

    // The next start lists them by their last edits; a kill takes nothing from that.
    for (const char* run : {"again", "after-the-kill"}) {
        SCOPED_TRACE(run);
        auto program = testing::startProgram(home, *desktop, log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(log);
        ASSERT_TRUE(openTheEditor(*desktop));
        expectListedByTheirLastEdits(*desktop, locale, "video-project-dates-" + world + "-" + run + ".png");
        program->kill(SIGKILL);
        EXPECT_TRUE(program->waitForExit(30s).has_value());
        EXPECT_EQ(keptDates(archive), edits) << "a start changed the projects' dates";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, VideoProjectDatesJourneyTest, ::testing::ValuesIn(testing::journeyWorlds), testing::journeyWorldName);

} // namespace videoprojectdatesjourney
} // namespace quillfen
