// The documents model's assistant requests: the local preparation of a review, the user's consent,
// sending through the hosted relay and applying the checked reply.
#include "Quillfen/Documents/DocumentAssistantRequests.h"
#include "Quillfen/Documents/DocumentOperationSteps.h"
#include "Quillfen/Documents/DocumentReply.h"
#include "Quillfen/Documents/DocumentText.h"
#include "Quillfen/Documents/DocumentsModel.h"

#include <algorithm>
#include <utility>

namespace quillfen {

namespace {

// Put in front of the missing information when the extraction covered only part of a document.
constexpr const char* notInspectedNote
    = "Some content or layout was not inspected. Check the complete original before deciding no action is needed.";

// Lets an error found while checking the reply travel as the operation's result, so `runOperation`
// shows it like an archive failure.
DocumentFailure asFailure(const DocumentError& error)
{
    return DocumentFailure::document(error);
}

} // namespace

// Record, connection and ticked facts are copied at the moment of the call, so changing the
// selection during extraction does not change what the review will contain.
void DocumentsModel::prepareRequest(DocumentAIConnection connection, bool filling)
{
    std::optional<DocumentRecord> record = selectedRecord();
    if (!record) {
        return;
    }
    if (filling && !fillEnabled.peek()) {
        error = std::optional<std::string>("Enable form filling after reviewing the privacy disclosure.");
        return;
    }
    perform("Extracting text locally — nothing sent",
        [this, record = std::move(*record), connection = std::move(connection), filling,
            chosen = selectedFactIDs.peek()](
            CancellationToken token) { return prepareReview(record, connection, filling, chosen, token); });
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::prepareReview(DocumentRecord record,
    DocumentAIConnection connection, bool filling, std::set<Uuid> chosen, CancellationToken token)
{
    auto extracted = co_await m_archive->extractText(record, token);
    if (auto stop = stopAfter(extracted, token)) {
        co_return *stop;
    }
    DocumentRequestReview review;
    review.record = std::move(record);
    review.extraction = std::move(extracted).value();
    review.connection = std::move(connection);
    review.filling = filling;
    // Text of white space alone counts as unreadable, for analysis and filling alike.
    if (documenttext::trimWhiteSpaceAndLineBreaks(review.extraction.text).empty()) {
        co_return Failure(DocumentFailure::document("No readable text was found."));
    }
    if (filling) {
        auto read = co_await m_archive->personalFacts();
        if (auto stop = stopAfter(read, token)) {
            co_return *stop;
        }
        // The values come from the archive and only the choice from the ticks. A ticked identifier
        // with no stored fact is skipped; if none remains, the request is refused below.
        for (const DocumentFact& fact : read.value()) {
            if (chosen.count(fact.id) != 0) {
                review.facts.push_back(fact);
            }
        }
        if (!review.extraction.canFill) {
            co_return Failure(DocumentFailure::document(
                "Filling requires an unlocked PDF (up to 24 pages) or a single-frame image. Export other document "
                "formats to PDF first."));
        }
        if (review.facts.empty()) {
            co_return Failure(DocumentFailure::document("Choose the personal facts to use in this form first."));
        }
    }
    // `size()` counts bytes, so an accented letter in UTF-8 weighs more than one. The same
    // function builds the text that `sendReview` sends, so what is measured here is what goes out;
    // a text of exactly the limit passes.
    if (documentRequestText(review).size() > documentRequestByteLimit) {
        co_return Failure(DocumentFailure::document(
            "The document and chosen facts exceed the request limit. Use fewer facts or a shorter document."));
    }
    if (token.isCancelled()) {
        co_return Failure(DocumentFailure::cancelled());
    }
    requestReview = std::optional<DocumentRequestReview>(std::move(review));
    co_return OperationResult();
}

void DocumentsModel::approve(const DocumentRequestReview& review)
{
    const std::optional<DocumentRequestReview>& pending = requestReview.peek();
    // The identifier ties the consent to the review now pending: approving one that has since been
    // replaced or dropped does nothing.
    if (!pending || pending->id != review.id) {
        return;
    }
    if (review.filling && !fillEnabled.peek()) {
        return;
    }
    // `pending` refers into the observable, so the review is copied before it is cleared. Clearing
    // it first also makes consent good for one use: a second call with the same identifier finds
    // nothing pending.
    DocumentRequestReview approved = *pending;
    requestReview = std::nullopt;
    const std::string subject = approved.filling ? "form suggestions" : "document analysis";
    const std::string requesting = "Requesting " + subject + " from " + documentRecipient(approved.connection).name;
    perform(requesting,
        [this, approved = std::move(approved)](CancellationToken token) { return sendReview(approved, token); });
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::sendReview(
    DocumentRequestReview review, CancellationToken token)
{
    const std::string& instructions = review.filling ? documentFillingInstructions() : documentAnalysisInstructions();
    auto reply = co_await sendDocumentRequest(review.connection, documentRequestText(review), instructions, token);
    if (auto stop = stopAfter(reply, token)) {
        co_return *stop;
    }

    if (review.filling) {
        // Filling may have been switched off while the reply was on its way. Ending as cancelled
        // discards the reply without a message.
        if (!fillEnabled.peek()) {
            co_return Failure(DocumentFailure::cancelled());
        }
        // The reply is checked against the extraction and facts of this very request, and nothing
        // is published if the check fails.
        auto proposals = fillsFromReply(reply.value(), review.extraction, review.facts);
        if (!proposals) {
            co_return Failure(asFailure(proposals.error()));
        }
        // The four values that `createDraft` combines are replaced with no await between them, so
        // they belong to the same reply. The preview is cleared because it could show a draft made
        // from earlier proposals.
        fillProposals = std::move(proposals).value();
        fillFacts = review.facts;
        fillRecord = std::optional<DocumentRecord>(review.record);
        fillExtraction = std::optional<DocumentExtraction>(review.extraction);
        previewURL = std::nullopt;
        co_return OperationResult();
    }

    auto assessment = analysisFromReply(reply.value());
    if (!assessment) {
        co_return Failure(asFailure(assessment.error()));
    }
    DocumentRecord record = review.record;
    DocumentAssessment checked = std::move(assessment).value();
    // Unread content could still ask for something, so a partial extraction cannot support "no". A
    // reply of `no` becomes `unclear`, other answers stay, and the note goes first in the list in
    // either case.
    if (review.extraction.isPartial) {
        if (checked.actionRequired == DocumentAssessment::Action::no) {
            checked.actionRequired = DocumentAssessment::Action::unclear;
        }
        checked.missingInformation.insert(checked.missingInformation.begin(), notInspectedNote);
    }
    record.assessment = std::move(checked);
    record.extractionNotice = review.extraction.notice;
    // Set whatever the assessment says, even `no`: the reply alone does not complete a record,
    // that takes `setStatus` with a note.
    record.status = DocumentRecord::Status::needsUser;
    auto listed = co_await saveThenList(m_archive, record, token);
    if (auto stop = stopAfter(listed, token)) {
        co_return *stop;
    }
    records = std::move(listed).value();
    co_return OperationResult();
}

} // namespace quillfen
