/*
 * Checks how a temperature history is kept on disk as a JSON array snapshot with a line-by-line
 * journal beside it. The helpers write either file by hand in the form the history code writes, so
 * a test can set up a state, load or append through one holder, and compare the result with the
 * raw text or with a second holder. A second holder matters because the first answers from a cache
 * while the files look unchanged to it. The sample times are offsets from one fixed noon, and the
 * fixture pins the time zone, so cutoffs can be worked out by hand.
 */
#include "core/history/TemperatureHistoryFiles.h"

#include "core/Iso8601.h"
#include "tests/core/history/HistorySamples.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::noon;
using testing::sampleAt;

using testing::fileExists;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::writeFile;

// Sets the local time zone for one test.
class LocalTimeZone {
public:
    // The variable is set in the initializer, before the body runs, so tzset() reads the new zone.
    // Without that call the C library could go on using the zone it read earlier.
    explicit LocalTimeZone(const char* name)
        : m_variable(std::make_unique<ScopedEnvironment>("TZ", name))
    {
        ::tzset();
    }
    ~LocalTimeZone()
    {
        // Ends the variable's scope first, so that tzset() then reads the environment the rest of
        // the program sees. A member's own destruction would come after this body, too late for
        // the call.
        m_variable.reset();
        ::tzset();
    }

private:
    // Held by pointer so that the destructor can end it at a chosen moment.
    std::unique_ptr<ScopedEnvironment> m_variable;
};

// Builds a journal line byte for byte as an append writes it; some tests compare the whole file
// with it. dump() without an indent stays on one line, and the library sorts the keys, so the line
// begins with {"cutoff".
std::string sampleLine(const TemperatureSample& sample, Date cutoff)
{
    nlohmann::json entry;
    entry["sample"] = encodeTemperatureSample(sample, JsonDateCoding::iso8601);
    entry["cutoff"] = formatIso8601(cutoff);
    return entry.dump() + "\n";
}

// Keeps the given order and any repeated samples, which the replay cases use to place the same id
// twice.
std::string snapshotOf(const std::vector<TemperatureSample>& samples)
{
    // Starts as an array, since a default json value is null and an empty vector would then give
    // "null" instead of "[]".
    nlohmann::json array = nlohmann::json::array();
    for (const auto& sample : samples) {
        array.push_back(encodeTemperatureSample(sample, JsonDateCoding::iso8601));
    }
    return array.dump();
}

// A template because a loaded history is a type of its own while other callers pass a vector. The
// order is kept, so comparing two results checks order as well as content.
template <typename Samples> std::vector<Uuid> ids(const Samples& samples)
{
    std::vector<Uuid> result;
    for (const auto& sample : samples) {
        result.push_back(sample.id);
    }
    return result;
}

// Counts line feeds, so a last line that lacks its line feed is not counted.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The files set aside beside `path` ("<name>.invalid-<UTC time>").
std::vector<std::string> setAsideBeside(const std::string& path)
{
    // The prefix is the full file name, so a search beside h.json does not pick up
    // h.json.journal.invalid-... as well. The folder is listed in no particular order; callers
    // compare the number found or a single name.
    const std::filesystem::path file(path);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(file.filename().string() + ".invalid-")) {
            found.push_back(name);
        }
    }
    return found;
}

// What stands where a history file should be, made by the test.
enum class Stand { text, folder, fifo, zeroDevice };

// Opening a FIFO for reading waits for a writer, and reading /dev/zero has no end, so those two
// stands would hang a loader that opens or reads whatever it finds. The text matters for
// Stand::text alone. A failed ASSERT leaves just this function, not the test that called it.
void makeStand(const std::string& path, Stand stand, const std::string& text)
{
    switch (stand) {
    case Stand::text:
        writeFile(path, text);
        break;
    case Stand::folder:
        std::filesystem::create_directories(path);
        break;
    case Stand::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Stand::zeroDevice:
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    }
}

// Gives each test its own folder path, below a temporary directory. The folder itself does not
// exist until the code under test or one of the write helpers makes it, which lets a test start
// from nothing.
class TemperatureHistoryFilesTest : public ::testing::Test {
protected:
    std::string folder() const { return m_directory.path() + "/com.quillfen.Halvane"; }
    std::string snapshot() const { return folder() + "/temperature-history.json"; }
    std::string journal() const { return snapshot() + ".journal"; }
    void writeJournal(const std::string& text)
    {
        std::filesystem::create_directories(folder());
        writeFile(journal(), text);
    }
    void writeSnapshot(const std::string& text)
    {
        std::filesystem::create_directories(folder());
        writeFile(snapshot(), text);
    }
    // Reads through a new holder, which has no cache, so the answer comes from the files. A failed
    // load is recorded as a test failure and gives an empty vector, so the caller can go on
    // without touching an absent value.
    std::vector<TemperatureSample> loadFresh()
    {
        TemperatureHistoryFiles files(snapshot());
        auto loaded = files.load();
        EXPECT_TRUE(loaded) << loaded.error().description();
        return loaded ? loaded.value().toVector() : std::vector<TemperatureSample>{};
    }

