// The documentation pages of the productivity and assistant modules.
#include "Quillfen/Dashboard/ModuleDocumentationPages.h"

namespace quillfen::documentationpages {

namespace {

using S = ModuleDocumentationSection;

} // namespace

// Takes no arguments and reads no settings, so every call builds the same page: the text is
// identical whether or not a bearer token is stored, and live state has to come from elsewhere.
// The function sits outside the unnamed namespace, which gives it external linkage so that other
// source files can link to it, while the alias S stays private to this one. Renaming the function
// therefore affects its callers too.
ModuleDocumentation xFeed()
{
    // The braces are filled by position: module identifier, title, icon name, category, summary,
    // then the sections. Title and icon are neighbouring string literals, so swapping them would
    // still compile and merely show the wrong text. Inside each S the order is heading, body, then
    // the list of short points. The summary spells user’s with a typographic apostrophe, unlike
    // the straight ones in the section bodies, so the source must be read as UTF-8 and a search
    // for the straight form misses it.
    return {DesktopModule::xFeed, "X Feed", "number", ModuleDocumentationCategory::productivity,
        "A bounded recent-search feed using the user’s own X developer credential.",
        {
            S{"Query construction",
                "The search is built from the chosen hashtag and mention, joined into one recent-search query. "
                "Characters outside the allowed set are removed before the request.",
                {"Empty settings make no request.", "The query length stays within the service's limit.",
                    "Retweets are excluded."}},
            S{"HTTP and authentication path",
                "Requests go directly to the X recent-search endpoint with the user's bearer token. No Zentrova "
                "server sits in between.",
                {"Only https is used.", "The token is sent only to the X host.",
                    "Rate-limit replies pause refreshing."}},
            S{"Response normalization",
                "Posts are joined with their authors from the reply's expansions and decoded into feed entries. "
                "Oversized or malformed replies are refused.",
                {"Entries keep their original text.", "Media is linked, not downloaded.",
                    "Unknown fields are ignored."}},
            S{"Refresh scheduler and cost control",
                "The feed refreshes on demand or on a long timer, and only while shown. Each refresh asks for a small "
                "number of recent posts to limit the plan's usage.",
                {"Failed refreshes keep the previous feed.", "The timer stops while hidden.",
                    "Manual refresh is rate limited."}},
            S{"Credential and feed persistence",
                "The bearer token is kept in the desktop keyring; the last feed is cached in the data folder for the "
                "next launch.",
                {"The token is never written to a file or log.", "Removing the token stops requests.",
                    "The cache is replaced on each refresh."}},
            S{"Privacy and trust boundary",
                "Posts are untrusted content: links are shown as text until opened, and nothing is executed. The "
                "assistant reads the feed only through its explicit scope.",
                {"Opening a link uses the web browser.", "X sees the searches made with the token.",
                    "No account data other than the token is stored."}},
            S{"Coverage and failure boundaries",
                "Recent search covers roughly the last week and only public posts. Gaps, deletions and the plan's "
                "limits mean the feed is never complete.",
                {"Protected accounts are not shown.", "Errors are shown in the card.", "Ranking is by time only."}},
        }};
}

// Builds a fixed description and touches no calendar itself, so it can be called before the user
// has granted any access. The sections form a sequence in which later ones lean on terms set
// earlier: local entries come first, then authorization, the choice of one target calendar, the
// link that identifies mirrored events, and only then refresh and synchronisation. Keep that order
// when inserting a section, or a reader meets mirrored events before learning what is being
// mirrored.
ModuleDocumentation calendar()
{
    // Long bodies are split into adjacent literals with no comma between them, and the compiler
    // joins them with nothing added. The space before each closing quote is therefore part of the
    // text: "The month grid " followed by "marks days" reads correctly, but without that space it
    // becomes "gridmarks". Take the same care when rewrapping lines. A stray comma there would
    // instead end the body early and push the rest into the position of the points list.
    return {DesktopModule::calendar, "Mini Calendar", "calendar", ModuleDocumentationCategory::productivity,
        "A local month calendar with optional, explicit system calendar integration.",
        {
            S{"Local data model",
                "Day entries are short notes keyed by calendar date and stored in the preferences. The month grid "
                "marks days that have entries.",
                {"Entries belong to a date, not a time.", "Editing an entry replaces its text.",
                    "Removing the text removes the entry."}},
            S{"EventKit authorization",
                "The system calendar on Linux is Evolution Data Server. Access is asked for only when the user turns "
                "synchronisation on.",
                {"Without Evolution Data Server, synchronisation is unavailable.",
                    "Turning it off keeps the local entries.", "No calendar data is read before consent."}},
            S{"Writable-calendar selection",
                "Entries are mirrored into one writable calendar chosen by the user, by default the system's default "
                "calendar. Read-only calendars are not offered.",
                {"The choice is stored by identifier.", "A removed calendar turns synchronisation off.",
                    "Other calendars are never changed."}},
            S{"Zentrova event identity",
                "Mirrored events carry the application's own calendar-entry link, so they are recognised and updated "
                "rather than duplicated.",
                {"Events without that link are never edited.", "Deleting an entry deletes its mirror.",
                    "Edits made elsewhere to mirrored events may be overwritten."}},
            S{"Month query and refresh",
                "The visible month is queried for events and refreshed every minute while shown. Changing months "
                "queries the new range.",
                {"Only the visible month is read.", "Refresh stops while hidden.", "Queries are read-only."}},
            S{"Synchronization semantics",
                "Synchronisation pushes local entries to the chosen calendar; the system's calendar service syncs "
                "onward to online accounts as it is configured.",
                {"Conflicts are resolved in favour of the local entry.",
                    "Offline changes sync later through the system.",
                    "The module does not talk to online calendars itself."}},
            S{"Privacy and failure boundaries",
                "Entries stay on this computer unless synchronisation is on, and then go only where the system "
                "calendar sends them. Failures are shown without losing local entries.",
                {"The assistant reads entries only through its scope.", "Denied access leaves a local calendar.",
                    "Recurring events are shown but not edited."}},
        }};
}

// The page describes a single note, and several sections depend on that: the editor binds to one
// note, the preferences hold it under one key, and it is shared across screens. If the module ever
// gained more notes, the editor, persistence, interaction and limits sections would all need new
// wording, not just the point that says there is exactly one. The result is a new value on each
// call, so no call can affect the page another one returned.
ModuleDocumentation notepad()
{
    // Figures in the prose are plain text and are not taken from a constant. The 15 visible lines
    // in the layout section, for example, stay 15 here even if the card's real limit is changed,
    // so such a change has to be repeated by hand in this string. The assistant section says only
    // that the scope is limited in length; the actual figure, 4,000 characters, is given on the AI
    // chat page, which leaves one place to update.
    return {DesktopModule::notepad, "Notepad", "note.text", ModuleDocumentationCategory::productivity,
        "A persistent, local dashboard note with bounded presentation.",
        {
            S{"Editor architecture",
                "The notepad is one plain-text editor bound to a single note in the application model. Every edit "
                "updates the model directly.",
                {"There is exactly one note.", "Formatting is plain text only.",
                    "Undo follows the editor's own history."}},
            S{"Dynamic layout algorithm",
                "The card grows with the text up to 15 visible lines and then scrolls. Its height is recomputed from "
                "the line count and font size.",
                {"Long lines wrap to the card width.", "The column layout is updated as the card grows.",
                    "Empty notes show a placeholder."}},
            S{"Persistence path",
                "The note is stored in the preferences under its own key after each change settles. Writes are "
                "atomic with the rest of the settings.",
                {"The note survives restarts and updates.", "A damaged settings file keeps what can be read.",
                    "There is no version history."}},
            S{"Interaction and lifecycle",
                "Clicking the card focuses the editor; leaving it ends editing. Escape returns focus to the "
                "dashboard without losing text.",
                {"Typing never moves the card.", "Quitting saves the latest text.",
                    "The note is shared across screens."}},
            S{"AI app-data scope",
                "The assistant can read the note through a read-only app-data scope when the user's request needs it. "
                "It cannot change the note.",
                {"Reading happens only for a request.", "The scope is limited in length.",
                    "The note is not used for training."}},
            S{"Privacy and local security",
                "The note lives in the user's preference files with ordinary file permissions. It is not encrypted, "
                "so it is no place for passwords.",
                {"Nothing is synced to a service.", "Other users of the computer cannot read it.",
                    "Backups include it like other preferences."}},
            S{"Functional limits and recovery",
                "There are no multiple notes, attachments or search. Clearing the text is immediate and cannot be "
                "undone after quitting.",
                {"Very long notes slow the card.", "Copy the text elsewhere to keep versions.",
                    "Paste keeps only the plain text."}},
        }};
}

// The same rules are told here from several sides, so an edit to one section often needs a partner
// edit. The limit of one reminder per task appears under the data model and again under scope, and
// the statement that changes go through the application model appears under mutation, where the
// assistant is said to use the same operations, and again under AI background context. Search the
// whole page before changing one of them.
ModuleDocumentation todoList()
{
    // The two-second delay before a completed row disappears is written twice in the presentation
    // section, once in the body and once in the point about undoing a mistake. Changing it to
    // five, for instance, means editing both, or the card would be described as removing a row
    // after five seconds while allowing undo for two. In the points, the commas matter: leaving
    // one out silently merges two neighbours, so "Long lists scroll." would run straight into the
    // next sentence as a single point.
    return {DesktopModule::todoList, "Todo List", "checklist", ModuleDocumentationCategory::productivity,
        "A local, reorderable task list available as optional AI context.",
        {
            S{"Item data model",
                "Each task has a stable identifier, its text, a done flag and an optional reminder date. Identity "
                "survives edits and reordering.",
                {"Identifiers are random UUIDs.", "Text is plain and single-line.", "One reminder per task at most."}},
            S{"Mutation pipeline",
                "Adding, editing, completing, reordering and removing all go through the application model, which "
                "then saves the list.",
                {"Views never edit the stored list directly.", "The assistant uses the same operations.",
                    "Invalid changes are refused."}},
            S{"Dashboard presentation",
                "The card lists open tasks in order; completed rows fade out and are removed after two seconds. Rows "
                "can be dragged to reorder them.",
                {"Completing by mistake can be undone within the two seconds.", "Long lists scroll.",
                    "Reminder times are shown beside the text."}},
            S{"Persistence format",
                "The list is stored as JSON in the preferences and written after every change. Older formats are "
                "migrated on read.",
                {"Entries that cannot be decoded are skipped.", "Order is kept as stored.", "Writes are atomic."}},
            S{"AI background context",
                "The assistant may read the list as quiet background context when a request needs it. It does not "
                "announce or change tasks unless asked.",
                {"Context is read only for a request.", "The list can be kept out of context in settings.",
                    "Changes by the assistant go through the model."}},
            S{"Privacy boundary",
                "Tasks stay on this computer except when included in an assistant request the user makes. Reminder "
                "notifications are shown by the desktop's notification service.",
                {"Nothing is synced to a service.", "Notifications show the task text.", "The list is not encrypted."}},
            S{"Scope and failure boundaries",
                "The list is a simple personal checklist: no sharing, no projects and no synchronisation. Missed "
                "reminders are not repeated.",
                {"Reminders need the application running.", "Only one reminder per task.",
                    "Very long lists slow the card."}},
        }};
}

// Two separate key conditions run through this page and should not be merged into one. Cards are
// written by the chat provider's model, whereas the speaker buttons need an OpenAI key. Following
// the text for a user who has only an Anthropic key, which the AI chat page lists as a chat
// provider, new cards can be written but a speaker button says which key to add. With no key at
// all, only the stored card is shown.
ModuleDocumentation vocabularyStudy()
{
    // Each section here passes empty braces as its third value, meaning it has a heading and a
    // body but no points. Code that displays pages must therefore accept an empty points list and
    // not assume that a first point exists. The storage section also separates two lifetimes:
    // cards and the words written so far are kept on the computer across restarts, while clips are
    // held in memory, up to 8 MiB or 8,388,608 bytes.
    return {DesktopModule::vocabularyStudy, "Vocabulary Study", "character.book.closed",
        ModuleDocumentationCategory::productivity,
        "Bilingual vocabulary cards written by your chat provider's model with your own key, with spoken "
        "pronunciation.",
        {
            S{"Catalog and difficulty",
                "With your own key, the chat provider's model writes pages of cards (English and Japanese words, "
                "readings and example sentences) at the chosen difficulty, from beginner to expert; the words it has "
                "written are named to it as words to leave out. A configured hosted catalogue is used instead when "
                "there is one.",
                {}},
            S{"Recorded pronunciation",
                "With an OpenAI key, each speaker button asks OpenAI's speech service to read the word or sentence "
                "and keeps the clip; without one the button says which key to add. Starting a new clip stops the "
                "previous one.",
                {}},
            S{"Storage and connectivity",
                "The daily card, the words written so far and the written cards not yet shown are stored on this "
                "computer, so a restart asks for no new page while cards are left. Requests go from this computer "
                "straight to the provider with your key; at most 8 MiB of clips are held in memory.",
                {}},
            S{"Availability and accuracy",
                "Without a key the module shows the stored card only and says which key to add. Written cards can "
                "be wrong, and the module does not track mastery or progress.",
                {}},
        }};
}

ModuleDocumentation aiChat()
{
    // Keep the units with their numbers. The workspace limit is 200,000 bytes, while an app-data
    // snapshot is cut at 4,000 characters. In UTF-8 a common Japanese character takes three bytes,
    // so a file of such text reaches its limit at about 66,666 characters. The provider lists
    // differ on purpose of content too: chat names OpenAI, Anthropic and xAI, but realtime voice
    // names only OpenAI and xAI, so adding a provider to one section does not imply adding it to
    // the other.
    return {DesktopModule::aiChat, "AI Chat", "sparkles", ModuleDocumentationCategory::intelligence,
        "Zentrova AI chat with native dictation, local workspace tools, bounded app data, and reviewable memory.",
        {
            S{"AI animated wallpapers",
                "The assistant can design animated wallpapers as parameter sets that the wallpaper layer renders. "
                "Every design is validated before it is shown.",
                {"Parameters outside their ranges are refused.", "Designs cannot run code.",
                    "Wallpapers pause with the dashboard.",
                    "The previous wallpaper returns when a design is removed."}},
            S{"Zentrova AI transport",
                "Chat goes from this computer directly to the provider (OpenAI, Anthropic or xAI) with your own key. "
                "A hosted service, with this installation's device credential, is used only where one is "
                "configured.",
                {"Keys and credentials live in the desktop keyring.", "Only https is used.",
                    "The hosted service is off unless configured."}},
            S{"Request assembly and model controls",
                "A request is assembled from the conversation, the instructions, the selected tools and any app-data "
                "scopes the request needs. Model and reasoning settings are sent as chosen.",
                {"Long conversations are compacted before sending.", "Attachments are bounded in size.",
                    "Tool results are marked as untrusted data."}},
            S{"Conversation persistence and compaction",
                "Conversations are stored as JSON files in the AI workspace and listed from a summaries index. Old "
                "turns are summarised when a conversation grows long.",
                {"A damaged file stays on disk and out of the list.", "Files are replaced atomically.",
                    "Deleting a conversation removes its file."}},
            S{"Local learning and retrieval",
                "A local SQLite database with full-text search keeps memories drawn from conversations. Relevant "
                "memories are retrieved for new requests.",
                {"The database never leaves the computer.", "A locked or damaged database gives an error, not a crash.",
                    "Memories can be reviewed and deleted."}},
            S{"Explicit user-conveyed memory",
                "Facts the user asks the assistant to remember are written to the User Memory file. The user can "
                "read and edit that file.",
                {"The file is plain Markdown.", "Nothing is remembered silently from this file.",
                    "Clearing the file forgets its facts."}},
            S{"Workspace filesystem sandbox",
                "The assistant edits only text files inside its workspace folder: Markdown, text, CSV, TSV, JSON and "
                "YAML up to 200,000 bytes. No path leaves the folder and no link is followed out of it.",
                {"Moves never overwrite existing files.", "Other file types are refused.",
                    "The workspace is in the data folder."}},
            S{"Bounded Zentrova app data",
                "Read-only app-data scopes give the assistant snapshots of modules such as clocks, temperature or the "
                "to-do list, each cut at 4,000 characters.",
                {"Scopes are read only when a request needs them.", "Snapshots are timestamped in the user's zone.",
                    "Modules decide what their scope contains."}},
            S{"Message dictation",
                "Dictation turns speech into composer text with offline recognition on this computer. The text can "
                "be edited before sending.",
                {"No audio is sent for dictation.", "Dictation stops when the window loses focus.",
                    "Recognition accuracy depends on the microphone."}},
            S{"Realtime voice status",
                "Realtime voice conversations go directly to OpenAI or xAI with your own key (a hosted relay only "
                "where one is configured). The microphone is opened only when voice or dictation is switched on.",
                {"The status shows when the microphone is live.", "Voice stops when the panel closes.",
                    "Audio is streamed, not stored."}},
            S{"Privacy, security, and failure boundaries",
                "Model output and tool results are treated as untrusted data and never executed. Secrets are redacted "
                "from diagnostics, and failures are shown in the conversation.",
                {"Providers see what a request contains.", "Diagnostics keep the newest twelve reports.",
                    "The assistant can be wrong; check important answers."}},
            S{"Window and lifecycle behavior",
                "The chat lives in a detached panel that remembers its place and size. Closing it keeps the "
                "conversation for later.",
                {"Only one chat panel is open at a time.", "Pending requests finish or are cancelled on quit.",
                    "The panel follows the dashboard's visibility."}},
        }};
}

// The sections follow one document through its stages: filing, import limits, local text
// extraction, consent, proposed actions, facts, form filling, and finally preview and completion.
// The consent section marks the dividing line, since extraction before it is described as
// happening on this computer and analysis after it as using the network. A new stage belongs on
// the correct side of that section, because its place tells the reader whether approval comes
// first.
ModuleDocumentation documents()
{
    // Approvals are described at three separate points, and the wording should keep them distinct:
    // sending text for analysis, applying each proposed action, and using only approved facts to
    // fill a form. Consent covers one document, so a drop of eight, the largest the import section
    // allows, means eight approvals if all are to be analysed. Declining one leaves that document
    // local. A form field with no matching fact is described as left empty, and the filled copy as
    // a new file beside the blank original.
    return {DesktopModule::documents, "Documents", "doc.text", ModuleDocumentationCategory::intelligence,
        "A bounded local document inbox with consent-reviewed AI analysis, sourced personal facts, and previewable "
        "PDF drafts.",
        {
            S{"Local archive and records",
                "Filed documents are copied unchanged into the documents folder with a record of their origin, text "
                "and analysis. The originals are never modified.",
                {"Records are JSON beside the files.", "Removing a document removes its copy and record.",
                    "The archive lives in the data folder."}},
            S{"Import security and limits",
                "Up to eight documents can be dropped at once; oversized or unsupported files are refused. Paths are "
                "confined to the documents folder.",
                {"PDF and common image formats are accepted.", "Files are checked before copying.",
                    "A refused file leaves no partial record."}},
            S{"Local extraction and OCR",
                "Text is extracted from PDFs with poppler and recognised in images with tesseract on this computer. "
                "Extraction runs one document at a time.",
                {"No text leaves the computer during extraction.", "Poor scans give poor text.",
                    "The extracted text is shown for review."}},
            S{"Consent and network boundary",
                "Before any text is sent for analysis, a review screen shows exactly what will be sent. Nothing is "
                "sent without the user's approval.",
                {"Declining keeps the document local.", "Approval applies to one document.",
                    "Analysis uses the assistant's transport."}},
            S{"Structured action review",
                "Analysis proposes actions such as dates, amounts and tasks in a structured list. Each action is "
                "applied only after the user confirms it.",
                {"Proposals are validated before display.", "Rejected actions are discarded.",
                    "Applied actions go through the modules' own operations."}},
            S{"Personal facts and conflicts",
                "Facts found in documents are stored in a personal-facts file with their source. Conflicting facts "
                "are shown side by side for the user to resolve.",
                {"Each fact names its document.", "Facts can be edited or removed.",
                    "No fact is used without a source."}},
            S{"PDF mapping and draft creation",
                "Forms are filled from approved facts only, mapping fields by their names and labels. The filled copy "
                "is a separate draft; the original stays blank.",
                {"Unmapped fields are left empty.", "Drafts are new files.", "Signatures are never filled."}},
            S{"Preview, completion, and lifecycle",
                "Drafts can be previewed before they are saved or shared. A completed document is marked done and "
                "kept in the archive.",
                {"Previews are drawn locally.", "Drafts can be deleted.", "Work in progress survives a restart."}},
            S{"Efficiency and failure boundaries",
                "Processing happens on demand and is bounded in size and time. Failures leave the original untouched "
                "and say what went wrong.",
                {"Large documents are refused rather than processed slowly.", "One operation runs at a time.",
                    "Check drafts before relying on them."}},
        }};
}

} // namespace quillfen::documentationpages
