// The document archive on disk: the path guard, listings that refuse damaged or foreign items,
// imports (what is accepted, the filed names, extraction outcomes, cancellation, a failing copy),
// saves and their files and modes, the personal information file that is never overwritten by
// mistake, drafts, an archive whose writer is killed mid-work, and the archive's own thread.
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/DocumentArchive.h"
#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Documents/DocumentExtractorInterface.h"
#include "Quillfen/Documents/DocumentOverviews.h"
#include "Quillfen/Documents/DocumentReviewPage.h"
#include "Quillfen/Documents/PersonalInformation.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace documentarchivetest {

namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;
using Store = DocumentArchiveStore;

// An extractor whose answer the test scripts; it notes the paths it read.
class ScriptedExtractor : public DocumentExtractor {
public:
    // With no script set, the file's own bytes come back as the text, so what a test finds in
    // Extraction.md can be traced to the contents it gave the source file.
    Result<DocumentExtraction, DocumentFailure> extractLocalText(
        const std::string& path, const CancellationToken& token) override
    {
        // The path is noted before the script runs, so a failed or cancelled extraction leaves its
        // path here too.
        paths.push_back(path);
        if (answer)
            return answer(path, token);
        DocumentExtraction extraction;
        extraction.text = readFile(path);
        extraction.notice = "Read whole.";
        extraction.pageCount = 1;
        extraction.sourceDigest = "00ff";
        return extraction;
    }

    // Looked up again at each call, so a test can give the next import of the same store another
    // answer. While it is empty, the default extraction above applies.
    std::function<Result<DocumentExtraction, DocumentFailure>(const std::string&, const CancellationToken&)> answer;
    std::vector<std::string> paths;
};

// A form filler that leaves its input visible in the draft: the source's bytes, then " filled "
// and the number of fills. One fill of the fixture's usual source gives "Invoice 42\nDue soon
// filled 1", which shows both that the right file was read and that the fills arrived.
class CopyingFiller : public DocumentFormFiller {
public:
    Result<void, DocumentFailure> fillDraft(const std::string& source, const std::string& draft,
        const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>&, const DocumentExtraction&,
        const CancellationToken&) override
    {
        writeFile(draft, readFile(source) + " filled " + std::to_string(fills.size()));
        return {};
    }
};

// Uses lstat, so a link's own mode is reported and not its target's. If the call fails, the zeroed
// status gives mode 0, which matches neither 0600 nor 0700. The mask keeps the set-id and sticky
// bits as well, so a stray one also breaks a comparison.
mode_t modeOf(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Returns a copy, since the callers pass the error of a temporary result that is gone at the end
// of the expression.
std::string message(const DocumentFailure& failure)
{
    return failure.message;
}

// A store in a temporary folder of its own. The order of the members matters: the store's
// initializer calls root(), which needs the folder, and takes the extractor, so both are declared
// before it; on the way out the store goes before its folder. The store's clock holds a pointer to
// this object, so a Fixture must stay where it was made.
struct Fixture {
    Fixture()
    {
        // Each reading of the time is one second later than the one before, starting at 1001, so
        // two imports never share a time and the newest-first order is certain without waiting.
        store.now = [this] { return Date::fromReference(clock += 1); };
    }

    // Normalised as text only, without touching the disk, so tests can compare it with the store's
    // paths as strings and also use it while the archive does not exist.
    std::string root() const { return fs::path(folder.file("Documents")).lexically_normal().string(); }
    // The path of a file in the record's folder, or of the folder itself when no name is given.
    std::string item(const DocumentRecord& record, const std::string& name = "") const
    {
        return root() + "/Items/" + record.id.toString() + (name.empty() ? "" : "/" + name);
    }
    std::string source(const std::string& name, const std::string& contents = "Invoice 42\nDue soon")
    {
        fs::create_directories(folder.file("in"));
        writeFile(folder.file("in/" + name), contents);
        return folder.file("in/" + name);
    }
    // A helper that returns a value cannot use ASSERT, so a failed import is reported with EXPECT
    // and an empty record is returned; the calling test goes on with that.
    DocumentRecord imported(const std::string& name = "Bill.pdf")
    {
        auto record = store.importDocument(source(name), {});
        EXPECT_TRUE(record.ok()) << record.error().message;
        return record.ok() ? record.value().record : DocumentRecord();
    }
    // A record written straight into its folder, as another copy of the program would leave it.
    void plantRecord(const std::string& folderName, const std::string& json)
    {
        // Only Record.json is made: no filed copy, no review page and no overview. The id inside
        // the JSON has to be the folder's name, or a listing sets the item aside.
        fs::create_directories(root() + "/Items/" + folderName);
        writeFile(root() + "/Items/" + folderName + "/Record.json", json);
    }

    quillfen::testing::TemporaryDirectory folder;
    std::shared_ptr<ScriptedExtractor> extractor = std::make_shared<ScriptedExtractor>();
    // Shares the extractor with the fixture, so a test can change its answer, or read the paths it
    // noted, after the store is built.
    Store store{root(), extractor, std::make_shared<CopyingFiller>()};
    double clock = 1000;
};

// The guard turns a path relative to the archive into a full one, judging the text first and then
// the links on the way.
TEST(DocumentArchiveTest, TheGuardRefusesPathsThatLeaveTheArchive)
{
    Fixture f;
    // The spelling alone is enough for a refusal: "Items/./a" would stay inside the archive and
    // "Items/" names a folder of it, yet both are turned down like "Items/../../x".
    for (const char* path :
        {"", "/etc/passwd", "Items//Record.json", "Items/", "Items/../../x", "..", ".", "Items/./a"})
        EXPECT_EQ(message(f.store.url(path).error()), Store::invalidLocationMessage) << '"' << path << '"';
    // A well-formed path is accepted though neither the item nor the archive exists yet.
    const std::string inside = "Items/" + Uuid::random().toString() + "/Record.json";
    const auto url = f.store.url(inside);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url.value(), f.root() + "/" + inside);
    EXPECT_FALSE(fs::exists(f.root())) << "the guard creates nothing";

    // A link anywhere on the way, also one that leads nowhere, is refused.
    fs::create_directories(f.root() + "/Items");
    // The link's target does not exist, so a check that follows links would see nothing there at
    // all. The link itself has to be looked at, or creating the directories would create the
    // folder it points to.
    fs::create_symlink(f.folder.file("nowhere"), f.root() + "/Personal");
    EXPECT_EQ(message(f.store.url("Personal/Information.md").error()), Store::linkMessage);
    EXPECT_EQ(message(f.store.ensureDirectories().error()), Store::linkMessage);
    EXPECT_FALSE(fs::exists(f.folder.file("nowhere")));

    // The archive's root as a link is told apart from a link inside it by its own message.
    // Checking paths and listing need no extractor and no filler, so this store has neither.
    fs::create_symlink(f.root(), f.folder.file("linked"));
    Store linked(f.folder.file("linked"), nullptr, nullptr);
    EXPECT_EQ(message(linked.url("Items").error()), Store::rootLinkMessage);
    EXPECT_EQ(message(linked.records().error()), Store::rootLinkMessage) << "the root exists through the link";
}

// Reading must leave no trace. It is checked in two stages, first without the root and then with a
// root that has no Items folder, because each could tempt a reader to create what it lacks.
TEST(DocumentArchiveTest, AMissingArchiveListsEmptyAndCreatesNothing)
{
    Fixture f;
    ASSERT_TRUE(f.store.records().ok());
    EXPECT_TRUE(f.store.records().value().empty());
    EXPECT_FALSE(fs::exists(f.root()));
    fs::create_directories(f.root());
    EXPECT_TRUE(f.store.records().value().empty());
    EXPECT_FALSE(fs::exists(f.root() + "/Items"));
    const auto facts = f.store.personalFacts();
    ASSERT_TRUE(facts.ok());
    EXPECT_TRUE(facts.value().empty());
    EXPECT_FALSE(fs::exists(f.root() + "/Personal"));
}

