/*
 * Brings a feed's bytes to UTF-8 for an XML reader, checks and repairs its markup by scanning, and
 * turns HTML fragments into plain text. utf8Document goes by a byte-order mark first, then the
 * byte pattern of a leading "<", then the declared label, which it rewrites to match the converted
 * text. outsizedMarkup and repairedEntities step over comments, CDATA, processing instructions and
 * the document type with afterNonElement, so markup characters inside those are not taken for tags
 * or references. htmlToText removes tags before it has decodedHTMLEntities decode references, and
 * that order matters. The functions share constant tables and keep no state from one call to the
 * next.
 */
#include "Quillfen/Podcasts/PodcastFeedText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>

namespace quillfen::podcast_feed_text {

namespace {

// One row of the table that htmlEntity searches by halving. Rows must stay in byte order, where
// capitals come before small letters and digits before both ("Zeta" before "aacute", "sup3" before
// "supe"); a row out of place can make its own name or others unfindable.
struct NamedEntity {
    std::string_view name;
    char32_t codePoint;
};

// The named character references of HTML 4 and XML's apos, sorted by name.
constexpr std::array<NamedEntity, 253> namedEntities{{
    {"AElig", 0xC6},
    {"Aacute", 0xC1},
    {"Acirc", 0xC2},
    {"Agrave", 0xC0},
    {"Alpha", 0x391},
    {"Aring", 0xC5},
    {"Atilde", 0xC3},
    {"Auml", 0xC4},
    {"Beta", 0x392},
    {"Ccedil", 0xC7},
    {"Chi", 0x3A7},
    {"Dagger", 0x2021},
    {"Delta", 0x394},
    {"ETH", 0xD0},
    {"Eacute", 0xC9},
    {"Ecirc", 0xCA},
    {"Egrave", 0xC8},
    {"Epsilon", 0x395},
    {"Eta", 0x397},
    {"Euml", 0xCB},
    {"Gamma", 0x393},
    {"Iacute", 0xCD},
    {"Icirc", 0xCE},
    {"Igrave", 0xCC},
    {"Iota", 0x399},
    {"Iuml", 0xCF},
    {"Kappa", 0x39A},
    {"Lambda", 0x39B},
    {"Mu", 0x39C},
    {"Ntilde", 0xD1},
    {"Nu", 0x39D},
    {"OElig", 0x152},
    {"Oacute", 0xD3},
    {"Ocirc", 0xD4},
    {"Ograve", 0xD2},
    {"Omega", 0x3A9},
    {"Omicron", 0x39F},
    {"Oslash", 0xD8},
    {"Otilde", 0xD5},
    {"Ouml", 0xD6},
    {"Phi", 0x3A6},
    {"Pi", 0x3A0},
    {"Prime", 0x2033},
    {"Psi", 0x3A8},
    {"Rho", 0x3A1},
    {"Scaron", 0x160},
    {"Sigma", 0x3A3},
    {"THORN", 0xDE},
    {"Tau", 0x3A4},
    {"Theta", 0x398},
    {"Uacute", 0xDA},
    {"Ucirc", 0xDB},
    {"Ugrave", 0xD9},
    {"Upsilon", 0x3A5},
    {"Uuml", 0xDC},
    {"Xi", 0x39E},
    {"Yacute", 0xDD},
    {"Yuml", 0x178},
    {"Zeta", 0x396},
    {"aacute", 0xE1},
    {"acirc", 0xE2},
    {"acute", 0xB4},
    {"aelig", 0xE6},
    {"agrave", 0xE0},
    {"alefsym", 0x2135},
    {"alpha", 0x3B1},
    {"amp", 0x26},
    {"and", 0x2227},
    {"ang", 0x2220},
    {"apos", 0x27},
    {"aring", 0xE5},
    {"asymp", 0x2248},
    {"atilde", 0xE3},
    {"auml", 0xE4},
    {"bdquo", 0x201E},
    {"beta", 0x3B2},
    {"brvbar", 0xA6},
    {"bull", 0x2022},
    {"cap", 0x2229},
    {"ccedil", 0xE7},
    {"cedil", 0xB8},
    {"cent", 0xA2},
    {"chi", 0x3C7},
    {"circ", 0x2C6},
    {"clubs", 0x2663},
    {"cong", 0x2245},
    {"copy", 0xA9},
    {"crarr", 0x21B5},
    {"cup", 0x222A},
    {"curren", 0xA4},
    {"dArr", 0x21D3},
    {"dagger", 0x2020},
    {"darr", 0x2193},
    {"deg", 0xB0},
    {"delta", 0x3B4},
    {"diams", 0x2666},
    {"divide", 0xF7},
    {"eacute", 0xE9},
    {"ecirc", 0xEA},
    {"egrave", 0xE8},
    {"empty", 0x2205},
    {"emsp", 0x2003},
    {"ensp", 0x2002},
    {"epsilon", 0x3B5},
    {"equiv", 0x2261},
    {"eta", 0x3B7},
    {"eth", 0xF0},
    {"euml", 0xEB},
    {"euro", 0x20AC},
    {"exist", 0x2203},
    {"fnof", 0x192},
    {"forall", 0x2200},
    {"frac12", 0xBD},
    {"frac14", 0xBC},
    {"frac34", 0xBE},
    {"frasl", 0x2044},
    {"gamma", 0x3B3},
    {"ge", 0x2265},
    {"gt", 0x3E},
    {"hArr", 0x21D4},
    {"harr", 0x2194},
    {"hearts", 0x2665},
    {"hellip", 0x2026},
    {"iacute", 0xED},
    {"icirc", 0xEE},
    {"iexcl", 0xA1},
    {"igrave", 0xEC},
    {"image", 0x2111},
    {"infin", 0x221E},
    {"int", 0x222B},
    {"iota", 0x3B9},
    {"iquest", 0xBF},
    {"isin", 0x2208},
    {"iuml", 0xEF},
    {"kappa", 0x3BA},
    {"lArr", 0x21D0},
    {"lambda", 0x3BB},
    {"lang", 0x2329},
    {"laquo", 0xAB},
    {"larr", 0x2190},
    {"lceil", 0x2308},
    {"ldquo", 0x201C},
    {"le", 0x2264},
    {"lfloor", 0x230A},
    {"lowast", 0x2217},
    {"loz", 0x25CA},
    {"lrm", 0x200E},
    {"lsaquo", 0x2039},
    {"lsquo", 0x2018},
    {"lt", 0x3C},
    {"macr", 0xAF},
    {"mdash", 0x2014},
    {"micro", 0xB5},
    {"middot", 0xB7},
    {"minus", 0x2212},
    {"mu", 0x3BC},
    {"nabla", 0x2207},
    {"nbsp", 0xA0},
    {"ndash", 0x2013},
    {"ne", 0x2260},
    {"ni", 0x220B},
    {"not", 0xAC},
    {"notin", 0x2209},
    {"nsub", 0x2284},
    {"ntilde", 0xF1},
    {"nu", 0x3BD},
    {"oacute", 0xF3},
    {"ocirc", 0xF4},
    {"oelig", 0x153},
    {"ograve", 0xF2},
    {"oline", 0x203E},
    {"omega", 0x3C9},
    {"omicron", 0x3BF},
    {"oplus", 0x2295},
    {"or", 0x2228},
    {"ordf", 0xAA},
    {"ordm", 0xBA},
    {"oslash", 0xF8},
    {"otilde", 0xF5},
    {"otimes", 0x2297},
    {"ouml", 0xF6},
    {"para", 0xB6},
    {"part", 0x2202},
    {"permil", 0x2030},
    {"perp", 0x22A5},
    {"phi", 0x3C6},
    {"pi", 0x3C0},
    {"piv", 0x3D6},
    {"plusmn", 0xB1},
    {"pound", 0xA3},
    {"prime", 0x2032},
    {"prod", 0x220F},
    {"prop", 0x221D},
    {"psi", 0x3C8},
    {"quot", 0x22},
    {"rArr", 0x21D2},
    {"radic", 0x221A},
    {"rang", 0x232A},
    {"raquo", 0xBB},
    {"rarr", 0x2192},
    {"rceil", 0x2309},
    {"rdquo", 0x201D},
    {"real", 0x211C},
    {"reg", 0xAE},
    {"rfloor", 0x230B},
    {"rho", 0x3C1},
    {"rlm", 0x200F},
    {"rsaquo", 0x203A},
    {"rsquo", 0x2019},
    {"sbquo", 0x201A},
    {"scaron", 0x161},
    {"sdot", 0x22C5},
    {"sect", 0xA7},
    {"shy", 0xAD},
    {"sigma", 0x3C3},
    {"sigmaf", 0x3C2},
    {"sim", 0x223C},
    {"spades", 0x2660},
    {"sub", 0x2282},
    {"sube", 0x2286},
    {"sum", 0x2211},
    {"sup", 0x2283},
    {"sup1", 0xB9},
    {"sup2", 0xB2},
    {"sup3", 0xB3},
    {"supe", 0x2287},
    {"szlig", 0xDF},
    {"tau", 0x3C4},
    {"there4", 0x2234},
    {"theta", 0x3B8},
    {"thetasym", 0x3D1},
    {"thinsp", 0x2009},
    {"thorn", 0xFE},
    {"tilde", 0x2DC},
    {"times", 0xD7},
    {"trade", 0x2122},
    {"uArr", 0x21D1},
    {"uacute", 0xFA},
    {"uarr", 0x2191},
    {"ucirc", 0xFB},
    {"ugrave", 0xF9},
    {"uml", 0xA8},
    {"upsih", 0x3D2},
    {"upsilon", 0x3C5},
    {"uuml", 0xFC},
    {"weierp", 0x2118},
    {"xi", 0x3BE},
    {"yacute", 0xFD},
    {"yen", 0xA5},
    {"yuml", 0xFF},
    {"zeta", 0x3B6},
    {"zwj", 0x200D},
    {"zwnj", 0x200C},
}};

// Windows-1252's characters for the bytes 0x80-0x9F; the five bytes it leaves undefined keep their value.
constexpr std::array<char16_t, 32> windows1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Works on single UTF-8 bytes: any byte from 0x80 up counts as part of a name, so a name in
// another script is passed over whole without being decoded or checked against XML's exact ranges.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
        || static_cast<unsigned char>(c) >= 0x80;
}

// Digits, "-" and "." may continue a name but not begin one, so "&1;" is not read as a named
// reference.
bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The characters XML 1.0 allows in a document. Zero, most control characters, the surrogates,
// 0xFFFE, 0xFFFF and anything above 0x10FFFF are out, even when written as a numeric reference.
bool isXMLChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The value of a numeric reference's digits ("233", "xE9"); nothing when they are not digits or are too
// many to be a character.
std::optional<char32_t> numericReference(std::string_view digits)
{
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    const std::string_view body = hex ? digits.substr(1) : digits;
    // Eight digits at most keep the sum below within 32 bits: the largest hexadecimal value is
    // 0xFFFFFFFF and the largest decimal one 99999999. Leading zeros count towards the eight. The
    // result can still lie outside Unicode, so callers test it with isXMLChar.
    if (body.empty() || body.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : body) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        // "xE9" gives 14, then 14 * 16 + 9 = 233; "233" gives 2, 23, 233.
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    return static_cast<char32_t>(value);
}

// Goes through UCS-4 because a character above 0xFFFF takes two QChars, a surrogate pair.
void appendCodePoint(QString& out, char32_t c)
{
    const char32_t chars[1]{c};
    out.append(QString::fromUcs4(chars, 1));
}

// Changes A to Z alone, whatever the locale, so that encoding labels compare the same on every
// system.
std::string lowerASCII(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Where the XML declaration's encoding label stands ([first, last) of the label), when it has one.
std::optional<std::pair<std::size_t, std::size_t>> encodingLabel(std::string_view document)
{
    // The declaration counts only at the very first byte; white space or a byte-order mark before
    // it means no label is found.
    if (document.substr(0, 5) != "<?xml") {
        return std::nullopt;
    }
    const std::size_t end = document.find("?>");
    // A declaration that does not close within the first 512 bytes is treated as having no label.
    if (end == std::string_view::npos || end > 512) {
        return std::nullopt;
    }
    const std::string_view declaration = document.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // Steps over the eight letters of "encoding", then over "=" and white space to the opening
    // quote. In <?xml version="1.0" encoding="latin1"?> the word stands at 20 and the quote at 29,
    // so the result is {30, 36}.
    at += 8;
    while (at < declaration.size()
        && (declaration[at] == ' ' || declaration[at] == '\t' || declaration[at] == '\r' || declaration[at] == '\n'
            || declaration[at] == '=')) {
        ++at;
    }
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return std::nullopt;
    }
    const char quote = declaration[at];
    const std::size_t close = declaration.find(quote, at + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{at + 1, close};
}

// The document with its declared encoding said to be UTF-8.
std::string declaredUTF8(std::string document)
{
    // The text has already been converted, so a label left at its old value would have an XML
    // reader decode it a second time. A document without a label is returned as it is, since XML
    // takes UTF-8 by default.
    if (const auto label = encodingLabel(document)) {
        document.replace(label->first, label->second - label->first, "UTF-8");
    }
    return document;
}

// Each byte becomes one character. Bytes 0x80 to 0x9F go through the table (0x93 gives 0x201C, a
// curly quote); all others have the same value in Unicode.
std::string fromWindows1252(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text.append(value >= 0x80 && value <= 0x9F ? QChar(windows1252High[value - 0x80]) : QChar(char16_t(value)));
    }
    return text.toStdString();
}

// Decodes the whole input in one call. The stateless flag makes a sequence cut off at the end
// count as an error instead of being held back for a next call. Callers remove a byte-order mark
// they have recognised before they pass the bytes.
std::string transcoded(std::string_view bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return declaredUTF8(text.toStdString());
}

// The cast to unsigned matters: where char is signed, a byte such as 0xEF would be negative and
// not equal the expected value.
bool startsWith(std::string_view text, std::initializer_list<unsigned char> bytes)
{
    if (text.size() < bytes.size()) {
        return false;
    }
    std::size_t at = 0;
    for (const unsigned char byte : bytes) {
        if (static_cast<unsigned char>(text[at++]) != byte) {
            return false;
        }
    }
    return true;
}

// The place after a construct that runs from `at` to the first `close` after it (the end of the text when
// there is none).
std::size_t after(std::string_view text, std::size_t at, std::string_view close)
{
    // An unclosed construct thus swallows the rest of the text, and callers' loops end there.
    const std::size_t end = text.find(close, at);
    return end == std::string_view::npos ? text.size() : end + close.size();
}

// The end of a document type declaration that starts at `at`: its internal subset in brackets, quoted
// literals and comments skipped.
std::size_t afterDoctype(std::string_view text, std::size_t at)
{
    // Counts open brackets, so that the ">" of a declaration inside the internal subset does not
    // end the document type.
    int brackets = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // A quoted literal is skipped whole, since it may hold ">", brackets or "<!--". The
            // result is one less than the place after the closing quote because the loop adds one.
            i = after(text, i + 1, std::string_view(&c, 1)) - 1;
        } else if (text.substr(i, 4) == "<!--") {
            // Comments are skipped as well, so an apostrophe in one does not open a literal.
            i = after(text, i + 4, "-->") - 1;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            // Zero or less, so a stray "]" that takes the count below zero does not keep the
            // declaration open.
            return i + 1;
        }
    }
    return text.size();
}

} // namespace

