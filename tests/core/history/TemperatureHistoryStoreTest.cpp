/*
 * Checks the store that runs history operations on a thread of its own and reports through futures
 * or callbacks, and the rules for its default folder. The program has a second role: started with
 * certain environment variables, it becomes a writer process that appends samples and exits before
 * main, which lets one test run two real processes against the same files. The default-folder
 * tests redirect XDG_DATA_HOME to a temporary directory and place older histories, links or
 * foreign folders there before a store is created, because the store deals with them as its first
 * job.
 */
#include "core/history/TemperatureHistoryStore.h"

#include "core/Iso8601.h"
#include "tests/core/history/HistorySamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::fileExists;
using testing::noon;
using testing::readFile;
using testing::sampleAt;
using testing::ScopedEnvironment;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::writeFile;

// The path is what turns a start of this program into a writer. The other two are read without a
// check once it is set, so a test has to pass all three together.
constexpr const char* helperPathVariable = "QUILLFEN_HISTORY_APPEND_HELPER";
constexpr const char* helperCountVariable = "QUILLFEN_HISTORY_APPEND_COUNT";
constexpr const char* helperGoVariable = "QUILLFEN_HISTORY_APPEND_GO";

// Each call draws a new id, so samples with equal times still count separately.
TemperatureSample storeSampleAt(Date recordedAt)
{
    return TemperatureSample{Uuid::random(), recordedAt, 35.0, SystemThermalState::fair, true, false};
}

// Run by this test program when a test starts it as a second writer: waits for the go file, appends
// the asked number of samples through its own store, prints their ids and exits before any test runs.
int runAppendHelperIfAsked()
{
    // In a normal run the variable is absent, and the initializer ends here without any effect.
    const char* path = std::getenv(helperPathVariable);
    if (path == nullptr) {
        return 0;
    }
    const int count = std::atoi(std::getenv(helperCountVariable));
    const std::string go = std::getenv(helperGoVariable);
    // Both writers poll for the same file so that their appends overlap instead of the first
    // finishing while the second still starts. After 30 s a writer goes ahead without the file, so
    // it cannot wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fileExists(go) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int status = 0;
    {
        // The inner scope destroys the store before _Exit, which runs no destructors itself.
        TemperatureHistoryStore store(std::string{path});
        for (int i = 0; i < count && status == 0; ++i) {
            const auto sample = storeSampleAt(noon + i);
            // Waiting for each result makes the writer stop at its first failure, which the parent
            // sees as exit status 2. The present is noon + count, so with 30 days of retention
            // none of the new samples expires.
            if (!store.append(sample, 30, noon + count).get()) {
                status = 2;
            }
        }
    }
    // Leaves before main, so a writer does not run the tests and start further writers.
    std::_Exit(status);
}

// Initialized before main begins, which is what gives the helper its chance to run. The constant
// noon comes from a header included above and is therefore ready by then.
[[maybe_unused]] const int helperRun = runAppendHelperIfAsked();

std::string thisProgram()
{
    // On Linux this link leads to the running executable, whatever the working directory or the
    // name it was started with.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Both writers lock, append and fold the same files. The ids prove the outcome: those prepared
// here must all be present, and the totals must match exactly.
TEST(TemperatureHistoryStoreTest, TwoProcessesAppendingAtOnceLoseNothing)
{
    TemporaryDirectory directory;
    const std::string path = directory.path() + "/com.quillfen.Halvane/temperature-history.json";
    // Start just short of the compaction point, so that one of the writers folds the journal mid-race.
    std::set<std::string> expected;
    {
        TemperatureHistoryFiles files(path);
        std::string journal;
        // With a threshold of 1440 this prepares 1400 lines. The two writers add 200, so the
        // journal is full after 40 of them and the next append folds it, while both are still
        // busy.
        for (int i = 0; i < TemperatureHistoryFiles::compactionThreshold - 40; ++i) {
            const auto sample = storeSampleAt(noon - 3600 + i);
            expected.insert(sample.id.toString());
            nlohmann::json entry;
            entry["sample"] = encodeTemperatureSample(sample, JsonDateCoding::iso8601);
            entry["cutoff"] = formatIso8601(noon - 30 * 86400);
            journal += entry.dump() + "\n";
        }
        std::filesystem::create_directories(directory.path() + "/com.quillfen.Halvane");
        writeFile(path + ".journal", journal);
    }
    const int perProcess = 100;
    // Created after both processes have started, as the signal for them to begin.
    const std::string go = directory.path() + "/go";
    const std::map<std::string, std::string> environment
        = {{helperPathVariable, path}, {helperCountVariable, std::to_string(perProcess)}, {helperGoVariable, go}};
    Subprocess first({thisProgram()}, environment);
    Subprocess second({thisProgram()}, environment);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    writeFile(go, "");
    // Each append syncs the journal to disk, which a disk busy with another build can make slow: the
    // writers are given as long as the test may run (a hang still ends it), not a fixed share of it.
    EXPECT_EQ(first.waitForExit(std::chrono::seconds(240)), 0);
    EXPECT_EQ(second.waitForExit(std::chrono::seconds(30)), 0) << "the second writer ends with the first";

    TemperatureHistoryStore store(path);
    const auto loaded = store.load().get();
    ASSERT_TRUE(loaded) << loaded.error().description();
    std::set<std::string> found;
    for (const auto& sample : loaded.value()) {
        found.insert(sample.id.toString());
    }
    // 1400 prepared samples and 2 * 100 new ones make 1600. This counts entries, the set below
    // counts distinct ids; a lost sample lowers both, a doubled one raises this count alone.
    EXPECT_EQ(loaded.value().size(), expected.size() + 2 * perProcess); // each sample once
    // std::includes needs sorted ranges, which std::set provides.
    EXPECT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()));
    EXPECT_EQ(found.size(), expected.size() + 2 * perProcess);
    // The journal was folded once: the snapshot holds at least the first 1440 entries.
    ASSERT_TRUE(fileExists(path));
    // Had the fold dropped or overwritten lines, the snapshot would be smaller. The lines after it
    // stay in the journal, at most 160, too few for a second fold.
    EXPECT_GE(nlohmann::json::parse(readFile(path)).size(), 1440u);
}