TEST(DocumentArchiveTest, ImportFilesSavesAndExtractsOwnerOnly)
{
    Fixture f;
    // Only the last extension is put in lower case: "Report.Final.PDF" keeps "Report.Final" and
    // its "PDF" becomes "pdf".
    const DocumentRecord record = f.imported("Report.Final.PDF");
    EXPECT_EQ(record.filename, "Original-Report.Final.pdf");
    EXPECT_EQ(record.status, DocumentRecord::Status::needsUser);
    EXPECT_EQ(record.extractionNotice, "Read whole.");
    EXPECT_EQ(readFile(f.item(record, record.filename)), "Invoice 42\nDue soon");
    ASSERT_EQ(f.extractor->paths.size(), 1u);
    // The extractor is given the filed copy at its final place, not the user's file, so the text
    // belongs to the bytes the archive keeps.
    EXPECT_EQ(f.extractor->paths.front(), f.item(record, record.filename));

    const auto listed = f.store.records();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    ASSERT_EQ(listed.value().size(), 1u);
    // The listed record comes back through Record.json, so equality here also shows that each
    // compared field survives being written and read.
    EXPECT_EQ(listed.value().front(), record);
    EXPECT_EQ(readFile(f.item(record, "Review.md")), reviewPage(record));
    // Every line of the extracted text is quoted with "> ", the second as well as the first.
    EXPECT_NE(readFile(f.item(record, "Extraction.md")).find("> Invoice 42\n> Due soon\n"), std::string::npos);
    EXPECT_EQ(f.store.readExtractionReport(record).value(), readFile(f.item(record, "Extraction.md")))
        << "the report the program shows for review";
    EXPECT_NE(readFile(f.root() + "/STATUS.md").find("- [Original-Report.Final.pdf](Items/"), std::string::npos);

    // Owner-only folders and files. The root, Items and Personal are made by the import itself
    // here, as the test created none of them before.
    for (const std::string& folder : {f.root(), f.root() + "/Items", f.root() + "/Personal", f.item(record)})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    for (const std::string& file : {f.item(record, record.filename), f.item(record, "Record.json"),
             f.item(record, "Review.md"), f.item(record, "Extraction.md"), f.root() + "/STATUS.md",
             f.root() + "/SCHEDULE.md", f.root() + "/Missing_Info.md"})
        EXPECT_EQ(modeOf(file), 0600u) << file;

    // Importing the same file again files a second item under a new id; equal names or contents
    // are not merged. The fixture's clock makes the second one the newer.
    const DocumentRecord again = f.imported("Report.Final.PDF");
    EXPECT_NE(again.id, record.id);
    const auto both = f.store.records();
    ASSERT_EQ(both.value().size(), 2u);
    EXPECT_EQ(both.value().front().id, again.id) << "newest first";
    // An import works in a staging folder with a dotted name inside Items, which would fail this
    // check if it stayed behind.
    for (const auto& entry : fs::directory_iterator(f.root() + "/Items"))
        EXPECT_TRUE(Uuid::fromString(entry.path().filename().string()).has_value())
            << "nothing but items is left: " << entry.path();
}

TEST(DocumentArchiveTest, FiledNames)
{
    // Each pair shows one rule. Colons and line breaks are dropped, and a stem left with nothing
    // becomes "document". An extension loses "_" and "-" and is cut to 16 characters, so the 20
    // letters a to t end at p. "½" stays in an extension. A leading dot starts a name, not an
    // extension. A stem of 120 characters is cut to 100, not counting "Original-" and the
    // extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Report.Final.PDF", "Original-Report.Final.pdf"},
        {"notes", "Original-notes"},
        {"::", "Original-document"},
        {"::.txt", "Original-document.txt"},
        {"a.t_x-t", "Original-a.txt"},
        {"a.abcdefghijklmnopqrst", "Original-a.abcdefghijklmnop"},
        {"scan.JPEG2", "Original-scan.jpeg2"},
        {"Form ½.pdf½", "Original-Form ½.pdf½"},
        {".hidden", "Original-.hidden"},
        {"Tax:\r\nForm.pdf", "Original-TaxForm.pdf"},
        {std::string(120, 'x') + ".pdf", "Original-" + std::string(100, 'x') + ".pdf"},
    };
    for (const auto& [source, filed] : cases)
        EXPECT_EQ(Store::filedName(source), filed) << source;
}

TEST(DocumentArchiveTest, ImportRefusesWhatIsNoRegularFileOfAllowedSize)
{
    Fixture f;
    const std::string empty = f.source("empty.pdf", "");
    const std::string big = f.source("big.pdf", "");
    // One byte over the limit, made by setting the file's length, so the test need not write the
    // contents out.
    fs::resize_file(big, Store::maximumImportBytes + 1);
    fs::create_symlink(f.source("real.pdf"), f.folder.file("in/link.pdf"));
    // The link points to a file that would be accepted itself, so it is refused for being a link.
    // The last path is a folder.
    for (const std::string& path : {empty, big, f.folder.file("in/link.pdf"), f.folder.file("in")}) {
        const auto refused = f.store.importDocument(path, {});
        ASSERT_FALSE(refused.ok()) << path;
        // An empty file is told as such: it is a regular file, only with nothing in it.
        EXPECT_EQ(message(refused.error()), path == empty ? Store::emptyFileMessage : Store::notImportableMessage)
            << path;
    }
    // For a source that does not exist only the failure is checked, not its message.
    EXPECT_FALSE(f.store.importDocument(f.folder.file("in/missing.pdf"), {}).ok());
    // Items may or may not have been created by the refused imports, but if it is there it has to
    // be empty.
    EXPECT_FALSE(fs::exists(f.root() + "/Items") && !fs::is_empty(f.root() + "/Items"));

    // The limit itself is still accepted, so together with the refusal above this fixes the bound
    // to the byte.
    fs::resize_file(big, Store::maximumImportBytes);
    // The default answer would read the whole file into the text; an empty extraction spares the
    // test that for a file of the largest size.
    f.extractor->answer
        = [](const std::string&, const CancellationToken&) -> Result<DocumentExtraction, DocumentFailure> {
        return DocumentExtraction();
    };
    const auto largest = f.store.importDocument(big, {});
    ASSERT_TRUE(largest.ok()) << largest.error().message;
    EXPECT_EQ(fs::file_size(f.item(largest.value().record, "Original-big.pdf")), Store::maximumImportBytes);
}