// Returns `at` itself when an ordinary tag, or anything else, starts there; callers compare the
// result with `at` to tell the cases apart. `at` must not lie beyond the end of the text. The
// openings are matched with their case, as XML writes them.
std::size_t afterNonElement(std::string_view text, std::size_t at)
{
    if (text.substr(at, 9) == "<![CDATA[") {
        return after(text, at + 9, "]]>");
    }
    if (text.substr(at, 4) == "<!--") {
        return after(text, at + 4, "-->");
    }
    if (text.substr(at, 2) == "<?") {
        return after(text, at + 2, "?>");
    }
    if (text.substr(at, 9) == "<!DOCTYPE") {
        return afterDoctype(text, at);
    }
    return at;
}

// Zero stands for an unknown name, which works because no row has that value. Case counts:
// "Eacute" gives 0xC9 and "eacute" 0xE9.
char32_t htmlEntity(std::string_view name)
{
    const auto found = std::lower_bound(namedEntities.begin(), namedEntities.end(), name,
        [](const NamedEntity& entity, std::string_view wanted) { return entity.name < wanted; });
    return found != namedEntities.end() && found->name == name ? found->codePoint : 0;
}

// Web pages often write Windows-1252 numbers in references: "&#150;" is 0x96, a control character
// in Unicode, and becomes 0x2013, an en dash. Other values pass through.
char32_t webC1(char32_t c)
{
    return c >= 0x80 && c <= 0x9F ? windows1252High[c - 0x80] : c;
}

