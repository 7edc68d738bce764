/*
 * Runs one assistant request against the synthesizer's single draft score or its saved library.
 * The coroutine settles stop and the library modes first, then chooses a working copy: the current
 * draft, or an empty score for a create or an inline play. Edits touch that copy alone, and it
 * replaces the draft only after its checks have passed. A play goes on to build a performance, set
 * the sound and wait for the music to end before it records the score as last performed.
 */
#include "Quillfen/Synth/AISynthScoreCommand.h"
#include "Quillfen/Foundation/Formatting.h"
#include "core/CLocaleNumbers.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/Synth/AISynthDraftScoreText.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SynthStudio/AISynthScoreOperations.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <vector>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;
using CommandResult = Result<std::string, AIAppControlError>;

// Sent back with a failed edit and with a play that has no notes, so the model sees the expected
// note shape in the same reply.
constexpr const char* noteShapeExample
    = "play_sequence note-shape example only (not a replacement composition; supply the full requested music): "
      "{\"instrument\":\"concertPiano\",\"bpm\":120,\"notes\":[{\"beat\":0,\"duration\":1,\"note\":\"C4\","
      "\"velocity\":100}]}. Every note needs beat (finite number >= 0), duration (finite number > 0), and note (MIDI "
      "integer 0...127 or a standard note name); velocity is optional integer 1...127. Notes sharing a beat play as a "
      "chord. C4=60, C#4/Db4=61, D4=62, E4=64, F4=65, G4=67, A4=69, B4=71, C5=72.";

// Opens the reply to a finished play. The model reads it only after the music has ended, hence the
// instruction to use the past tense.
constexpr const char* completedPlayback
    = "playback_status=completed. The music has already finished playing. Your next response is AFTER playback: "
      "acknowledge it in past tense or invite feedback. Do not say \"I'll play it now\" or \"enjoy\", and do not "
      "start another performance unless requested.";

// Argument keys that would change a score. Inspect, and play with a score_id, refuse them.
// `instrument` is not among them, so a stored score can still be played with another instrument.
const std::set<std::string> editKeys{"notes", "patterns", "motifs", "tempo_changes", "pedal", "offset", "bpm",
    "length_beats", "title", "key", "time_signature", "note_edits"};

std::string draftStatus(const std::optional<AISynthScore>& draft)
{
    return draft ? draftScoreReminder(*draft)
                 : std::string("No draft exists. Create a score with explicit notes first, then copy the returned "
                               "score_id.");
}

