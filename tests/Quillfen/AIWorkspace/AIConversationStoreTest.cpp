/*
 * Exercises the conversation store on real files in temporary directories. Saving writes one JSON
 * file per conversation and notes its summary in an index, directly or through a journal; listing
 * compares the files with the index, reads those that changed, folds the journal in and sorts by
 * date. The tests watch this from outside, by inode, size and modification time and by damaging
 * files between calls. The index is expendable, since it can be rebuilt, but a conversation file
 * must survive a failed save, and a damaged one is moved aside, not deleted. The last test covers
 * removal of the history file.
 */
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "Quillfen/AIWorkspace/AILocalHistoryStore.h"

#include "core/Iso8601.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quillfen;
using quillfen::testing::TemporaryDirectory;

namespace conversation_store_test {

// Only updatedAt varies among the dates, as it decides the list order. The id and the date text
// are dereferenced unchecked, so both must be valid.
AIConversationRecord makeRecord(const std::string& id, const std::string& title, const char* updatedAt)
{
    AIConversationRecord record;
    record.id = *uuidFromText(id);
    record.title = title;
    record.createdAt = *parseIso8601("2025-01-01T00:00:00Z");
    record.updatedAt = *parseIso8601(updatedAt);
    AIChatMessage message;
    message.text = "Hello " + title;
    record.messages.push_back(message);
    return record;
}

std::vector<std::string> titles(const std::vector<AIConversationSummary>& summaries)
{
    std::vector<std::string> out;
    for (const auto& summary : summaries) {
        out.push_back(summary.title);
    }
    return out;
}

struct stat statOf(const std::filesystem::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Sets the access time as well, since utimensat takes both. The ASSERT needs a function returning
// void and leaves just this one, not the calling test.
void setModificationTime(const std::filesystem::path& path, const timespec& time)
{
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The ids differ in the last digit alone and ascend from first to third, which settles the
// expected order when dates are equal. They are in upper case like the file names built from them.
const char* const firstID = "00000000-0000-4000-8000-00000000000A";
const char* const secondID = "00000000-0000-4000-8000-00000000000B";
const char* const thirdID = "00000000-0000-4000-8000-00000000000C";

// Turns a save into a full disk: writes past `bytes` fail with EFBIG for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
        // store can report.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Lowering the soft limit alone keeps the hard one in place, so the destructor can raise
        // it again without privileges. The limit holds for the whole process.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // The handler goes back last, so the signal stays ignored for as long as the low limit is
        // in force.
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace conversation_store_test

using namespace conversation_store_test;

TEST(AIConversationStore, SavesListsNewestFirstLoadsAndDeletesSettingDamagedFilesAside)
{
    TemporaryDirectory root;
    // The folder does not exist yet; the first listing has to create it.
    const AIConversationStore store(std::filesystem::path(root.path()) / "AI Workspace");
    auto empty = store.listConversations();
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
    EXPECT_TRUE(std::filesystem::is_directory(store.conversationsFolder()));

    const auto first = makeRecord(firstID, "First", "2025-02-01T00:00:00Z");
    const auto second = makeRecord(secondID, "Second", "2025-03-01T00:00:00Z");
    auto third = makeRecord(thirdID, "Third", "2025-03-01T00:00:00Z");
    third.compactedSummary = "Folded.";
    third.compactedThroughMessageID = third.messages[0].id;
    third.summaryVersion = 2;
    // Saved in an order that matches neither date nor id, so the list order can't be an accident
    // of saving.
    for (const AIConversationRecord* record :
        std::initializer_list<const AIConversationRecord*>{&third, &first, &second}) {
        ASSERT_TRUE(store.save(*record).ok());
    }
    EXPECT_TRUE(quillfen::testing::fileExists(store.conversationsFolder() / (std::string(thirdID) + ".json")));

    const auto folder = store.conversationsFolder();
    quillfen::testing::writeFile(
        folder / "BROKEN.json", "{\"id\": \"00000000-0000-4000-8000-00000000000D\", \"title\":");
    // Summary fields without "compactedSummary": listed, but it cannot be opened.
    quillfen::testing::writeFile(folder / "00000000-0000-4000-8000-00000000000E.json",
        R"({"id":"00000000-0000-4000-8000-00000000000E","title":"Summary only",)"
        R"("createdAt":"2025-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z","messages":[]})");
    // The file name says nothing of the id and its extension is in capitals; the listing goes by
    // the content and takes it.
    auto capital = makeRecord("00000000-0000-4000-8000-00000000000F", "Capital extension", "2023-01-01T00:00:00Z");
    quillfen::testing::writeFile(folder / "Copied.JSON", capital.encodedText());
    // These last four must be passed over without being set aside: a hidden file, another
    // extension, a directory and a link. Were the link followed, First would be listed twice.
    quillfen::testing::writeFile(folder / ".hidden.json", firstID);
    quillfen::testing::writeFile(folder / "notes.txt", "not a conversation");
    std::filesystem::create_directory(folder / "folder.json");
    std::filesystem::create_symlink(folder / (std::string(firstID) + ".json"), folder / "link.json");

    std::vector<std::string> setAside;
    auto listed = store.listConversations(&setAside);
    ASSERT_TRUE(listed.ok());
    // Equal dates: the id text decides, ascending.
    EXPECT_EQ(titles(listed.value()),
        (std::vector<std::string>{"Second", "Third", "First", "Summary only", "Capital extension"}));
    const std::string index = quillfen::testing::readFile(store.summaryIndexURL());
    EXPECT_EQ(index.find("BROKEN"), std::string::npos);
    // The damaged file is set aside as it was, out of the folder's way, and the listing says where.
    EXPECT_FALSE(quillfen::testing::fileExists(folder / "BROKEN.json"));
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(std::filesystem::path(setAside[0]).parent_path(), folder / "Unreadable");
    EXPECT_TRUE(std::filesystem::path(setAside[0]).filename().string().starts_with("BROKEN "));
    EXPECT_EQ(
        quillfen::testing::readFile(setAside[0]), "{\"id\": \"00000000-0000-4000-8000-00000000000D\", \"title\":");
    setAside.clear();
    ASSERT_TRUE(store.listConversations(&setAside).ok());
    EXPECT_TRUE(setAside.empty()) << "told once";

    auto loaded = store.load(third.id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value(), third);
    // This conversation was listed above, yet loading it fails with a decoding error, as distinct
    // from the file error for an id that has no file.
    auto summaryOnly = store.load(*uuidFromText("00000000-0000-4000-8000-00000000000E"));
    ASSERT_FALSE(summaryOnly.ok());
    EXPECT_FALSE(summaryOnly.error().isFileError());
    EXPECT_EQ(summaryOnly.error().description(), "The data couldn’t be read because it is missing.");
    auto missing = store.load(QUuid::createUuid());
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().isFileError());
    EXPECT_NE(missing.error().description().find("because there is no such file."), std::string::npos);

    ASSERT_TRUE(store.deleteConversation(second.id).ok());
    // Deleting an id without a file counts as success, so a repeated delete does no harm.
    ASSERT_TRUE(store.deleteConversation(QUuid::createUuid()).ok());
    EXPECT_FALSE(quillfen::testing::fileExists(folder / (std::string(secondID) + ".json")));
    listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(
        titles(listed.value()), (std::vector<std::string>{"Third", "First", "Summary only", "Capital extension"}));
    EXPECT_EQ(quillfen::testing::readFile(store.summaryIndexURL()).find(secondID), std::string::npos);

    ASSERT_TRUE(store.deleteAll().ok());
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        left.push_back(item.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // Even folder.json and link.json are gone, while the hidden file, the Unreadable folder and
    // the text file remain. The names were sorted because a directory iterator promises no order.
    EXPECT_EQ(left, (std::vector<std::string>{".hidden.json", "Unreadable", "notes.txt"}));
    listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed.value().empty());
}

TEST(AIConversationStore, IndexKeepsUnchangedFilesClosedAndIsRewrittenOnlyWhenItChanges)
{
    TemporaryDirectory root;
    const AIConversationStore store(root.path());
    const auto first = makeRecord(firstID, "Alpha", "2025-02-01T00:00:00Z");
    ASSERT_TRUE(store.save(first).ok());
    ASSERT_TRUE(store.save(makeRecord(secondID, "Bravo", "2025-02-02T00:00:00Z")).ok());
    const auto file = store.fileURL(first.id);

    // The index's own coding: reference-date seconds, the file's size and date.
    const auto index = nlohmann::json::parse(quillfen::testing::readFile(store.summaryIndexURL()));
    const auto& entry = index.at(std::string(firstID) + ".json");
    EXPECT_EQ(entry.at("summary").at("updatedAt"), parseIso8601("2025-02-01T00:00:00Z")->sinceReference);
    EXPECT_EQ(entry.at("size"), static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_TRUE(entry.at("modifiedAt").is_number());

    // Same size and date, different title: a listing that opened the file would show "Omega".
    const struct stat saved = statOf(file);
    std::string text = quillfen::testing::readFile(file);
    // Seven characters are the title with its quotes, and the new one is as long. The quotes
    // matter: the message text ends in Alpha too, but has no quote in front of it.
    text.replace(text.find("\"Alpha\""), 7, "\"Omega\"");
    quillfen::testing::writeFile(file, text);
    setModificationTime(file, saved.st_mtim);

    auto listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(titles(listed.value()), (std::vector<std::string>{"Bravo", "Alpha"}));
    // Read after one listing, because that one folds in the journal left by the second save and so
    // replaces the index.
    const ino_t indexInode = statOf(store.summaryIndexURL()).st_ino;
    listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(titles(listed.value()), (std::vector<std::string>{"Bravo", "Alpha"}));
    // Each rewrite of the index is a new file renamed into place: the same inode means no rewrite.
    EXPECT_EQ(statOf(store.summaryIndexURL()).st_ino, indexInode);

    // A date that moves by a millisecond is a change: the file is decoded again and the index rewritten.
    timespec touched = saved.st_mtim;
    // The carry has to come first, as the next line overwrites tv_nsec: 999,500,000 + 1,000,000
    // gives one more second and 500,000 left over.
    touched.tv_sec += (touched.tv_nsec + 1000000) / 1000000000;
    touched.tv_nsec = (touched.tv_nsec + 1000000) % 1000000000;
    setModificationTime(file, touched);
    listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(titles(listed.value()), (std::vector<std::string>{"Bravo", "Omega"}));
    EXPECT_NE(statOf(store.summaryIndexURL()).st_ino, indexInode);
}

// Saving one conversation adds a line to the index's journal instead of rewriting the whole index; a
// listing folds the journal in (passing over a line cut short), and so does a save once the journal has
// grown past the index. The index file keeps its form throughout.
TEST(AIConversationStore, ASaveJournalsItsIndexEntryAndAListingFoldsItIn)
{
    TemporaryDirectory root;
    const AIConversationStore store(root.path());
    ASSERT_TRUE(store.save(makeRecord(firstID, "Alpha", "2025-02-01T00:00:00Z")).ok());
    const ino_t indexInode = statOf(store.summaryIndexURL()).st_ino;
    ASSERT_TRUE(store.save(makeRecord(secondID, "Bravo", "2025-02-02T00:00:00Z")).ok());
    ASSERT_TRUE(store.save(makeRecord(thirdID, "Charlie", "2025-02-03T00:00:00Z")).ok());
    ASSERT_TRUE(store.deleteConversation(*uuidFromText(firstID)).ok());
    EXPECT_EQ(statOf(store.summaryIndexURL()).st_ino, indexInode) << "a save does not rewrite the index";
    const auto journal = store.conversationsFolder() / ".summaries-index.journal";
    ASSERT_TRUE(quillfen::testing::fileExists(journal));
    // Half a line without its end, as an interrupted write would leave it.
    std::ofstream(journal, std::ios::app) << R"({"name":"X.json","summ)";

    auto listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(titles(listed.value()), (std::vector<std::string>{"Charlie", "Bravo"}));
    EXPECT_FALSE(quillfen::testing::fileExists(journal)) << "the listing folded the journal into the index";
    const auto index = nlohmann::json::parse(quillfen::testing::readFile(store.summaryIndexURL()));
    // Two are left of three saves: the deleted one is gone and the cut line added nothing.
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(std::string(thirdID) + ".json").at("summary").at("title"), "Charlie");

    // Many saves: the journal never grows much past the index before it is folded in.
    auto record = makeRecord(secondID, "Bravo", "2025-02-02T00:00:00Z");
    std::uintmax_t largest = 0;
    // The same conversation is saved again and again, so the journal gains lines while the index
    // keeps two entries. The journal may be absent right after a save that folded it in, hence the
    // check.
    for (int i = 0; i < 150; ++i) {
        record.title = "Bravo, saved " + std::to_string(i) + " times over";
        ASSERT_TRUE(store.save(record).ok());
        if (quillfen::testing::fileExists(journal)) {
            largest = std::max(largest, std::filesystem::file_size(journal));
        }
    }
    // Without this the upper bound would also hold if no journal had ever been seen.
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, 16u * 1024u + 1024u);
    listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    // Of many lines for one file the last has to win.
    EXPECT_EQ(titles(listed.value()), (std::vector<std::string>{"Charlie", "Bravo, saved 149 times over"}));
}

