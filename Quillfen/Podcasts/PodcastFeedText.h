#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// The text handling of the feed parser: the encodings feeds are written in, the HTML entities they carry
// and the HTML of their descriptions.
namespace quillfen::podcast_feed_text {

// The code point of an HTML named character reference ("eacute" gives U+00E9; names are case-sensitive),
// or 0 when there is no such name.
char32_t htmlEntity(std::string_view name);

// U+0080-U+009F as the web reads them (Windows-1252: U+0092 is a right single quotation mark); every
// other character is left as it is.
char32_t webC1(char32_t c);
QString withWebC1(QString text);

// The text with its HTML character references decoded: named ones, decimal and hexadecimal ones (those
// in U+0080-U+009F as the web reads them). A reference that names nothing stays as it is.
QString decodedHTMLEntities(QStringView text);

// Plain text from HTML: comments and the bodies of script and style elements are removed, a tag becomes a
// space (an inline tag such as b or span becomes nothing), character references are decoded, runs of white
// space become one space and the ends are trimmed. A "<" that starts no tag stays as text.
QString htmlToText(QStringView html);

// The document as UTF-8 with an XML declaration that says so, when it is written in UTF-16 or UTF-32 (with
// or without a byte-order mark), in ISO-8859-1, US-ASCII or Windows-1252 (all read as Windows-1252, as the
// web reads them), in UTF-8 (bytes that are not UTF-8 become U+FFFD) or in another encoding that the
// system's converters know. A document in an encoding no converter knows is returned as it is (the XML
// reader refuses it).
std::string utf8Document(std::string_view bytes);

// The document with the HTML named references that XML does not know written as numeric references, an
// ampersand that starts no reference escaped, a reference to an unknown name kept as literal text and a
// numeric reference to a character XML forbids made U+FFFD. The predefined entities are left alone, and
// so are CDATA sections, comments, processing instructions and the document type declaration. Empty when
// nothing had to change.
std::string repairedEntities(std::string_view document);

// Whether the document holds markup that costs the XML reader more than its length: a tag with more than
// `mostAttributes` attributes (each counted by its "=" outside quoted values, so never fewer than the reader
// finds), as the reader compares each attribute of a tag with every other, or a document type declaration
// that declares attributes, as it compares every tag with each declared one. CDATA sections, comments and
// processing instructions hold no tags. Reads the document once.
bool outsizedMarkup(std::string_view document, std::size_t mostAttributes);

// Where the markup that starts at `at` ends when it is not an element: a CDATA section, a comment, a
// processing instruction or a document type (to the end of the text when it is not closed); `at` when
// it is an element's tag or no markup.
std::size_t afterNonElement(std::string_view text, std::size_t at);

// Whether the document's type declaration declares entities with text of their own (an entity declared
// as outside the document, SYSTEM or PUBLIC, is never read and does not count).
bool declaresEntities(std::string_view document);

} // namespace quillfen::podcast_feed_text