    // Retention counts local calendar days. In UTC, seven days before noon on 8 March is 12:00Z on
    // 1 March; in New York, where the clocks change on that 8 March, it would be 13:00Z and the
    // expected cutoffs would be wrong.
    LocalTimeZone m_zone{"UTC"};
    TemporaryDirectory m_directory;
};

// Loading is not free of side effects: it makes the folder and leaves the lock file behind. It
// must not make an empty snapshot or journal, because their presence tells later code that a
// history exists.
TEST_F(TemperatureHistoryFilesTest, NoFilesLoadsEmptyAndCreatesOnlyTheFolderAndLock)
{
    TemperatureHistoryFiles files(snapshot());
    const auto loaded = files.load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded.value().empty());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"temperature-history.json.lock"});
    // The mask keeps the permission bits, which must be exactly 0600.
    EXPECT_EQ(std::filesystem::status(snapshot() + ".lock").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(TemperatureHistoryFilesTest, FirstAppendWritesOneJournalLineThatAnotherHolderReads)
{
    TemperatureHistoryFiles files(snapshot());
    // The 0.75 s separates memory from file: this holder returns the time as given, while the file
    // has 12:00:00Z. The fraction is cut off, not rounded, as rounding would give 12:00:01Z.
    const auto sample = sampleAt(noon + 0.75, 41.5);
    const auto appended = files.append(sample, 7, noon);
    ASSERT_TRUE(appended) << appended.error().description();
    EXPECT_EQ(appended.value(), std::vector<TemperatureSample>{sample}); // the fraction stays in this holder

    // A first append touches the journal alone; a snapshot appears when a full journal is folded
    // or the history is cleared.
    EXPECT_FALSE(fileExists(snapshot()));
    const std::string text = readFile(journal());
    EXPECT_EQ(lineCount(text), 1u);
    const auto entry = nlohmann::json::parse(text);
    EXPECT_EQ(entry["cutoff"], "2026-03-01T12:00:00Z");
    EXPECT_EQ(entry["sample"]["recordedAt"], "2026-03-08T12:00:00Z");
    EXPECT_EQ(entry["sample"]["id"], sample.id.toString());
    // Two keys and no more: an ordinary line carries no "reset".
    EXPECT_EQ(entry.size(), 2u);
    EXPECT_EQ(files.journalCount(), 1);
    // The length is in bytes and includes the line feed.
    EXPECT_EQ(files.journalLength(), text.size());

    const auto reread = loadFresh();
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0].id, sample.id);
    EXPECT_EQ(reread[0].recordedAt, noon); // whole seconds from the file
    EXPECT_EQ(reread[0].batteryCelsius, 41.5);
}

// A write cut off before its line feed is ordinary wear, not damage: no notice is given and no
// file is set aside. What the tail holds decides whether it counts as a sample.
TEST_F(TemperatureHistoryFilesTest, ALastLineWithoutItsLineFeedIsKeptWholeAndDroppedTorn)
{
    const auto first = sampleAt(noon - 120);
    const auto last = sampleAt(noon - 60);
    const std::string complete = sampleLine(first, noon - 86400);
    const std::string lastLine = sampleLine(last, noon - 86400);
    // Drops the line feed, the last character, and leaves complete JSON.
    const std::string lacking = lastLine.substr(0, lastLine.size() - 1);
    struct Case {
        const char* name;
        std::string tail; // after the complete first line
        std::vector<Uuid> kept;
        std::string keptText; // the journal's text that stays before the next line
    };
    // The torn tail has to go before the next line is written, or both would run together into one
    // unreadable line. The whole entry stays and gets its line feed, so its kept text ends with
    // lastLine, not with the shorter text that was on disk.
    const Case cases[] = {
        {"torn mid-entry", R"({"sample":{"id":"E6)", {first.id}, complete},
        {"a whole entry lacking only its line feed", lacking, {first.id, last.id}, complete + lastLine},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TemporaryDirectory directory;
        const std::string path = directory.path() + "/h.json";
        writeFile(path + ".journal", complete + t.tail);
        TemperatureHistoryFiles files(path);
        auto loaded = files.load();
        ASSERT_TRUE(loaded) << loaded.error().description();
        EXPECT_EQ(ids(loaded.value()), t.kept);
        EXPECT_FALSE(loaded.value().notice());

        // One day before noon is noon - 86400, the cutoff already in the earlier lines. Samples
        // 120 s and 60 s old are well inside it, so retention plays no part here.
        const auto next = sampleAt(noon);
        ASSERT_TRUE(files.append(next, 1, noon));
        EXPECT_EQ(readFile(path + ".journal"), t.keptText + sampleLine(next, noon - 86400));
        std::vector<Uuid> expected = t.kept;
        expected.push_back(next.id);
        EXPECT_EQ(ids(TemperatureHistoryFiles(path).load().value()), expected);
        EXPECT_TRUE(setAsideBeside(path + ".journal").empty());
    }
}

