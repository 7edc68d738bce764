#pragma once

#include "Quillfen/Documents/DocumentOverviews.h"
#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Documents/FolderChanges.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <time.h>

namespace quillfen {

class DocumentExtractor;
class DocumentFormFiller;

// The document archive's work on disk, done synchronously: one folder of plain files that the user may
// open and reorganise with other programs, so nothing read back is trusted. Every path goes through
// one guard (`url`) that refuses absolute paths, empty, "." and ".." components and symbolic links;
// every record must carry the identity of its folder; every read of a file the user may edit is
// bounded. Files are written atomically and owner-only (files 0600, folders 0700).
//
// Layout under the root: Items/<ID>/ with the filed copy "Original-<stem>[.<ext>]", "Record.json",
// "Review.md", "Extraction.md" and "Draft-<UUID>.pdf" files; Personal/Information.md; and the
// overviews "STATUS.md", "SCHEDULE.md" and "Missing_Info.md".
//
// Not thread-safe: DocumentArchive runs these operations one at a time on its own thread.
class DocumentArchiveStore {
public:
    static constexpr std::size_t maximumItems = 200;
    static constexpr std::uintmax_t maximumImportBytes = 52'428'800; // 50 MiB

    static constexpr const char* invalidLocationMessage = "Invalid document location.";
    static constexpr const char* rootLinkMessage = "The document archive cannot be a symbolic link.";
    static constexpr const char* linkMessage = "Symbolic links are not allowed in the document archive.";
    static constexpr const char* invalidIdentityMessage = "A document record has an invalid identity.";
    static constexpr const char* tooManyItemsMessage
        = "The Documents inbox supports 200 items. Move older item folders out using the file manager.";
    static constexpr const char* notImportableMessage
        = "Drop regular files up to 50 MB. Folders, aliases, and symbolic links are not imported.";
    static constexpr const char* emptyFileMessage = "This file is empty: there is nothing in it to import.";
    static constexpr const char* inboxFullMessage = "The Documents inbox is full (200 items).";
    static constexpr const char* extractionFailedNotice = "Original filed locally. Text extraction failed; open "
                                                          "Extraction.md for details or import a readable PDF, "
                                                          "image, or text copy.";
    static constexpr const char* extractionUnavailableMessage = "Local text extraction is not available on this build.";
    static constexpr const char* fillingUnavailableMessage = "Form filling is not available on this build.";

    // Nothing on disk is touched until an operation needs it. Without an extractor every extraction
    // fails (and an import files the document with the failure notice); without a filler every draft
    // fails.
    DocumentArchiveStore(
        std::string root, std::shared_ptr<DocumentExtractor> extractor, std::shared_ptr<DocumentFormFiller> filler);

    const std::string& root() const { return m_root; }
    // The time a new import is stamped with; the wall clock unless a test sets another.
    std::function<Date()> now = [] { return Date::now(); };
    // Whether listings follow the system's reports of changes to the archive folder (when it gives them);
    // without, every record's file is looked at again by each listing. Tests turn it off to check both.
    bool followChanges = true;

    // The guard: the absolute path of `relativePath` inside the root, or "Invalid document location."
    // (absolute path; empty, "." or ".." component), "The document archive cannot be a symbolic link."
    // (a link anywhere in the root's path) or "Symbolic links are not allowed in the document archive."
    // (a link on the way inside the archive). Components that do not exist yet pass.
    Result<std::string, DocumentFailure> url(std::string_view relativePath) const;

    // Creates the root, Items and Personal (0700) where missing.
    Result<void, DocumentFailure> ensureDirectories() const;
    // Writes the header-only personal information file when none exists; never touches one that does.
    Result<void, DocumentFailure> preparePersonalInformation(const CancellationToken& token) const;
    // Atomic write (readers see the old or the new content), then mode 0600.
    Result<void, DocumentFailure> writeProtected(std::string_view bytes, std::string_view relativePath) const;

    // Every item, newest import first. A damaged item (a record that is unreadable, too large,
    // undecodable or of another identity) is set aside whole in "<root>/Unreadable"
    // (UnreadableStoredData.h) and left out; a link, or a damaged item that cannot be moved, fails the
    // whole listing.
    Result<std::vector<DocumentRecord>, DocumentFailure> records() const;
    // The new paths of the items set aside since the last call.
    std::vector<std::string> takeSetAsideItems();
    // The record of the item folder "Items/<folderName>", which must carry that identity.
    Result<DocumentRecord, DocumentFailure> readRecord(std::string_view folderName) const;

    // Files a copy of the regular file at `path` as a new item, saves its record, extracts its text
    // and saves again. An item appears whole or not at all: it is assembled in a hidden folder that
    // the listing skips and renamed into place once its record is written. A failed extraction is no
    // failure of the import: the record keeps the fixed notice and the import the extraction's reason.
    Result<DocumentImport, DocumentFailure> importDocument(const std::string& path, const CancellationToken& token);
    // Writes the item's record and review page, then brings the three overviews up to date with every
    // record. Its cost does not grow with the archive: only what changed since the last listing is read
    // again (see the listing's memory below), and an overview is written only when its text changed or
    // its file is not the one last written.
    Result<void, DocumentFailure> save(const DocumentRecord& record) const;