// Does for finished text what webC1 does for one character. It can go QChar by QChar because
// surrogates lie outside the range and each replacement is a single QChar, so the length stays the
// same.
QString withWebC1(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) {
            c = QChar(windows1252High[c.unicode() - 0x80]);
        }
    }
    return text;
}

QString decodedHTMLEntities(QStringView text)
{
    // The longest reference looked for: a name of up to 33 characters and its semicolon.
    constexpr qsizetype longestReference = 34;
    QString out;
    out.reserve(text.size());
    // Everything before `copied` is already in `out` or was a decoded reference; plain stretches
    // are appended in one piece when the next reference is decoded.
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0; i = text.indexOf(QLatin1Char('&'), i + 1)) {
        // The bounded window keeps the work per "&" constant, even in a text of many "&" without a
        // semicolon. It also keeps the semicolon's index at 33 or less, so the name fits the array
        // below.
        const QStringView window = text.mid(i + 1, std::min(longestReference, text.size() - i - 1));
        const qsizetype semicolon = window.indexOf(QLatin1Char(';'));
        if (semicolon < 0) {
            // The search goes on right after this "&", not after the window, so in "AT&T &amp; Co"
            // the first "&" stays and the second is still decoded.
            continue;
        }
        // A name with a character outside ASCII names nothing.
        std::array<char, longestReference> name{};
        bool ascii = true;
        for (qsizetype at = 0; at < semicolon; ++at) {
            const char16_t c = window[at].unicode();
            ascii = ascii && c < 0x80;
            name[static_cast<std::size_t>(at)] = static_cast<char>(c);
        }
        if (!ascii) {
            continue;
        }
        const std::string_view written(name.data(), static_cast<std::size_t>(semicolon));
        char32_t value = 0;
        if (!written.empty() && written[0] == '#') {
            if (const auto number = numericReference(written.substr(1))) {
                // A number that XML forbids, or a carriage return, becomes the replacement
                // character. Digits that cannot be read at all leave the value at zero, and the
                // reference stays as written.
                value = isXMLChar(*number) && *number != 0xD && *number != 0 ? webC1(*number) : 0xFFFD;
            }
        } else {
            value = htmlEntity(written);
        }
        if (value == 0) {
            continue;
        }
        out.append(text.mid(copied, i - copied));
        appendCodePoint(out, value);
        // Puts `i` on the semicolon and `copied` just after it. Decoded output is not looked at
        // again, so "&amp;lt;" gives the text "&lt;" and not "<".
        i += semicolon + 1;
        copied = i + 1;
    }
    // Any decoded reference moves `copied` past zero, so zero here means the text had none.
    if (copied == 0) {
        return text.toString();
    }
    out.append(text.mid(copied));
    return out;
}