TEST(TemperatureHistoryStoreTest, OperationsRunInOrderOffTheCallersThread)
{
    TemporaryDirectory directory;
    TemperatureHistoryStore store(directory.path() + "/h.json");
    std::vector<std::string> order;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // Called on the store's thread while the test's thread also uses these containers, hence the
    // mutex. The thread's id is noted to show where the callbacks run.
    auto note = [&](const std::string& what) {
        std::lock_guard guard(mutex);
        order.push_back(what);
        threads.insert(std::this_thread::get_id());
    };
    const auto a = storeSampleAt(noon);
    const auto b = storeSampleAt(noon + 60);
    // Nothing waits between these calls. The sizes in the notes show that each operation sees the
    // effect of the one before: 1, then 2, then a load of 2.
    store.append(a, 7, noon, [&](auto result) { note("append a " + std::to_string(result.value().size())); });
    store.append(b, 7, noon, [&](auto result) { note("append b " + std::to_string(result.value().size())); });
    store.load([&](auto result) { note("load " + std::to_string(result.value().size())); });
    store.clear([&](auto result) { note(result ? "clear" : "clear failed"); });
    // Queued last, so its result means the four callbacks have run. The wait also matters for
    // lifetime: the store is declared first and destroyed last, after the containers and the mutex
    // that the callbacks refer to.
    auto last = store.load();
    const auto empty = last.get();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
    std::lock_guard guard(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"append a 1", "append b 2", "load 2", "clear"}));
    // One id for all callbacks means a single worker thread, and that order follows from the queue
    // rather than from luck.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(TemperatureHistoryStoreTest, DestroyingTheStoreFinishesWhatWasAskedFor)
{
    TemporaryDirectory directory;
    const std::string path = directory.path() + "/h.json";
    // Declared outside the inner scope because the callbacks still change it while the store is
    // being destroyed.
    std::atomic<int> done{0};
    {
        TemperatureHistoryStore store(path);
        for (int i = 0; i < 20; ++i) {
            store.append(storeSampleAt(noon + i), 7, noon, [&](auto result) { done += result ? 1 : 0; });
        }
    }
    // None of the 20 appends was waited for, so reaching 20 here shows that the destructor
    // returned after the whole queue was done, callbacks included.
    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(TemperatureHistoryFiles(path).load().value().size(), 20u);
}

// Points the data home at a directory that does not exist yet, so each test decides which
// application folders are in it before the first store is made.
class DefaultLocationTest : public ::testing::Test {
protected:
    std::string base() const { return m_directory.path() + "/data"; }
    // Writes a snapshot into an application folder, replacing an earlier one, so a test can change
    // an older history after it was copied.
    void putOlder(const char* folder, const std::string& contents)
    {
        std::filesystem::create_directories(base() + "/" + folder);
        writeFile(base() + "/" + folder + "/temperature-history.json", contents);
    }

    TemporaryDirectory m_directory;
    // Needs the directory's path, so it has to be declared after m_directory; members are
    // initialized in the order of declaration.
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", m_directory.path() + "/data"};
};