TEST(DocumentArchiveTest, ExtractionOutcomesOfAnImport)
{
    Fixture f;
    // A failed extraction does not fail the import: the document is filed all the same, and the
    // reason travels beside the record.
    f.extractor->answer
        = [](const std::string&, const CancellationToken&) -> Result<DocumentExtraction, DocumentFailure> {
        return Failure(DocumentFailure::document("This PDF is locked."));
    };
    // The record keeps the fixed notice; the import hands on the extractor's reason.
    const auto import = f.store.importDocument(f.source("locked.pdf"), {});
    ASSERT_TRUE(import.ok()) << import.error().message;
    EXPECT_EQ(import.value().extractionFailure, std::optional<std::string>("This PDF is locked."));
    const DocumentRecord failed = import.value().record;
    EXPECT_EQ(failed.extractionNotice, Store::extractionFailedNotice);
    EXPECT_EQ(f.store.records().value().front().extractionNotice, Store::extractionFailedNotice);
    // The report is the fixed text as well, so the extractor's own words reach the caller of the
    // import but not the files of the item.
    EXPECT_EQ(readFile(f.item(failed, "Extraction.md")), extractionFailureReport());

    // Cancelled while extracting: the filed item stays, without notice or report.
    CancellationSource cancel;
    // Cancelling from inside the extractor fixes the moment: the copy is already filed and the
    // extraction has not answered. A timer in the test could hit either side of that.
    f.extractor->answer
        = [&](const std::string&, const CancellationToken&) -> Result<DocumentExtraction, DocumentFailure> {
        cancel.cancel();
        return Failure(DocumentFailure::cancelled());
    };
    const auto cancelled = f.store.importDocument(f.source("later.pdf"), cancel.token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancelled());
    const auto listed = f.store.records();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 2u);
    // The newest comes first, so this is the cancelled import and not the locked one before it.
    const DocumentRecord& kept = listed.value().front();
    EXPECT_EQ(kept.filename, "Original-later.pdf");
    // An absent notice means that extraction did not finish, which differs from the notice that it
    // failed.
    EXPECT_FALSE(kept.extractionNotice.has_value());
    EXPECT_FALSE(fs::exists(f.item(kept, "Extraction.md")));
    EXPECT_FALSE(f.store.readExtractionReport(kept).ok()) << "no report to show";
    EXPECT_TRUE(fs::exists(f.item(kept, "Original-later.pdf")));

    CancellationSource before;
    before.cancel();
    // With a token cancelled beforehand nothing is filed at all, so the count stays at the two
    // items from above.
    EXPECT_TRUE(f.store.importDocument(f.source("x.pdf"), before.token()).error().isCancelled());
    EXPECT_EQ(f.store.records().value().size(), 2u);
}

// A copy cut short by a full disk (a file-size limit in a process of its own, started afresh rather than
// forked from a test process whose other threads may hold locks) leaves no item behind.
constexpr const char* limitedRootVariable = "QUILLFEN_DOCUMENT_LIMITED_ROOT";
// The child needs both variables. In an ordinary run of all tests neither is set, and the child's
// test skips itself.
constexpr const char* limitedSourceVariable = "QUILLFEN_DOCUMENT_LIMITED_SOURCE";

TEST(DocumentArchiveTest, LimitedChildFailsItsCopy)
{
    const char* root = std::getenv(limitedRootVariable);
    const char* source = std::getenv(limitedSourceVariable);
    if (root == nullptr || source == nullptr)
        GTEST_SKIP() << "runs as the child of AFailingCopyLeavesNoItem";
    // By default this signal ends the process at the first write beyond the limit. Ignored, it
    // lets the write return an error instead, which is what the store has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // Below the 200,000 bytes of the parent's source and well above the small files of an archive,
    // so it is the copy that runs into it.
    const rlimit limit{100'000, 100'000};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Store store{root, std::make_shared<ScriptedExtractor>(), std::make_shared<CopyingFiller>()};
    const auto imported = store.importDocument(source, {});
    ASSERT_FALSE(imported.ok()) << "the copy beyond the limit succeeded";
    EXPECT_EQ(imported.error().kind, DocumentFailure::Kind::system) << imported.error().message;
    // The parent looks for this exact line. A skipped test also ends with status 0, so the status
    // alone would not show that the copy was tried.
    std::printf("copy failed with the system's error\n");
    std::fflush(stdout);
}