    // The personal facts in file order; none when the file does not exist (nothing is created).
    Result<std::vector<DocumentFact>, DocumentFailure> personalFacts() const;
    // Writes the facts, but only when their rendering keeps every rule of the format and the present
    // file (if any) reads back, so text the user typed is never replaced by mistake.
    Result<void, DocumentFailure> savePersonalFacts(
        const std::vector<DocumentFact>& facts, const CancellationToken& token) const;

    // Extracts the filed copy's text and writes the item's extraction report (the failure form when
    // extraction fails for any reason but cancellation).
    Result<DocumentExtraction, DocumentFailure> extractText(
        const DocumentRecord& record, const CancellationToken& token) const;
    // The item's extraction report as written (the extracted text with its source and coverage), read
    // within extractionReportByteLimit.
    Result<std::string, DocumentFailure> readExtractionReport(const DocumentRecord& record) const;
    static constexpr std::size_t extractionReportByteLimit = 8'000'000;
    // Writes one filled PDF draft into the item folder; its file name. The record is not changed.
    Result<std::string, DocumentFailure> createDraft(const DocumentRecord& record,
        const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>& facts,
        const DocumentExtraction& extraction, const CancellationToken& token) const;

    // "Original-" + stem [+ "." + extension] for a file of this name, as an import files it.
    static std::string filedName(std::string_view sourceName);

private:
    Result<void, DocumentFailure> writeItemFiles(const DocumentRecord& record, const std::string& folder) const;
    Result<void, DocumentFailure> rebuildOverviews() const;
    Result<void, DocumentFailure> fileCopy(
        const std::string& source, const std::string& destination, const CancellationToken& token) const;

    // What the last listing knew, kept between operations so that a listing reads again only what
    // changed since. The archive folder, Items, every item folder and every record file are watched
    // (FolderChanges): a change another program makes there is reported before the next listing, which
    // reads again the records it touched (also through another link of the file), the folder's entries
    // when they changed, and everything after a change of the root or of Items or when the system
    // dropped changes. Items that cannot be watched (no reports, the watches used up, a folder on a
    // network) are looked at on each listing: their record is read again unless its file is still the
    // one read (device, inode, size, modification and change times) and was changed long enough ago, as
    // a change right after it could carry the same time.
    struct RecordFileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified { };
        struct timespec changed { };
    };
    struct ListedItem {
        std::optional<DocumentRecord> record; // as last read
        DocumentOverviewParts parts; // its part of the overviews
        int watch = -1; // its folder's, or -1
        int recordWatch = -1; // its record file's (written through any of its links), or -1
        bool reported = false; // its record's changes are reported (both watched)
        bool remembered = false; // unreported: `identity` is of the record read
        RecordFileIdentity identity;
    };
    struct OverviewFile {
        OverviewFile(const char* fileName, DocumentOverview overviewKind)
            : name(fileName)
            , kind(overviewKind)
        {
        }
        const char* name;
        DocumentOverview kind;
        std::string text; // as last put together
        bool stale = true; // a part or the order changed since
        bool heldOnDisk = false; // the file holds `text`, owner-only, and nothing changed it since
    };
    Result<void, DocumentFailure> refreshListing() const;
    void removeInterruptedImports(const std::string& itemsPath) const;
    Result<void, DocumentFailure> checkItem(
        const std::string& name, const std::string& itemsPath, int itemsFolder, bool listedAsFolder) const;
    void takeChanges() const;
    void forgetListing() const;
    void forgetItem(const std::string& name) const;

    mutable FolderChanges m_changes;
    mutable int m_rootWatch = -1;
    mutable int m_itemsWatch = -1;
    mutable std::pair<dev_t, ino_t> m_watchedRoot{0, 0};
    mutable std::pair<dev_t, ino_t> m_watchedItems{0, 0};
    struct ItemWatch {
        std::string name; // the item's folder name
        bool record; // its record file, not its folder
    };
    mutable std::map<int, ItemWatch> m_itemWatches;
    mutable bool m_entriesChanged = true; // Items' entries must be listed again
    mutable std::vector<std::string> m_names; // the item folders in the folder's own order
    mutable std::map<std::string, ListedItem> m_items;
    mutable std::set<std::string> m_unchecked; // items to look at in the next listing
    mutable std::vector<std::string> m_order; // m_names newest import first
    mutable bool m_orderChanged = true;
    mutable bool m_interruptedImportsRemoved = false;
    mutable std::array<OverviewFile, 3> m_overviews{OverviewFile("STATUS.md", DocumentOverview::status),
        OverviewFile("SCHEDULE.md", DocumentOverview::schedule),
        OverviewFile("Missing_Info.md", DocumentOverview::missingInformation)};

    std::string m_root;
    // Set aside by listings (which are const to their callers), until taken.
    mutable std::vector<std::string> m_setAside;
    std::shared_ptr<DocumentExtractor> m_extractor;
    std::shared_ptr<DocumentFormFiller> m_filler;
};

} // namespace quillfen