// The fold happens at the start of the append that finds the journal full, not at the end of the
// one that fills it. The new sample therefore lands in an otherwise empty journal.
TEST_F(TemperatureHistoryFilesTest, AppendFindingFullJournalFoldsItIntoTheSnapshotFirst)
{
    std::vector<TemperatureSample> written;
    std::string text;
    for (int i = 0; i < TemperatureHistoryFiles::compactionThreshold; ++i) {
        // One sample a minute, from exactly 86400 s before noon up to 60 s before it. The cutoff
        // of ten days written with each line removes none of them.
        written.push_back(sampleAt(noon - 1440 * 60 + i * 60));
        text += sampleLine(written.back(), noon - 10 * 86400);
    }
    writeJournal(text);
    // A journal written by hand before the holder exists stands for one left by an earlier run:
    // the holder has to count its lines from the file.
    TemperatureHistoryFiles files(snapshot());
    const auto extra = sampleAt(noon);
    // Retention of one day drops the oldest sample from the result, not from the folded snapshot.
    const auto appended = files.append(extra, 1, noon + 1);
    ASSERT_TRUE(appended) << appended.error().description();
    EXPECT_EQ(files.journalCount(), 1);
    EXPECT_EQ(lineCount(readFile(journal())), 1u);

    // The append's cutoff is noon + 1 - 86400, one second after the first sample. The result drops
    // that sample, yet the snapshot still has all 1440, because the fold is done before the new
    // cutoff applies.
    const auto snapshotJson = nlohmann::json::parse(readFile(snapshot()));
    ASSERT_EQ(snapshotJson.size(), 1440u);
    EXPECT_EQ(snapshotJson[0]["id"], written[0].id.toString());
    EXPECT_EQ(appended.value().size(), 1440u); // 1439 within the day, and the new one
    EXPECT_EQ(appended.value().back().id, extra.id);
    // The new journal line carries the cutoff, so a fresh reader drops the first sample from the
    // snapshot too and arrives at the same list.
    EXPECT_EQ(ids(loadFresh()), ids(appended.value()));
}

// Without the lower bound of one day, zero would put the cutoff at noon itself and -3 three days
// after it, and the sample from 23 hours ago would be lost in both cases.
TEST_F(TemperatureHistoryFilesTest, RetentionOfZeroOrLessKeepsOneDay)
{
    for (const int days : {0, -3}) {
        TemporaryDirectory directory;
        TemperatureHistoryFiles files(directory.path() + "/h.json");
        const auto old = sampleAt(noon - 25 * 3600);
        const auto recent = sampleAt(noon - 23 * 3600);
        // Each of these is appended with its own time as the present and 30 days of retention, so
        // both are still there when the short retention comes into play.
        ASSERT_TRUE(files.append(old, 30, old.recordedAt));
        ASSERT_TRUE(files.append(recent, 30, recent.recordedAt));
        const auto now = sampleAt(noon);
        const auto appended = files.append(now, days, noon);
        ASSERT_TRUE(appended);
        EXPECT_EQ(ids(appended.value()), (std::vector<Uuid>{recent.id, now.id})) << days;
        // The cutoff travels in the journal line, so another holder, which never saw the value of
        // days, keeps the same two samples.
        TemperatureHistoryFiles other(directory.path() + "/h.json");
        EXPECT_EQ(ids(other.load().value()), (std::vector<Uuid>{recent.id, now.id})) << days;
    }
}

