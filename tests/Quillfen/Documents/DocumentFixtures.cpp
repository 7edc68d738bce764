/*
 * Makes the documents that the tests read or fill, and runs outside tools to check files with.
 * Some PDFs are painted through Qt, others are assembled as plain bytes: a caller puts stream
 * bodies from pdfStream into the object list, which pdfFile then numbers and indexes. The outside
 * tools run as separate processes, and their answer is taken from the first line they print. The
 * functions share no state, so a caller links them only through the paths and strings it passes
 * on.
 */
#include "DocumentFixtures.h"

#include "tests/support/TestSupport.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace quillfen::documentstesting {

void writeTextPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one point, so the baselines fall 60, 76, 92 and so
    // on points below the top edge.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        // Starting to paint already opens the first page; a break here for page 0 would leave a
        // blank page in front.
        if (page > 0)
            writer.newPage();
        int y = 60;
        for (const std::string& line : pages[page]) {
            painter.drawText(50, y, QString::fromStdString(line));
            y += 16;
        }
    }
    painter.end();
}

QImage scannedText(const std::vector<std::string>& lines, int width)
{
    const int lineHeight = 90;
    QImage image(width, 200 + lineHeight * static_cast<int>(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 140;
    for (const std::string& line : lines) {
        painter.drawText(80, y, QString::fromStdString(line));
        y += lineHeight;
    }
    painter.end();
    return image;
}

void writeScannedPdf(const std::string& path, const std::vector<QImage>& pages, const std::string& textPage)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(150);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!textPage.empty()) {
        QFont font(QStringLiteral("Helvetica"));
        font.setPixelSize(24);
        painter.setFont(font);
        painter.drawText(100, 150, QString::fromStdString(textPage));
    }
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0 || !textPage.empty())
            writer.newPage();
        // The pictures count as 200 dots per inch on a page of 150: 1600 pixels become 1200 units,
        // 8 inches of the 8.5-inch sheet.
        const QRect area(0, 0, pages[page].width() * 150 / 200, pages[page].height() * 150 / 200);
        painter.drawImage(area, pages[page]);
    }
    painter.end();
}

std::string pdfStream(const std::string& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string pdfFile(const std::vector<std::string>& objects)
{
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The first is 15, the length of the two header lines.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        // A cross-reference entry must be exactly 20 bytes long, which the space before the line
        // feed completes.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    quillfen::testing::TemporaryDirectory folder;
    const std::string path = folder.file("archive.zip");
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        throw std::runtime_error("zip_open failed");
    for (const auto& [name, contents] : entries) {
        // With 0 as its last argument libzip neither copies nor frees the buffer. It reads the
        // bytes in zip_close, so the entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, contents.data(), contents.size(), 0);
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip_file_add failed");
    }
    if (zip_close(zip) != 0)
        throw std::runtime_error("zip_close failed");
    return quillfen::testing::readFile(path);
}

std::string runPypdf(const std::string& script, const std::string& path)
{
    // After -c the path becomes sys.argv[1]. Only one line is read back, so a script has to print
    // its whole answer on one.
    quillfen::testing::Subprocess python(
        {"/usr/bin/python3", "-c", "import sys, json, pypdf\n" + script, path}, {}, true);
    const std::optional<std::string> line = python.readLine(std::chrono::seconds(60));
    python.waitForExit(std::chrono::seconds(10));
    return line.value_or("");
}

std::string sha256sum(const std::string& path)
{
    quillfen::testing::Subprocess tool({"/usr/bin/sha256sum", path}, {}, true);
    const std::string line = tool.readLine(std::chrono::seconds(30)).value_or("");
    tool.waitForExit(std::chrono::seconds(10));
    // The tool prints the digest, a space and then the name; with no output there is no space to
    // find, and the result is empty.
    return line.substr(0, line.find(' '));
}

} // namespace quillfen::documentstesting
