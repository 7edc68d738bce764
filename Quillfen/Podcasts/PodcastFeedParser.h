#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "core/Date.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// Turns the bytes of a podcast feed (RSS 0.9x, 1.0 and 2.0, Atom 0.3 and 1.0) into the show's title,
// author, cover and its playable episodes, newest first. Each field is read from the feed's own element
// (RSS's or Atom's) where it has one, and from the podcast and media vocabularies (iTunes, Media RSS,
// Dublin Core) only where it has none; nothing inside an Atom entry's source belongs to the entry.
// Relative addresses are resolved against xml:base and the feed's own address.
// A document that is not well-formed keeps what was read before the last item the reading entered; the
// rest is read again leniently (HTML entities that XML does not know decoded, a bare "&" taken as text),
// each item on its own, a damaged one left out: a document without its last end tags reads whole. Fails with
// `invalidFeed` when nothing readable remains, and always when the document nests deeper
// than `maximumDepth`, has an entity that expands past `entityExpansionLimit` or is longer than `maximumExpandedLength`
// once its entities are expanded; fails with `noPlayableEpisodes` when no item has an http(s) audio address. A tag with
// more than `maximumAttributes` attributes, or a document type declaration that declares attributes, fails it too: the
// work of the whole reading grows with the document's length alone, whatever it holds. An address longer than
// `longestAddress`, as written or once resolved, is no address, and an xml:base that long is no base. External entities
// are never resolved (a reference to one gives nothing) and nothing but the given bytes is read.
class PodcastFeedParser {
public:
    static constexpr int maximumDepth = 256;
    // The characters one reference to an entity may expand to.
    static constexpr int entityExpansionLimit = 65536;
    // The length of the whole document with every entity reference expanded, at most: as long as the
    // longest feed that is downloaded. Checked before any reference is expanded.
    static constexpr std::uint64_t maximumExpandedLength = 32u * 1024u * 1024u;
    // The attributes one tag may carry, namespace declarations included.
    static constexpr std::size_t maximumAttributes = 128;
    // The longest address (in characters) of an episode, a cover or a base.
    static constexpr std::size_t longestAddress = 8192;

    // `feedURL` is where the feed was fetched from: the base of its relative addresses. Once `cancellation`
    // is cancelled the reading stops soon and fails with `invalidFeed`.
    static Result<ParsedPodcastFeed, PodcastCatcherError> parse(
        std::string_view data, std::string_view feedURL = {}, const CancellationToken& cancellation = {});

    // The local part of an element name, lower case: itunes:image gives "image", pubDate "pubdate".
    static std::string localName(std::string_view name);
    // RFC 822 dates of RSS ("Tue, 10 Jun 2003 04:00:00 GMT", with or without weekday and seconds, full
    // names, two-digit years, numeric, named and military zones) and RFC 3339 / W3C dates of Atom and
    // Dublin Core (any fraction, lower-case "t" and "z", no seconds, a date alone); nothing for any other
    // text. A date without a zone is taken as UTC.
    static std::optional<Date> parseDate(std::string_view text);
    // Seconds ("3600", "3600.5"), "m:s" or "h:m:s" (pieces that are not numbers are skipped); nothing
    // for any other text and for values that are not finite.
    static std::optional<double> parseDuration(std::string_view text);
    // Plain text from a description's HTML: tags become spaces (inline ones nothing), script and style
    // bodies and comments are removed, HTML character references are decoded, white space runs become
    // one space.
    static std::string cleanHTML(std::string_view html);
};

} // namespace quillfen