// Fixes how a snapshot and the journal lines after it combine into one history, by writing both by
// hand and comparing the ids in order.
TEST_F(TemperatureHistoryFilesTest, ReplayRules)
{
    // The times rise from s at -400 through a at -300 and b at -200 to c at -100. A cutoff of noon
    // - 250 thus removes s and a and keeps b and c.
    const auto a = sampleAt(noon - 300);
    const auto b = sampleAt(noon - 200);
    const auto c = sampleAt(noon - 100);
    const auto s = sampleAt(noon - 400);
    // A cutoff older than all the samples, for lines that should remove nothing.
    const Date distant = *parseIso8601("2000-01-01T00:00:00Z");
    struct Case {
        const char* name;
        std::string snapshot;
        std::string journal;
        std::vector<Uuid> expected;
    };
    // In the case where the cutoff only rises, the second line removes a, and the much older
    // cutoff of the third must not bring it back. The last two cases cut the opening brace from a
    // good line with substr(1) and put another key in front.
    const Case cases[] = {
        {"a line's cutoff never removes its own sample", "", sampleLine(a, noon), {a.id}},
        {"a later cutoff removes older lines and the snapshot", snapshotOf({s}),
            sampleLine(a, distant) + sampleLine(b, distant) + sampleLine(c, noon - 250), {b.id, c.id}},
        {"the running cutoff only rises", "",
            sampleLine(a, distant) + sampleLine(b, noon - 250) + sampleLine(c, distant), {b.id, c.id}},
        {"the same id twice: the first line counts", "", sampleLine(a, distant) + sampleLine(a, distant), {a.id}},
        {"snapshot and journal share an id: the snapshot's", snapshotOf({a, b}),
            sampleLine(TemperatureSample{a.id, a.recordedAt, 99.0, SystemThermalState::critical, true, true}, distant),
            {a.id, b.id}},
        {"duplicates inside the snapshot stay", snapshotOf({a, a}), "", {a.id, a.id}},
        {"a reset hides everything before it", snapshotOf({s}),
            sampleLine(a, distant) + "{\"reset\":true}\n" + sampleLine(b, distant), {b.id}},
        {"a reset makes a broken snapshot irrelevant", "[{\"broken\"", "{\"reset\":true}\n" + sampleLine(c, distant),
            {c.id}},
        {"null reset counts as absent", "", R"({"reset":null,)" + sampleLine(a, distant).substr(1), {a.id}},
        {"unknown keys are ignored", "", R"({"extra":[1],)" + sampleLine(a, distant).substr(1), {a.id}},
    };
    for (const Case& c2 : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.path() + "/h.json";
        // Empty text means that no snapshot exists, which differs from a snapshot holding "[]".
        // The journal is written even when it is empty.
        if (!c2.snapshot.empty()) {
            writeFile(path, c2.snapshot);
        }
        writeFile(path + ".journal", c2.journal);
        TemperatureHistoryFiles files(path);
        const auto loaded = files.load();
        ASSERT_TRUE(loaded) << c2.name << ": " << loaded.error().description();
        EXPECT_EQ(ids(loaded.value()), c2.expected) << c2.name;
    }
    // The snapshot's own sample wins over the journal's altered copy.
    TemporaryDirectory directory;
    writeFile(directory.path() + "/h.json", snapshotOf({a}));
    writeFile(directory.path() + "/h.json.journal",
        sampleLine(TemperatureSample{a.id, a.recordedAt, 99.0, SystemThermalState::critical, true, true}, distant));
    // The table compares ids, which are the same for both copies. The temperature tells them
    // apart: 30.0 is the default of sampleAt, 99.0 the journal's.
    EXPECT_EQ(TemperatureHistoryFiles(directory.path() + "/h.json").load().value()[0].batteryCelsius, 30.0);
}