TEST(AIConversationStore, DamagedOrMissingIndexIsRebuiltFromTheFiles)
{
    // The damage ranges from text that is no JSON to an entry without its summary and an array
    // where an object belongs. A new directory per round keeps the rounds apart.
    for (const std::string damage : {"{not json", R"({"X.json":{"size":1}})", "[]", ""}) {
        TemporaryDirectory root;
        const AIConversationStore store(root.path());
        ASSERT_TRUE(store.save(makeRecord(firstID, "Alpha", "2025-02-01T00:00:00Z")).ok());
        if (damage.empty()) {
            std::filesystem::remove(store.summaryIndexURL());
        } else {
            quillfen::testing::writeFile(store.summaryIndexURL(), damage);
        }
        auto listed = store.listConversations();
        ASSERT_TRUE(listed.ok()) << damage;
        EXPECT_EQ(titles(listed.value()), std::vector<std::string>{"Alpha"}) << damage;
        // The listing also writes the index anew, so the cost of reading the files is paid once.
        const auto rebuilt = nlohmann::json::parse(quillfen::testing::readFile(store.summaryIndexURL()));
        EXPECT_TRUE(rebuilt.contains(std::string(firstID) + ".json")) << damage;
    }
}

// This is a high-water mark that never falls, so a difference between two readings shows growth
// beyond the earlier peak, even if the memory has been freed since.
long peakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(AIConversationStore, AFifoADeviceOrAHugeFileInPlaceOfAStoredFileIsRefusedAtOnce)
{
    TemporaryDirectory root;
    // Each item knows how to put itself in the place of a path. A store that opened a FIFO in the
    // ordinary way would wait for a writer, so a wrong turn here shows as a hanging test.
    for (const auto& hostile : quillfen::testing::hostileStoredFiles(root.file("devices"))) {
        SCOPED_TRACE(hostile.what);
        TemporaryDirectory workspace;
        const AIConversationStore store(workspace.path());
        ASSERT_TRUE(store.save(makeRecord(firstID, "Alpha", "2025-02-01T00:00:00Z")).ok());
        ASSERT_TRUE(store.save(makeRecord(secondID, "Beta", "2025-02-02T00:00:00Z")).ok());
        const long before = peakResidentKilobytes();

        // In place of the index: the list is rebuilt from the conversations.
        ASSERT_TRUE(hostile.place(store.summaryIndexURL().string()));
        auto listed = store.listConversations();
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(titles(listed.value()), (std::vector<std::string>{"Beta", "Alpha"}));

        // In place of a conversation: opening it says why, and it is left out of the list (a file too
        // large to read is set aside; what is no file at all is left alone).
        const auto file = store.fileURL(*uuidFromText(secondID));
        ASSERT_TRUE(hostile.place(file.string()));
        const auto loaded = store.load(*uuidFromText(secondID));
        ASSERT_FALSE(loaded.ok());
        if (hostile.what == "a 500 MB file") {
            EXPECT_EQ(loaded.error().description(),
                "The file “" + std::string(secondID) + ".json” couldn’t be opened because it is too large.");
        }
        std::vector<std::string> setAside;
        listed = store.listConversations(&setAside);
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(titles(listed.value()), std::vector<std::string>{"Alpha"});
        EXPECT_EQ(setAside.size(), hostile.what == "a 500 MB file" ? 1u : 0u);
        // 64 * 1024 kilobytes are 64 MB, far below the 500 MB that reading the large file would
        // take.
        EXPECT_LT(peakResidentKilobytes() - before, 64 * 1024) << "nothing large was read";
    }
}

