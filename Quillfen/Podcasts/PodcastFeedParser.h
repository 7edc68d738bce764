#pragma once

#include "Quillfen/Podcasts/PodcastRecords.h"
#include "core/Date.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// Turns the bytes of an RSS 2.0 or Atom feed into the show's title, author, cover and its playable
// episodes, newest first. Element names are matched by their local part, whatever the prefix; nothing
// is validated. Fails with `invalidFeed` when the body is not well-formed XML (also an unknown entity,
// an external entity, a document nested deeper than `maximumDepth`, an entity that expands past
// `entityExpansionLimit` or a document longer than `maximumExpandedLength` once its entities are
// expanded) and with `noPlayableEpisodes` when no item has an http(s) audio address.
// External entities are never resolved and nothing but the given bytes is read.
class PodcastFeedParser {
public:
    static constexpr int maximumDepth = 256;
    // The characters one reference to an entity may expand to.
    static constexpr int entityExpansionLimit = 65536;
    // The length of the whole document with every entity reference expanded, at most: as long as the
    // longest feed that is downloaded. Checked before any reference is expanded.
    static constexpr std::uint64_t maximumExpandedLength = 32u * 1024u * 1024u;

    static Result<ParsedPodcastFeed, PodcastCatcherError> parse(std::string_view data);

    // The local part of an element name, lower case: itunes:image gives "image", pubDate "pubdate".
    static std::string localName(std::string_view name);
    // RFC 822 dates of RSS ("Tue, 10 Jun 2003 04:00:00 GMT", numeric zones too) and RFC 3339 dates of
    // Atom, with or without milliseconds; nothing for any other text.
    static std::optional<Date> parseDate(std::string_view text);
    // Seconds ("3600", "3600.5"), "m:s" or "h:m:s" (pieces that are not numbers are skipped); nothing
    // for any other text and for values that are not finite.
    static std::optional<double> parseDuration(std::string_view text);
    // Plain text from a description: tags become spaces, a few entities are decoded, white space runs
    // become one space.
    static std::string cleanHTML(std::string_view html);
};

} // namespace quillfen