// Each case damages one of the two files. The load must still succeed with what can be read,
// including lines after the damage, move the damaged file aside under a new name, and leave files
// that load without complaint from then on.
TEST_F(TemperatureHistoryFilesTest, DamagedFilesAreSetAsideTheIntactSamplesKeptAndRecordingGoesOn)
{
    const auto a = sampleAt(noon - 300);
    const auto b = sampleAt(noon - 200);
    const auto c = sampleAt(noon - 100);
    const Date distant = *parseIso8601("2000-01-01T00:00:00Z");
    const std::string sample = encodeTemperatureSample(a, JsonDateCoding::iso8601).dump();
    // If the text to replace is not found, replace() throws on the position npos. A change in the
    // encoding thus ends the test instead of quietly leaving the line intact.
    auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The first match lies in the sample's own time, since the cutoff in this line is from the
    // year 2000. Swapping the T for a space leaves the length as it was.
    const std::string badDate = replaced(sampleLine(c, distant), "2026-03-08T", "2026-03-08 ");
    const std::string badState = replaced(sampleLine(c, distant), "\"nominal\"", "\"toasty\"");
    struct Case {
        const char* name;
        // Stand::text with empty text means no snapshot, so a case about the journal alone needs
        // no other marker.
        Stand snapshotStand;
        std::string snapshot; // for Stand::text; empty: no snapshot
        Stand journalStand;
        std::string journal;
        std::vector<Uuid> kept;
        const char* damaged; // "journal" or "snapshot": the file set aside
        const char* where; // in the message; empty when no place is named
        TemperatureHistoryError::Kind kind;
    };
    using Kind = TemperatureHistoryError::Kind;
    const std::string ab = sampleLine(a, distant) + sampleLine(b, distant);
    const std::string withC = sampleLine(c, distant);
    // The kind separates two sorts of damage. Text that is not JSON, or a value that cannot be
    // decoded, is reported as decoding; an object whose keys do not make a valid line, such as a
    // sample without a cutoff or "reset" set to false, is corruptFile. Places count from 1, so the
    // bad entry between two good snapshot elements is element 2. Cutting three characters from a
    // two-sample snapshot breaks the second element, and the first is still kept.
    const Case cases[] = {
        {"empty line", Stand::text, "", Stand::text, ab + "\n" + withC, {a.id, b.id, c.id}, "journal",
            "at line 3, column 1", Kind::decoding},
        {"NUL line", Stand::text, "", Stand::text, ab + std::string(3, '\0') + "\n" + withC, {a.id, b.id, c.id},
            "journal", "at line 3, column 1", Kind::decoding},
        {"not JSON", Stand::text, "", Stand::text, sampleLine(a, distant) + "hello\n" + withC, {a.id, c.id}, "journal",
            "at line 2, column", Kind::decoding},
        {"unexpected date form", Stand::text, "", Stand::text, ab + badDate, {a.id, b.id}, "journal",
            "Line 3: ", Kind::decoding},
        {"unknown thermal state", Stand::text, "", Stand::text, badState + ab, {a.id, b.id}, "journal",
            "Line 1: ", Kind::decoding},
        {"fractional cutoff", Stand::text, "", Stand::text,
            "{\"cutoff\":\"2026-03-08T12:00:00.5Z\",\"sample\":" + sample + "}\n" + withC, {c.id}, "journal",
            "Line 1: ", Kind::decoding},
        {"array line", Stand::text, "", Stand::text, "[]\n" + withC, {c.id}, "journal", "Line 1: ", Kind::decoding},
        {"reset false", Stand::text, "", Stand::text, ab + "{\"reset\":false}\n", {a.id, b.id}, "journal", "line 3",
            Kind::corruptFile},
        {"sample without cutoff", Stand::text, "", Stand::text, "{\"sample\":" + sample + "}\n" + withC, {c.id},
            "journal", "line 1", Kind::corruptFile},
        {"reset with a cutoff", Stand::text, "", Stand::text,
            withC + "{\"reset\":true,\"cutoff\":\"2026-03-08T12:00:00Z\"}\n", {c.id}, "journal", "line 2",
            Kind::corruptFile},
        {"bad snapshot element", Stand::text, "[" + sample + ",{\"id\":\"x\"}," + snapshotOf({b}).substr(1),
            Stand::text, withC, {a.id, b.id, c.id}, "snapshot", "Element 2: ", Kind::decoding},
        {"snapshot cut short", Stand::text, snapshotOf({a, b}).substr(0, snapshotOf({a, b}).size() - 3), Stand::text,
            withC, {a.id, c.id}, "snapshot", "", Kind::decoding},
        {"snapshot not JSON", Stand::text, "[{", Stand::text, withC, {c.id}, "snapshot", "", Kind::decoding},
        {"snapshot not an array", Stand::text, "{}", Stand::text, withC, {c.id}, "snapshot", "", Kind::decoding},
        {"journal is a folder", Stand::text, snapshotOf({a}), Stand::folder, "", {a.id}, "journal",
            "not a regular file", Kind::decoding},
        {"journal is a FIFO", Stand::text, snapshotOf({a}), Stand::fifo, "", {a.id}, "journal", "not a regular file",
            Kind::decoding},
        {"journal links to /dev/zero", Stand::text, snapshotOf({a}), Stand::zeroDevice, "", {a.id}, "journal",
            "not a regular file", Kind::decoding},
        {"snapshot is a FIFO", Stand::fifo, "", Stand::text, withC, {c.id}, "snapshot", "not a regular file",
            Kind::decoding},
        {"snapshot links to /dev/zero", Stand::zeroDevice, "", Stand::text, withC, {c.id}, "snapshot",
            "not a regular file", Kind::decoding},
        {"snapshot is a folder", Stand::folder, "", Stand::text, withC, {c.id}, "snapshot", "not a regular file",
            Kind::decoding},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TemporaryDirectory directory;
        const std::string path = directory.path() + "/h.json";
        if (t.snapshotStand != Stand::text || !t.snapshot.empty()) {
            makeStand(path, t.snapshotStand, t.snapshot);
        }
        makeStand(path + ".journal", t.journalStand, t.journal);

        TemperatureHistoryFiles files(path);
        const auto loaded = files.load();
        ASSERT_TRUE(loaded) << loaded.error().description();
        EXPECT_EQ(ids(loaded.value()), t.kept);
        // The user is told once: the load's own error, where it was found, and where the file went.
        ASSERT_TRUE(loaded.value().notice());
        const TemperatureHistoryError& notice = *loaded.value().notice();
        EXPECT_EQ(notice.kind(), t.kind) << notice.description();
        // The notice names the file under its usual path; the new name is available separately
        // through setAsidePath().
        const std::string damagedPath = std::string(t.damaged) == "journal" ? path + ".journal" : path;
        EXPECT_EQ(notice.path(), damagedPath);
        // An empty text is found at position 0, so cases that name no place pass here.
        EXPECT_NE(notice.description().find(t.where), std::string::npos) << notice.description();
        const auto aside = setAsideBeside(damagedPath);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(std::filesystem::path(notice.setAsidePath()).filename().string(), aside[0]);
        EXPECT_NE(notice.description().find(aside[0]), std::string::npos) << notice.description();
        // A folder, a FIFO or a device has no text to compare, and reading it could block or fail.
        if (t.journalStand == Stand::text && std::string(t.damaged) == "journal") {
            EXPECT_EQ(readFile(directory.path() + "/" + aside[0]), t.journal); // kept as it was
        }

        // What could be read is the history now, for this holder and every other.
        EXPECT_EQ(ids(TemperatureHistoryFiles(path).load().value()), t.kept);
        // The same holder gives no second notice, since the first load already replaced the
        // damaged file with readable content.
        EXPECT_FALSE(files.load().value().notice());
        const auto d = sampleAt(noon);
        const auto appended = files.append(d, 7, noon);
        ASSERT_TRUE(appended) << appended.error().description();
        EXPECT_FALSE(appended.value().notice());
        std::vector<Uuid> expected = t.kept;
        expected.push_back(d.id);
        EXPECT_EQ(ids(appended.value()), expected);
        EXPECT_EQ(ids(TemperatureHistoryFiles(path).load().value()), expected);
        // Still one file: the append and the further loads found nothing more to set aside.
        EXPECT_EQ(setAsideBeside(damagedPath).size(), 1u);
    }
    // An error without a place gives the general sentence, with the file's name instead of its
    // full path.
    const auto corrupt = TemperatureHistoryError::corruptFile("/x/temperature-history.json.journal");
    EXPECT_EQ(corrupt.description(),
        "The file \u201Ctemperature-history.json.journal\u201D couldn\u2019t be opened "
        "because it isn\u2019t in the correct format.");
}