TEST(DocumentArchiveTest, AFailingCopyLeavesNoItem)
{
    // Keeps a child from starting children of its own.
    if (std::getenv(limitedRootVariable) != nullptr)
        GTEST_SKIP();
    Fixture f;
    // Makes Items beforehand, so the check at the end has a folder to look into whatever the child
    // managed to do; asking whether a missing folder is empty throws.
    ASSERT_TRUE(f.store.ensureDirectories().ok());
    const std::string source = f.source("large.pdf", std::string(200'000, 'x'));
    // Starts this same test program again, limited by the filter to the one test that plays the
    // child, with the archive and the source handed over in the environment.
    quillfen::testing::Subprocess child(
        {"/proc/self/exe", "--gtest_filter=DocumentArchiveTest.LimitedChildFailsItsCopy"},
        {{limitedRootVariable, f.root()}, {limitedSourceVariable, source}}, true);
    ASSERT_TRUE(child.started());
    std::string output;
    bool failed = false;
    // Reads until the output ends or a line takes longer than two minutes, keeping all of it for
    // the failure message. Reading along also keeps the child from blocking on a full pipe.
    while (const auto line = child.readLine(std::chrono::seconds(120))) {
        failed = failed || *line == "copy failed with the system's error";
        output += *line + "\n";
    }
    const auto status = child.waitForExit(std::chrono::seconds(60));
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(failed) << "the copy fails with the system's error:\n" << output;
    EXPECT_TRUE(fs::is_empty(f.root() + "/Items"));
    EXPECT_TRUE(f.store.records().ok());
}

// A link fails the whole listing (and every import and save after it); any other damaged item is set
// aside whole, as it is, and the rest of the archive goes on.
TEST(DocumentArchiveTest, LinksFailTheListingAndDamagedItemsAreSetAside)
{
    // One way to damage an item, and what the listing makes of it.
    struct Case {
        const char* what;
        std::function<void(Fixture&, const DocumentRecord&)> damage;
        std::string message; // the listing's failure; empty: the item is set aside
    };
    // The cases with a message are the two links; the others leave it empty. Most damage keeps the
    // rest of the item in order, so that a single fault decides the outcome.
    const std::vector<Case> cases = {
        {"an item folder linked out of the archive",
            [](Fixture& f, const DocumentRecord& record) {
                fs::rename(f.item(record), f.folder.file("moved"));
                fs::create_symlink(f.folder.file("moved"), f.item(record));
            },
            Store::linkMessage},
        {"a Record.json linked elsewhere",
            [](Fixture& f, const DocumentRecord& record) {
                fs::rename(f.item(record, "Record.json"), f.folder.file("record.json"));
                fs::create_symlink(f.folder.file("record.json"), f.item(record, "Record.json"));
            },
            Store::linkMessage},
        {"a record of 200,001 bytes",
            [](Fixture& f, const DocumentRecord& record) {
                // Padded with spaces, the record is still valid JSON of the right item, so its
                // size is the only thing wrong. The same padding to 200,000 bytes is read in a
                // later test.
                std::string json = readFile(f.item(record, "Record.json"));
                writeFile(f.item(record, "Record.json"), json + std::string(200'001 - json.size(), ' '));
            },
            ""},
        {"a record that is no JSON",
            [](Fixture& f, const DocumentRecord& record) { writeFile(f.item(record, "Record.json"), "{\"id\":"); }, ""},
        {"a record of another item",
            [](Fixture& f, const DocumentRecord& record) {
                // The 36 characters of the id are exchanged for those of another one: the JSON
                // stays whole, but it no longer belongs to the folder it lies in.
                std::string json = readFile(f.item(record, "Record.json"));
                json.replace(json.find(record.id.toString()), 36, Uuid::random().toString());
                writeFile(f.item(record, "Record.json"), json);
            },
            ""},
        {"a lower-case item folder",
            [](Fixture& f, const DocumentRecord& record) {
                // The record inside keeps its id as it was, so this checks that the folder's name
                // has to match in spelling and not only in value.
                std::string lower = record.id.toString();
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                fs::rename(f.item(record), f.root() + "/Items/" + lower);
            },
            ""},
        {"a pipe in the record's place (a read would wait for ever)",
            [](Fixture& f, const DocumentRecord& record) {
                fs::remove(f.item(record, "Record.json"));
                // A failed ASSERT in here only leaves this function, not the test that called it.
                ASSERT_EQ(::mkfifo(f.item(record, "Record.json").c_str(), 0600), 0);
            },
            ""},
        {"an item folder without its record",
            [](Fixture& f, const DocumentRecord& record) { fs::remove(f.item(record, "Record.json")); }, ""},
        {"a plain file named as an item",
            [](Fixture& f, const DocumentRecord& record) {
                fs::remove_all(f.item(record));
                writeFile(f.item(record), "x");
            },
            ""},
    };
    for (const Case& c : cases) {
        // A new archive for each case, with one undamaged item beside the damaged one to show what
        // the damage does to its neighbours.
        Fixture f;
        const DocumentRecord other = f.imported("Other.pdf");
        const DocumentRecord record = f.imported();
        c.damage(f, record);
        const auto listed = f.store.records();
        if (!c.message.empty()) {
            ASSERT_FALSE(listed.ok()) << c.what;
            EXPECT_EQ(listed.error().message, c.message) << c.what;
            // Every import and save fails the same way until the item is repaired.
            const auto import = f.store.importDocument(f.source("next.pdf"), {});
            ASSERT_FALSE(import.ok()) << c.what;
            // The import reports the very error of the listing, since it has to read the archive
            // before it can add to it.
            EXPECT_EQ(import.error(), listed.error()) << c.what;
            EXPECT_FALSE(f.store.save(other).ok()) << c.what;
            // A link is reported and left where it is, so nothing may turn up among the items set
            // aside.
            EXPECT_TRUE(f.store.takeSetAsideItems().empty()) << c.what;
            continue;
        }
        ASSERT_TRUE(listed.ok()) << c.what << ": " << listed.error().message;
        ASSERT_EQ(listed.value().size(), 1u) << c.what;
        EXPECT_EQ(listed.value().front().id, other.id) << c.what;
        // Hands over the paths of what the listing moved and forgets them, so the second call
        // further down returns an empty list.
        const std::vector<std::string> setAside = f.store.takeSetAsideItems();
        ASSERT_EQ(setAside.size(), 1u) << c.what;
        // The items go to a folder beside Items, where later listings do not meet them again.
        EXPECT_EQ(fs::path(setAside[0]).parent_path(), fs::path(f.root() + "/Unreadable")) << c.what;
        std::vector<std::string> items;
        for (const auto& entry : fs::directory_iterator(f.root() + "/Items"))
            items.push_back(entry.path().filename().string());
        EXPECT_EQ(items, std::vector<std::string>{other.id.toString()}) << c.what << ": moved, not copied";
        EXPECT_TRUE(f.store.takeSetAsideItems().empty()) << c.what << ": taken once";
        // The archive goes on: imports and saves work, and the set-aside item stays as it was.
        EXPECT_TRUE(f.store.importDocument(f.source("next.pdf"), {}).ok()) << c.what;
        EXPECT_TRUE(f.store.save(other).ok()) << c.what;
        // Looks at the entry itself without opening it, which works alike for a folder, a plain
        // file and a folder holding a pipe.
        EXPECT_TRUE(fs::exists(fs::symlink_status(setAside[0]))) << c.what;
        // The undamaged item and the one just imported.
        EXPECT_EQ(f.store.records().value().size(), 2u) << c.what;
    }
}

// A listing takes the records it read before from memory while their files stay as they were, and reads
// again every one that another program changed since, in place or by replacing it.
TEST(DocumentArchiveTest, AListingReadsAgainWhatChangedSinceTheLastOne)
{
    Fixture f;
    const DocumentRecord first = f.imported("First.pdf");
    const DocumentRecord second = f.imported("Second.pdf");
    // Changed long enough ago to be remembered by the next listing.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // This listing fills the store's memory, without which the edits below would be read anyway
    // and prove nothing.
    ASSERT_EQ(f.store.records().value().size(), 2u);

    // Lists again at each call. A record that is not listed gives an empty optional, which equals
    // no status, so the comparison fails instead of passing by chance.
    const auto statusOf = [&f](const DocumentRecord& record) {
        const auto listed = f.store.records();
        EXPECT_TRUE(listed.ok()) << (listed.ok() ? std::string() : listed.error().message);
        for (const DocumentRecord& each : listed.ok() ? listed.value() : std::vector<DocumentRecord>()) {
            if (each.id == record.id)
                return std::optional(each.status);
        }
        return std::optional<DocumentRecord::Status>();
    };
    // The edits are valid records of the same item, so they have to be read and not set aside.
    const auto edited = [](const DocumentRecord& record, DocumentRecord::Status status) {
        DocumentRecord changed = record;
        changed.status = status;
        return encodeJson(changed).value();
    };
    // In place, as an editor that writes over the file does.
    writeFile(f.item(first, "Record.json"), edited(first, DocumentRecord::Status::completed));
    EXPECT_EQ(statusOf(first), DocumentRecord::Status::completed);
    // Replaced by another file, as an editor that saves beside it and renames does.
    writeFile(f.folder.file("replacement.json"), edited(second, DocumentRecord::Status::inProgress));
    // The path now leads to a different file, though its name and its folder are the same as
    // before.
    fs::rename(f.folder.file("replacement.json"), f.item(second, "Record.json"));
    EXPECT_EQ(statusOf(second), DocumentRecord::Status::inProgress);
    // A record that stopped reading is set aside though it read before.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Takes the first record in again after its edit, so that the damage below meets a remembered
    // record.
    ASSERT_EQ(f.store.records().value().size(), 2u);
    writeFile(f.item(first, "Record.json"), "{\"id\":");
    ASSERT_EQ(f.store.records().value().size(), 1u);
    EXPECT_EQ(f.store.takeSetAsideItems().size(), 1u);
}

// What another archive object reads from the folder afresh: the listing and the three overviews.
struct ReadAfresh {
    // The overviews in here are worked out from the listed records and not read from the folder,
    // so comparing them with the files on disk is a real check.
    std::vector<DocumentRecord> records;
    std::string status, schedule, missing;
};
ReadAfresh readAfresh(const std::string& root)
{
    // A store made for this one reading has nothing in memory, so whatever it lists comes from the
    // folder. It needs no extractor or filler for that.
    Store fresh(root, nullptr, nullptr);
    fresh.followChanges = false;
    const auto listed = fresh.records();
    EXPECT_TRUE(listed.ok()) << (listed.ok() ? std::string() : listed.error().message);
    ReadAfresh read;
    read.records = listed.ok() ? listed.value() : std::vector<DocumentRecord>();
    read.status = statusOverview(read.records);
    read.schedule = scheduleOverview(read.records);
    read.missing = missingInformationOverview(read.records);
    return read;
}

// After a save, the store's listing and the overviews on disk are what a fresh reading of the folder
// gives.
void expectUpToDate(Fixture& f, const std::string& what)
{
    // Compares three things: what the store believes, what the folder holds, and what the overview
    // files say. A store that missed a change differs from the fresh reading, and an overview that
    // was not rewritten differs from its computed text.
    const ReadAfresh fresh = readAfresh(f.root());
    const auto listed = f.store.records();
    // Ends only this helper when it fails; the calling test goes on to its next step.
    ASSERT_TRUE(listed.ok()) << what << ": " << listed.error().message;
    // Compares the whole lists, so the order has to agree as well.
    EXPECT_EQ(listed.value(), fresh.records) << what;
    EXPECT_EQ(readFile(f.root() + "/STATUS.md"), fresh.status) << what;
    EXPECT_EQ(readFile(f.root() + "/SCHEDULE.md"), fresh.schedule) << what;
    EXPECT_EQ(readFile(f.root() + "/Missing_Info.md"), fresh.missing) << what;
    for (const char* overview : {"/STATUS.md", "/SCHEDULE.md", "/Missing_Info.md"})
        EXPECT_EQ(modeOf(f.root() + overview), 0600u) << what << ": " << overview;
}

// What other programs do to the archive folder right after a save (no time for the file's times to
// move on) is seen by the next save, which writes none of it over: with the system's reports of the
// folder's changes and without them.
TEST(DocumentArchiveTest, TheNextSaveSeesWhatOtherProgramsChanged)
{
    // Changes something in all three overviews at once: the status for STATUS.md, a deadline for
    // SCHEDULE.md and a missing detail for Missing_Info.md. A save that overlooks the edit
    // therefore leaves each of them out of date.
    const auto withStatus = [](DocumentRecord record, DocumentRecord::Status status) {
        record.status = status;
        DocumentAssessment assessment;
        assessment.deadlines = {"2027-02-01: reply"};
        assessment.missingInformation = {"Policy number"};
        record.assessment = assessment;
        return encodeJson(record).value();
    };
    struct Case {
        const char* what;
        // Gets the records of A, B and C in that order. A change must leave items[0] usable,
        // because the test saves that one afterwards.
        std::function<void(Fixture&, const std::vector<DocumentRecord>&)> change;
    };
    const std::vector<Case> cases = {
        {"a record edited in place",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                writeFile(f.item(items[1], "Record.json"), withStatus(items[1], DocumentRecord::Status::blocked));
            }},
        {"a record edited in place keeping its size and modification time",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                const std::string path = f.item(items[1], "Record.json");
                struct stat before { };
                ASSERT_EQ(::stat(path.c_str(), &before), 0);
                std::string json = readFile(path);
                // Both names have 14 characters, so the record keeps its size, and the times are
                // put back below. Size and modification time then look untouched; the contents
                // differ, and so does the inode's change time, which utimensat cannot set back.
                const std::string from = "Original-B.pdf", to = "Original-X.pdf";
                ASSERT_EQ(from.size(), to.size());
                ASSERT_NE(json.find(from), std::string::npos) << json;
                json.replace(json.find(from), from.size(), to);
                writeFile(path, json);
                // The call expects the access time first and the modification time second.
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }},
        {"a record replaced by another file",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                writeFile(f.folder.file("replacement.json"), withStatus(items[2], DocumentRecord::Status::completed));
                fs::rename(f.folder.file("replacement.json"), f.item(items[2], "Record.json"));
            }},
        {"a record edited through another link of its file",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                // The write goes through a name outside the archive, so a watch on the item's
                // folder does not report it: such a watch tells of changes made through the
                // folder's own names.
                const std::string other = f.folder.file("other-link.json");
                fs::create_hard_link(f.item(items[1], "Record.json"), other);
                // A save between making the link and writing through it, so the store has met the
                // file with its second link before the contents change.
                ASSERT_TRUE(f.store.save(items[0]).ok());
                writeFile(other, withStatus(items[1], DocumentRecord::Status::inProgress));
            }},
        {"an item filed by another copy of the program",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                DocumentRecord planted = items[1];
                planted.id = Uuid::random();
                // Later than the times the fixture's clock reaches here, so the planted item
                // belongs at the head of the list.
                planted.importedAt = Date::fromReference(5000);
                f.plantRecord(planted.id.toString(), withStatus(planted, DocumentRecord::Status::blocked));
            }},
        {"an item folder moved out",
            [](Fixture& f, const std::vector<DocumentRecord>& items) {
                fs::rename(f.item(items[2]), f.folder.file("moved out"));
            }},
        {"an item folder moved out and another moved in under its name",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                // The name in Items ends up as it was while the folder behind it is a different
                // one, so comparing names alone would miss the change.
                fs::rename(f.item(items[2]), f.folder.file("moved out"));
                fs::create_directories(f.folder.file("moved in"));
                writeFile(
                    f.folder.file("moved in/Record.json"), withStatus(items[2], DocumentRecord::Status::completed));
                fs::rename(f.folder.file("moved in"), f.item(items[2]));
            }},
        {"the Items folder replaced",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                // The new Items folder gets only A back; B and C stay outside, so the listing and
                // the overviews have to drop both.
                fs::rename(f.root() + "/Items", f.folder.file("old items"));
                fs::create_directories(f.root() + "/Items");
                fs::rename(f.folder.file("old items/" + items[0].id.toString()), f.item(items[0]));
            }},
        {"the archive folder replaced by a copy",
            [&](Fixture& f, const std::vector<DocumentRecord>& items) {
                // The copy is edited before it takes the archive's place. The old folder lives on
                // under another name, so a save that still went there would leave the copy's
                // overviews out of date.
                fs::copy(f.root(), f.folder.file("copy"), fs::copy_options::recursive);
                writeFile(f.folder.file("copy/Items/" + items[1].id.toString() + "/Record.json"),
                    withStatus(items[1], DocumentRecord::Status::blocked));
                fs::rename(f.root(), f.folder.file("old archive"));
                fs::rename(f.folder.file("copy"), f.root());
            }},
        {"an overview overwritten with as many bytes",
            [](Fixture& f, const std::vector<DocumentRecord>&) {
                // As long as before but all "x", so comparing sizes is not enough to notice it.
                writeFile(f.root() + "/STATUS.md", std::string(readFile(f.root() + "/STATUS.md").size(), 'x'));
            }},
        {"an overview removed",
            [](Fixture& f, const std::vector<DocumentRecord>&) { fs::remove(f.root() + "/SCHEDULE.md"); }},
        {"an overview opened to others",
            [](Fixture& f, const std::vector<DocumentRecord>&) {
                // The text stays right and only the mode is wrong, which expectUpToDate checks
                // apart from the contents.
                fs::permissions(f.root() + "/Missing_Info.md", fs::perms::others_read, fs::perm_options::add);
            }},
    };
    // Each change is tried with the reports and without them, so neither way of noticing can hide
    // a gap in the other.
    for (const bool follow : {true, false}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (follow ? "" : ", without reports of changes");
            Fixture f;
            // Set before the first import, so the store works in one mode for the whole case.
            f.store.followChanges = follow;
            std::vector<DocumentRecord> items;
            for (const char* name : {"A.pdf", "B.pdf", "C.pdf"})
                items.push_back(f.imported(name));
            // Gives the store a finished save to remember, so the change below makes something it
            // knows out of date.
            ASSERT_TRUE(f.store.save(items[0]).ok()) << what;
            c.change(f, items);
            // A save of an item the change left alone.
            items[0].reviewedCompletionNote = "Filed.";
            const auto saved = f.store.save(items[0]);
            ASSERT_TRUE(saved.ok()) << what << ": " << saved.error().message;
            expectUpToDate(f, what);
            // And once more, now that the change is known.
            items[0].reviewedCompletionNote = "Filed again.";
            // The first save may have found the change by reading everything again; this one shows
            // that what the store remembers afterwards is right too.
            ASSERT_TRUE(f.store.save(items[0]).ok()) << what;
            expectUpToDate(f, what + ", saved again");
        }
    }
}

