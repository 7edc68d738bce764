/*
 * Turns personal facts into a readable text file and back. Rendering writes the header and then
 * one block per fact, a "## " line with its id followed by four labelled lines. Parsing splits the
 * text at those headings, reads each block with parseBlock() and then checks lengths, duplicates
 * and the number of facts. The first problem rejects the whole text, so a caller gets either the
 * complete list or an error.
 */
#include "Quillfen/Documents/PersonalInformation.h"

#include "Quillfen/Documents/DocumentReviewPage.h"
#include "Quillfen/Documents/DocumentText.h"
#include "core/Iso8601.h"

#include <array>
#include <optional>
#include <set>

namespace quillfen {

namespace pi = personalinformation;

namespace {

// Matches are taken from left to right without overlap. `from` must not be empty, since the search
// would then not move forward.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, start)) {
        result.append(text.substr(start, found - start));
        result.append(to);
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// The pieces are views into `text`, which must outlive them. There is one piece more than there
// are separators, so even empty text gives one empty piece and front() is valid.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// Reads one block whose "## " was already removed by the split, so its first line must be the bare
// id. The labelled lines may come in any order, but each must appear exactly once.
Result<DocumentFact, DocumentError> parseBlock(std::string_view block)
{
    const std::vector<std::string_view> lines = documenttext::splitAtLineBreaks(block);
    const std::optional<Uuid> id = Uuid::fromString(lines.front());
    if (!id)
        return Failure(DocumentError{pi::headingMessage});

    // The position of a prefix is also its slot in `texts`, so the order here must match the
    // indexes used for the date and the returned fact.
    static constexpr std::array<std::string_view, 4> prefixes = {"Field: ", "Value: ", "Source: ", "Updated: "};
    std::array<std::optional<std::string>, 4> texts;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        // The blank line written between two facts ends up in the earlier block, so blank lines
        // have to be accepted.
        if (documenttext::trimWhiteSpace(line).empty())
            continue;
        bool matched = false;
        for (std::size_t key = 0; key < prefixes.size(); ++key) {
            if (line.substr(0, prefixes[key].size()) != prefixes[key])
                continue;
            if (texts[key])
                return Failure(DocumentError{pi::formatMessage});
            // Keeps what follows the prefix as it is, so spaces around a value survive.
            texts[key] = std::string(line.substr(prefixes[key].size()));
            matched = true;
            break;
        }
        if (!matched)
            return Failure(DocumentError{pi::formatMessage});
    }
    for (const auto& text : texts) {
        if (!text)
            return Failure(DocumentError{pi::formatMessage});
    }
    const std::optional<Date> updated = parseIso8601(*texts[3]);
    if (!updated)
        return Failure(DocumentError{pi::formatMessage});
    return DocumentFact{*id, *texts[0], *texts[1], *texts[2], *updated};
}

} // namespace

// Line breaks inside a fact are replaced because one in a value could start a line that reads as
// another key or as a new "## " heading.
std::string personalFactBlock(const DocumentFact& fact)
{
    std::string block = "## " + fact.id.toString() + "\n";
    block += "Field: " + documenttext::replacingLineBreaks(fact.label) + "\n";
    block += "Value: " + documenttext::replacingLineBreaks(fact.value) + "\n";
    block += "Source: " + documenttext::replacingLineBreaks(fact.source) + "\n";
    block += "Updated: " + formatIso8601(fact.updatedAt) + "\n";
    return block;
}

std::string renderPersonalInformation(const std::vector<DocumentFact>& facts)
{
    std::string text = pi::header;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        // The block before already ends its last line, so this adds one blank line between facts
        // and none after the last.
        if (i > 0)
            text += "\n";
        text += personalFactBlock(facts[i]);
    }
    return text;
}

Result<std::vector<DocumentFact>, DocumentError> parsePersonalInformation(std::string_view original)
{
    // Checked on the raw bytes, before the text is copied and split.
    if (original.size() > personalInformationByteLimit)
        return Failure(DocumentError{pi::tooLargeMessage});
    // Headings are found by "\n## ", and the pieces point into this string, so it must live until
    // the loop below is done.
    const std::string text = replacingAll(original, "\r\n", "\n");
    const std::vector<std::string_view> pieces = splitAt(text, "\n## ");
    // What stands before the first heading must be the header apart from surrounding white space.
    // A text with nothing more than the header gives an empty list.
    if (documenttext::trimWhiteSpaceAndLineBreaks(pieces.front())
        != documenttext::trimWhiteSpaceAndLineBreaks(pi::header))
        return Failure(DocumentError{pi::formatMessage});

    std::vector<DocumentFact> facts;
    std::set<Uuid> identities;
    for (std::size_t index = 1; index < pieces.size(); ++index) {
        Result<DocumentFact, DocumentError> parsed = parseBlock(pieces[index]);
        if (!parsed)
            return Failure(parsed.error());
        DocumentFact fact = std::move(parsed).value();
        const std::size_t labelLength = documenttext::characterCount(fact.label);
        const std::size_t valueLength = documenttext::characterCount(fact.value);
        // Lengths count characters, not bytes. The number of facts is compared before this one is
        // added, so a list of exactly the maximum passes and the next fact fails.
        const bool valid = labelLength >= 1 && labelLength <= pi::maximumLabelLength && valueLength >= 1
            && valueLength <= pi::maximumValueLength && !identities.contains(fact.id)
            && facts.size() < pi::maximumFacts;
        if (!valid)
            return Failure(DocumentError{pi::invalidFactMessage});
        identities.insert(fact.id);
        facts.push_back(std::move(fact));
    }
    return facts;
}

} // namespace quillfen