TEST_F(TemperatureHistoryFilesTest, DamageFoundByAnAppendIsSetAsideAndTheSampleRecorded)
{
    const auto a = sampleAt(noon - 60);
    TemperatureHistoryFiles files(snapshot());
    ASSERT_TRUE(files.append(a, 7, noon));
    // Adds an empty second line behind the holder's back. The holder has the earlier state in
    // memory, so the append has to notice the change and read the journal again before it writes.
    writeJournal(readFile(journal()) + "\n"); // another writer leaves a damaged line
    const auto b = sampleAt(noon);
    const auto appended = files.append(b, 7, noon);
    ASSERT_TRUE(appended) << appended.error().description();
    EXPECT_EQ(ids(appended.value()), (std::vector<Uuid>{a.id, b.id}));
    // The notice comes with the append's own result, so a caller that never loads again still
    // learns of the damage.
    ASSERT_TRUE(appended.value().notice());
    EXPECT_NE(appended.value().notice()->description().find("line 2"), std::string::npos);
    EXPECT_EQ(setAsideBeside(journal()).size(), 1u);
    EXPECT_EQ(ids(loadFresh()), (std::vector<Uuid>{a.id, b.id}));
}

// The exit status of a child that cannot reach the history folder at all: a temporary folder whose
// parents are closed to other users (a private TMPDIR) leaves nothing to try.
constexpr int folderOutOfReach = 102;