// A save in a full inbox keeps every document, in the records and in the overviews, and each save of a
// changed record shows in them.
TEST(DocumentArchiveTest, SavesInAFullInboxKeepEveryDocument)
{
    Fixture f;
    const DocumentRecord first = f.imported();
    const std::string json = readFile(f.item(first, "Record.json"));
    // Starts at 1 because the imported item counts, so 199 copies make 200. Only the id differs
    // between them; all share one import time, so the listing's order cannot rest on the time
    // alone.
    for (int i = 1; i < 200; ++i) {
        const std::string id = Uuid::random().toString();
        std::string copy = json;
        copy.replace(copy.find(first.id.toString()), 36, id);
        f.plantRecord(id, copy);
    }
    auto listed = f.store.records();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    ASSERT_EQ(listed.value().size(), 200u);
    std::vector<DocumentRecord> records = listed.value();
    // Takes records 0, 40, 80, 120 and 160 and saves each twice, first with a new status and
    // deadline, then with only a note added.
    for (std::size_t i = 0; i < records.size(); i += 40) {
        records[i].status = DocumentRecord::Status::completed;
        DocumentAssessment assessment;
        assessment.deadlines = {"Deadline " + std::to_string(i)};
        records[i].assessment = assessment;
        ASSERT_TRUE(f.store.save(records[i]).ok());
        records[i].reviewedCompletionNote = "Note " + std::to_string(i);
        ASSERT_TRUE(f.store.save(records[i]).ok());
    }
    expectUpToDate(f, "a full inbox");
    // The test's own list was changed along with the saves, so this also shows that the 195 other
    // records kept their contents and their places.
    EXPECT_EQ(readAfresh(f.root()).records, records);
    const std::string status = readFile(f.root() + "/STATUS.md");
    // One line for each of the 200 documents and two more.
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 202);
    EXPECT_EQ(readFile(f.root() + "/SCHEDULE.md").find("Deadline 40") != std::string::npos, true);
}