std::string lowercase(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

// Compares the ids as text without regard to case. `given` is not parsed, so text with extra
// characters, such as surrounding spaces, does not match.
bool sameID(const Uuid& id, const std::string& given)
{
    return lowercase(id.toString()) == lowercase(given);
}

std::string statusObject(const AISynthScore& score, bool ready)
{
    return "{\"score_id\":\"" + score.id.toString() + "\",\"note_count\":" + std::to_string(score.notes.size())
        + ",\"status\":\"" + (ready ? "ready" : "empty_needs_notes") + "\"}";
}

std::string secondsText(double seconds)
{
    char text[48];
    // Values that would round to zero are replaced by 0.0, because -0.004 would otherwise print as
    // "-0.00".
    formatCNumbers(text, sizeof text, "%.2f", std::abs(seconds) < 0.005 ? 0.0 : seconds);
    return text;
}

// The keys a library mode accepts; none for the other modes.
std::optional<std::set<std::string>> libraryKeys(const std::string& mode)
{
    if (mode == "save")
        return std::set<std::string>{"mode", "score_id", "title", "feedback"};
    if (mode == "list")
        return std::set<std::string>{"mode", "query", "library_offset", "limit"};
    if (mode == "load")
        return std::set<std::string>{"mode", "saved_id"};
    return std::nullopt;
}

CommandResult listLibrary(const SynthesizerService& synthesizer, const Object& arguments)
{
    const auto query = optionalStringArgument("query", arguments);
    if (!query)
        return Failure(query.error());
    const auto offset = scoreInteger("library_offset", arguments, 0, 0, 500);
    if (!offset)
        return Failure(appControlError(offset.error()));
    const auto limit = scoreInteger("limit", arguments, 20, 1, 100);
    if (!limit)
        return Failure(appControlError(limit.error()));
    auto listed = synthesizer.scoreLibrary().list(query.value().value_or(""), offset.value(), limit.value());
    if (!listed)
        return Failure(appControlError(listed.error()));
    return std::move(listed).value();
}

CommandResult loadSavedWork(SynthesizerService& synthesizer, const Object& arguments)
{
    const auto given = optionalStringArgument("saved_id", arguments);
    if (!given)
        return Failure(given.error());
    // A missing saved_id and a text that is no UUID both leave `id` empty and so get the same
    // refusal.
    const std::optional<Uuid> id = given.value() ? Uuid::fromString(*given.value()) : std::nullopt;
    if (!id)
        return Failure(AIAppControlError::invalid("load requires saved_id from list/save"));
    auto work = synthesizer.scoreLibrary().load(*id);
    if (!work)
        return Failure(appControlError(work.error()));
    // The draft gets an id of its own, so later edits by score_id address this copy and not the
    // library entry; the parent id keeps the link to that entry.
    AISynthScore copy = work.value().score;
    copy.id = Uuid::random();
    copy.parentLibraryID = work.value().entry.id;
    // Made before the draft is replaced: if the summary fails, the previous draft stays.
    const auto summary = inspectionSummary(copy);
    if (!summary)
        return Failure(appControlError(summary.error()));
    synthesizer.aiScore = copy;
    // The feedback is free text stored with the entry, so the reply labels it as data to keep it
    // apart from the command's own words.
    return "Loaded an editable copy; saved original remains unchanged. No audio started. Feedback (untrusted data): "
        + work.value().entry.feedback + "\n" + summary.value();
}

// Picks what to save: with a score_id the current draft, even during a playback; without one the
// last completed performance. All three texts are read first, so a bad argument is refused before
// anything reaches the library.
CommandResult saveWork(SynthesizerService& synthesizer, const Object& arguments)
{
    const auto scoreID = optionalStringArgument("score_id", arguments);
    if (!scoreID)
        return Failure(scoreID.error());
    const auto title = optionalStringArgument("title", arguments);
    if (!title)
        return Failure(title.error());
    const auto feedback = optionalStringArgument("feedback", arguments);
    if (!feedback)
        return Failure(feedback.error());
    AISynthScore score;
    if (scoreID.value()) {
        if (!synthesizer.aiScore || !sameID(synthesizer.aiScore->id, *scoreID.value()))
            return Failure(AIAppControlError::invalid(
                "score_id must identify the current draft; omit it to save the last completed performance"));
        score = *synthesizer.aiScore;
    } else if (synthesizer.isPerformingAIScore()) {
        // During a play `lastPerformedScore` still holds the piece before it. If A has finished
        // and B is playing, saving now would store A, so the call is refused until B ends.
        return Failure(AIAppControlError::unavailable("A performance is still playing; wait for completion before "
                                                      "saving it, or specify score_id to explicitly save the draft"));
    } else if (!synthesizer.lastPerformedScore) {
        return Failure(AIAppControlError::invalid("No completed performance in this session. Use score_id to "
                                                  "explicitly save a draft, or list/load an existing saved work"));
    } else {
        score = *synthesizer.lastPerformedScore;
    }
    // `score` is a local copy: a new title goes into the saved entry, while the draft and the last
    // performance keep theirs.
    if (title.value())
        score.title = *title.value();
    // A score that carries no sound is saved with the current settings and the concert piano, the
    // same choice a play without a named instrument makes.
    if (!score.sound) {
        SynthParameters sound = synthesizer.currentSound();
        sound.instrument = SynthInstrument::concertPiano;
        score.sound = sound;
    }
    const auto entry = synthesizer.scoreLibrary().save(score, feedback.value().value_or(""));
    if (!entry)
        return Failure(appControlError(entry.error()));
    return "Saved music locally across restarts: saved_id=" + entry.value().id.toString()
        + ", title=" + entry.value().title + ", "
        + formatCount(entry.value().noteCount, std::string("%1 note"), std::string("%1 notes"))
        + ". Immutable version; use list/load then inspect/play or revise.";
}

CommandResult inspectDraft(const AISynthScore& score, const Object& arguments)
{
    // An empty draft is a normal answer here, not a failure. It is given before start_beat and
    // limit are read, so their values do not matter in this case.
    if (score.notes.empty())
        return statusObject(score, false)
            + ". Append actual note objects using this ID; metadata is not musical note data.";
    const auto summary = inspectionSummary(score);
    if (!summary)
        return Failure(appControlError(summary.error()));
    const auto startBeat = scoreNumber("start_beat", arguments, 0.0);
    if (!startBeat)
        return Failure(appControlError(startBeat.error()));
    if (startBeat.value() < 0)
        return Failure(AIAppControlError::invalid("start_beat must be nonnegative"));
    const auto limit = scoreInteger("limit", arguments, 128, 1, 256);
    if (!limit)
        return Failure(appControlError(limit.error()));
    // Positions are sorted instead of the notes, so each line can print the note's stored index.
    // The sort is stable, which keeps the notes of a chord in stored order: stored beats 4, 0, 4
    // are listed as indices 1, 0, 2.
    std::vector<std::size_t> order(score.notes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
        [&score](std::size_t a, std::size_t b) { return score.notes[a].beat < score.notes[b].beat; });
    std::string reply = summary.value() + "\nNote inspection (bounded; page with start_beat/limit):\n";
    std::int64_t listed = 0;
    for (const std::size_t index : order) {
        if (listed == limit.value())
            break;
        // Notes before start_beat do not use up the limit. Pages go by beat, so when the limit
        // cuts a chord, asking again from that beat repeats the chord's first notes.
        if (score.notes[index].beat < startBeat.value())
            continue;
        reply += (listed == 0 ? "" : "\n") + scoreNoteLine(index, score.notes[index]);
        ++listed;
    }
    return reply;
}

// The working score's edits of create, append, revise and an inline play; a refusal names the mode
// and tells the model how to retry.
Result<void, AIAppControlError> applyEdits(
    AISynthScore& score, const std::string& mode, const Object& arguments, const std::string& status)
{
    AISynthScoreResult<void> applied;
    // `score` is the caller's working copy, so an edit that fails halfway is thrown away with it,
    // which is what lets the refusal say that nothing was committed.
    if (mode == "revise")
        applied = reviseNotes(score, arguments);
    else if (arguments.count("note_edits"))
        applied = Failure(AISynthScoreError{"note_edits requires mode revise"});
    else
        applied = applySection(score, arguments);
    if (applied)
        return {};
    return Failure(AIAppControlError::invalid(mode + " failed: " + applied.error().message
        + ". No draft changes were committed. Correct this field and retry the same operation. " + status + " "
        + noteShapeExample));
}

// Replies to create, append and revise; the edited score becomes the draft only once its reply is made.
CommandResult commitDraft(SynthesizerService& synthesizer, AISynthScore score)
{
    std::string reply;
    // A create that reserves an empty draft gets here without notes; an append that leaves the
    // score empty does not, because the caller refuses it first.
    if (score.notes.empty()) {
        reply = statusObject(score, false)
            + ". No notes were supplied; append actual note objects using this ID. Do not create another draft.";
    } else {
        const auto summary = inspectionSummary(score);
        if (!summary)
            return Failure(appControlError(summary.error()));
        reply = statusObject(score, true) + "\n" + summary.value();
    }
    synthesizer.aiScore = std::move(score);
    return reply;
}

} // namespace