TEST(AIConversationStore, FailedWriteLeavesThePreviousFileAndNoTemporary)
{
    TemporaryDirectory root;
    const AIConversationStore store(root.path());
    auto record = makeRecord(firstID, "Kept", "2025-02-01T00:00:00Z");
    ASSERT_TRUE(store.save(record).ok());
    const std::string before = quillfen::testing::readFile(store.fileURL(record.id));
    const std::string indexBefore = quillfen::testing::readFile(store.summaryIndexURL());

    record.title = "Lost";
    // 64 KB of text cannot fit under the 16 KB limit, while the files already saved are small
    // enough.
    record.messages[0].text = std::string(64 * 1024, 'x');
    {
        const FileSizeLimit fullDisk(16 * 1024);
        const auto saved = store.save(record);
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().isFileError());
        EXPECT_EQ(saved.error().description(),
            "The file “" + std::string(firstID) + ".json” couldn’t be saved because there isn’t enough space.");
    }
    EXPECT_EQ(quillfen::testing::readFile(store.fileURL(record.id)), before);
    // The index must not learn of a title that never reached the disk.
    EXPECT_EQ(quillfen::testing::readFile(store.summaryIndexURL()), indexBefore);
    std::size_t items = 0;
    for (const auto& item : std::filesystem::directory_iterator(store.conversationsFolder())) {
        (void)item;
        ++items;
    }
    // The iterator returns hidden names too, so a temporary or a journal left behind would raise
    // the count.
    EXPECT_EQ(items, 2u); // the conversation and the index
    auto listed = store.listConversations();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(titles(listed.value()), std::vector<std::string>{"Kept"});
}

