// The checks between the assistant's replies and the records: the size bound, trimming and code
// fences, strict decoding, the analysis limits (counted in user-perceived characters) and every
// form-answer check with its message, each a table of replies and the message they must give.
#include "Quillfen/Documents/DocumentReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {
namespace documentreplytest {

namespace msg = documentreply;

// Adds the quotation marks and escapes nothing, so the given text must not contain quotation
// marks, backslashes or control characters; otherwise the reply would be refused for being bad
// JSON and not for the reason under test.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string textArray(const std::vector<std::string>& texts)
{
    std::string json = "[";
    // The comma goes before each element except the first, so an empty list gives [] and no comma
    // is left at the end.
    for (std::size_t i = 0; i < texts.size(); ++i)
        json += (i ? "," : "") + quoted(texts[i]);
    return json + "]";
}

// Builds an analysis reply as text. The defaults give a reply that is accepted, so a test changes
// one member and whatever message follows comes from that change. Members are plain strings and
// counts, which allows values the real types could not hold, such as an unknown action.
struct Analysis {
    std::string action = "yes";
    std::string summary = "A notice.";
    std::vector<std::string> steps = {"Pay"};
    // Optional so that two cases can be told apart: an empty list is written as [] and accepted,
    // while a reset one leaves the member out and makes the reply unreadable.
    std::optional<std::vector<std::string>> deadlines = std::vector<std::string>{"2027-01-31"};
    std::vector<std::string> missing;
    int facts = 1;
    std::string factLabel = "Amount";