TEST_F(DefaultLocationTest, LivesInTheApplicationFolderOfTheDataHome)
{
    EXPECT_EQ(TemperatureHistoryStore::defaultFileURL(), base() + "/com.quillfen.Halvane/temperature-history.json");
    // The XDG rules call for absolute paths. A relative value is ignored, and the data home falls
    // back to .local/share below HOME.
    ScopedEnvironment relative("XDG_DATA_HOME", "relative/path");
    ScopedEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(TemperatureHistoryStore::defaultFileURL(),
        "/home/someone/.local/share/com.quillfen.Halvane/temperature-history.json");
}

// The older folders are tried in a fixed order. Here the first holds one sample and the second an
// empty array, so the size of the loaded history tells which was taken.
TEST_F(DefaultLocationTest, CopiesTheFirstOlderSnapshotOnce)
{
    const auto sample = storeSampleAt(noon);
    const std::string older = "[" + encodeTemperatureSample(sample, JsonDateCoding::iso8601).dump() + "]";
    putOlder("com.quillfen.Tillowmark", older);
    putOlder("com.quillfen.Quillfen", "[]");
    putOlder("com.quillfen.Tillowmark/temperature-history.json.journal", "");
    {
        TemperatureHistoryStore store;
        EXPECT_EQ(store.fileURL(), TemperatureHistoryStore::defaultFileURL());
        const auto loaded = store.load().get();
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded.value().size(), 1u);
        EXPECT_EQ(loaded.value()[0].id, sample.id);
        // The copy brings over a snapshot and no journal, and loading does not create one.
        EXPECT_FALSE(fileExists(base() + "/com.quillfen.Halvane/temperature-history.json.journal"));
    }
    // Once there is a history of its own, older folders are left alone.
    putOlder("com.quillfen.Tillowmark", "[]");
    // The first older folder now holds an empty array. A second copy would show up as an empty
    // history; the one sample shows that the store kept its own.
    TemperatureHistoryStore again;
    EXPECT_EQ(again.load().get().value().size(), 1u);
}

// A history that was never folded consists of a journal without a snapshot. Looking for the
// snapshot alone would mistake it for a new start and mix older samples into it.
TEST_F(DefaultLocationTest, AJournalAloneIsEnoughToSkipTheCopy)
{
    putOlder("com.quillfen.Quillfen",
        "[" + encodeTemperatureSample(storeSampleAt(noon), JsonDateCoding::iso8601).dump() + "]");
    std::filesystem::create_directories(base() + "/com.quillfen.Halvane");
    writeFile(base() + "/com.quillfen.Halvane/temperature-history.json.journal", "");
    TemperatureHistoryStore store;
    EXPECT_TRUE(store.load().get().value().empty());
    EXPECT_FALSE(fileExists(base() + "/com.quillfen.Halvane/temperature-history.json"));
}

TEST_F(DefaultLocationTest, TheSecondOlderFolderIsUsedWhenTheFirstHasNothing)
{
    putOlder("com.quillfen.Quillfen", "[]");
    TemperatureHistoryStore store;
    (void)store.load().get(); // the copy is the store's first job
    // The text is the older file's, unchanged, which shows that an empty history is copied like
    // any other.
    EXPECT_EQ(readFile(base() + "/com.quillfen.Halvane/temperature-history.json"), "[]");
}