TEST(AIConversationStore, UnwritableWorkspaceReportsTheFolderFailure)
{
    TemporaryDirectory root;
    // A file under the folder's name blocks it for the superuser as well, which taking away write
    // permission would not.
    quillfen::testing::writeFile(root.file("Conversations"), "a file where the folder belongs");
    const AIConversationStore store(root.path());
    const auto listed = store.listConversations();
    ASSERT_FALSE(listed.ok());
    EXPECT_TRUE(listed.error().isFileError());
    EXPECT_FALSE(store.save(makeRecord(firstID, "A", "2025-02-01T00:00:00Z")).ok());
    EXPECT_FALSE(store.deleteAll().ok());
}

TEST(AILocalHistoryStore, RemovesTheHistoryFileAndNothingElse)
{
    TemporaryDirectory root;
    const AILocalHistoryStore store(root.path());
    // No history file exists yet, and removing it still succeeds.
    EXPECT_TRUE(store.deleteHistoryFile().ok());
    quillfen::testing::writeFile(root.file("History.md"), "# History");
    quillfen::testing::writeFile(root.file("User Memory.md"), "# Memory");
    EXPECT_TRUE(store.deleteHistoryFile().ok());
    EXPECT_FALSE(quillfen::testing::fileExists(root.file("History.md")));
    EXPECT_TRUE(quillfen::testing::fileExists(root.file("User Memory.md")));
}