    // Each fact also carries a member called "ignored", so every accepted reply with at least one
    // fact shows that unknown members do no harm. The facts are identical copies; just their
    // number matters.
    std::string json() const
    {
        std::string text = "{\"actionRequired\":" + quoted(action) + ",\"summary\":" + quoted(summary)
            + ",\"nextAction\":\"Pay it.\",\"steps\":" + textArray(steps);
        if (deadlines)
            text += ",\"deadlines\":" + textArray(*deadlines);
        text += ",\"missingInformation\":" + textArray(missing) + ",\"usefulInformation\":[";
        for (int i = 0; i < facts; ++i)
            text += std::string(i ? "," : "") + "{\"label\":" + quoted(factLabel)
                + ",\"value\":\"1\",\"evidence\":\"p. 1\",\"ignored\":true}";
        return text + "]}";
    }
};

// Repeats a text of several bytes, which the std::string constructor used elsewhere can't do, as
// it repeats a single char.
std::string repeated(const std::string& piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The message an analysis reply is refused with; empty when it is accepted.
std::string analysisOutcome(const std::string& reply)
{
    // Turns the result into one string, so that accepted and refused replies can be compared in
    // the same table.
    const auto result = analysisFromReply(reply);
    return result.ok() ? std::string() : result.error().message;
}

TEST(DocumentReplyTest, AnalysisRepliesAndTheirMessages)
{
    const std::string good = Analysis().json();
    Analysis maybe;
    maybe.action = "maybe";
    Analysis noDeadlines;
    noDeadlines.deadlines.reset();
    Analysis thirtySteps;
    // Both limits are reached at once: 30 steps of 2,000 characters. That is about 60,000 bytes,
    // still below the bound of 80,000 for the whole reply, so the size check does not get in the
    // way.
    thirtySteps.steps.assign(30, std::string(2000, 's'));
    Analysis thirtyOneSteps;
    // The steps are one character long, so just their number is over the limit.
    thirtyOneSteps.steps.assign(31, "s");
    Analysis longStep;
    longStep.steps = {std::string(2001, 's')};
    Analysis fortyFacts;
    fortyFacts.facts = 40;
    Analysis fortyOneFacts;
    fortyOneFacts.facts = 41;
    // "é" as e and a combining accent is one character of three bytes.
    Analysis accentedSummary;
    // 4,000 such characters take 12,000 bytes and 8,000 code points. That this is accepted and one
    // more is refused shows that the limit counts neither bytes nor code points.
    accentedSummary.summary = repeated("e\u0301", 4000);
    Analysis longAccentedSummary;
    longAccentedSummary.summary = repeated("e\u0301", 4001);
    Analysis longLabel;
    longLabel.factLabel = std::string(121, 'l');
    Analysis longMissing;
    longMissing.missing = {std::string(2001, 'm')};
    // Empties everything that can be empty. It is accepted, so the limits are upper bounds and a
    // reply with nothing to report is valid.
    Analysis empty;
    empty.summary.clear();
    empty.steps.clear();
    empty.deadlines = std::vector<std::string>{};
    empty.facts = 0;

    const std::string unreadable = msg::unreadableMessage;
    const std::string tooLarge = msg::analysisTooLargeMessage;
    struct Case {
        const char* what;
        std::string reply;
        std::string message;
    };
    // The two size rows pad a good reply with spaces. Trimmed, both would be the same short
    // object, so the refusal at 80,001 shows that the bound applies to the reply as received. A
    // fence is removed only when it encloses the whole trimmed reply and its opening and closing
    // marks are on lines of their own ended by LF; text before or after it makes the reply
    // unreadable.
    const std::vector<Case> cases = {
        {"bare object", good, ""},
        {"blank lines around", "\n\n  " + good + "\r\n\n\t", ""},
        {"exactly 80,000 bytes", good + std::string(80'000 - good.size(), ' '), ""},
        {"80,001 bytes", good + std::string(80'001 - good.size(), ' '), msg::oversizedMessage},
        {"fenced with a language tag", "```json\n" + good + "\n```", ""},
        {"fenced inside white space", "\n ```\n" + good + "\n``` \n", ""},
        {"a sentence before the fence", "Here it is:\n```json\n" + good + "\n```", unreadable},
        {"a sentence after the fence", "```json\n" + good + "\n```\nDone.", unreadable},
        {"fence on one line", "```" + good + "```", unreadable},
        {"fence with CR LF line ends only", "```json\r\n" + good + "\r\n```", unreadable},
        {"trailing text", good + " ok", unreadable},
        {"an array", "[" + good + "]", unreadable},
        {"action maybe", maybe.json(), unreadable},
        {"no deadlines", noDeadlines.json(), unreadable},
        {"empty texts and lists", empty.json(), ""},
        {"30 steps of 2,000 characters", thirtySteps.json(), ""},
        {"31 steps", thirtyOneSteps.json(), tooLarge},
        {"a step of 2,001 characters", longStep.json(), tooLarge},
        {"40 useful facts", fortyFacts.json(), ""},
        {"41 useful facts", fortyOneFacts.json(), tooLarge},
        {"4,000 accented characters", accentedSummary.json(), ""},
        {"4,001 accented characters", longAccentedSummary.json(), tooLarge},
        {"a fact label of 121 characters", longLabel.json(), tooLarge},
        {"missing information of 2,001 characters", longMissing.json(), tooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(analysisOutcome(c.reply), c.message) << c.what;

    // Decodes a reply at its limits from inside a fence and looks at the content, which the table
    // does not: the steps are neither cut nor merged, and a fact's evidence is kept.
    const auto decoded = analysisFromReply("```\n" + thirtySteps.json() + "\n```");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().steps.size(), 30u) << "returned unchanged";
    EXPECT_EQ(decoded.value().usefulInformation.front().evidence, "p. 1");
}

// Both are well-formed UUIDs, but the tests offer just the first as a selected fact. The second
// therefore gets past decoding and fails the later check, with another message than a factID that
// is no UUID at all.
const char* const factA = "11111111-2222-3333-4444-555555555555";
const char* const factB = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// Builds one form answer as text. The numbers are strings that go into the JSON unquoted, so a
// test can give an exact decimal such as 0.0099 or, by adding quotation marks, a value of the
// wrong type.
struct Answer {
    std::optional<std::string> fieldID = std::string("p0-a1");
    // Takes precedence over fieldID and writes an explicit null. With fieldID reset instead, the
    // member is left out; the table shows that both count as an answer without a field.
    bool nullFieldID = false;
    std::string label = "Name";
    std::string factID = factA;
    std::string page = "1";
    std::string x = "0.1", y = "0.1", width = "0.3", height = "0.05";

    std::string json() const
    {
        std::string text = "{";
        if (nullFieldID)
            text += "\"fieldID\":null,";
        else if (fieldID)
            text += "\"fieldID\":" + quoted(*fieldID) + ",";
        return text + "\"label\":" + quoted(label) + ",\"factID\":" + quoted(factID) + ",\"page\":" + page
            + ",\"x\":" + x + ",\"y\":" + y + ",\"width\":" + width + ",\"height\":" + height + "}";
    }
};

std::string reply(const std::vector<Answer>& answers)
{
    std::string text = "{\"fields\":[";
    for (std::size_t i = 0; i < answers.size(); ++i)
        text += (i ? "," : "") + answers[i].json();
    return text + "]}";
}

// A form with two fillable fields on page 1. The default Answer names the first of them and has
// the same box.
DocumentExtraction formExtraction(std::int64_t pages)
{
    DocumentExtraction extraction;
    extraction.pageCount = pages;
    extraction.fields
        = {{"p0-a1", "Name", 1, 0.1, 0.1, 0.3, 0.05, true}, {"p0-a2", "Address", 1, 0.1, 0.2, 0.3, 0.05, true}};
    return extraction;
}

TEST(DocumentReplyTest, FormAnswerRepliesAndTheirMessages)
{
    const std::vector<DocumentFact> selected = {{*Uuid::fromString(factA), "Name", "Aki", "User-provided", Date()}};
    const DocumentExtraction form = formExtraction(1);
    // Has a page but no fields, so answers may place boxes freely on it, while an answer that
    // names a field is refused.
    DocumentExtraction flat;
    flat.pageCount = 1;
    // Keeps the default page count. A box on page 1 is still accepted for it, although page 2 of a
    // form with one page is refused.
    DocumentExtraction noPages;

    // Applies one change to a fresh default answer and returns it, so a table row shows nothing
    // but what differs from an accepted answer.
    const auto with = [](auto change) {
        Answer answer;
        change(answer);
        return answer;
    };
    const Answer good;
    const Answer second = with([](Answer& a) { a.fieldID = "p0-a2"; });
    const Answer boxed = with([](Answer& a) { a.fieldID.reset(); });

    const std::string invalid = msg::invalidFieldsMessage;
    const std::string unknown = msg::unknownFieldMessage;
    struct Case {
        const char* what;
        std::string reply;
        // Points to one of the extractions above, which must outlive the table; rows share them
        // instead of holding copies.
        const DocumentExtraction* extraction;
        std::string message;
    };
    // Limits are tested on both sides. A box may touch the page's edge, as 0.5 + 0.5 = 1 passes,
    // but 0.6 + 0.5 = 1.1 is refused. No answers and 81 answers give the same message. The 80
    // accepted boxes are all identical, so repetition is refused for named fields and not for free
    // boxes. One bad answer refuses the whole reply, even after good ones.
    const std::vector<Case> cases = {
        {"two answers", reply({good, second}), &form, ""},
        {"no answers", "{\"fields\": []}", &form, msg::noUsableFieldsMessage},
        {"81 answers", reply(std::vector<Answer>(81, boxed)), &flat, msg::noUsableFieldsMessage},
        {"80 answers", reply(std::vector<Answer>(80, boxed)), &flat, ""},
        {"no fields member", "{\"answers\":[]}", &form, msg::unreadableMessage},
        {"factID that is no UUID", reply({with([](Answer& a) { a.factID = "A"; })}), &form, msg::unreadableMessage},
        {"page as text", reply({with([](Answer& a) { a.page = "\"1\""; })}), &form, msg::unreadableMessage},
        {"fact not selected", reply({with([](Answer& a) { a.factID = factB; })}), &form, invalid},
        {"label of 121 characters", reply({with([](Answer& a) { a.label = std::string(121, 'l'); })}), &form, invalid},
        {"label of 120 characters", reply({with([](Answer& a) { a.label = std::string(120, 'l'); })}), &form, ""},
        {"width 0.0099", reply({with([](Answer& a) { a.width = "0.0099"; })}), &form, invalid},
        {"width 0.01", reply({with([](Answer& a) { a.width = "0.01"; })}), &form, ""},
        {"height 0.0079", reply({with([](Answer& a) { a.height = "0.0079"; })}), &form, invalid},
        {"height 0.008", reply({with([](Answer& a) { a.height = "0.008"; })}), &form, ""},
        {"x 0.5 width 0.5", reply({with([](Answer& a) { a.x = "0.5", a.width = "0.5"; })}), &form, ""},
        {"x 0.6 width 0.5", reply({with([](Answer& a) { a.x = "0.6", a.width = "0.5"; })}), &form, invalid},
        {"y 0.95 height 0.1", reply({with([](Answer& a) { a.y = "0.95", a.height = "0.1"; })}), &form, invalid},
        {"negative y", reply({with([](Answer& a) { a.y = "-0.01"; })}), &form, invalid},
        {"page 2 of 1", reply({with([](Answer& a) { a.page = "2"; })}), &form, invalid},
        {"page 0", reply({with([](Answer& a) { a.page = "0"; })}), &form, invalid},
        {"page 1 of none", reply({boxed}), &noPages, ""},
        {"same field twice", reply({good, good}), &form, unknown},
        {"unknown field", reply({with([](Answer& a) { a.fieldID = "p0-a9"; })}), &form, unknown},
        {"field on a flat form", reply({good}), &flat, unknown},
        {"box on a form with fields", reply({good, boxed}), &form, msg::drawOverFieldsMessage},
        {"null field on a form with fields", reply({with([](Answer& a) { a.nullFieldID = true; })}), &form,
            msg::drawOverFieldsMessage},
        {"a bad answer after good ones", reply({good, second, with([](Answer& a) { a.y = "-1"; })}), &form, invalid},
        {"fenced", "```json\n" + reply({good}) + "\n```", &form, ""},
    };
    for (const Case& c : cases) {
        const auto result = fillsFromReply(c.reply, *c.extraction, selected);
        EXPECT_EQ(result.ok() ? std::string() : result.error().message, c.message) << c.what;
    }

    // The answers are given in the reverse of the form's field order, so the checks below can tell
    // reply order from field order.
    const auto fills = fillsFromReply(reply({second, good}), form, selected);
    ASSERT_TRUE(fills.ok());
    ASSERT_EQ(fills.value().size(), 2u);
    EXPECT_EQ(fills.value()[0].fieldID, "p0-a2") << "in reply order";
    EXPECT_EQ(fills.value()[1].label, "Name");
    // Fills get their identities while being decoded, so two from the same reply must differ as
    // well.
    EXPECT_NE(fills.value()[0].id, fills.value()[1].id);
}

TEST(DocumentReplyTest, ProposalsEncodedAgainPassTheSameChecks)
{
    const std::vector<DocumentFact> selected = {{*Uuid::fromString(factA), "Name", "Aki", "", Date()}};
    const auto fills = fillsFromReply(reply({Answer()}), formExtraction(1), selected);
    ASSERT_TRUE(fills.ok());
    // Writes accepted fills back in the shape of a reply, so that proposals can go through
    // fillsFromReply a second time.
    const auto encoded = encodeFillsAsReply(fills.value());
    ASSERT_TRUE(encoded.ok());
    // Calling rfind with position 0 tests whether the text starts with this prefix. As fieldID
    // comes first, it also shows that no fill identity is written ahead of it.
    EXPECT_EQ(encoded.value().rfind("{\"fields\":[{\"fieldID\":\"p0-a1\"", 0), 0u);
    const auto again = fillsFromReply(encoded.value(), formExtraction(1), selected);
    ASSERT_TRUE(again.ok());
    // Compares the fact and not the whole fill, because the second decoding gives the fill a new
    // identity and == would fail.
    EXPECT_EQ(again.value().front().factID, fills.value().front().factID);
    // The encoded text holds just the fact's identity. With an empty selection that identity
    // matches nothing, so the same reply that passed above is now refused.
    EXPECT_FALSE(fillsFromReply(encoded.value(), formExtraction(1), {}).ok()) << "the facts must be supplied again";
}

} // namespace documentreplytest
} // namespace quillfen