// A save that fails on the way says so and loses nothing: every item stays listed and readable, and
// the next save that can write brings every file up to date, also a file the failed save left behind.
TEST(DocumentArchiveTest, AFailingSaveSaysSoAndLosesNothing)
{
    Fixture f;
    std::vector<DocumentRecord> items;
    for (const char* name : {"A.pdf", "B.pdf", "C.pdf"})
        items.push_back(f.imported(name));
    const ReadAfresh before = readAfresh(f.root());

    // A folder in the review page's place: the record is written, the page is not.
    const std::string review = f.item(items[1], "Review.md");
    // A folder that is not empty can be neither replaced by a file nor removed as an empty one, so
    // writing the page fails whatever rights the test runs with.
    fs::remove(review);
    fs::create_directories(review + "/kept");
    items[1].status = DocumentRecord::Status::completed;
    const auto failed = f.store.save(items[1]);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, DocumentFailure::Kind::system) << failed.error().message;
    // The store that failed and a fresh one are both asked, as the failure could have harmed what
    // is remembered or what is on disk.
    EXPECT_EQ(f.store.records().value().size(), 3u);
    EXPECT_EQ(readAfresh(f.root()).records.size(), 3u);
    // The overviews are written after the item's own files, so a failure at the review page leaves
    // them at their earlier state.
    EXPECT_EQ(readFile(f.root() + "/STATUS.md"), before.status) << "the overviews as they were";
    fs::remove_all(review);
    ASSERT_TRUE(f.store.save(items[1]).ok());
    EXPECT_EQ(readFile(review), reviewPage(items[1]));
    expectUpToDate(f, "after a failed review page");

    // A folder in an overview's place: the save fails there; once it is gone, a save that changes
    // nothing writes the overview the failed one could not.
    const std::string status = f.root() + "/STATUS.md";
    fs::remove(status);
    fs::create_directories(status + "/kept");
    items[2].status = DocumentRecord::Status::blocked;
    ASSERT_FALSE(f.store.save(items[2]).ok());
    EXPECT_EQ(readAfresh(f.root()).records.size(), 3u);
    // The record is already on disk from the first attempt, so a store that took this for a save
    // without changes would report success while the overview is still missing.
    ASSERT_FALSE(f.store.save(items[2]).ok()) << "fails again while the folder is there";
    fs::remove_all(status);
    ASSERT_TRUE(f.store.save(items[2]).ok());
    expectUpToDate(f, "after a failed overview");
    EXPECT_NE(readFile(status).find(") — Blocked\n"), std::string::npos);
}

TEST(DocumentArchiveTest, ARecordOfExactlyTheLimitAndForeignNamesAreRead)
{
    Fixture f;
    const DocumentRecord record = f.imported();
    std::string json = readFile(f.item(record, "Record.json"));
    // The last size that is read: one byte more, and the item is set aside. Line breaks after the
    // JSON do not spoil it.
    writeFile(f.item(record, "Record.json"), json + std::string(200'000 - json.size(), '\n'));
    // Names that are no ids may lie among the items; they neither count as documents nor fail the
    // listing.
    fs::create_directories(f.root() + "/Items/Old papers");
    writeFile(f.root() + "/Items/.DS_Store", "");
    const auto listed = f.store.records();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    EXPECT_EQ(listed.value().size(), 1u);
}

TEST(DocumentArchiveTest, TheInboxHoldsTwoHundredItems)
{
    Fixture f;
    const DocumentRecord first = f.imported();
    const std::string json = readFile(f.item(first, "Record.json"));
    for (int i = 1; i < 200; ++i) {
        const std::string id = Uuid::random().toString();
        std::string copy = json;
        copy.replace(copy.find(first.id.toString()), 36, id);
        f.plantRecord(id, copy);
    }
    ASSERT_EQ(f.store.records().value().size(), 200u);
    // With 200 items the inbox can still be listed, but an import is refused before it would make
    // the 201st.
    const auto full = f.store.importDocument(f.source("one more.pdf"), {});
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().message, Store::inboxFullMessage);

    // Planted from outside, the 201st item gets past the import's check. Now the listing itself
    // fails, with a message other than the full inbox's, and does not return a shortened list.
    const std::string id = Uuid::random().toString();
    std::string copy = json;
    copy.replace(copy.find(first.id.toString()), 36, id);
    f.plantRecord(id, copy);
    EXPECT_EQ(f.store.records().error().message, Store::tooManyItemsMessage);
}

TEST(DocumentArchiveTest, SaveRewritesTheItemAndTheOverviews)
{
    Fixture f;
    DocumentRecord record = f.imported();
    record.status = DocumentRecord::Status::completed;
    record.reviewedCompletionNote = "Paid at the post office.";
    DocumentAssessment assessment;
    assessment.deadlines = {"2027-01-31: pay"};
    assessment.missingInformation = {"Customer number"};
    record.assessment = assessment;
    ASSERT_TRUE(f.store.save(record).ok());
    // The listing gives back the saved fields, the assessment included.
    EXPECT_EQ(f.store.records().value().front(), record);
    EXPECT_NE(
        readFile(f.item(record, "Review.md")).find("Completion note: Paid at the post office."), std::string::npos);
    EXPECT_NE(readFile(f.root() + "/STATUS.md").find(") — Completed\n"), std::string::npos);
    EXPECT_NE(readFile(f.root() + "/SCHEDULE.md").find("- 2027-01-31: pay — [source](Items/"), std::string::npos);
    EXPECT_NE(readFile(f.root() + "/Missing_Info.md").find("- Customer number — [source]"), std::string::npos);

    // An overview that already holds what the save would write stays the same file; one that another
    // program changed, or opened to others, is written again.
    const auto inodeOf = [](const std::string& path) {
        // The number of the file itself: a file put in place by renaming gets another one, so an
        // equal number shows that the overview was not replaced.
        struct stat status { };
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_ino;
    };
    const std::string overview = f.root() + "/STATUS.md";
    const std::string held = readFile(overview);
    const auto kept = inodeOf(overview);
    // The note appears in the review page but not in STATUS.md, so this save has nothing new for
    // that overview.
    record.reviewedCompletionNote = "Paid at the bank.";
    ASSERT_TRUE(f.store.save(record).ok());
    EXPECT_EQ(inodeOf(overview), kept);
    // The same length with other contents. The record is then saved unchanged, so it is the
    // overview's own state that makes the store write it again.
    writeFile(overview, std::string(held.size(), 'x'));
    ASSERT_TRUE(f.store.save(record).ok());
    EXPECT_EQ(readFile(overview), held);
    fs::permissions(overview, fs::perms::others_read, fs::perm_options::add);
    ASSERT_TRUE(f.store.save(record).ok());
    EXPECT_EQ(modeOf(overview), 0600u);

    // A record whose folder is gone is not brought back.
    fs::remove_all(f.item(record));
    const auto gone = f.store.save(record);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, DocumentFailure::Kind::system);
    EXPECT_FALSE(fs::exists(f.item(record)));
}