namespace {

// The lower-case form of a tag's name without its prefix ("xhtml:P" gives "p"), for the comparisons below.
// A name of ASCII letters and digits is lowered here; any other goes through Qt's case mapping.
QString tagName(QStringView written)
{
    // Lowering keeps every colon where it stands among the characters, so the name can be taken first.
    if (const qsizetype colon = written.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        written = written.mid(colon + 1);
    }
    const bool ascii = std::all_of(written.begin(), written.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        return written.toString().toLower();
    }
    // The characters start out uninitialised; the loop has to write every one.
    QString lowered(written.size(), Qt::Uninitialized);
    for (qsizetype at = 0; at < written.size(); ++at) {
        const char16_t c = written[at].unicode();
        lowered[at] = QChar(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    return lowered;
}

// Expects the lower-case, prefix-free name that tagName gives. These tags can stand in the middle
// of a word, so htmlToText puts no space in their place: "<b>H</b>ello" stays "Hello".
bool isInlineTag(const QString& name)
{
    static const std::array<QLatin1String, 27> inlineTags{QLatin1String("a"), QLatin1String("abbr"), QLatin1String("b"),
        QLatin1String("bdi"), QLatin1String("bdo"), QLatin1String("cite"), QLatin1String("code"), QLatin1String("data"),
        QLatin1String("dfn"), QLatin1String("em"), QLatin1String("font"), QLatin1String("i"), QLatin1String("kbd"),
        QLatin1String("mark"), QLatin1String("q"), QLatin1String("s"), QLatin1String("samp"), QLatin1String("small"),
        QLatin1String("span"), QLatin1String("strike"), QLatin1String("strong"), QLatin1String("sub"),
        QLatin1String("sup"), QLatin1String("time"), QLatin1String("tt"), QLatin1String("u"), QLatin1String("var")};
    return std::find(inlineTags.begin(), inlineTags.end(), name) != inlineTags.end();
}

} // namespace

// Copies the stretches between tags, decodes references, then collapses white space. Decoding
// comes after the tags are gone, so an escaped "&lt;b&gt;" ends up as the visible text "<b>" and
// is not removed as a tag.
QString htmlToText(QStringView html)
{
    QString untagged;
    untagged.reserve(html.size());
    // Where the next ">" stands (from where it was last looked for), so that a text of many "<" without
    // one is read once, not once for each.
    qsizetype nextClose = -2;
    qsizetype copied = 0;
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0 && i < html.size();
         i = html.indexOf(QLatin1Char('<'), i)) {
        const QChar next = i + 1 < html.size() ? html[i + 1] : QChar();
        // A "<" followed by a space, a digit or the end of the text, as in "x < 3", is kept as
        // text.
        if (!(next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?'))) {
            ++i;
            continue;
        }
        // Comments are handled before the search for ">", since they may contain one. A comment
        // without an end takes the rest of the text with it.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            untagged.append(html.mid(copied, i - copied));
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? html.size() : end + 3;
            copied = i;
            untagged.append(QLatin1Char(' '));
            continue;
        }
        // -2 means not looked for yet and -1 that no ">" is left, which stays true as `i` only
        // moves forward. Otherwise the remembered place is used again until `i` has reached it.
        if (nextClose != -1 && nextClose <= i) {
            nextClose = html.indexOf(QLatin1Char('>'), i + 1);
        }
        const qsizetype close = nextClose;
        if (close < 0) {
            // No tag closes after here: the rest is text, up to a comment, which runs to the end.
            if (const qsizetype comment = html.indexOf(QLatin1String("<!--"), i); comment >= 0) {
                untagged.append(html.mid(copied, comment - copied));
                untagged.append(QLatin1Char(' '));
                // Marks the rest as used, so that the append after the loop does not bring the
                // comment back.
                copied = html.size();
            }
            break;
        }
        untagged.append(html.mid(copied, i - copied));
        const bool closing = next == QLatin1Char('/');
        const qsizetype nameStart = i + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        // The name ends at the first character that is not a letter, digit or colon. "<!DOCTYPE
        // html>" and "<?xml ?>" have an empty name, which is not inline, so each leaves a space.
        while (nameEnd < close && (html[nameEnd].isLetterOrNumber() || html[nameEnd] == QLatin1Char(':'))) {
            ++nameEnd;
        }
        const QString name = tagName(html.mid(nameStart, nameEnd - nameStart));
        i = close + 1;
        if (!closing
            && (name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("iframe")
                || name == QLatin1String("frameset"))
            && html[close - 1] != QLatin1Char('/')) {
            // The body is code or a frame's stand-in, never text: skip to the element's end tag.
            const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            const qsizetype endClose = end < 0 ? -1 : html.indexOf(QLatin1Char('>'), end);
            // Without an end tag the body runs to the end, and everything after the opening tag is
            // dropped.
            i = endClose < 0 ? html.size() : endClose + 1;
        }
        copied = i;
        if (!isInlineTag(name)) {
            untagged.append(QLatin1Char(' '));
        }
    }
    if (copied < html.size()) {
        untagged.append(html.mid(copied));
    }
    // Comes before the collapsing below, so that a decoded "&nbsp;" counts as white space too.
    const QString decoded = decodedHTMLEntities(untagged);
    // Runs of white space as one space, none at either end.
    QString collapsed;
    collapsed.reserve(decoded.size());
    const QChar* const begin = decoded.constData();
    const qsizetype size = decoded.size();
    qsizetype at = 0;
    while (at < size) {
        const qsizetype runStart = at;
        while (at < size && !begin[at].isSpace()) {
            ++at;
        }
        if (at > runStart) {
            // The space goes before each word but the first, so none is left at either end: " a  b
            // " gives "a b".
            if (!collapsed.isEmpty()) {
                collapsed.append(QLatin1Char(' '));
            }
            collapsed.append(begin + runStart, at - runStart);
        }
        while (at < size && begin[at].isSpace()) {
            ++at;
        }
    }
    return collapsed;
}

// The order of the tests matters. The UTF-32 little-endian patterns begin with the same two bytes
// as the UTF-16 ones (FF FE, 3C 00), so the four-byte patterns must be tried first or such a
// document would be read as UTF-16.
std::string utf8Document(std::string_view bytes)
{
    using Encoding = QStringConverter::Encoding;
    // Byte-order marks, then the first characters "<?" of a document without one.
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        return utf8Document(bytes.substr(3));
    }
    if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) {
        return transcoded(bytes.substr(4), Encoding::Utf32BE);
    }
    if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) {
        return transcoded(bytes.substr(4), Encoding::Utf32LE);
    }
    if (startsWith(bytes, {0xFE, 0xFF})) {
        return transcoded(bytes.substr(2), Encoding::Utf16BE);
    }
    if (startsWith(bytes, {0xFF, 0xFE})) {
        return transcoded(bytes.substr(2), Encoding::Utf16LE);
    }
    // Here the bytes belong to the "<" itself, so they are passed on whole, unlike a byte-order
    // mark.
    if (startsWith(bytes, {0x00, 0x00, 0x00, 0x3C})) {
        return transcoded(bytes, Encoding::Utf32BE);
    }
    if (startsWith(bytes, {0x3C, 0x00, 0x00, 0x00})) {
        return transcoded(bytes, Encoding::Utf32LE);
    }
    if (startsWith(bytes, {0x00, 0x3C})) {
        return transcoded(bytes, Encoding::Utf16BE);
    }
    if (startsWith(bytes, {0x3C, 0x00})) {
        return transcoded(bytes, Encoding::Utf16LE);
    }
    const auto label = encodingLabel(bytes);
    const std::string name
        = label ? lowerASCII(bytes.substr(label->first, label->second - label->first)) : std::string("utf-8");
    // Documents labelled Latin-1 or ASCII are read as Windows-1252, which differs from Latin-1 in
    // the bytes 0x80 to 0x9F alone, where Latin-1 has control characters.
    static const std::array<std::string_view, 12> webLatin{"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1",
        "l1", "us-ascii", "ascii", "windows-1252", "cp1252", "x-cp1252", "iso-ir-100"};
    if (std::find(webLatin.begin(), webLatin.end(), name) != webLatin.end()) {
        return declaredUTF8(fromWindows1252(bytes));
    }
    // A document in ASCII that says it is UTF-16 or UTF-32 is UTF-8 that was labelled wrongly.
    static const std::array<std::string_view, 7> unicode{
        "utf-8", "utf8", "utf-16", "utf-16be", "utf-16le", "utf-32", "ucs-2"};
    if (std::find(unicode.begin(), unicode.end(), name) != unicode.end()) {
        // Valid UTF-8 (which here does not start with a byte-order mark) reads back as it is.
        const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (view.isValidUtf8()) {
            return declaredUTF8(std::string(bytes));
        }
        // Bytes that are not valid UTF-8 become replacement characters, so what is returned is
        // well encoded even when the input was not.
        const QString text = QString::fromUtf8(view);
        return declaredUTF8(text.toStdString());
    }
    // Any other encoding the system's converters know (KOI8-R, Shift_JIS, EUC-KR, Big5 and the like).
    if (QStringDecoder decoder(name.c_str()); decoder.isValid()) {
        const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        return declaredUTF8(text.toStdString());
    }
    // No converter knows the label. The bytes go back unchanged and keep their label, the one
    // result here that is not necessarily UTF-8.
    return std::string(bytes);
}