// Arguments and callbacks are taken by value, so the coroutine owns them across its one wait, the
// one for the music. The synthesizer is only a reference and must be checked again after that
// wait.
QCoro::Task<CommandResult> performSynthScoreCommand(SynthesizerService& synthesizer, Object arguments,
    std::function<bool()> cardShown, std::function<void(const std::string&)> progress, CancellationToken stop)
{
    const auto given = optionalStringArgument("mode", arguments);
    if (!given)
        co_return Failure(given.error());
    const std::string mode = given.value().value_or("play");
    // Taken before any change, so a refusal further down describes the draft as it stood when the
    // request arrived.
    const std::string status = draftStatus(synthesizer.aiScore);

    // Handled before other arguments are examined, so stray keys cannot keep the music from being
    // stopped.
    if (mode == "stop") {
        synthesizer.stopAllNotes();
        co_return std::string("Synth score playback stopped.");
    }
    // Library modes refuse a key they do not read instead of ignoring it: a save sent with notes
    // fails, so the model cannot believe those notes were stored. The set is ordered, so load
    // reports "load accepts only mode, saved_id".
    if (const auto allowed = libraryKeys(mode)) {
        for (const auto& [key, value] : arguments) {
            if (allowed->count(key))
                continue;
            std::string names;
            for (const std::string& name : *allowed)
                names += (names.empty() ? "" : ", ") + name;
            co_return Failure(
                AIAppControlError::invalid(mode + " accepts only " + names + "; load then revise to edit saved music"));
        }
        if (mode == "list")
            co_return listLibrary(synthesizer, arguments);
        if (mode == "load")
            co_return loadSavedWork(synthesizer, arguments);
        co_return saveWork(synthesizer, arguments);
    }
    if (mode != "create" && mode != "append" && mode != "revise" && mode != "inspect" && mode != "play")
        co_return Failure(AIAppControlError::invalid(
            "mode must be create, append, revise, inspect, play, stop, save, list, or load"));

    const auto scoreID = optionalStringArgument("score_id", arguments);
    if (!scoreID)
        co_return Failure(scoreID.error());
    // Stays empty for a create and for a play without score_id; the branches below that need the
    // draft copy it in.
    AISynthScore score;
    if (mode == "create") {
        const auto notes = scoreEventArray("notes", arguments);
        if (!notes)
            co_return Failure(appControlError(notes.error()));
        const auto patterns = scoreEventArray("patterns", arguments);
        if (!patterns)
            co_return Failure(appControlError(patterns.error()));
        const auto emptyDraft = optionalBoolArgument("empty_draft", arguments);
        if (!emptyDraft)
            co_return Failure(emptyDraft.error());
        // Descriptive fields alone are no music: a create with just a key and a title is refused,
        // while the same request with empty_draft:true goes on.
        if (notes.value().empty() && patterns.value().empty() && !emptyDraft.value().value_or(false))
            co_return Failure(AIAppControlError::invalid(
                "create received no note data. key/title/length_beats describe music but do not generate notes. Send "
                "notes:[{beat:0,duration:1,note:\"C4\",velocity:88}] with your actual composition, or explicitly set "
                "empty_draft:true to reserve an empty draft. Nothing changed. "
                + status));
    } else if (scoreID.value()) {
        // An id from an earlier draft no longer matches once another score has taken its place, so
        // an edit meant for the old one cannot land on the new one.
        if (!synthesizer.aiScore || !sameID(synthesizer.aiScore->id, *scoreID.value()))
            co_return Failure(AIAppControlError::invalid(
                "score_id '" + *scoreID.value() + "' is stale or unknown. No changes were made. " + status));
        score = *synthesizer.aiScore;
    } else if (mode == "inspect") {
        if (!synthesizer.aiScore)
            co_return Failure(
                AIAppControlError::invalid("No current draft to inspect. Create or import actual notes first."));
        score = *synthesizer.aiScore;
    } else if (mode == "append" || mode == "revise") {
        co_return Failure(AIAppControlError::invalid(
            mode + " requires score_id from a successful create/import/load result. " + status));
    }

    // Inspect counts as by id even without a score_id, since it then reads the current draft.
    // These requests skip the edit step below, so edit keys are refused here and not silently
    // dropped.
    const bool byID = mode == "inspect" || (mode == "play" && scoreID.value());
    if (byID && std::any_of(arguments.begin(), arguments.end(), [](const auto& e) { return editKeys.count(e.first); }))
        co_return Failure(AIAppControlError::invalid(
            "Use append to edit a stored score; play/inspect with score_id do not accept score edits"));
    if (mode == "inspect")
        co_return inspectDraft(score, arguments);
    if (!byID) {
        if (auto edited = applyEdits(score, mode, arguments, status); !edited)
            co_return Failure(edited.error());
    }
    // A title or key alone leaves an empty draft empty; refusing here keeps that metadata from
    // being committed.
    if (mode == "append" && score.notes.empty())
        co_return Failure(AIAppControlError::invalid(
            "append supplied no actual notes to the empty draft. Include notes or patterns with beat, positive "
            "duration, and pitch. Metadata does not generate music. Nothing changed. "
            + status));
    // Create, append and revise end here; what follows belongs to play alone.
    if (mode != "play")
        co_return commitDraft(synthesizer, std::move(score));

    // Play: the working score on the audio clock.
    if (score.notes.empty())
        co_return Failure(AIAppControlError::invalid(
            "play received no notes. Metadata such as key or length_beats cannot generate music. Supply actual notes "
            "for an inline play, or append notes to a draft and then play its returned score_id. "
            + status + " " + noteShapeExample));
    // Summary and performance are built before the synthesizer is touched, so a score that cannot
    // be played leaves sound and draft as they were.
    const auto summary = inspectionSummary(score);
    if (!summary)
        co_return Failure(appControlError(summary.error()));
    auto made = SynthPerformance::make(score);
    if (!made)
        co_return Failure(appControlError(made.error()));
    const auto performance = std::make_shared<const SynthPerformance>(std::move(made).value());
    // Checked ahead of the sound and the draft assignment, so a refused second play changes
    // neither.
    if (synthesizer.isPerformingAIScore())
        co_return Failure(
            AIAppControlError::unavailable("A score is already playing; stop it before starting another"));
    const auto named = optionalStringArgument("instrument", arguments);
    if (!named)
        co_return Failure(named.error());
    // Starts from the score's own sound, else from the current settings. A named instrument
    // replaces just the instrument; with neither a name nor a stored sound it becomes the concert
    // piano. Current settings with brightness 0.7 thus keep that brightness but play as a piano.
    SynthParameters sound = score.sound ? *score.sound : synthesizer.currentSound();
    if (named.value()) {
        const auto instrument = synthInstrument(*named.value());
        if (!instrument)
            co_return Failure(AIAppControlError::invalid("Unknown synth instrument '" + *named.value() + "'"));
        sound.instrument = *instrument;
    } else if (!score.sound) {
        sound.instrument = SynthInstrument::concertPiano;
    }
    synthesizer.applySound(sound);
    // The sound used is written into the score, so playing the draft again or saving it keeps that
    // sound. An inline play becomes the draft here too.
    score.sound = sound;
    synthesizer.aiScore = score;

    // Read once, before the synthesizer is switched on, and used again after the wait. Without a
    // callback the card counts as not shown, so the synthesizer is switched off at the end.
    const bool shown = cardShown && cardShown();
    synthesizer.setActive(true);
    if (progress) {
        progress(summary.value());
        progress("Playing complete score on the audio clock: "
            + formatCount(performance->noteCount, std::string("%1 note"), std::string("%1 notes")) + ", "
            + secondsText(performance->duration) + " seconds.");
    }
    // Set up before the wait, because the service may be destroyed while the music plays;
    // `synthesizer` may be used again only after this pointer has been found non-null.
    const QPointer<SynthesizerService> service(&synthesizer);
    auto playing = synthesizer.perform(performance, std::move(stop));
    const auto played = co_await std::move(playing);
    if (!service)
        co_return Failure(AIAppControlError::unavailable("The synth performance was cancelled."));
    // A play that did not finish leaves `lastPerformedScore` alone. The carried error is read only
    // after cancellation has been ruled out.
    if (!played) {
        if (!shown)
            synthesizer.setActive(false);
        if (played.error().cancelled())
            co_return Failure(AIAppControlError::unavailable("The synth performance was cancelled."));
        co_return Failure(*played.error().error);
    }
    // Set only after a complete play; this is the score that a save without score_id stores.
    synthesizer.lastPerformedScore = score;
    if (progress)
        progress("Score performance finished.");
    if (!shown)
        synthesizer.setActive(false);
    co_return std::string(completedPlayback) + "\nCompleted " + score.title + ": "
        + std::to_string(performance->noteCount) + " note events at the score's tempo map. " + summary.value();
}

} // namespace quillfen
