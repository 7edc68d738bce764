#include "Quillfen/AIWorkspace/AIConversationStore.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace quillfen {

namespace {

using Json = nlohmann::json;

const char* const summaryIndexName = ".summaries-index.json";
// Changes to the index since it was last written whole, one JSON object a line: an entry (the index's
// own form, with the file's name under "name") or {"name": …, "removed": true}. Saving one
// conversation adds a line instead of rewriting the whole index; a listing folds the lines into the
// index. The index file keeps its form, so a reader that knows nothing of the journal reads it as it
// was (its stale entries are caught by their sizes and dates).
const char* const summaryJournalName = ".summaries-index.journal";
// The journal is folded into the index once it is larger than the index itself (and than this).
constexpr std::int64_t journalFoldingBytes = 16 * 1024;

// What the index remembers of one conversation file.
struct SummaryIndexEntry {
    AIConversationSummary summary;
    std::int64_t size = 0;
    Date modifiedAt;

    bool operator==(const SummaryIndexEntry&) const = default;
};

// Keyed by the conversation file's name ("<ID>.json").
using SummaryIndex = std::map<std::string, SummaryIndexEntry>;

Failure<AIConversationStoreError> storeFailure(AIStoreFileError error)
{
    return Failure(AIConversationStoreError{std::move(error)});
}

Failure<AIConversationStoreError> storeFailure(JSONDecodingError error)
{
    return Failure(AIConversationStoreError{std::move(error)});
}

bool hasJsonExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && lowercased(std::string_view(name).substr(dot + 1)) == "json";
}

std::optional<SummaryIndexEntry> decodeIndexEntry(const Json& member)
{
    if (!member.is_object()) {
        return std::nullopt;
    }
    const auto summary = member.find("summary");
    const auto size = member.find("size");
    const auto modifiedAt = member.find("modifiedAt");
    if (summary == member.end() || size == member.end() || !size->is_number_integer() || modifiedAt == member.end()
        || !modifiedAt->is_number()) {
        return std::nullopt;
    }
    auto decoded = AIConversationSummary::fromJson(*summary);
    if (!decoded) {
        return std::nullopt;
    }
    return SummaryIndexEntry{
        std::move(decoded).value(), size->get<std::int64_t>(), Date::fromReference(modifiedAt->get<double>())};
}

Json encodedIndexEntry(const SummaryIndexEntry& entry)
{
    return Json{
        {"summary", entry.summary.toJson()}, {"size", entry.size}, {"modifiedAt", entry.modifiedAt.sinceReference}};
}

// The index as stored; empty when the file is missing or any part of it does not decode.
SummaryIndex readSummaryIndex(const std::filesystem::path& url)
{
    const auto text = readStoreFile(url.string());
    if (!text) {
        return {};
    }
    const auto parsed = parseJSONText(text.value());
    if (!parsed || !parsed.value().is_object()) {
        return {};
    }
    SummaryIndex index;
    for (const auto& [name, member] : parsed.value().items()) {
        auto entry = decodeIndexEntry(member);
        if (!entry) {
            return {};
        }
        index.emplace(name, std::move(*entry));
    }
    return index;
}

// The stored index with the journal's lines applied in order; `journaled` tells whether there were
// any. A line that does not decode (one cut short by a crash) is passed over: an entry is used only
// while its file's size and date match, so a lost line costs one decode.
SummaryIndex readJournaledIndex(
    const std::filesystem::path& indexURL, const std::filesystem::path& journalURL, bool& journaled)
{
    SummaryIndex index = readSummaryIndex(indexURL);
    const auto text = readStoreFile(journalURL.string());
    journaled = text.ok();
    if (!text) {
        return index;
    }
    std::string_view rest = text.value();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const Json change = Json::parse(line, nullptr, false);
        if (!change.is_object() || !change.contains("name") || !change["name"].is_string()) {
            continue;
        }
        const std::string name = change["name"].get<std::string>();
        if (change.value("removed", false)) {
            index.erase(name);
        } else if (auto entry = decodeIndexEntry(change)) {
            index.insert_or_assign(name, std::move(*entry));
        }
    }
    return index;
}