// True when a tag has more than `mostAttributes` attributes or the document type declares
// attributes. Such declarations can give elements default attributes that their tags do not show,
// so counting in the tags would miss them.
bool outsizedMarkup(std::string_view document, std::size_t mostAttributes)
{
    for (std::size_t i = document.find('<'); i != std::string_view::npos; i = document.find('<', i)) {
        if (const std::size_t end = afterNonElement(document, i); end != i) {
            if (document.substr(i, 9) == "<!DOCTYPE"
                && document.substr(i, end - i).find("<!ATTLIST") != std::string_view::npos) {
                return true;
            }
            i = end;
            continue;
        }
        // A tag: each attribute has its "=" outside the quoted values.
        std::size_t attributes = 0;
        char quote = 0;
        ++i;
        for (; i < document.size(); ++i) {
            const char c = document[i];
            if (quote != 0) {
                // A value ends at the quote character that opened it, so the other kind, "=" and
                // ">" inside it do not count.
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                // With a limit of 128, the 129th "=" ends the scan.
                if (++attributes > mostAttributes) {
                    return true;
                }
            } else if (c == '>' || c == '<') {
                // Stopping at "<" too lets a tag that lacks its ">" end where the next begins; the
                // outer search resumes at this same place, so the next tag gets its own count.
                break;
            }
        }
    }
    return false;
}

