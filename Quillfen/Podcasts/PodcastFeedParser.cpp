#include "Quillfen/Podcasts/PodcastFeedParser.h"

#include "Quillfen/Podcasts/PodcastFeedText.h"
#include "core/Base64.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <expat.h>

namespace quillfen {

namespace {

using namespace podcast_feed_text;

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The vocabularies a feed's elements come from, by namespace.
enum class Vocabulary { none, rss, atom, atom03, itunes, media, dc, dcterms, content, rssEnclosure, rdf, xhtml, other };

// RSS's and Atom's own elements: those of the feed formats, and elements without a namespace.
bool isCore(Vocabulary vocabulary)
{
    return vocabulary == Vocabulary::none || vocabulary == Vocabulary::rss || vocabulary == Vocabulary::atom
        || vocabulary == Vocabulary::atom03;
}

bool isAtom(Vocabulary vocabulary)
{
    return vocabulary == Vocabulary::atom || vocabulary == Vocabulary::atom03;
}

Vocabulary vocabularyOf(const QString& namespaceURI)
{
    if (namespaceURI.isEmpty()) {
        return Vocabulary::none;
    }
    QString uri = namespaceURI.trimmed().toLower();
    if (uri.startsWith(QLatin1String("https://"))) {
        uri.replace(0, 8, QStringLiteral("http://"));
    }
    if (uri.endsWith(QLatin1Char('/'))) {
        uri.chop(1);
    }
    static const std::vector<std::pair<QLatin1String, Vocabulary>> known{
        {QLatin1String("http://purl.org/rss/1.0"), Vocabulary::rss},
        {QLatin1String("http://my.netscape.com/rdf/simple/0.9"), Vocabulary::rss},
        {QLatin1String("http://backend.userland.com/rss2"), Vocabulary::rss},
        {QLatin1String("http://blogs.law.harvard.edu/tech/rss"), Vocabulary::rss},
        {QLatin1String("http://www.w3.org/2005/atom"), Vocabulary::atom},
        {QLatin1String("http://purl.org/atom/ns#"), Vocabulary::atom03},
        {QLatin1String("http://www.itunes.com/dtds/podcast-1.0.dtd"), Vocabulary::itunes},
        {QLatin1String("http://search.yahoo.com/mrss"), Vocabulary::media},
        {QLatin1String("http://purl.org/dc/elements/1.1"), Vocabulary::dc},
        {QLatin1String("http://purl.org/dc/terms"), Vocabulary::dcterms},
        {QLatin1String("http://purl.org/rss/1.0/modules/content"), Vocabulary::content},
        {QLatin1String("http://purl.oclc.org/net/rss_2.0/enc#"), Vocabulary::rssEnclosure},
        {QLatin1String("http://www.w3.org/1999/02/22-rdf-syntax-ns#"), Vocabulary::rdf},
        {QLatin1String("http://www.w3.org/1999/xhtml"), Vocabulary::xhtml},
    };
    for (const auto& [name, vocabulary] : known) {
        if (uri == name) {
            return vocabulary;
        }
    }
    return Vocabulary::other;
}

// The vocabulary of a prefix the feed uses without declaring it, by the prefix publishers give it.
Vocabulary vocabularyOfUndeclared(const QString& prefix)
{
    static const std::vector<std::pair<QLatin1String, Vocabulary>> conventional{
        {QLatin1String("itunes"), Vocabulary::itunes}, {QLatin1String("media"), Vocabulary::media},
        {QLatin1String("dc"), Vocabulary::dc}, {QLatin1String("dcterms"), Vocabulary::dcterms},
        {QLatin1String("content"), Vocabulary::content}, {QLatin1String("atom"), Vocabulary::atom},
        {QLatin1String("rdf"), Vocabulary::rdf}, {QLatin1String("enc"), Vocabulary::rssEnclosure},
        {QLatin1String("xhtml"), Vocabulary::xhtml}};
    for (const auto& [name, vocabulary] : conventional) {
        if (prefix.compare(name, Qt::CaseInsensitive) == 0) {
            return vocabulary;
        }
    }
    return Vocabulary::other;
}

// The local part of an element name, lower case (PodcastFeedParser::localName), without leaving Qt's text.
QString localNameOf(QStringView name)
{
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(':')) {
        --end;
    }
    QStringView last = name;
    if (end > 0) {
        const qsizetype colon = name.left(end).lastIndexOf(QLatin1Char(':'));
        last = name.mid(colon + 1, end - colon - 1);
    }
    if (std::all_of(last.begin(), last.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString lowered(last.size(), Qt::Uninitialized);
        for (qsizetype at = 0; at < last.size(); ++at) {
            const char16_t c = last[at].unicode();
            lowered[at] = QChar(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
        }
        return lowered;
    }
    return last.toString().toLower();
}

// The attributes of a start tag as the XML reader hands them over: name and value in turn, in UTF-8.
class Attributes {
public:
    explicit Attributes(const XML_Char** pairs)
        : m_pairs(pairs)
    {
    }

    template <typename Visit> void forEach(Visit visit) const
    {
        for (const XML_Char** pair = m_pairs; *pair != nullptr; pair += 2) {
            visit(std::string_view(pair[0]), std::string_view(pair[1]));
        }
    }

private:
    const XML_Char** m_pairs;
};

// An attribute by its name as written; nothing when it is absent.
std::optional<QString> attribute(const Attributes& attributes, QLatin1String name)
{
    std::optional<QString> found;
    attributes.forEach([&](std::string_view written, std::string_view value) {
        if (!found && written == std::string_view(name.data(), static_cast<std::size_t>(name.size()))) {
            found = qstring(value);
        }
    });
    return found;
}

// An attribute of the RDF or enclosure vocabulary ("rdf:resource"), whatever its prefix.
std::optional<QString> prefixedAttribute(const Attributes& attributes, QLatin1String local)
{
    std::optional<QString> found;
    attributes.forEach([&](std::string_view written, std::string_view value) {
        const std::size_t colon = written.rfind(':');
        if (!found
            && written.substr(colon == std::string_view::npos ? 0 : colon + 1)
                == std::string_view(local.data(), static_cast<std::size_t>(local.size()))) {
            found = qstring(value);
        }
    });
    return found;
}

// The scheme of an address, lower case (podcastURLScheme), from one reading of it.
std::string schemeOf(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const QUrl url(qstring(text), QUrl::StrictMode);
    return url.isValid() ? url.scheme().toLower().toStdString() : std::string();
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

// A web address from a feed: an absolute http(s) address as written, or a relative one resolved against
// `base`; nothing for any other text, and nothing longer than an address can be.
std::optional<std::string> webAddress(const QString& text, const QUrl& base)
{
    const std::string written = text.trimmed().toStdString();
    if (written.empty() || written.size() > PodcastFeedParser::longestAddress) {
        return std::nullopt;
    }
    if (const std::string scheme = schemeOf(written); !scheme.empty()) {
        return isWebScheme(scheme) ? std::optional<std::string>(written) : std::nullopt;
    }
    if (!base.isValid() || base.isRelative()) {
        return std::nullopt;
    }
    const QUrl relative(qstring(written));
    if (!relative.isValid()) {
        return std::nullopt;
    }
    const std::string resolved = base.resolved(relative).toString().toStdString();
    if (resolved.size() > PodcastFeedParser::longestAddress || !isWebScheme(schemeOf(resolved))) {
        return std::nullopt;
    }
    return resolved;
}

// The address of an image given in its start tag: "href" when present (even when it is not a URL),
// else "url".
std::optional<std::string> imageAddress(const Attributes& attributes, const QUrl& base)
{
    if (const auto href = attribute(attributes, QLatin1String("href"))) {
        return webAddress(*href, base);
    }
    return webAddress(attribute(attributes, QLatin1String("url")).value_or(QString()), base);
}

// A value and how much it is preferred: a lower rank replaces a higher one; at the same rank the first
// value stays, or the last one wins where the field says so.
template <typename T> struct Ranked {
    std::optional<T> value;
    int rank = INT_MAX;

    void offer(T candidate, int candidateRank, bool laterWins = false)
    {
        if (candidateRank < rank || (candidateRank == rank && laterWins)) {
            value = std::move(candidate);
            rank = candidateRank;
        }
    }
};

struct DraftEpisode {
    Ranked<QString> guid;
    Ranked<QString> title;
    Ranked<std::string> descriptionText;
    Ranked<std::string> audioURL;
    Ranked<std::string> artworkURL;
    Ranked<Date> publishedAt;
    Ranked<double> duration;
};

// What the text of a captured element is. `base64Media`: the base64 of content of another media type,
// taken as text only when it is text.
enum class TextKind { plain, html, xhtml, base64Plain, base64HTML, base64Media };

// The kind of an Atom text construct or content, from its "type" (Atom 1.0: text, html, xhtml or a media
// type; Atom 0.3: a media type) and Atom 0.3's "mode" (xml, escaped, base64). Atom 1.0 carries content of a
// media type that is neither text nor XML in base64, without a mode.
TextKind textConstructKind(const Attributes& attributes, bool atom03 = false)
{
    const QString type = attribute(attributes, QLatin1String("type")).value_or(QString()).trimmed().toLower();
    const QString mode = attribute(attributes, QLatin1String("mode")).value_or(QString()).trimmed().toLower();
    const bool html = type == QLatin1String("html") || type == QLatin1String("text/html");
    const bool xhtml = type == QLatin1String("xhtml") || type == QLatin1String("application/xhtml+xml");
    if (mode == QLatin1String("base64")) {
        return html || xhtml ? TextKind::base64HTML : TextKind::base64Plain;
    }
    if (mode == QLatin1String("escaped")) {
        return html || xhtml || type.isEmpty() ? TextKind::html : TextKind::plain;
    }
    if (xhtml || (html && !mode.isEmpty())) {
        return TextKind::xhtml;
    }
    if (!atom03 && mode.isEmpty() && type.contains(QLatin1Char('/')) && !html) {
        const QString subtype = type.section(QLatin1Char(';'), 0, 0).trimmed();
        if (subtype.endsWith(QLatin1String("+xml")) || subtype.endsWith(QLatin1String("/xml"))) {
            return TextKind::xhtml; // inline XML: its text
        }
        if (!subtype.startsWith(QLatin1String("text/"))) {
            return TextKind::base64Media;
        }
    }
    return html ? TextKind::html : TextKind::plain;
}

// Whether decoded content is text: UTF-8 without control characters other than white space.
bool isText(std::string_view bytes)
{
    if (!QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8()) {
        return false;
    }
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
    });
}

// Runs of white space as one space, the ends trimmed.
QString collapsedSpace(const QString& text)
{
    return text.simplified();
}

// A person as shown: "Name (email)" where both are given, else the one given.
QString personShown(const QString& name, const QString& email)
{
    return email.isEmpty() ? name : name + QStringLiteral(" (") + email + QLatin1Char(')');
}

// A person written as an address, "editor@example.com (Name)" or "Name <editor@example.com>", shown as
// "Name (editor@example.com)"; "Name <page>" shows the name; any other text is shown as it is.
QString personText(const QString& text)
{
    const QString value = collapsedSpace(text);
    const qsizetype open = value.indexOf(QLatin1Char('('));
    if (open > 0 && value.endsWith(QLatin1Char(')')) && value.left(open).contains(QLatin1Char('@'))) {
        const QString name = value.mid(open + 1, value.size() - open - 2).trimmed();
        return name.isEmpty() ? value : personShown(name, value.left(open).trimmed());
    }
    const qsizetype angle = value.indexOf(QLatin1Char('<'));
    if (angle > 0 && value.endsWith(QLatin1Char('>'))) {
        const QString inside = value.mid(angle + 1, value.size() - angle - 2).trimmed();
        const QString name = value.left(angle).trimmed();
        return inside.contains(QLatin1Char('@')) ? personShown(name, inside) : name;
    }
    return value;
}

// Which field an element's text fills.
enum class Field {
    itemTitle,
    itemDescription,
    itemID,
    itemDate,
    itemDuration,
    itemEnclosureAddress,
    channelTitle,
    channelAuthor,
    channelEditor,
    channelArtworkAddress
};

// The element whose text is being collected, with everything inside it.
struct Capture {
    Field field;
    int rank = 0;
    int depth = 0;
    TextKind kind = TextKind::plain;
    bool laterWins = false;
    bool opaqueID = false; // a guid that says it is no address
    QUrl base;
    bool explicitBase = false;
    std::string text; // the character data of the element and its descendants (a plain or base64 text), UTF-8
    std::string markup; // the same with the descendants' tags, the text escaped for XHTML (HTML and XHTML)
    // An Atom person's name and email, inside an author element; the one being read.
    std::optional<QString> name;
    std::optional<QString> email;
    std::size_t partStart = 0;
    int partDepth = -1;
    bool partIsEmail = false;
    bool atomID = false; // an Atom entry's id, resolved against the feed's address too
    // An element whose text could not win over what the field already holds: read past, its text neither
    // collected nor converted.
    bool discarded = false;