// Runs `body` in a child process as a user who cannot write the history folder (root can write
// anywhere: the child gives up root first). The child's exit status is the number of failed checks.
int asUserWithoutWriteAccess(const std::string& folder, const std::function<int()>& body)
{
    // The child shares no memory with the test, so its verdict has to come back through the exit
    // status.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first: once the user is no longer root, the process may not change
        // its group any more.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            std::_Exit(100);
        }
        if (::access(folder.c_str(), R_OK | X_OK) != 0) {
            std::_Exit(folderOutOfReach);
        }
        // _Exit runs no destructors or exit handlers, so the child neither removes the temporary
        // directory the parent still needs nor goes on with the remaining tests.
        std::_Exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and is reported as 101.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(TemperatureHistoryFilesTest, AReadOnlyFolderIsReadWithoutTheLockAndRecordingIsOff)
{
    const auto a = sampleAt(noon - 60);
    const auto b = sampleAt(noon);
    {
        TemperatureHistoryFiles files(snapshot());
        ASSERT_TRUE(files.append(a, 7, noon));
        ASSERT_TRUE(files.append(b, 7, noon));
    }
    const std::string journalBefore = readFile(journal());
    using std::filesystem::perms;
    // The child may be a different user, who needs to read and enter the directories on the way.
    // The folder and journal then lose their write permission, for their owner as well.
    std::filesystem::permissions(m_directory.path(),
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    std::filesystem::permissions(journal(), perms::owner_read | perms::group_read | perms::others_read);
    std::filesystem::permissions(folder(),
        perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec | perms::others_read
            | perms::others_exec);
    const int failed = asUserWithoutWriteAccess(folder(), [&] {
        // Each check adds its own power of two, so the sum tells which ones failed: 5 means that
        // the load was wrong (1) and the append was not refused (4). The largest sum is 31, clear
        // of the special statuses from 100 up.
        int failures = 0;
        TemperatureHistoryFiles files(snapshot());
        const auto loaded = files.load();
        failures += !(loaded && ids(loaded.value()) == std::vector<Uuid>{a.id, b.id}) ? 1 : 0;
        failures += files.isReadOnly() ? 0 : 2;
        const auto appended = files.append(sampleAt(noon + 60), 7, noon + 60);
        failures += (!appended && appended.error().kind() == TemperatureHistoryError::Kind::readOnly
                        && appended.error().description().find("recording is off") != std::string::npos)
            ? 0
            : 4;
        failures += files.clear() ? 8 : 0;
        failures += (files.load() && files.load().value().size() == 2) ? 0 : 16;
        return failures;
    });
    // Comes before the skip, which leaves the test, so the owner can delete the folder's contents
    // in either case.
    std::filesystem::permissions(folder(), perms::owner_all);
    if (failed == folderOutOfReach) {
        SKIP_MACHINE_LACKS() << "the temporary folder's parents are closed to other users";
    }
    EXPECT_EQ(failed, 0) << "1: not read, 2: not read-only, 4: append not refused, 8: clear not refused, 16: reread";
    EXPECT_EQ(readFile(journal()), journalBefore);
}

TEST_F(TemperatureHistoryFilesTest, ClearEmptiesTheHistoryForEveryHolder)
{
    TemperatureHistoryFiles files(snapshot());
    TemperatureHistoryFiles other(snapshot());
    ASSERT_TRUE(files.append(sampleAt(noon - 60), 7, noon));
    ASSERT_TRUE(files.append(sampleAt(noon), 7, noon));
    // This load also fills the other holder's cache with two samples; the later load must not
    // answer from it after the clear.
    EXPECT_EQ(other.load().value().size(), 2u);
    ASSERT_TRUE(files.clear());
    // Clearing leaves both files in place, the snapshot as an empty array and the journal with no
    // bytes.
    EXPECT_EQ(readFile(snapshot()), "[]");
    EXPECT_EQ(readFile(journal()), "");
    EXPECT_EQ(files.journalCount(), 0);
    EXPECT_TRUE(other.load().value().empty());

    // A clear cut short after its first write still reads as empty.
    ASSERT_TRUE(files.append(sampleAt(noon), 7, noon));
    // The reset line goes into the journal before anything is emptied. If the snapshot were
    // emptied first, a clear cut short there would leave the older journal lines alive.
    writeJournal(readFile(journal()) + "{\"reset\":true}\n");
    EXPECT_TRUE(loadFresh().empty());
}

TEST_F(TemperatureHistoryFilesTest, AnotherWriterIsNoticedAndOtherwiseTheCacheServes)
{
    TemperatureHistoryFiles first(snapshot());
    TemperatureHistoryFiles second(snapshot());
    const auto a = sampleAt(noon - 60);
    const auto b = sampleAt(noon);
    ASSERT_TRUE(first.append(a, 7, noon));
    // Fills the first holder's cache, so the next load shows whether it notices the second
    // holder's write.
    EXPECT_EQ(first.load().value().size(), 1u);
    ASSERT_TRUE(second.append(b, 7, noon));
    EXPECT_EQ(ids(first.load().value()), (std::vector<Uuid>{a.id, b.id}));

    // While nobody else writes, the cache answers: a change that keeps every stamp is not seen.
    const std::string journalText = readFile(journal());
    struct stat before { };
    ASSERT_EQ(::stat(journal().c_str(), &before), 0);
    std::string altered = journalText;
    ASSERT_NE(altered.find("30.0"), std::string::npos);
    // Replaces "30" by "31" in the first sample, which keeps the file's length. The match cannot
    // lie in an id or a time, as neither contains a decimal point here.
    altered.replace(altered.find("30.0"), 2, "31");
    {
        // Opened without truncation and overwritten in place, so the file keeps its size and
        // identity. Writing a new file and renaming it would give the cache a reason to read
        // again.
        const int fd = ::open(journal().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, altered.data(), altered.size(), 0), static_cast<ssize_t>(altered.size()));
        ::close(fd);
    }
    // Puts back the access and modification times. The change time cannot be set this way, so a
    // cache that compared it as well could fail the next check.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, journal().c_str(), times, 0), 0);
    EXPECT_EQ(first.load().value()[0].batteryCelsius, 30.0);
    // ... while a new holder reads the files.
    EXPECT_EQ(loadFresh()[0].batteryCelsius, 31.0);
}