TEST(DocumentArchiveTest, PersonalFactsAreNeverWrittenOverTextThatDoesNotReadBack)
{
    Fixture f;
    const std::string file = f.root() + "/Personal/Information.md";
    // Creates the file with the header alone, and does so only where there is none, as the cases
    // below show.
    ASSERT_TRUE(f.store.preparePersonalInformation({}).ok());
    EXPECT_EQ(readFile(file), personalinformation::header);
    EXPECT_EQ(modeOf(file), 0600u);

    const std::vector<DocumentFact> facts
        = {{Uuid::random(), "Name", "Aki", "User-provided", Date::fromReference(1e8)}};
    // The facts come back equal, so the written text can be read by the archive's own reader.
    ASSERT_TRUE(f.store.savePersonalFacts(facts, {}).ok());
    EXPECT_EQ(f.store.personalFacts().value(), facts);

    struct Case {
        const char* what;
        std::string contents;
        std::string message;
    };
    // Each case spoils the file in one way: a line that is no fact, one byte more than 100,000,
    // and two bytes that occur in no UTF-8 text. The line breaks of the second case are padding,
    // so its length decides.
    const std::vector<Case> cases = {
        {"notes typed in", readFile(file) + "Remember the passport.\n", personalinformation::formatMessage},
        {"100,001 bytes", readFile(file) + std::string(100'001 - readFile(file).size(), '\n'),
            documentSizeLimitMessage},
        {"not UTF-8", std::string(personalinformation::header) + "\xff\xfe", personalinformation::notUtf8Message},
    };
    for (const Case& c : cases) {
        writeFile(file, c.contents);
        // Even an empty list is refused, since the save reads the present file first and writes
        // only if all of it could be understood.
        const auto saved = f.store.savePersonalFacts({}, {});
        ASSERT_FALSE(saved.ok()) << c.what;
        EXPECT_EQ(saved.error().message, c.message) << c.what;
        EXPECT_EQ(readFile(file), c.contents) << c.what << ": left byte for byte";
        ASSERT_TRUE(f.store.preparePersonalInformation({}).ok());
        EXPECT_EQ(readFile(file), c.contents) << c.what << ": prepare leaves a present file alone";
    }

    // A list that breaks the format's rules is refused before anything is read or written.
    writeFile(file, personalinformation::header);
    // The same fact given twice. The file holds a valid header at this point, so only the list can
    // be the reason for the refusal.
    const auto duplicate = f.store.savePersonalFacts({facts[0], facts[0]}, {});
    EXPECT_EQ(duplicate.error().message, personalinformation::invalidFactMessage);
    EXPECT_EQ(readFile(file), personalinformation::header);

    ASSERT_TRUE(f.store.savePersonalFacts(facts, {}).ok());
    ASSERT_TRUE(f.store.savePersonalFacts({}, {}).ok());
    EXPECT_EQ(readFile(file), personalinformation::header) << "an empty list writes the header alone";
}

TEST(DocumentArchiveTest, DraftsAreWrittenBesideTheFiledCopy)
{
    Fixture f;
    const DocumentRecord record = f.imported();
    const auto draft = f.store.createDraft(record, {DocumentFill()}, {}, DocumentExtraction(), {});
    ASSERT_TRUE(draft.ok()) << draft.error().message;
    // The name is "Draft-" with 6 characters, an id with 36, and from position 42 on the extension
    // of the filed copy.
    EXPECT_EQ(draft.value().rfind("Draft-", 0), 0u);
    EXPECT_TRUE(Uuid::fromString(draft.value().substr(6, 36)).has_value());
    EXPECT_EQ(draft.value().substr(42), ".pdf");
    EXPECT_EQ(readFile(f.item(record, draft.value())), "Invoice 42\nDue soon filled 1");
    EXPECT_EQ(modeOf(f.item(record, draft.value())), 0600u);
    EXPECT_EQ(f.store.records().value().front().drafts.size(), 0u) << "the caller records the draft";

    // Opened on the same archive, so the record and its copy are there and only the missing filler
    // stands in the way.
    Store withoutFiller(f.root(), nullptr, nullptr);
    EXPECT_EQ(withoutFiller.createDraft(record, {}, {}, DocumentExtraction(), {}).error().message,
        Store::fillingUnavailableMessage);
}

// A writer killed at any moment (here with SIGKILL while it imports and saves in a loop) leaves every
// item it had finished readable, and the archive listable.
// The writer of the test below runs as a program of its own (started afresh, not forked from a test
// process whose other threads may hold locks): it imports and saves until it is killed, and names each
// item once it is saved whole.
constexpr const char* writerRootVariable = "QUILLFEN_DOCUMENT_WRITER_ROOT";
// As with the limited child above, both variables have to be set or the writer's test skips
// itself.
constexpr const char* writerSourceVariable = "QUILLFEN_DOCUMENT_WRITER_SOURCE";

TEST(DocumentArchiveTest, WriterChildImportsUntilKilled)
{
    const char* root = std::getenv(writerRootVariable);
    const char* source = std::getenv(writerSourceVariable);
    if (root == nullptr || source == nullptr)
        GTEST_SKIP() << "runs as the child of AWriterKilledMidWorkLeavesEveryEarlierItemReadable";
    double clock = 5000;
    Store store{root, std::make_shared<ScriptedExtractor>(), std::make_shared<CopyingFiller>()};
    store.now = [&clock] { return Date::fromReference(clock += 1); };
    // Ends by itself if the kill does not come, and stays below the 200 items an archive takes.
    for (int i = 0; i < 150; ++i) {
        auto record = store.importDocument(source, {});
        ASSERT_TRUE(record.ok()) << record.error().message;
        // A long note makes each record larger, so more of the writer's time goes into writing it,
        // while it stays well below the 200,000 bytes a listing reads.
        record.value().record.reviewedCompletionNote = std::string(20'000, 'n');
        ASSERT_TRUE(store.save(record.value().record).ok());
        // Printed only after the save has returned, so each id the parent reads belongs to an item
        // that is complete on disk.
        std::printf("saved %s\n", record.value().record.id.toString().c_str());
        // Output to a pipe is held in a buffer, and SIGKILL gives the process no chance to write
        // it out. Without the flush the parent would wait for lines that are stuck in the writer.
        std::fflush(stdout);
    }
}

TEST(DocumentArchiveTest, AWriterKilledMidWorkLeavesEveryEarlierItemReadable)
{
    if (std::getenv(writerRootVariable) != nullptr)
        GTEST_SKIP();
    Fixture f;
    ASSERT_TRUE(f.store.ensureDirectories().ok());
    const std::string source = f.source("statement.pdf", std::string(400'000, 's'));
    quillfen::testing::Subprocess writer(
        {"/proc/self/exe", "--gtest_filter=DocumentArchiveTest.WriterChildImportsUntilKilled"},
        {{writerRootVariable, f.root()}, {writerSourceVariable, source}}, true);
    ASSERT_TRUE(writer.started());
    std::string reported;
    std::string output;
    // Sorts the writer's lines: the part after the 6 characters of "saved " is an id, and anything
    // else, such as the test framework's own output, is kept for failure messages.
    const auto take = [&](const std::string& line) {
        if (line.rfind("saved ", 0) == 0)
            reported += line.substr(6) + "\n";
        else
            output += line + "\n";
    };
    // Six finished items before the kill, so there is something to lose. The writer goes on
    // meanwhile, and the kill meets it at whatever step it has reached.
    while (std::count(reported.begin(), reported.end(), '\n') < 6) {
        const auto line = writer.readLine(std::chrono::seconds(120));
        ASSERT_TRUE(line) << "the writer stopped early:\n" << output;
        take(*line);
    }
    writer.kill(SIGKILL);
    const auto status = writer.waitForExit(std::chrono::seconds(60));
    // Lines printed between the sixth item and the kill are still in the pipe. They count as
    // finished too, and the upper bound below would be wrong without them.
    while (const auto line = writer.readLine(std::chrono::milliseconds(200)))
        take(*line);
    // Ended by signal 9, reported as 137. Any other status would mean that the writer stopped
    // before the kill.
    EXPECT_EQ(status, 128 + SIGKILL) << output;

    const auto listed = f.store.records();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    std::set<std::string> present;
    for (const DocumentRecord& record : listed.value())
        present.insert(record.id.toString());
    std::size_t finished = 0;
    // Walks the reported ids, one to a line; each was stored with its line break, so the last one
    // is found as well.
    for (std::size_t start = 0, end; (end = reported.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_TRUE(present.contains(reported.substr(start, end - start)));
        ++finished;
    }
    EXPECT_GE(listed.value().size(), finished);
    // An import files its item before the save that leads to the printed line, so one item more
    // than reported may be listed.
    EXPECT_LE(listed.value().size(), finished + 1) << "at most the item being saved when it was killed";
    EXPECT_TRUE(f.imported("after.pdf").filename == "Original-after.pdf") << "the archive goes on working";
}

// What an import cut short left in its staging folder is removed when the archive is first read: only
// folders of the store's own staging names, and without following a link, in them or in their place.
TEST(DocumentArchiveTest, AnImportCutShortLeavesNothingAfterTheNextOpening)
{
    Fixture f;
    ASSERT_TRUE(f.store.ensureDirectories().ok());
    const DocumentRecord kept = f.imported("Kept.pdf");
    const std::string items = f.root() + "/Items/";
    // Elsewhere, what links point at: never touched.
    const std::string outside = f.folder.file("outside");
    // Two levels of files, so that following either kind of link, or walking on into the folders
    // below, would show as a loss.
    fs::create_directories(outside + "/inner");
    writeFile(outside + "/keep.txt", "mine");
    writeFile(outside + "/inner/keep.txt", "mine too");

    // The form of a staging name: a dot, an id, then ".importing".
    const std::string cut = "." + Uuid::random().toString() + ".importing";
    // A folder within the staging folder, so the removal has to go down into it.
    fs::create_directories(items + cut + "/nested");
    writeFile(items + cut + "/Original-Payslip.pdf", std::string(100'000, 'p'));
    writeFile(items + cut + "/nested/Record.json", "{}");
    // Links inside the staging folder have to be removed as links, leaving what they point to
    // alone.
    fs::create_symlink(outside + "/keep.txt", items + cut + "/link-to-file");
    fs::create_symlink(outside, items + cut + "/link-to-folder");
    const std::string linked = "." + Uuid::random().toString() + ".importing";
    fs::create_symlink(outside, items + linked);
    const std::string plainFile = "." + Uuid::random().toString() + ".importing";
    writeFile(items + plainFile, "a file of the name, not a folder");
    // Names that are not the store's: kept.
    for (const std::string& foreign :
        {std::string(".notes.importing"), "." + Uuid::random().toString() + ".importing.bak",
            Uuid::random().toString() + ".importing", std::string(".ABC.importing")}) {
        fs::create_directories(items + foreign);
        writeFile(items + foreign + "/keep.txt", "someone's");
    }

    // A second store on the same folder, because the clearing belongs to a store's first reading
    // and the fixture's store has already done its own.
    Store reopened{f.root(), f.extractor, std::make_shared<CopyingFiller>()};
    const auto listed = reopened.records();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    ASSERT_EQ(listed.value().size(), 1U);
    EXPECT_EQ(listed.value().front().id, kept.id);
    // Asks about the name itself without following it, so a leftover link would not pass for a
    // missing folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(items + cut))) << "the cut import's copy is gone";
    EXPECT_TRUE(fs::is_symlink(items + linked)) << "a link in a staging name's place is not the store's folder";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(items + plainFile)));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "mine");
    EXPECT_EQ(readFile(outside + "/inner/keep.txt"), "mine too");
    // The two foreign names with fixed spelling are checked by name; the two with random ids are
    // covered by the count below.
    for (const std::string& foreign : {std::string(".notes.importing"), std::string(".ABC.importing")})
        EXPECT_TRUE(fs::exists(items + foreign + "/keep.txt")) << foreign;
    // Of the seven names containing "importing" that were planted, only the cut import's folder
    // may be gone, which leaves six.
    std::size_t foreignLeft = 0;
    for (const auto& entry : fs::directory_iterator(items))
        foreignLeft += entry.path().filename().string().find("importing") != std::string::npos ? 1 : 0;
    EXPECT_EQ(foreignLeft, 6U) << "the link, the file and the four foreign names";
    EXPECT_TRUE(fs::exists(f.item(kept, kept.filename)));
}

// The result of an archive call, awaited on the main thread's event loop.
template <typename T> T awaited(QCoro::Task<T> task)
{
    // An optional, so that the result's type needs no default constructor.
    std::optional<T> result;
    // The inner coroutine refers to the task and the result by reference. That holds because
    // waitFor returns only once it has finished, while it keeps the event loop running so the
    // answer can arrive.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await task); }());
    return std::move(*result);
}

// The archive as the main thread uses it: every call awaited, done on the archive's thread.
TEST(DocumentArchiveTest, OperationsAreAwaitedFromTheMainThread)
{
    // Comes first because awaiting runs a Qt event loop, which needs the application object.
    documentstesting::ensureWidgetApplication();
    // Serves for its folder and source files only; the archive below has a store of its own on the
    // same root.
    Fixture f;
    const auto extractor = std::make_shared<ScriptedExtractor>();
    DocumentArchive archive(f.root(), extractor, std::make_shared<CopyingFiller>());
    EXPECT_EQ(archive.root(), f.root());
    const std::string source = f.source("letter.txt", "Dear customer");

    const auto imported = awaited(archive.importDocument(source));
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    // An archive that was moved goes on working: the calls below reach the same documents through
    // the new object.
    DocumentArchive moved = std::move(archive);
    const auto listed = awaited(moved.records());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value().front(), imported.value().record);
    const auto url
        = awaited(moved.url("Items/" + imported.value().record.id.toString() + "/" + imported.value().record.filename));
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(readFile(url.value()), "Dear customer");
    // A refusal on the archive's thread comes back as an ordinary failed result, with the same
    // message as from the store itself.
    EXPECT_EQ(awaited(moved.url("../x")).error().message, Store::invalidLocationMessage);
}

} // namespace documentarchivetest
} // namespace quillfen