// True when the document type gives an entity a text of its own. Declarations that point outside
// with SYSTEM or PUBLIC do not count, and parameter entities, marked with "%", are judged the same
// way.
bool declaresEntities(std::string_view document)
{
    const std::size_t doctype = document.find("<!DOCTYPE");
    if (doctype == std::string_view::npos) {
        return false;
    }
    const std::string_view type = document.substr(doctype, afterDoctype(document, doctype) - doctype);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (std::size_t at = type.find("<!ENTITY"); at != std::string_view::npos; at = type.find("<!ENTITY", at)) {
        at += 8;
        // "<!ENTITY" [ "%" ] name, then a quoted value (its own text) or SYSTEM / PUBLIC (an outside one).
        while (at < type.size() && isSpace(type[at])) {
            ++at;
        }
        if (at < type.size() && type[at] == '%') {
            ++at;
            while (at < type.size() && isSpace(type[at])) {
                ++at;
            }
        }
        while (at < type.size() && !isSpace(type[at]) && type[at] != '"' && type[at] != '\'' && type[at] != '>') {
            ++at;
        }
        while (at < type.size() && isSpace(type[at])) {
            ++at;
        }
        // What follows the name decides: <!ENTITY pod "Podcast"> has a quote here and gives true,
        // <!ENTITY pic SYSTEM "a.gif"> goes on to the next declaration. One cut off before its
        // value also gives true.
        if (at >= type.size() || (type.substr(at, 6) != "SYSTEM" && type.substr(at, 6) != "PUBLIC")) {
            return true;
        }
    }
    return false;
}

