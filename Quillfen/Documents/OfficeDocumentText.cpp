/*
 * Streams the body XML of a Word or OpenDocument file once and gathers its text without building a
 * tree. Start and end tags move a few counters that say whether character data belongs to the
 * document's text, and the same tags add tabs, spaces and line breaks. The loop ends at the end of
 * the input, at an XML error, at a document type declaration or once enough text is gathered.
 */
#include "Quillfen/Documents/OfficeDocumentText.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace quillfen {

namespace {

const QString wordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString textNamespace = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

} // namespace

const char* officeBodyEntry(OfficeFormat format)
{
    return format == OfficeFormat::wordprocessingML ? "word/document.xml" : "content.xml";
}

Result<std::string, OfficeTextFailure> officeDocumentText(
    std::string_view xml, OfficeFormat format, std::size_t stopAfter)
{
    // The reader works on the caller's bytes without copying them, so the view must stay valid
    // until this function returns.
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    const bool word = format == OfficeFormat::wordprocessingML;
    const QString& ns = word ? wordNamespace : textNamespace;
    QString text;
    // Paragraphs nest in OpenDocument (a note's paragraphs inside a paragraph): a line ends with the
    // outermost one.
    int paragraphDepth = 0;
    int textDepth = 0;
    // Only Word text is tied to a body element here; for OpenDocument the flag is true from the
    // start and stays so.
    bool inBody = !word;
    auto utf8Length = [&text] { return static_cast<std::size_t>(text.toUtf8().size()); };
    // The length in UTF-16 units at the last size check.
    std::size_t checkedAt = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The declaration comes before the root element, so returning here precedes any reference
        // in the body.
        if (token == QXmlStreamReader::DTD)
            return Failure(OfficeTextFailure::declaresDocumentType);
        // Comparing the namespace rather than the prefix accepts files that bind another prefix to
        // it and ignores foreign elements with the same local name.
        if (token == QXmlStreamReader::StartElement && reader.namespaceUri() == ns) {
            const QStringView name = reader.name();
            if (word && name == u"body")
                inBody = true;
            else if (name == u"p" || (!word && name == u"h"))
                ++paragraphDepth;
            else if (word && name == u"t")
                ++textDepth;
            else if (name == u"tab")
                text += QLatin1Char('\t');
            else if (word ? (name == u"br" || name == u"cr") : name == u"line-break")
                text += QLatin1Char('\n');
            else if (!word && name == u"s") {
                // One element stands for a run of spaces. A missing or unreadable count means 1, 0
                // is raised to 1, and 5000 is cut to 1000 so that a tiny element cannot grow the
                // text without bound.
                bool ok = false;
                const int count = reader.attributes().value(ns, QStringLiteral("c")).toInt(&ok);
                text += QString(ok ? std::clamp(count, 1, 1000) : 1, QLatin1Char(' '));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.namespaceUri() == ns) {
            const QStringView name = reader.name();
            if (word && name == u"body")
                inBody = false;
            else if ((name == u"p" || (!word && name == u"h")) && paragraphDepth > 0) {
                // A note's paragraph inside another takes the depth from 2 to 1 and adds no break;
                // only the step to 0 ends the line.
                if (--paragraphDepth == 0 && inBody)
                    text += QLatin1Char('\n');
            } else if (word && name == u"t" && textDepth > 0)
                --textDepth;
        } else if (token == QXmlStreamReader::Characters && inBody && paragraphDepth > 0 && (!word || textDepth > 0)) {
            // In Word only character data inside a "t" element counts, which leaves out other
            // character data in a paragraph.
            text += reader.text();
        }
        // Enough text gathered: the rest would be cut anyway.
        if (static_cast<std::size_t>(text.size()) >= checkedAt + 4096) {
            // Converting to UTF-8 just to measure is costly, so it happens once per 4,096 or more
            // new units. The result can therefore run past the limit, and the XML after this point
            // is not checked.
            checkedAt = static_cast<std::size_t>(text.size());
            if (utf8Length() > stopAfter)
                return text.toStdString();
        }
    }
    // The reader also reports its end after an error, so the two cases are told apart here.
    if (reader.hasError())
        return Failure(OfficeTextFailure::malformed);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.toStdString();
}

} // namespace quillfen