// Failures cost one extra decode at the next listing and are not reported. The journal's lines are
// in the index once it is written, so the journal goes.
void writeSummaryIndex(
    const std::filesystem::path& url, const std::filesystem::path& journalURL, const SummaryIndex& index)
{
    Json out = Json::object();
    for (const auto& [name, entry] : index) {
        out[name] = encodedIndexEntry(entry);
    }
    if (replaceStoreFileAtomically(url.string(), out.dump(-1, ' ', false, Json::error_handler_t::replace))) {
        (void)removeStoreItem(journalURL.string());
    }
}

// Adds one change to the journal, and folds the journal into the index once it has grown larger than
// the index (or when there is no index yet): the cost of a save stays the same however many
// conversations there are. Failures are not reported (a lost change costs one decode at the next
// listing).
void journalIndexChange(const std::filesystem::path& indexURL, const std::filesystem::path& journalURL, Json change)
{
    const std::string line = change.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!appendToStoreFile(journalURL.string(), line)) {
        return;
    }
    const auto index = storeFileAttributes(indexURL.string());
    if (index) {
        const auto journal = storeFileAttributes(journalURL.string());
        if (!journal || journal->size <= std::max(journalFoldingBytes, index->size)) {
            return;
        }
    }
    bool journaled = false;
    const SummaryIndex folded = readJournaledIndex(indexURL, journalURL, journaled);
    writeSummaryIndex(indexURL, journalURL, folded);
}

} // namespace

std::string AIConversationStoreError::description() const
{
    if (const auto* file = std::get_if<AIStoreFileError>(&reason)) {
        return file->description();
    }
    return std::get<JSONDecodingError>(reason).description();
}

AIConversationStore::AIConversationStore(std::filesystem::path rootURL)
    : m_rootURL(std::move(rootURL))
{
}

std::filesystem::path AIConversationStore::conversationsFolder() const
{
    return m_rootURL / "Conversations";
}

std::filesystem::path AIConversationStore::fileURL(const QUuid& id) const
{
    return conversationsFolder() / (uuidText(id) + ".json");
}

std::filesystem::path AIConversationStore::summaryIndexURL() const
{
    return conversationsFolder() / summaryIndexName;
}

Result<void, AIConversationStoreError> AIConversationStore::ensureConversationsFolder() const
{
    if (auto created = createStoreFolder(conversationsFolder().string()); !created) {
        return storeFailure(created.error());
    }
    return {};
}