// Rewrites the references an XML reader would reject and returns the new document, or an empty
// string when nothing had to change; an empty result therefore means "use the document as it was".
std::string repairedEntities(std::string_view document)
{
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    // Appends the untouched stretch before `from`, then the replacement, and goes on from `to`.
    // Calls must come in document order, with `from` not before `copied`.
    const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
        out.append(document.substr(copied, from - copied));
        out.append(with);
        copied = to;
        changed = true;
    };
    for (std::size_t i = 0; i < document.size();) {
        const char c = document[i];
        if (c == '<') {
            const std::size_t end = afterNonElement(document, i);
            // For a tag only the "<" is passed, so references in its attribute values are repaired
            // too. CDATA, comments and the like are skipped whole, since "&" is plain text there.
            i = end != i ? end : i + 1;
            continue;
        }
        if (c != '&') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (end < document.size() && document[end] == '#') {
            ++end;
            // Reads at most ten characters after "&#", more than numericReference accepts, so a
            // longer run finds no semicolon here and its "&" becomes text.
            while (end < document.size() && end - i < 12 && std::isalnum(static_cast<unsigned char>(document[end]))) {
                ++end;
            }
            if (end < document.size() && document[end] == ';') {
                const auto value = numericReference(document.substr(i + 2, end - i - 2));
                if (!value) {
                    replace(i, i + 1, "&amp;");
                } else if (!isXMLChar(*value)) {
                    // "&#0;" is well written but names a character XML forbids, so the whole
                    // reference is replaced; "&#xZZ;" above has no value and just gets its "&"
                    // escaped.
                    replace(i, end + 1, "&#xFFFD;");
                }
            } else {
                replace(i, i + 1, "&amp;");
            }
            // Resumes on the character that stopped the scan, which may itself be a "<" or "&"
            // that needs handling.
            i = end;
            continue;
        }
        if (end < document.size() && isNameStart(document[end])) {
            while (end < document.size() && isNameChar(document[end])) {
                ++end;
            }
        }
        if (end == i + 1 || end >= document.size() || document[end] != ';') {
            // Covers "Tom & Jerry", where no name follows, and "?a=1&b=2", where the name "b" is
            // not closed by a semicolon; the latter becomes "?a=1&amp;b=2".
            replace(i, i + 1, "&amp;");
            i = end;
            continue;
        }
        const std::string_view name = document.substr(i + 1, end - i - 1);
        if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") {
            i = end + 1;
            continue;
        }
        if (const char32_t value = htmlEntity(name)) {
            // Written as a number because XML readers know numeric references without any
            // declaration: "&nbsp;" becomes "&#160;".
            replace(i, end + 1, "&#" + std::to_string(static_cast<std::uint32_t>(value)) + ";");
        } else {
            // A name outside the table becomes visible text, "&pod;" turning into "&amp;pod;".
            // Names the document type declares are not looked up here.
            replace(i, i + 1, "&amp;");
        }
        i = end + 1;
    }
    if (!changed) {
        return {};
    }
    out.append(document.substr(copied));
    return out;
}

} // namespace quillfen::podcast_feed_text
