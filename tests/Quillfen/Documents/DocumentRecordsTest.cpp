// The documents' records as JSON: the stored form of a record (member order, absent members left
// out, upper-case identities), round trips of every type, strict decoding of damaged records, raw
// values by exact text, fills that get a new identity at every decoding, and the listing order.
#include "Quillfen/Documents/DocumentRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {
namespace documentrecordstest {

// Upper case, as identities are written, so this constant can be searched for directly in encoded
// JSON.
const char* const recordId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// The assessment and the extraction notice stay unset, which lets the first test show that absent
// members are left out of the JSON and not written as null.
DocumentRecord plainRecord()
{
    DocumentRecord record;
    record.id = *Uuid::fromString(recordId);
    record.filename = "Original-Tax notice.pdf";
    // A quarter of a second has an exact binary form, so the expected JSON can give the number as
    // 787000000.25 with no rounding digits.
    record.importedAt = Date::fromReference(787'000'000.25);
    record.status = DocumentRecord::Status::inProgress;
    record.reviewedCompletionNote = "Paid online; receipt in Mail.";
    record.drafts = {"Draft-1.pdf", "Draft-2.pdf"};
    return record;
}

// Fills the assessment for the round trip, including two values that are easy to lose: a list that
// is empty and a text that needs escaping.
DocumentAssessment fullAssessment()
{
    DocumentAssessment assessment;
    assessment.actionRequired = DocumentAssessment::Action::yes;
    assessment.summary = "A tax notice.";
    assessment.nextAction = "Pay by the due date.";
    assessment.steps = {"Open the portal", "Pay"};
    assessment.deadlines = {"2027-01-31: payment (page 1)"};
    // An empty list has to be written as [] and not left out, because decoding refuses an
    // assessment that lacks one of its lists.
    assessment.missingInformation = {};
    // The evidence contains quotation marks, which must be escaped in the JSON and come back as
    // plain characters.
    assessment.usefulInformation = {{"Amount", "12,300 yen", "page 1: \"Total 12,300\""}};
    return assessment;
}

TEST(DocumentRecordsTest, ARecordIsWrittenInItsOrderWithoutAbsentMembers)
{
    const auto json = encodeJson(plainRecord());
    ASSERT_TRUE(json.ok()) << json.error();
    // The whole text is compared, so a change in member order, spacing or number format fails here
    // even if the result would still decode to an equal record.
    EXPECT_EQ(json.value(),
        std::string("{\"id\":\"") + recordId
            + "\",\"filename\":\"Original-Tax notice.pdf\",\"importedAt\":787000000.25,\"status\":\"In Progress\","
              "\"reviewedCompletionNote\":\"Paid online; receipt in "
              "Mail.\",\"drafts\":[\"Draft-1.pdf\",\"Draft-2.pdf\"]}");
}

TEST(DocumentRecordsTest, EveryTypeComesBackEqualFromItsJson)
{
    // Starts from the plain record and sets the two optional members, so that this round trip
    // covers what the test above leaves out.
    DocumentRecord record = plainRecord();
    record.assessment = fullAssessment();
    record.extractionNotice = "All 2 pages were read.";
    const auto recordJson = encodeJson(record);
    ASSERT_TRUE(recordJson.ok());
    const auto decodedRecord = decodeDocumentRecord(recordJson.value());
    ASSERT_TRUE(decodedRecord.ok()) << decodedRecord.error();
    EXPECT_EQ(decodedRecord.value(), record);
    // Equality after decoding says nothing about order, as members may be read in any order. The
    // positions in the text show that the optional members are written before the completion note,
    // the assessment ahead of the notice.
    EXPECT_LT(recordJson.value().find("\"assessment\""), recordJson.value().find("\"extractionNotice\""));
    EXPECT_LT(recordJson.value().find("\"extractionNotice\""), recordJson.value().find("\"reviewedCompletionNote\""));

    // The time has a fraction, so a stored form limited to whole seconds would fail the
    // comparison. In the JSON, unlike in the personal information file, fractions are kept.
    const DocumentFact fact{Uuid::random(), "Mailing address", "1-2-3 Chuo", "User-provided", Date::fromReference(5.5)};
    const auto factBack = decodeDocumentFact(encodeJson(fact).value());
    ASSERT_TRUE(factBack.ok()) << factBack.error();
    EXPECT_EQ(factBack.value(), fact);

    // Values such as 0.1 have no exact binary form. For the field to come back equal, each number
    // must be written with enough digits to give the very same double again.
    const DocumentField field{"p0-a3", "Name", 1, 0.1, 0.2, 0.3, 0.04, true};
    const auto fieldBack = decodeDocumentField(encodeJson(field).value());
    ASSERT_TRUE(fieldBack.ok()) << fieldBack.error();
    EXPECT_EQ(fieldBack.value(), field);
}

TEST(DocumentRecordsTest, AFillHasNoStoredIdentityAndANewOneAtEveryDecoding)
{
    // The coordinates are powers of two, so their decimal texts are exact and the expected JSON
    // can be written out by hand.
    DocumentFill fill;
    fill.fieldID = "p0-a1";
    fill.label = "Name";
    fill.factID = *Uuid::fromString(recordId);
    fill.page = 2;
    fill.x = 0.5;
    fill.y = 0.25;
    fill.width = 0.125;
    fill.height = 0.0625;
    const std::string json = encodeJson(fill).value();
    // The fill's own identity does not appear in the JSON; factID is the identity of the fact it
    // refers to.
    EXPECT_EQ(json,
        std::string("{\"fieldID\":\"p0-a1\",\"label\":\"Name\",\"factID\":\"") + recordId
            + "\",\"page\":2,\"x\":0.5,\"y\":0.25,\"width\":0.125,\"height\":0.0625}");

    const auto first = decodeDocumentFill(json);
    const auto second = decodeDocumentFill(json);
    ASSERT_TRUE(first.ok() && second.ok());
    // Comparing two fills includes their identities, so two decodings of the same text are
    // unequal. Code that looks for the same proposal again after decoding therefore can't rely on
    // ==.
    EXPECT_NE(first.value(), second.value()) << "each decoding makes a new identity";
    EXPECT_NE(first.value().id, second.value().id);
    // Encoding both again gives equal texts, which shows that the two fills differ in nothing that
    // is stored.
    EXPECT_EQ(encodeJson(first.value()).value(), encodeJson(second.value()).value());

    // A fill without a field is written without the member, as with a record's optional members,
    // and not with null.
    fill.fieldID.reset();
    EXPECT_EQ(encodeJson(fill).value().find("fieldID"), std::string::npos);
    // JSON has no form for NaN. The encoder returns an error with this exact message instead of
    // writing text that no parser could read.
    fill.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(encodeJson(fill).error(), "Unable to encode Double.nan directly in JSON.");
}

TEST(DocumentRecordsTest, ALowerCaseIdentityReadsAsTheSameAndIsWrittenInUpperCase)
{
    std::string json = encodeJson(plainRecord()).value();
    // 36 is the length of a UUID in text form, and the replacement has the same length, so the
    // rest of the JSON stays as it was.
    json.replace(json.find(recordId), 36, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const auto decoded = decodeDocumentRecord(json);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // Identities are compared by value, so the letter case of the stored text makes no difference.
    // The next line shows that the spelling is not preserved either.
    EXPECT_EQ(decoded.value().id, *Uuid::fromString(recordId));
    EXPECT_NE(encodeJson(decoded.value()).value().find(recordId), std::string::npos);
}

// A stored record edited by hand: which edits still read, and which make it undecodable.
TEST(DocumentRecordsTest, StrictDecodingOfEditedRecords)
{
    const std::string id = std::string("\"id\":\"") + recordId + "\"";
    // Holds the first three members without braces or a final comma, so that each row can add its
    // own ending or put other members in front. Rows that damage the identity or the date write
    // out these members themselves.
    const std::string base = id + ",\"filename\":\"Original-a.pdf\",\"importedAt\":1";
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
    };
    // Apart from the last two, each refused row has a single thing wrong in an otherwise complete
    // record, so a failure points to one rule. Null or missing is allowed for the assessment and
    // the notice, and unknown members are skipped, but the other members must be there with the
    // right type. Status and action must match their stored texts exactly, including letter case.
    const std::vector<Case> cases = {
        {"no assessment, no notice",
            "{" + base + ",\"status\":\"Needs User\",\"reviewedCompletionNote\":\"\",\"drafts\":[]}", true},
        {"null optionals, unknown member",
            "{" + base
                + ",\"status\":\"Blocked\",\"assessment\":null,\"extractionNotice\":null,\"extra\":[1],"
                  "\"reviewedCompletionNote\":\"\",\"drafts\":[]}",
            true},
        {"members in another order",
            "{\"drafts\":[\"d\"],\"reviewedCompletionNote\":\"n\",\"status\":\"Completed\"," + base + "}", true},
        {"no drafts", "{" + base + ",\"status\":\"Needs User\",\"reviewedCompletionNote\":\"\"}", false},
        {"no completion note", "{" + base + ",\"status\":\"Needs User\",\"drafts\":[]}", false},
        {"status by case name", "{" + base + ",\"status\":\"needsUser\",\"reviewedCompletionNote\":\"\",\"drafts\":[]}",
            false},
        {"status in other letter case",
            "{" + base + ",\"status\":\"needs user\",\"reviewedCompletionNote\":\"\",\"drafts\":[]}", false},
        {"date as text",
            "{" + id
                + ",\"filename\":\"f\",\"importedAt\":\"2026-01-01\",\"status\":\"Blocked\","
                  "\"reviewedCompletionNote\":\"\",\"drafts\":[]}",
            false},
        {"a draft that is no text",
            "{" + base + ",\"status\":\"Blocked\",\"reviewedCompletionNote\":\"\",\"drafts\":[\"a\",2]}", false},
        {"identity that is no UUID",
            "{\"id\":\"E621E1F8\",\"filename\":\"f\",\"importedAt\":1,\"status\":\"Blocked\","
            "\"reviewedCompletionNote\":\"\",\"drafts\":[]}",
            false},
        {"assessment without deadlines",
            "{" + base
                + ",\"status\":\"Blocked\",\"assessment\":{\"actionRequired\":\"no\",\"summary\":\"\","
                  "\"nextAction\":\"\",\"steps\":[],\"missingInformation\":[],\"usefulInformation\":[]},"
                  "\"reviewedCompletionNote\":\"\",\"drafts\":[]}",
            false},
        {"assessment with unknown action",
            "{" + base
                + ",\"status\":\"Blocked\",\"assessment\":{\"actionRequired\":\"maybe\",\"summary\":\"\","
                  "\"nextAction\":\"\",\"steps\":[],\"deadlines\":[],\"missingInformation\":[],"
                  "\"usefulInformation\":[]},\"reviewedCompletionNote\":\"\",\"drafts\":[]}",
            false},
        {"useful fact without evidence",
            "{" + base
                + ",\"status\":\"Blocked\",\"assessment\":{\"actionRequired\":\"no\",\"summary\":\"\","
                  "\"nextAction\":\"\",\"steps\":[],\"deadlines\":[],\"missingInformation\":[],"
                  "\"usefulInformation\":[{\"label\":\"a\",\"value\":\"b\"}]},\"reviewedCompletionNote\":\"\","
                  "\"drafts\":[]}",
            false},
        {"an array at the top", "[]", false},
        {"not JSON", "{\"id\":", false},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeDocumentRecord(c.json);
        EXPECT_EQ(decoded.ok(), c.decodes) << c.what;
        // Compared as a std::string because == on two char pointers would compare addresses. The
        // text has to stay the same as the row's description in the table, or the two checks
        // inside are skipped.
        if (decoded.ok() && std::string(c.what) == "no assessment, no notice") {
            EXPECT_FALSE(decoded.value().assessment.has_value());
            EXPECT_FALSE(decoded.value().extractionNotice.has_value());
        }
    }
}

TEST(DocumentRecordsTest, RawValuesAreTheShownTextsAndMatchExactly)
{
    std::vector<std::string> titles;
    // Walks the list in its own order, so the comparison below fixes the order of the statuses as
    // well as their texts. These texts are also what is stored, so changing one would make
    // existing records undecodable.
    for (const DocumentRecord::Status status : DocumentRecord::allStatuses)
        titles.emplace_back(rawValue(status));
    EXPECT_EQ(titles, (std::vector<std::string>{"Needs User", "In Progress", "Blocked", "Completed"}));
    EXPECT_EQ(documentStatusFromRawValue("Completed"), DocumentRecord::Status::completed);
    // An unknown text gives an empty optional, not a default status. This is what lets the decoder
    // refuse a record with a wrong status.
    EXPECT_FALSE(documentStatusFromRawValue("completed").has_value());
    EXPECT_EQ(documentActionFromRawValue("unclear"), DocumentAssessment::Action::unclear);
    EXPECT_FALSE(documentActionFromRawValue("Yes").has_value());
    EXPECT_EQ(DocumentError{"x"}.localizedDescription(), "x");
}

// Lists show the name the user gave the file, not the filed copy's.
TEST(DocumentRecordsTest, TheShownNameLeavesOutTheFiledCopysStart)
{
    // The start is removed once, so "Original-Original-a.pdf" is shown as "Original-a.pdf". A name
    // that is nothing but the start stays whole, as the shown name would otherwise be empty, and
    // the match is case-sensitive.
    for (const auto& [filed, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Original-Tax notice.pdf", "Tax notice.pdf"}, {"Original-Original-a.pdf", "Original-a.pdf"},
             {"Original-", "Original-"}, {"report.pdf", "report.pdf"}, {"original-a.pdf", "original-a.pdf"}}) {
        DocumentRecord record;
        record.filename = filed;
        EXPECT_EQ(documentDisplayName(record), shown) << filed;
    }
}

TEST(DocumentRecordsTest, ListingPutsNewestFirstAndKeepsTheOrderOfEqualTimes)
{
    std::vector<DocumentRecord> records;
    // Three records share the time 10 and are placed apart from each other, so a sort that does
    // not keep the order of equal elements could change their sequence.
    for (const auto& [name, time] :
        std::vector<std::pair<std::string, double>>{{"a", 10}, {"b", 30}, {"c", 10}, {"d", 20}, {"e", 10}}) {
        DocumentRecord record;
        record.filename = name;
        record.importedAt = Date::fromReference(time);
        records.push_back(record);
    }
    // Sorts in place: b (30) and d (20) come first, then a, c and e, all with time 10, in the
    // order in which they were added.
    sortRecordsNewestFirst(records);
    std::string order;
    for (const DocumentRecord& record : records)
        order += record.filename;
    EXPECT_EQ(order, "bdace");
}

} // namespace documentrecordstest
} // namespace quillfen