Result<std::vector<AIConversationSummary>, AIConversationStoreError> AIConversationStore::listConversations(
    std::vector<std::string>* setAside, std::vector<std::string>* leftInPlace) const
{
    if (auto folder = ensureConversationsFolder(); !folder) {
        return Failure(folder.error());
    }
    const std::filesystem::path folder = conversationsFolder();
    auto names = listStoreFolder(folder.string());
    if (!names) {
        return storeFailure(names.error());
    }
    const std::filesystem::path journalURL = folder / summaryJournalName;
    bool journaled = false;
    const SummaryIndex oldIndex = readJournaledIndex(summaryIndexURL(), journalURL, journaled);
    SummaryIndex newIndex;
    for (const auto& name : names.value()) {
        if (!hasJsonExtension(name)) {
            continue;
        }
        const std::string path = (folder / name).string();
        const auto attributes = storeFileAttributes(path);
        if (!attributes || !attributes->isRegularFile) {
            continue;
        }
        if (const auto known = oldIndex.find(name); known != oldIndex.end() && known->second.size == attributes->size
            && known->second.modifiedAt == attributes->modifiedAt) {
            newIndex.insert(*known);
            continue;
        }
        // A file that cannot be read or decoded stays out of the list and out of the index, and is set
        // aside (never removed) where the next save cannot meet it.
        const auto text = readStoreFile(path);
        std::optional<AIConversationSummary> summary;
        if (text) {
            if (auto decoded = AIConversationSummary::decodeFromConversationText(text.value())) {
                summary = std::move(decoded).value();
            }
        }
        if (!summary) {
            if (auto kept = setAsideUnreadableItem(path, folder.string(), Date::now()); !kept) {
                if (leftInPlace) {
                    leftInPlace->push_back(kept.error());
                }
            } else if (setAside) {
                setAside->push_back(kept.value());
            }
            continue;
        }
        newIndex.emplace(name, SummaryIndexEntry{std::move(*summary), attributes->size, attributes->modifiedAt});
    }
    if (newIndex != oldIndex || journaled) {
        writeSummaryIndex(summaryIndexURL(), journalURL, newIndex);
    }

    std::vector<AIConversationSummary> summaries;
    summaries.reserve(newIndex.size());
    for (const auto& [name, entry] : newIndex) {
        summaries.push_back(entry.summary);
    }
    std::vector<std::string> idTexts;
    std::vector<std::size_t> order(summaries.size());
    idTexts.reserve(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        idTexts.push_back(uuidText(summaries[i].id));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (summaries[a].updatedAt != summaries[b].updatedAt) {
            return summaries[a].updatedAt > summaries[b].updatedAt;
        }
        return idTexts[a] < idTexts[b];
    });
    std::vector<AIConversationSummary> sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) {
        sorted.push_back(std::move(summaries[i]));
    }
    return sorted;
}

Result<AIConversationRecord, AIConversationStoreError> AIConversationStore::load(const QUuid& id) const
{
    const auto text = readStoreFile(fileURL(id).string());
    if (!text) {
        return storeFailure(text.error());
    }
    auto record = AIConversationRecord::decode(text.value());
    if (!record) {
        return storeFailure(record.error());
    }
    return std::move(record).value();
}

Result<void, AIConversationStoreError> AIConversationStore::save(const AIConversationRecord& record) const
{
    if (auto folder = ensureConversationsFolder(); !folder) {
        return folder;
    }
    const std::filesystem::path url = fileURL(record.id);
    if (auto written = replaceStoreFileAtomically(url.string(), record.encodedText()); !written) {
        return storeFailure(written.error());
    }
    const auto attributes = storeFileAttributes(url.string());
    if (!attributes) {
        return {};
    }
    Json change = encodedIndexEntry(
        SummaryIndexEntry{AIConversationSummary::of(record), attributes->size, attributes->modifiedAt});
    change["name"] = url.filename().string();
    journalIndexChange(summaryIndexURL(), conversationsFolder() / summaryJournalName, std::move(change));
    return {};
}

Result<void, AIConversationStoreError> AIConversationStore::deleteConversation(const QUuid& id) const
{
    const std::filesystem::path url = fileURL(id);
    if (!storeFileAttributes(url.string())) {
        return {};
    }
    if (auto removed = removeStoreItem(url.string()); !removed) {
        return storeFailure(removed.error());
    }
    journalIndexChange(summaryIndexURL(), conversationsFolder() / summaryJournalName,
        Json{{"name", url.filename().string()}, {"removed", true}});
    return {};
}

Result<void, AIConversationStoreError> AIConversationStore::deleteAll() const
{
    if (auto folder = ensureConversationsFolder(); !folder) {
        return folder;
    }
    const std::filesystem::path folder = conversationsFolder();
    auto names = listStoreFolder(folder.string());
    if (!names) {
        return storeFailure(names.error());
    }
    for (const auto& name : names.value()) {
        if (!hasJsonExtension(name)) {
            continue;
        }
        if (auto removed = removeStoreItem((folder / name).string()); !removed) {
            return storeFailure(removed.error());
        }
    }
    for (const auto& index : {summaryIndexURL(), folder / summaryJournalName}) {
        if (auto removed = removeStoreItem(index.string()); !removed) {
            return storeFailure(removed.error());
        }
    }
    return {};
}

} // namespace quillfen