// With no home folder the data home is the shared temporary folder, where another user may have made
// the application's folder first. The default folder is used only when it is this user's own and
// nobody else can write to it; a refused one is neither read nor written (not even by the copy of an
// older history), and every operation fails with an error that names it.
TEST(TemperatureHistoryStoreTest, ADefaultFolderOthersControlIsNeverUsed)
{
    const bool superuser = ::geteuid() == 0;
    constexpr uid_t otherUser = 65534;
    // chmod follows mkdir because the process's umask reduces the mode given to mkdir, and 0777
    // would not come out as such. The owner changes last, when the folder is otherwise finished.
    const auto madeBy = [](uid_t owner, mode_t mode) {
        return [owner, mode](const std::string& path) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            ASSERT_EQ(::chown(path.c_str(), owner, owner == ::geteuid() ? ::getegid() : owner), 0);
        };
    };
    struct Case {
        const char* name;
        bool needsSuperuser; // only the superuser can give a folder away
        std::function<void(const std::string&)> make; // the folder's place
        // Part of the expected message, and also the switch between the two halves of the loop
        // body.
        const char* refusal; // nullptr: the folder is used
    };
    const Case cases[] = {
        {"not made yet", false, [](const std::string&) {}, nullptr},
        {"made by another user", true, madeBy(otherUser, 0700), "belongs to another user"},
        {"writable by everyone", false, madeBy(::geteuid(), 0777), "can be changed by other users"},
        {"a file", false, [](const std::string& path) { writeFile(path, "[]"); }, "is not a folder"},
        {"a link to a folder of another user", true,
            [&](const std::string& path) {
                // The link itself belongs to the user running the test. Refusing it because of
                // another user therefore means that the owner of the folder behind it was looked
                // at.
                const std::string target = std::filesystem::path(path).parent_path() / "elsewhere";
                madeBy(otherUser, 0755)(target);
                ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            },
            "belongs to another user"},
    };
    const auto older = storeSampleAt(noon);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user takes superuser rights, so these cases are passed over
        // in an ordinary run.
        if (c.needsSuperuser && !superuser) {
            continue;
        }
        TemporaryDirectory shared;
        // Writable by everyone with the sticky bit set, the usual mode of a shared temporary
        // folder.
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        std::filesystem::create_directories(shared.file("com.quillfen.Tillowmark"));
        writeFile(shared.file("com.quillfen.Tillowmark/temperature-history.json"),
            "[" + encodeTemperatureSample(older, JsonDateCoding::iso8601).dump() + "]");
        const std::string folder = shared.file("com.quillfen.Halvane");
        c.make(folder);
        // Lists names through all levels and sorts them, as the iterator's order is not fixed and
        // two lists are compared.
        const auto contents = [&] {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(shared.path())) {
                names.push_back(entry.path().string());
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        // Taken before the store exists, because the store may create the folder or copy the older
        // history as soon as it starts.
        const auto before = contents();
        ScopedEnvironment dataHome("XDG_DATA_HOME", shared.path());
        TemperatureHistoryStore store;
        const auto loaded = store.load().get();
        const auto appended = store.append(storeSampleAt(noon + 60), 7, noon + 60).get();
        const auto cleared = store.clear().get();

        if (c.refusal == nullptr) {
            ASSERT_TRUE(loaded) << loaded.error().description();
            ASSERT_EQ(loaded.value().size(), 1u) << "the older history was copied";
            EXPECT_EQ(loaded.value()[0].id, older.id);
            EXPECT_TRUE(appended);
            EXPECT_TRUE(cleared);
            // lstat does not follow links, so a link in the folder's place would fail the next
            // check. A folder the store makes itself must be closed to all other users, mode 0700
            // exactly.
            struct stat info { };
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            EXPECT_EQ(info.st_uid, ::geteuid());
            continue;
        }
        // An operation that succeeded puts a null pointer in the list, which the first check in
        // the loop turns into a failure before the pointer is used.
        for (const auto* error : {loaded ? nullptr : &loaded.error(), appended ? nullptr : &appended.error(),
                 cleared ? nullptr : &cleared.error()}) {
            ASSERT_NE(error, nullptr) << "every operation fails";
            EXPECT_EQ(error->kind(), TemperatureHistoryError::Kind::unsafeFolder);
            EXPECT_EQ(error->path(), folder);
            EXPECT_NE(error->description().find(folder), std::string::npos) << error->description();
            EXPECT_NE(error->description().find(c.refusal), std::string::npos) << error->description();
        }
        // The older history is in the list too; a copy into the refused folder would add a name
        // and make the lists differ.
        EXPECT_EQ(contents(), before) << "nothing was written there";
    }
}

// Runs `body` on a thread of its own; ends the test program when it has not returned in time (a
// body that blocks for good cannot be stopped otherwise).
template <typename Body> void finishesInTime(Body body)
{
    std::packaged_task<void()> task(std::move(body));
    // The future has to be taken before the task moves into the thread.
    auto done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "still running after 60 s: the history blocks\n");
        std::fflush(stderr);
        // The blocked thread cannot be joined, and destroying a std::thread that was not joined
        // ends the program anyway, without a clear status.
        std::_Exit(3);
    }
    thread.join();
    // Passes on an exception thrown by the body, which the packaged task has stored.
    done.get();
}

TEST_F(DefaultLocationTest, WhateverStandsInTheOlderFolderNeitherStopsNorBlocksTheStart)
{
    const auto sample = sampleAt(noon);
    const std::string second = "[" + encodeTemperatureSample(sample, JsonDateCoding::iso8601).dump() + "]";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make; // the first older snapshot's place
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Clears away the history the previous case left in the application's own folder. With
        // that still present no copy would be tried, and the case would pass without testing
        // anything.
        std::filesystem::remove_all(base());
        std::filesystem::create_directories(base() + "/com.quillfen.Tillowmark");
        t.make(base() + "/com.quillfen.Tillowmark/temperature-history.json");
        putOlder("com.quillfen.Quillfen", second);
        // The store is created and destroyed inside the timed body, so a block in its constructor,
        // its first job or its destructor is caught as well.
        finishesInTime([&] {
            TemperatureHistoryStore store;
            const auto loaded = store.load().get();
            ASSERT_TRUE(loaded) << loaded.error().description();
            // Not a snapshot: passed over for the next older folder's.
            ASSERT_EQ(loaded.value().size(), 1u);
            EXPECT_EQ(loaded.value()[0].id, sample.id);
        });
    }
}

} // namespace
} // namespace quillfen