    // Whether the text is read from `markup` rather than `text`: only the one is collected.
    bool isMarkup() const { return kind == TextKind::html || kind == TextKind::xhtml; }
};

struct Frame {
    Vocabulary vocabulary = Vocabulary::none;
    QString local;
    QUrl base;
    bool explicitBase = false;
    int namespaces = 0; // how many declarations the element made
};

// The scope every item read on its own is read in.
struct Part {
    std::size_t declarations = 0; // the namespace declarations in scope
    QUrl base;
    bool explicitBase = false;
};

// Whether a tag's name is one the text is cut into items at: an item or entry of any prefix, its name of
// ASCII letters, digits and ":_-." alone.
bool isItemTagName(std::string_view name)
{
    if (std::any_of(name.begin(), name.end(), [](char c) {
            return !(std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' || c == '.');
        })) {
        return false;
    }
    const std::size_t colon = name.rfind(':');
    const std::string_view local = name.substr(colon == std::string_view::npos ? 0 : colon + 1);
    return local == "item" || local == "entry";
}

// The text escaped for XHTML as Qt's toHtmlEscaped does it.
void appendHTMLEscaped(std::string& out, std::string_view text)
{
    std::size_t copied = 0;
    for (std::size_t at = text.find_first_of("<>&\""); at != std::string_view::npos;
         at = text.find_first_of("<>&\"", at + 1)) {
        out.append(text.substr(copied, at - copied));
        switch (text[at]) {
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '&':
            out.append("&amp;");
            break;
        default:
            out.append("&quot;");
            break;
        }
        copied = at + 1;
    }
    out.append(text.substr(copied));
}

class FeedHandler {
public:
    explicit FeedHandler(QUrl feedURL)
        : m_feedURL(std::move(feedURL))
    {
    }

    void startElement(std::string_view writtenName, const Attributes& attributes)
    {
        const QString qualifiedName = qstring(writtenName);
        const int declared = declareNamespaces(attributes);
        noteItemTag(writtenName, declared);
        if (m_diverged) {
            return;
        }
        const qsizetype colon = qualifiedName.lastIndexOf(QLatin1Char(':'));
        Frame frame;
        frame.local = localNameOf(qualifiedName);
        frame.vocabulary = resolvedVocabulary(colon > 0 ? qualifiedName.left(colon) : QString());
        frame.namespaces = declared;
        const Frame* parent = m_frames.empty() ? nullptr : &m_frames.back();
        if (parent) {
            frame.base = parent->base;
            frame.explicitBase = parent->explicitBase;
        } else if (m_part) {
            // The element that stands for the channel around an item read on its own.
            frame.base = m_part->base;
            frame.explicitBase = m_part->explicitBase;
        } else {
            frame.base = m_feedURL;
        }
        if (const auto base = attribute(attributes, QLatin1String("xml:base"))) {
            const QUrl written(base->trimmed());
            frame.base = frame.base.isValid() ? frame.base.resolved(written) : written;
            frame.explicitBase = true;
            // Every relative address inside would be at least as long.
            constexpr auto longest = static_cast<qsizetype>(PodcastFeedParser::longestAddress);
            if (base->size() > longest || frame.base.toString().size() > longest) {
                frame.base = QUrl();
            }
        }
        if (m_frames.empty() && !m_part) {
            m_atomDocument = frame.local == QLatin1String("feed");
        }
        m_frames.push_back(frame);
        const int depth = static_cast<int>(m_frames.size());

        if (m_capture) {
            if (m_capture->discarded) {
                return;
            }
            if (m_capture->isMarkup()) {
                m_capture->markup.append("<").append(frame.local.toStdString()).append(">");
            }
            const bool isName = frame.local == QLatin1String("name") && !m_capture->name;
            const bool isEmail = frame.local == QLatin1String("email") && !m_capture->email;
            if (m_capture->field == Field::channelAuthor && m_capture->partDepth < 0 && (isName || isEmail)
                && depth == m_capture->depth + 1) {
                m_capture->partDepth = depth;
                m_capture->partStart = m_capture->text.size();
                m_capture->partIsEmail = isEmail;
            }
            return;
        }
        if (m_sourceDepth >= 0) {
            return;
        }
        const Frame& element = m_frames.back();
        if (m_itemDepth < 0) {
            if (isCore(element.vocabulary)
                && (element.local == QLatin1String("item") || element.local == QLatin1String("entry"))) {
                m_itemDepth = depth;
                m_draft = DraftEpisode{};
                if (const auto about = prefixedAttribute(attributes, QLatin1String("about"))) {
                    offerID(*about, 3, false, false, element);
                }
                return;
            }
            channelStart(element, attributes, depth);
            return;
        }
        if (isAtom(element.vocabulary) && element.local == QLatin1String("source")) {
            m_sourceDepth = depth;
            return;
        }
        itemStart(element, attributes, depth);
    }

    // A run of character data, in UTF-8.
    void characters(std::string_view text)
    {
        if (!m_capture || m_capture->discarded) {
            return;
        }
        if (m_capture->kind == TextKind::xhtml) {
            appendHTMLEscaped(m_capture->markup, text);
        } else if (m_capture->kind == TextKind::html) {
            m_capture->markup.append(text);
        } else {
            m_capture->text.append(text);
        }
    }

    void endElement()
    {
        if (m_frames.empty()) {
            return;
        }
        const int depth = static_cast<int>(m_frames.size());
        if (m_capture && depth == m_capture->depth) {
            finishCapture();
        } else if (m_capture && m_capture->discarded) {
            // Read past, as its start was.
        } else if (m_capture) {
            if (m_capture->isMarkup()) {
                m_capture->markup.append("</").append(m_frames.back().local.toStdString()).append(">");
            }
            if (depth == m_capture->partDepth) {
                (m_capture->partIsEmail ? m_capture->email : m_capture->name)
                    = qstring(std::string_view(m_capture->text).substr(m_capture->partStart));
                m_capture->partDepth = -1;
            }
        } else if (depth == m_sourceDepth) {
            m_sourceDepth = -1;
        } else if (depth == m_itemDepth) {
            finishEpisode();
        }
        undeclareNamespaces(static_cast<std::size_t>(m_frames.back().namespaces));
        m_frames.pop_back();
    }

    // The start of a part of the document read on its own (an item, behind an element that stands for
    // the channel), after the reading of an earlier part failed: what that part left open is dropped, the
    // channel and the finished episodes stay. Every part is read in the scope where the first reading
    // stopped, at the first item: its namespaces and its base.
    // A reading that stopped at an item tag keeps the episodes finished before that tag; one that read
    // every item of the text to its end, or failed inside the last item it entered, keeps them all.
    void beginPart()
    {
        if (!m_part) {
            m_part = m_scope ? *m_scope : scopeHere();
        }
        if (m_lastInStep && !m_continuing) {
            // After a whole reading: what follows its last item in step is read again, part by part.
            m_episodes.resize(m_lastInStep->episodes);
        }
        m_continuing = true;
        m_inStepDepth = 1; // behind the element that stands for the channel
        m_itemTags = 0;
        m_lastInStep.reset();
        m_diverged = false;
        m_frames.clear();
        undeclareNamespaces(m_declarations.size() - m_part->declarations);
        m_capture.reset();
        m_itemDepth = -1;
        m_sourceDepth = -1;
        m_draft = DraftEpisode{};
    }

    ParsedPodcastFeed result()
    {
        std::stable_sort(m_episodes.begin(), m_episodes.end(), [](const PodcastEpisode& a, const PodcastEpisode& b) {
            if (!a.publishedAt) {
                return false;
            }
            return !b.publishedAt || a.publishedAt->sinceReference > b.publishedAt->sinceReference;
        });
        ParsedPodcastFeed feed;
        feed.title = m_channelTitle.value
            ? m_channelTitle.value->toStdString()
            : QCoreApplication::translate("PodcastFeedParser", "Untitled Podcast").toStdString();
        feed.author = m_channelAuthor.value.value_or(QString()).toStdString();
        feed.artworkURL = m_channelArtworkURL.value;
        feed.episodes = std::move(m_episodes);
        return feed;
    }

    bool hasEpisodes() const { return !m_episodes.empty(); }

    // Where the reading of a text can go on item by item: the index, among the item tags of the text that
    // was read, of the last one that stood where the first one did (not inside another item); nothing when
    // the reading met no item tag.
    std::optional<std::size_t> lastItemInStep() const
    {
        return m_lastInStep ? std::optional<std::size_t>(m_lastInStep->tag) : std::nullopt;
    }

    // Whether a reading of parts met an item tag that stood inside what the part before it left open: the
    // reading stops there, as each part is read on its own.
    bool diverged() const { return m_diverged; }

private:
    // The namespace declarations of an element, each prefix's vocabulary found once, as it is declared.
    int declareNamespaces(const Attributes& attributes)
    {
        int count = 0;
        attributes.forEach([&](std::string_view name, std::string_view value) {
            QString prefix;
            if (name.starts_with("xmlns:")) {
                prefix = qstring(name.substr(6));
            } else if (name != "xmlns") {
                return;
            }
            m_inScope[prefix].push_back(vocabularyOf(qstring(value)));
            m_declarations.push_back(std::move(prefix));
            ++count;
        });
        return count;
    }

    // Drops the last `count` declarations.
    void undeclareNamespaces(std::size_t count)
    {
        for (; count > 0; --count) {
            const auto scope = m_inScope.find(m_declarations.back());
            scope->pop_back();
            if (scope->empty()) {
                m_inScope.erase(scope);
            }
            m_declarations.pop_back();
        }
    }

    Vocabulary resolvedVocabulary(const QString& prefix) const
    {
        if (const auto scope = m_inScope.constFind(prefix); scope != m_inScope.constEnd()) {
            return scope->back();
        }
        return prefix.isEmpty() ? Vocabulary::none : vocabularyOfUndeclared(prefix);
    }

    const Frame& parentFrame() const { return m_frames[m_frames.size() - 2]; }

    // The scope of what is read on its own, from the elements open now.
    Part scopeHere() const
    {
        Part scope;
        scope.declarations = m_declarations.size();
        if (!m_frames.empty()) {
            scope.base = m_frames.back().base;
            scope.explicitBase = m_frames.back().explicitBase;
        } else {
            scope.base = m_feedURL;
        }
        return scope;
    }

    // An element named as the item starts that the text is cut into are (itemStarts): counted, and the
    // scope of the first one kept, before the element's own declarations and frame.
    void noteItemTag(std::string_view name, int declared)
    {
        if (!isItemTagName(name)) {
            return;
        }
        const std::size_t beneath = m_frames.size();
        if (m_itemTags == 0 && !m_continuing) {
            Part scope = scopeHere();
            scope.declarations -= static_cast<std::size_t>(declared);
            m_scope = scope;
            m_inStepDepth = beneath;
        }
        ++m_itemTags;
        if (beneath == m_inStepDepth) {
            m_lastInStep = InStep{m_itemTags - 1, m_episodes.size()};
        } else if (m_continuing) {
            m_diverged = true;
        }
    }

    void capture(Field field, int rank, const Frame& element, int depth, TextKind kind = TextKind::plain,
        bool laterWins = false, bool opaqueID = false)
    {
        Capture started;
        started.field = field;
        started.rank = rank;
        started.depth = depth;
        started.kind = kind;
        started.laterWins = laterWins;
        started.opaqueID = opaqueID;
        started.base = element.base;
        started.explicitBase = element.explicitBase;
        // A show note is often given twice, as a description and as the full notes; the one of the lower
        // rank is not read once the other is.
        started.discarded
            = field == Field::itemDescription && m_draft.descriptionText.value && m_draft.descriptionText.rank <= rank;
        m_capture = std::move(started);
    }

    // Elements inside an item (not inside its source).
    void itemStart(const Frame& element, const Attributes& attributes, int depth)
    {
        const Vocabulary vocabulary = element.vocabulary;
        const QString& local = element.local;
        const Frame& parent = parentFrame();
        const bool direct = depth == m_itemDepth + 1;
        // Media RSS groups its content and describes each one inside it.
        const bool inMedia = direct
            || (parent.vocabulary == Vocabulary::media
                && (parent.local == QLatin1String("group") || parent.local == QLatin1String("content")));
        const auto is
            = [&](Vocabulary wanted, const char* name) { return vocabulary == wanted && local == QLatin1String(name); };
        const auto isCoreNamed = [&](const char* name) { return isCore(vocabulary) && local == QLatin1String(name); };
        const auto type = attribute(attributes, QLatin1String("type")).value_or(QString()).trimmed().toLower();
        const bool audioOrVideo = type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("video/"));

        if (local == QLatin1String("enclosure")) {
            std::optional<QString> address = attribute(attributes, QLatin1String("url"));
            if (!address && vocabulary == Vocabulary::rssEnclosure) {
                address = prefixedAttribute(attributes, QLatin1String("resource"));
            }
            if (address) {
                const int rank = isCore(vocabulary) || vocabulary == Vocabulary::rssEnclosure ? 0 : 2;
                offerAudio(*address, element, rank + (type.isEmpty() || audioOrVideo ? 0 : 1));
            }
            return;
        }
        if (isCoreNamed("link")) {
            if (attribute(attributes, QLatin1String("rel")) != QStringLiteral("enclosure")) {
                return;
            }
            if (const auto href = attribute(attributes, QLatin1String("href"))) {
                offerAudio(*href, element, 0);
            } else {
                capture(Field::itemEnclosureAddress, 0, element, depth, TextKind::plain, true);
            }
            return;
        }
        if (is(Vocabulary::itunes, "link")) {
            if (attribute(attributes, QLatin1String("rel")) == QStringLiteral("image")) {
                offerArtwork(m_draft.artworkURL, imageAddress(attributes, element.base), 1);
            }
            return;
        }
        if (is(Vocabulary::media, "content") && inMedia) {
            const QString medium = attribute(attributes, QLatin1String("medium")).value_or(QString()).toLower();
            const auto address = attribute(attributes, QLatin1String("url"));
            if (medium == QLatin1String("image") || (medium.isEmpty() && type.startsWith(QLatin1String("image/")))) {
                offerArtwork(m_draft.artworkURL, imageAddress(attributes, element.base), 2);
            } else if (address
                && (medium.isEmpty() || medium == QLatin1String("audio") || medium == QLatin1String("video"))) {
                offerAudio(*address, element, audioOrVideo || !medium.isEmpty() ? 1 : 2);
                if (const auto seconds = attribute(attributes, QLatin1String("duration"))) {
                    if (const auto duration = PodcastFeedParser::parseDuration(seconds->toStdString())) {
                        m_draft.duration.offer(*duration, 2);
                    }
                }
            }
            return;
        }
        if (medium(element, "content") && !inMedia) {
            return;
        }
        if (is(Vocabulary::itunes, "image")) {
            offerArtwork(m_draft.artworkURL, imageAddress(attributes, element.base), 0, true);
            return;
        }
        if (is(Vocabulary::media, "thumbnail")) {
            offerArtwork(m_draft.artworkURL, imageAddress(attributes, element.base), 1);
            return;
        }
        if (local == QLatin1String("image") || local == QLatin1String("thumbnail")) {
            offerArtwork(m_draft.artworkURL, imageAddress(attributes, element.base), 3, true);
            return;
        }
        if (!inMedia) {
            return;
        }
        // Texts: the feed's own element first, the other vocabularies' after it.
        if (local == QLatin1String("title")) {
            if (isCore(vocabulary) && direct) {
                capture(Field::itemTitle, 0, element, depth, textKind(element, attributes));
            } else if (vocabulary == Vocabulary::itunes && direct) {
                capture(Field::itemTitle, 1, element, depth);
            } else if (vocabulary == Vocabulary::media) {
                capture(Field::itemTitle, 2, element, depth, mediaTextKind(attributes));
            } else if (vocabulary == Vocabulary::dc && direct) {
                capture(Field::itemTitle, 3, element, depth);
            }
            return;
        }
        if (!direct && vocabulary != Vocabulary::media) {
            return;
        }
        if (isCoreNamed("description")) {
            capture(Field::itemDescription, 0, element, depth, TextKind::html);
        } else if (isAtom(vocabulary) && local == QLatin1String("summary")) {
            capture(Field::itemDescription, 0, element, depth,
                textConstructKind(attributes, vocabulary == Vocabulary::atom03));
        } else if (isCoreNamed("summary")) {
            capture(Field::itemDescription, 0, element, depth, TextKind::html);
        } else if (is(Vocabulary::itunes, "summary")) {
            capture(Field::itemDescription, 1, element, depth, TextKind::html);
        } else if (is(Vocabulary::content, "encoded")) {
            capture(Field::itemDescription, 2, element, depth, TextKind::html);
        } else if (isAtom(vocabulary) && local == QLatin1String("content")) {
            if (!attribute(attributes, QLatin1String("src"))) {
                capture(Field::itemDescription, 2, element, depth,
                    textConstructKind(attributes, vocabulary == Vocabulary::atom03));
            }
        } else if (local == QLatin1String("body")
            && (vocabulary == Vocabulary::xhtml || vocabulary == Vocabulary::none || vocabulary == Vocabulary::rss)) {
            // An RSS item's XHTML body: its whole content, as content:encoded gives it.
            capture(Field::itemDescription, 2, element, depth, TextKind::xhtml);
        } else if (is(Vocabulary::media, "description")) {
            capture(Field::itemDescription, 3, element, depth, mediaTextKind(attributes));
        } else if (is(Vocabulary::dc, "description")) {
            capture(Field::itemDescription, 4, element, depth, TextKind::html);
        } else if (local == QLatin1String("description") || local == QLatin1String("summary")
            || local == QLatin1String("encoded")) {
            capture(Field::itemDescription, 5, element, depth, TextKind::html);
        } else if (isCoreNamed("guid") || (isAtom(vocabulary) && local == QLatin1String("id")) || isCoreNamed("id")) {
            const bool opaque
                = attribute(attributes, QLatin1String("isPermaLink")).value_or(QString()).trimmed().toLower()
                == QLatin1String("false");
            capture(Field::itemID, 0, element, depth, TextKind::plain, true, opaque);
            m_capture->atomID = local == QLatin1String("id")
                && (isAtom(vocabulary) || (vocabulary == Vocabulary::none && m_atomDocument));
        } else if (is(Vocabulary::dc, "identifier")) {
            capture(Field::itemID, 2, element, depth);
        } else if (local == QLatin1String("guid") || local == QLatin1String("id")) {
            capture(Field::itemID, 4, element, depth, TextKind::plain, false, true);
        } else if (const int rank = dateRank(element); rank >= 0) {
            capture(Field::itemDate, rank, element, depth);
        } else if (local == QLatin1String("duration")) {
            capture(Field::itemDuration, vocabulary == Vocabulary::itunes ? 0 : 1, element, depth);
        }
    }

    static bool medium(const Frame& element, const char* name)
    {
        return element.vocabulary == Vocabulary::media && element.local == QLatin1String(name);
    }

    // How a publication date element is preferred; -1 for an element that is no date of an item.
    static int dateRank(const Frame& element)
    {
        const QString& local = element.local;
        const auto named = [&](std::initializer_list<const char*> names) {
            return std::any_of(
                names.begin(), names.end(), [&](const char* name) { return local == QLatin1String(name); });
        };
        switch (element.vocabulary) {
        case Vocabulary::none:
        case Vocabulary::rss:
        case Vocabulary::atom:
        case Vocabulary::atom03:
            if (named({"pubdate", "published", "issued"})) {
                return 0;
            }
            if (named({"created"})) {
                return 1;
            }
            return named({"updated", "modified"}) ? 2 : -1;
        case Vocabulary::dc:
            return named({"date"}) ? 1 : -1;
        case Vocabulary::dcterms:
            if (named({"issued", "created", "date", "available"})) {
                return 1;
            }
            return named({"modified"}) ? 2 : -1;
        default:
            return named({"pubdate", "published", "updated"}) ? 3 : -1;
        }
    }

    TextKind textKind(const Frame& element, const Attributes& attributes) const
    {
        return isAtom(element.vocabulary) || (element.vocabulary == Vocabulary::none && m_atomDocument)
            ? textConstructKind(attributes, element.vocabulary == Vocabulary::atom03)
            : TextKind::plain;
    }

    static TextKind mediaTextKind(const Attributes& attributes)
    {
        return attribute(attributes, QLatin1String("type")).value_or(QString()).trimmed().toLower()
                == QLatin1String("html")
            ? TextKind::html
            : TextKind::plain;
    }

    // Elements of the channel, outside every item.
    void channelStart(const Frame& element, const Attributes& attributes, int depth)
    {
        if (m_frames.size() < 2) {
            return;
        }
        const Vocabulary vocabulary = element.vocabulary;
        const QString& local = element.local;
        const Frame& parent = parentFrame();
        const bool parentIsChannel = isCore(parent.vocabulary)
            && (parent.local == QLatin1String("channel")
                || (parent.local == QLatin1String("feed") && m_frames.size() == 2));
        // The image of an RSS channel: inside the channel (RSS 0.9x, 2.0) or beside it (RSS 1.0).
        const bool inChannelImage = isCore(parent.vocabulary) && parent.local == QLatin1String("image")
            && m_frames.size() >= 3 && (m_frames.size() == 3 || isCore(m_frames[m_frames.size() - 3].vocabulary));
        if (inChannelImage) {
            if (isCore(vocabulary) && local == QLatin1String("url")) {
                capture(Field::channelArtworkAddress, 1, element, depth);
            } else if (isCore(vocabulary) && local == QLatin1String("title")) {
                capture(Field::channelTitle, 9, element, depth);
            }
            return;
        }
        if (local == QLatin1String("image") && vocabulary == Vocabulary::itunes) {
            offerArtwork(m_channelArtworkURL, imageAddress(attributes, element.base), 0, true);
            return;
        }
        if (local == QLatin1String("image") && !isCore(vocabulary)) {
            offerArtwork(m_channelArtworkURL, imageAddress(attributes, element.base), 2, true);
            return;
        }
        if (!parentIsChannel) {
            // An Atom person's name belongs to the channel only as its author.
            return;
        }
        if (isCore(vocabulary) && local == QLatin1String("title")) {
            capture(Field::channelTitle, 0, element, depth, textKind(element, attributes));
        } else if (vocabulary == Vocabulary::itunes && local == QLatin1String("title")) {
            capture(Field::channelTitle, 1, element, depth);
        } else if (vocabulary == Vocabulary::dc && local == QLatin1String("title")) {
            capture(Field::channelTitle, 2, element, depth);
        } else if (vocabulary == Vocabulary::itunes && local == QLatin1String("author")) {
            capture(Field::channelAuthor, 0, element, depth);
        } else if (isCore(vocabulary) && local == QLatin1String("author")) {
            // Atom's holds a name element; an RSS channel's author is its text.
            capture(Field::channelAuthor, 0, element, depth);
        } else if (vocabulary == Vocabulary::dc && local == QLatin1String("creator")) {
            capture(Field::channelAuthor, 1, element, depth);
        } else if (isCore(vocabulary) && local == QLatin1String("managingeditor")) {
            capture(Field::channelEditor, 2, element, depth);
        } else if (!isCore(vocabulary) && (local == QLatin1String("author") || local == QLatin1String("creator"))) {
            capture(Field::channelAuthor, 3, element, depth);
        } else if (isAtom(vocabulary) && local == QLatin1String("logo")) {
            capture(Field::channelArtworkAddress, 1, element, depth);
        } else if (isAtom(vocabulary) && local == QLatin1String("icon")) {
            capture(Field::channelArtworkAddress, 3, element, depth);
        } else if (vocabulary == Vocabulary::itunes && local == QLatin1String("link")) {
            if (attribute(attributes, QLatin1String("rel")) == QStringLiteral("image")) {
                offerArtwork(m_channelArtworkURL, imageAddress(attributes, element.base), 1);
            }
        } else if (vocabulary == Vocabulary::media && local == QLatin1String("thumbnail")) {
            offerArtwork(m_channelArtworkURL, imageAddress(attributes, element.base), 2);
        }
    }

    // The captured element's text as the plain text its kind gives.
    static QString capturedText(const Capture& captured)
    {
        switch (captured.kind) {
        case TextKind::plain:
            return collapsedSpace(qstring(captured.text));
        case TextKind::html:
        case TextKind::xhtml:
            return htmlToText(qstring(captured.markup));
        case TextKind::base64Plain:
        case TextKind::base64HTML:
        case TextKind::base64Media: {
            std::string packed = captured.text;
            std::erase_if(packed,
                [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
            const auto decoded = base64DecodedStrictly(packed);
            if (!decoded) {
                return {};
            }
            if (captured.kind == TextKind::base64Media && !isText(*decoded)) {
                return {};
            }
            const QString text = qstring(*decoded);
            return captured.kind == TextKind::base64HTML ? htmlToText(text) : collapsedSpace(text);
        }
        }
        return {};
    }

    void finishCapture()
    {
        const Capture captured = std::move(*m_capture);
        m_capture.reset();
        if (captured.discarded) {
            return;
        }
        const QString value = withWebC1(captured.field == Field::channelAuthor && captured.name
                ? personShown(collapsedSpace(*captured.name), collapsedSpace(captured.email.value_or(QString())))
                : capturedText(captured));
        switch (captured.field) {
        case Field::itemTitle:
            if (!value.isEmpty()) {
                m_draft.title.offer(value, captured.rank);
            }
            break;
        case Field::itemDescription:
            if (!value.isEmpty()) {
                m_draft.descriptionText.offer(value.toStdString(), captured.rank);
            }
            break;
        case Field::itemID: {
            Frame where;
            where.base = captured.base;
            where.explicitBase = captured.explicitBase;
            offerID(qstring(captured.text).trimmed(), captured.rank, captured.laterWins, captured.opaqueID, where,
                captured.atomID);
            break;
        }
        case Field::itemDate:
            if (auto date = PodcastFeedParser::parseDate(value.toStdString())) {
                m_draft.publishedAt.offer(*date, captured.rank);
            }
            break;
        case Field::itemDuration:
            if (auto duration = PodcastFeedParser::parseDuration(value.toStdString())) {
                m_draft.duration.offer(*duration, captured.rank);
            }
            break;
        case Field::itemEnclosureAddress: {
            Frame where;
            where.base = captured.base;
            offerAudio(value, where, captured.rank);
            break;
        }
        case Field::channelTitle:
            if (!value.isEmpty()) {
                m_channelTitle.offer(value, captured.rank);
            }
            break;
        case Field::channelAuthor:
            if (!value.isEmpty()) {
                m_channelAuthor.offer(captured.name ? value : personText(value), captured.rank);
            }
            break;
        case Field::channelEditor:
            if (!value.isEmpty()) {
                m_channelAuthor.offer(personText(value), captured.rank);
            }
            break;
        case Field::channelArtworkAddress:
            offerArtwork(m_channelArtworkURL, webAddress(value, captured.base), captured.rank);
            break;
        }
    }

    // An item's identity; a relative one is resolved against a base the document itself gives, an Atom
    // entry's also against the feed's address when it is a relative reference, and a guid that says it is
    // no address never is.
    void offerID(const QString& text, int rank, bool laterWins, bool opaque, const Frame& where, bool atomID = false)
    {
        QString id = text.trimmed();
        const bool againstFeed = atomID && !where.explicitBase && QUrl(id, QUrl::StrictMode).isValid();
        if (!id.isEmpty() && !opaque && (where.explicitBase || againstFeed) && where.base.isValid()
            && podcastURLScheme(id.toStdString()).empty()) {
            id = where.base.resolved(QUrl(id)).toString();
        }
        if (!id.isEmpty() || laterWins) {
            m_draft.guid.offer(id, rank, laterWins);
        }
    }

    void offerAudio(const QString& address, const Frame& where, int rank)
    {
        if (auto url = webAddress(address, where.base)) {
            m_draft.audioURL.offer(std::move(*url), rank, true);
        }
    }

    static void offerArtwork(
        Ranked<std::string>& field, std::optional<std::string> address, int rank, bool laterWins = false)
    {
        if (address) {
            field.offer(std::move(*address), rank, laterWins);
        }
    }

    void finishEpisode()
    {
        DraftEpisode draft = std::exchange(m_draft, DraftEpisode{});
        m_itemDepth = -1;
        if (!draft.audioURL.value) {
            return;
        }
        PodcastEpisode episode;
        const QString guid = draft.guid.value.value_or(QString());
        episode.id = guid.isEmpty() ? *draft.audioURL.value : guid.toStdString();
        episode.title = draft.title.value
            ? draft.title.value->toStdString()
            : QCoreApplication::translate("PodcastFeedParser", "Untitled Episode").toStdString();
        episode.descriptionText = std::move(draft.descriptionText.value);
        episode.audioURL = std::move(*draft.audioURL.value);
        episode.artworkURL = std::move(draft.artworkURL.value);
        episode.publishedAt = draft.publishedAt.value;
        episode.duration = draft.duration.value;
        m_episodes.push_back(std::move(episode));
    }

    // An item tag in step with the first: its index and the episodes finished before it.
    struct InStep {
        std::size_t tag = 0;
        std::size_t episodes = 0;
    };

    QUrl m_feedURL;
    std::vector<Frame> m_frames;
    std::vector<QString> m_declarations; // the prefixes declared, innermost last
    QHash<QString, std::vector<Vocabulary>> m_inScope; // each declared prefix's vocabularies, innermost last
    std::optional<Part> m_part;
    std::optional<Part> m_scope; // at the first item tag of a whole reading
    bool m_continuing = false; // reading parts
    std::size_t m_inStepDepth = 0; // the elements open beneath an item tag in step
    std::size_t m_itemTags = 0;
    std::optional<InStep> m_lastInStep;
    bool m_diverged = false;
    bool m_atomDocument = false;
    std::optional<Capture> m_capture;
    int m_itemDepth = -1; // of the item being read
    int m_sourceDepth = -1; // of the Atom source inside it
    DraftEpisode m_draft;
    Ranked<QString> m_channelTitle;
    Ranked<QString> m_channelAuthor;
    Ranked<std::string> m_channelArtworkURL;
    std::vector<PodcastEpisode> m_episodes;
};

// MARK: Entities

// Calls `found` with the name of every reference "&name;" in the text, wherever it stands (character
// references "&#...;" are left out).
void forEachReference(std::string_view text, const std::function<bool(std::string_view)>& found)
{
    constexpr std::size_t longestName = 256;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const std::size_t end = text.find_first_of(";&< \t\r\n", at + 1);
        if (end == std::string_view::npos || text[end] != ';' || end == at + 1 || end - at - 1 > longestName
            || text[at + 1] == '#') {
            continue;
        }
        if (!found(text.substr(at + 1, end - at - 1))) {
            return;
        }
    }
}

// The internal general entities a document declares: name and text as written.
using EntityValues = std::map<std::string, std::string, std::less<>>;

// What the declared entities expand to: the length of the document when each reference to one is replaced
// by its text, nested references followed (the document's own length plus every expansion), and the
// longest expansion of one entity. References are counted wherever they stand (also in comments and
// CDATA), so the figures are never too low. Stops counting above `most`.
struct Expansion {
    std::uint64_t documentLength = 0;
    std::uint64_t longestEntity = 0;
};

Expansion expansionOf(std::string_view data, const EntityValues& values, std::uint64_t most)
{
    std::map<std::string, std::uint64_t, std::less<>> lengths;
    // An entity's text with its own references expanded; a loop counts as too long (the reader refuses
    // it anyway).
    std::function<std::uint64_t(std::string_view, int)> lengthOf = [&](std::string_view name, int depth) {
        const auto value = values.find(name);
        if (value == values.end()) {
            return std::uint64_t{0};
        }
        if (const auto known = lengths.find(name); known != lengths.end()) {
            return known->second;
        }
        if (depth > 32) {
            return most + 1;
        }
        std::uint64_t length = value->second.size();
        forEachReference(value->second, [&](std::string_view inner) {
            length = std::min(length + lengthOf(inner, depth + 1), most + 1);
            return length <= most;
        });
        lengths.emplace(std::string(name), length);
        return length;
    };
    Expansion expansion;
    expansion.documentLength = data.size();
    for (const auto& [name, value] : values) {
        expansion.longestEntity = std::max(expansion.longestEntity, lengthOf(name, 0));
    }
    if (values.empty()) {
        return expansion;
    }
    forEachReference(data, [&](std::string_view name) {
        expansion.documentLength = std::min(expansion.documentLength + lengthOf(name, 0), most + 1);
        return expansion.documentLength <= most;
    });
    return expansion;
}

// Optional sign, digits with an optional fraction, optional exponent; nothing else.
std::optional<double> decimalNumber(std::string_view text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::string_view body = text.substr(at);
    if (body.empty() || body[0] == '+' || body[0] == '-') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error]
        = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // from_chars reads "inf" and "nan"; a number needs a digit.
    if (std::none_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    for (const char c : body) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

// MARK: Reading

// How one reading of a document ended.
enum class Reading { complete, malformed, refused, cancelled };

// One reading by expat, which hands over names, attributes and text in UTF-8 as it finds them.
class ExpatReading {
public:
    ExpatReading(std::string_view document, FeedHandler& handler, const CancellationToken& cancellation)
        : m_document(document)
        , m_handler(handler)
        , m_cancellation(cancellation)
        , m_parser(XML_ParserCreate(nullptr))
    {
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ExpatReading::started, &ExpatReading::ended);
        XML_SetCharacterDataHandler(m_parser, &ExpatReading::text);
        XML_SetEntityDeclHandler(m_parser, &ExpatReading::entityDeclared);
        XML_SetEndDoctypeDeclHandler(m_parser, &ExpatReading::doctypeEnded);
        XML_SetSkippedEntityHandler(m_parser, &ExpatReading::skipped);
    }
    ~ExpatReading() { XML_ParserFree(m_parser); }
    ExpatReading(const ExpatReading&) = delete;
    ExpatReading& operator=(const ExpatReading&) = delete;

    // Reads the pieces as one text, the last ending it.
    Reading read(std::initializer_list<std::string_view> pieces)
    {
        std::size_t left = pieces.size();
        for (const std::string_view piece : pieces) {
            const bool last = --left == 0;
            // Pieces longer than expat takes at once are handed over in parts.
            std::string_view rest = piece;
            do {
                constexpr std::size_t most = 1u << 30;
                const std::string_view now = rest.substr(0, most);
                rest.remove_prefix(now.size());
                if (XML_Parse(m_parser, now.data(), static_cast<int>(now.size()), last && rest.empty())
                    != XML_STATUS_OK) {
                    return m_stopped ? *m_stopped : Reading::malformed;
                }
            } while (!rest.empty());
        }
        return Reading::complete;
    }

private:
    static ExpatReading& of(void* data) { return *static_cast<ExpatReading*>(data); }

    void stop(Reading why)
    {
        m_stopped = why;
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void started(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        ExpatReading& reading = of(data);
        if ((++reading.m_tokens & 1023u) == 0 && reading.m_cancellation.isCancelled()) {
            reading.stop(Reading::cancelled);
            return;
        }
        if (++reading.m_depth > PodcastFeedParser::maximumDepth) {
            reading.stop(Reading::refused);
            return;
        }
        reading.m_handler.startElement(name, Attributes(attributes));
        if (reading.m_handler.diverged()) {
            reading.stop(Reading::malformed);
        }
    }

    static void ended(void* data, const XML_Char*)
    {
        ExpatReading& reading = of(data);
        --reading.m_depth;
        reading.m_handler.endElement();
    }

    static void text(void* data, const XML_Char* text, int length)
    {
        of(data).m_handler.characters(std::string_view(text, static_cast<std::size_t>(length)));
    }

    // External entities are never read (no handler for them is set, so expat reads nothing but the given
    // bytes): the declaration is taken and a reference to such an entity gives nothing. Feeds declare one
    // without using it, as a site's generator writes the XHTML entity set into every feed's type.
    static void entityDeclared(void* data, const XML_Char* name, int isParameterEntity, const XML_Char* value,
        int valueLength, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        ExpatReading& reading = of(data);
        if (isParameterEntity == 0 && value != nullptr) {
            reading.m_entities.emplace(name, std::string(value, static_cast<std::size_t>(valueLength)));
        }
    }

    // Expat bounds only the amplification of a document past 8 MiB of expansions, so each expansion and
    // the whole document's are bounded here, before the first one.
    static void doctypeEnded(void* data)
    {
        ExpatReading& reading = of(data);
        const Expansion expansion
            = expansionOf(reading.m_document, reading.m_entities, PodcastFeedParser::maximumExpandedLength);
        if (expansion.documentLength > PodcastFeedParser::maximumExpandedLength
            || expansion.longestEntity > static_cast<std::uint64_t>(PodcastFeedParser::entityExpansionLimit)) {
            reading.stop(Reading::refused);
        }
    }

    // A reference the reader could not expand (the document names an outside definition it never reads):
    // an HTML entity is its character, anything else stays as it was written.
    static void skipped(void* data, const XML_Char* name, int isParameterEntity)
    {
        if (isParameterEntity != 0) {
            return;
        }
        ExpatReading& reading = of(data);
        if (const char32_t value = htmlEntity(name)) {
            const char32_t chars[1]{value};
            reading.m_handler.characters(QString::fromUcs4(chars, 1).toStdString());
        } else {
            reading.m_handler.characters("&" + std::string(name) + ";");
        }
    }

    std::string_view m_document;
    FeedHandler& m_handler;
    const CancellationToken& m_cancellation;
    XML_Parser m_parser;
    std::optional<Reading> m_stopped;
    int m_depth = 0;
    unsigned m_tokens = 0;
    EntityValues m_entities;
};

// Reads the document to its end into `handler`. Refused: too deep a nesting, a tag
// with too many attributes or too long an expansion of the entities, which no second reading may get past.
// `pieces` are read as one document; `document` is the text its type declaration is in.
Reading readDocument(std::string_view document, FeedHandler& handler, const CancellationToken& cancellation,
    std::initializer_list<std::string_view> pieces = {})
{
    if (pieces.size() == 0 && podcast_feed_text::outsizedMarkup(document, PodcastFeedParser::maximumAttributes)) {
        return Reading::refused;
    }
    ExpatReading reading(document, handler, cancellation);
    return pieces.size() == 0 ? reading.read({document}) : reading.read(pieces);
}

// Where each item or entry starts, outside CDATA sections, comments, processing instructions and the
// document type.
std::vector<std::size_t> itemStarts(std::string_view document)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = document.find('<'); at != std::string_view::npos; at = document.find('<', at)) {
        if (const std::size_t skipped = podcast_feed_text::afterNonElement(document, at); skipped != at) {
            at = skipped;
        } else {
            std::size_t end = at + 1;
            while (end < document.size()
                && (std::isalnum(static_cast<unsigned char>(document[end])) || document[end] == ':'
                    || document[end] == '_' || document[end] == '-' || document[end] == '.')) {
                ++end;
            }
            const std::string_view name = document.substr(at + 1, end - at - 1);
            const std::string_view local
                = name.substr(name.rfind(':') == std::string_view::npos ? 0 : name.rfind(':') + 1);
            if ((local == "item" || local == "entry") && end < document.size()
                && (document[end] == '>' || document[end] == '/'
                    || std::isspace(static_cast<unsigned char>(document[end])))) {
                starts.push_back(at);
            }
            at = end;
        }
    }
    return starts;
}

std::optional<Result<ParsedPodcastFeed, PodcastCatcherError>> finished(Reading reading, FeedHandler& handler)
{
    switch (reading) {
    case Reading::refused:
    case Reading::cancelled:
        return Failure(PodcastCatcherError::invalidFeed);
    case Reading::complete:
        if (!handler.hasEpisodes()) {
            return Failure(PodcastCatcherError::noPlayableEpisodes);
        }
        return handler.result();
    case Reading::malformed:
        break;
    }
    return std::nullopt;
}

} // namespace

std::string PodcastFeedParser::localName(std::string_view name)
{
    std::string last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t colon = name.find(':', start);
        const std::size_t end = colon == std::string_view::npos ? name.size() : colon;
        if (end > start) {
            last = std::string(name.substr(start, end - start));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    if (last.empty()) {
        last = std::string(name);
    }
    return QString::fromStdString(last).toLower().toStdString();
}

std::optional<double> PodcastFeedParser::parseDuration(std::string_view text)
{
    const std::string trimmed = qstring(text).trimmed().toStdString();
    std::optional<double> seconds;
    if (auto plain = decimalNumber(trimmed)) {
        seconds = plain;
    } else {
        std::vector<double> numbers;
        std::size_t start = 0;
        while (start <= trimmed.size()) {
            const std::size_t colon = trimmed.find(':', start);
            const std::size_t end = colon == std::string::npos ? trimmed.size() : colon;
            if (end > start) {
                if (auto number = decimalNumber(std::string_view(trimmed).substr(start, end - start))) {
                    numbers.push_back(*number);
                }
            }
            if (colon == std::string::npos) {
                break;
            }
            start = colon + 1;
        }
        if (numbers.size() == 2) {
            seconds = numbers[0] * 60 + numbers[1];
        } else if (numbers.size() == 3) {
            seconds = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
        }
    }
    // A duration that is not finite could not be stored with the restart record.
    if (seconds && !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::string PodcastFeedParser::cleanHTML(std::string_view html)
{
    return htmlToText(qstring(html)).toStdString();
}

namespace {

// The XML declaration that each item read on its own is read behind: the document's own, or, when that is
// longer than a declaration needs to be, one that gives its encoding alone.
std::string partDeclaration(std::string_view document)
{
    constexpr std::size_t longest = 512;
    if (document.substr(0, 5) != "<?xml") {
        return "<?xml version=\"1.0\"?>";
    }
    const std::size_t end = document.find("?>");
    if (end == std::string_view::npos) {
        return "<?xml version=\"1.0\"?>";
    }
    if (end + 2 <= longest) {
        return std::string(document.substr(0, end + 2));
    }
    const std::string_view declaration = document.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at != std::string_view::npos) {
        at = declaration.find_first_of("\"'", at);
    }
    if (at != std::string_view::npos) {
        const std::size_t close = declaration.find(declaration[at], at + 1);
        if (close != std::string_view::npos && close - at <= 64) {
            return "<?xml version=\"1.0\" encoding=" + std::string(declaration.substr(at, close - at + 1)) + "?>";
        }
    }
    return "<?xml version=\"1.0\"?>";
}

} // namespace

Result<ParsedPodcastFeed, PodcastCatcherError> PodcastFeedParser::parse(
    std::string_view data, std::string_view feedURL, const CancellationToken& cancellation)
{
    if (data.size() > maximumExpandedLength) {
        return Failure(PodcastCatcherError::invalidFeed);
    }
    QUrl base;
    if (podcastWebURL(feedURL)) {
        base = QUrl(qstring(feedURL));
    }
    std::string document = podcast_feed_text::utf8Document(data);
    FeedHandler whole(base);
    if (auto result = finished(readDocument(document, whole, cancellation), whole)) {
        return std::move(*result);
    }
    // A document that defines entities with text of their own is read strictly or not at all: no second
    // reading may let an expansion that was refused through.
    if (podcast_feed_text::declaresEntities(document)) {
        return Failure(PodcastCatcherError::invalidFeed);
    }
    // Not well-formed. What came before the last item the reading entered stands as it was read; the rest
    // is mended (HTML's entities and bare ampersands, which real feeds carry) and read item by item, each
    // behind a declaration and an element of a few bytes, the namespaces and base in scope carried by the
    // handler: a damaged item is left out, and a document whose publisher left off its last end tags reads
    // whole. (An answer cut short on the way is refused by the transport and never comes here.)
    std::vector<std::size_t> starts = itemStarts(document);
    std::optional<FeedHandler> channel;
    FeedHandler* handler = &whole;
    std::string mended;
    std::string_view text = document;
    if (const auto resumed = whole.lastItemInStep(); resumed && *resumed < starts.size()) {
        text = std::string_view(document).substr(starts[*resumed]);
        if (mended = podcast_feed_text::repairedEntities(text); !mended.empty()) {
            text = mended;
        }
        starts = itemStarts(text);
    } else {
        // It failed in the channel: the whole document is mended and read again, and when that does not
        // read either, the channel up to its first item is read on its own before the items.
        if (mended = podcast_feed_text::repairedEntities(document); !mended.empty()) {
            document = std::move(mended);
            starts = itemStarts(document);
            channel.emplace(base);
            if (auto result = finished(readDocument(document, *channel, cancellation), *channel)) {
                return std::move(*result);
            }
        }
        text = document;
        if (!channel || !channel->lastItemInStep() || *channel->lastItemInStep() >= starts.size()) {
            channel.emplace(base);
            if (!starts.empty()) {
                const Reading prefix
                    = readDocument(std::string_view(document).substr(0, starts.front()), *channel, cancellation);
                if (prefix == Reading::refused || prefix == Reading::cancelled) {
                    return Failure(PodcastCatcherError::invalidFeed);
                }
            }
        } else {
            text = std::string_view(document).substr(starts[*channel->lastItemInStep()]);
            starts = itemStarts(text);
        }
        handler = &*channel;
    }
    if (starts.empty()) {
        return Failure(PodcastCatcherError::invalidFeed);
    }
    const std::string prolog = partDeclaration(document) + "<channel>";
    for (std::size_t from = 0; from < starts.size();) {
        if (cancellation.isCancelled()) {
            return Failure(PodcastCatcherError::invalidFeed);
        }
        handler->beginPart();
        const Reading reading = readDocument(prolog, *handler, cancellation, {prolog, text.substr(starts[from])});
        if (reading == Reading::refused || reading == Reading::cancelled) {
            return Failure(PodcastCatcherError::invalidFeed);
        }
        // On after the last item that was read in step: one that failed inside is left out.
        from += handler->lastItemInStep().value_or(0) + 1;
    }
    if (!handler->hasEpisodes()) {
        return Failure(PodcastCatcherError::invalidFeed);
    }
    return handler->result();
}

} // namespace quillfen