TEST_F(TemperatureHistoryFilesTest, FailuresReportTheFileAndTheCause)
{
    // The folder cannot be made: a file stands where it should be.
    writeFile(m_directory.path() + "/blocked", "");
    // A path that leads through a regular file cannot become a folder, and the system's ENOTDIR
    // must reach the caller unchanged.
    TemperatureHistoryFiles blocked(m_directory.path() + "/blocked/temperature-history.json");
    const auto loaded = blocked.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), TemperatureHistoryError::Kind::fileSystem);
    EXPECT_EQ(loaded.error().code(), ENOTDIR);

    // The lock file cannot be opened: a folder has its name.
    std::filesystem::create_directories(snapshot() + ".lock");
    // create_directories above makes the history folder as well, so this holder gets past the
    // folder step and fails at the lock, with EISDIR because a folder cannot be opened for
    // writing.
    TemperatureHistoryFiles locked(snapshot());
    const auto appended = locked.append(sampleAt(noon), 7, noon);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().kind(), TemperatureHistoryError::Kind::lock);
    EXPECT_EQ(appended.error().code(), EISDIR);
    EXPECT_NE(appended.error().description().find("temperature-history.json.lock"), std::string::npos);
}

TEST(TemperatureHistoryRetentionTest, CountsCalendarDaysInLocalTime)
{
    LocalTimeZone zone("Europe/Berlin");
    // Daylight saving time began on 29 March 2026: the day before noon on the 29th is 23 hours long.
    const Date now = *parseIso8601("2026-03-29T12:00:00+02:00");
    // Noon on the 29th is 10:00Z and noon on the 28th is 11:00Z, 23 hours apart. Subtracting 86400
    // s would give 11:00 local time on the 28th.
    EXPECT_EQ(TemperatureHistoryFiles::retentionCutoff(now, 1), *parseIso8601("2026-03-28T12:00:00+01:00"));
    // Zero days counts as one, and the fraction of a second, which calendar fields do not hold, is
    // carried over to the result.
    EXPECT_EQ(
        TemperatureHistoryFiles::retentionCutoff(now + 0.25, 0), *parseIso8601("2026-03-28T12:00:00+01:00") + 0.25);
    EXPECT_EQ(TemperatureHistoryFiles::retentionCutoff(now, 30), *parseIso8601("2026-02-27T12:00:00+01:00"));
    // A time far beyond any calendar year must not overflow. The cutoff comes out as year 1, which
    // is earlier than any sample here and so would remove none.
    EXPECT_EQ(
        formatIso8601(TemperatureHistoryFiles::retentionCutoff(Date::fromReference(1e300), 1)), "0001-01-01T00:00:00Z");
}

} // namespace
} // namespace quillfen
