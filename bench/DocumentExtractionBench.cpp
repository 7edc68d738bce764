// Local document extraction against Debian's own tools on the same work in the same run:
// - a 100-page PDF with a text layer through the extractor (page text and boxed lines, and the digest
//   read twice): it stops at its text limit, after the first few pages, so `pdftotext -l N` reads the
//   same N pages; goal: at most 1.2x. The two texts are compared word by word (pdf_words_agree);
// - one 300-dpi scanned page (US Letter, 2550 × 3300 pixels, PNG) through the extractor's picture
//   reading (decode at 1,800 pixels on the longer side, text recognition, digest read twice) against
//   `tesseract <page> stdout` on the same page scaled to those 1,800 pixels; goal: at most 1.2x. The
//   word accuracy of both against the text drawn on the page is reported (ocr_accuracy,
//   tesseract_accuracy).
// Text recognition runs on one thread on both sides: tesseract's OpenMP threads spin while they wait
// for work, and on a busy machine they make a page take minutes, on either side, by chance.
// Each side runs alternately several times and the medians are compared. The files are made at run
// time in a private temporary folder, removed at the end.

#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using namespace quillfen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 5;

// One recognition thread on both sides. OpenMP reads its limit once, when it loads at the program's
// start (Qt's hashing library brings it in), so the benchmark sets the limit and starts itself again
// before anything runs; the tesseract command inherits it. (glibc hands constructors the arguments.)
__attribute__((constructor)) void limitRecognitionThreads(int, char** argv, char**)
{
    if (const char* limit = std::getenv("OMP_THREAD_LIMIT"); limit != nullptr && std::string_view(limit) == "1")
        return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
    // Without the new start, our side keeps OpenMP's own limit: the figures say so.
    std::fprintf(stderr, "could not start again with one recognition thread\n");
}

const char* sentence = "The tenant shall pay the rent of 940 EUR on the first working day of each month.";

void writeHundredPages(const fs::path& path)
{
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int page = 0; page < 100; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 50; ++line)
            painter.drawText(
                40, 50 + line * 14, QString::number(page * 50 + line) + QStringLiteral(". ") + QLatin1String(sentence));
    }
}

// The words of a text (letters and digits), in order.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> found;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            found.push_back(word);
            word.clear();
        }
    }
    return found;
}

// The share of `expected`'s words that `got` holds (each word counted as often as it occurs).
double wordAccuracy(const std::vector<std::string>& expected, const std::vector<std::string>& got)
{
    std::map<std::string, int> available;
    for (const std::string& word : got)
        ++available[word];
    int matched = 0;
    for (const std::string& word : expected) {
        if (available[word] > 0) {
            --available[word];
            ++matched;
        }
    }
    return expected.empty() ? 0 : static_cast<double>(matched) / static_cast<double>(expected.size());
}

// An extraction's text without its page headers and line boxes.
std::string plainText(const std::string& extracted)
{
    static const std::regex decoration(R"((--- Page \d+ ---)|(\[x=[^\]]*\] ))");
    return std::regex_replace(extracted, decoration, " ");
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

std::string scannedLine(int line)
{
    return std::to_string(line + 1) + ". " + std::string(sentence).substr(0, 60);
}

bool writeScannedPage(const fs::path& path)
{
    QImage page(2550, 3300, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(42); // 10 points at 300 dpi
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 40; ++line)
        painter.drawText(300, 300 + line * 70, QString::fromStdString(scannedLine(line)));
    painter.end();
    return page.save(QString::fromStdString(path.string()));
}

// The page as the extractor decodes it for text recognition: its longer side at 1,800 pixels.
bool writeRecognitionCopy(const fs::path& page, const fs::path& copy)
{
    QImageReader reader(QString::fromStdString(page.string()));
    const QSize size = reader.size();
    reader.setScaledSize(size.scaled(
        LocalDocumentExtractor::recognitionSide, LocalDocumentExtractor::recognitionSide, Qt::KeepAspectRatio));
    const QImage scaled = reader.read();
    return !scaled.isNull() && scaled.save(QString::fromStdString(copy.string()));
}

// Runs our extraction and the command alternately; their median times in seconds, and the last
// outputs of both.
bool compare(benchmark::State& state, const fs::path& file, const std::string& command, double& ours, double& theirs,
    std::string& ourText, std::string& theirText)
{
    const LocalDocumentExtractor extractor;
    std::vector<double> ourTimes;
    std::vector<double> theirTimes;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        auto result = extractor.extract(file.string(), CancellationToken());
        ourTimes.push_back(bench::seconds(Clock::now() - start));
        if (!result.ok()) {
            state.SkipWithError(result.error().message.c_str());
            return false;
        }
        ourText = result.value().text;
        start = Clock::now();
        theirText = commandOutput(command);
        theirTimes.push_back(bench::seconds(Clock::now() - start));
        if (theirText.empty()) {
            state.SkipWithError(("no output: " + command).c_str());
            return false;
        }
    }
    ours = bench::median(ourTimes);
    theirs = bench::median(theirTimes);
    return true;
}

void documentExtraction(benchmark::State& state)
{
    bench::ScratchFolder scratch("quillfen-bench");
    if (scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    bench::ensureOffscreenApplication<QGuiApplication>("DocumentExtractionBench", scratch.path());
    const fs::path pdf = scratch.path() / "hundred-pages.pdf";
    const fs::path scan = scratch.path() / "scan-300dpi.png";
    const fs::path scanCopy = scratch.path() / "scan-1800.png";
    writeHundredPages(pdf);
    if (!writeScannedPage(scan) || !writeRecognitionCopy(scan, scanCopy)) {
        state.SkipWithError("the scanned page could not be written");
        return;
    }
    // The pages the extractor reads before its text limit.
    const auto probe = LocalDocumentExtractor().extract(pdf.string(), CancellationToken());
    if (!probe.ok()) {
        state.SkipWithError(probe.error().message.c_str());
        return;
    }
    int pagesRead = 0;
    for (std::size_t at = probe.value().text.find("--- Page "); at != std::string::npos;
         at = probe.value().text.find("--- Page ", at + 1))
        ++pagesRead;
    std::string expectedScan;
    for (int line = 0; line < 40; ++line)
        expectedScan += scannedLine(line) + "\n";

    double pdfOurs = 0, pdfTheirs = 0, ocrOurs = 0, ocrTheirs = 0;
    std::string pdfText, pdftotextText, ocrText, tesseractText;
    for (auto _ : state) {
        if (!compare(state, pdf, "pdftotext -l " + std::to_string(pagesRead) + " '" + pdf.string() + "' -", pdfOurs,
                pdfTheirs, pdfText, pdftotextText))
            return;
        if (!compare(state, scan, "tesseract '" + scanCopy.string() + "' stdout 2>/dev/null", ocrOurs, ocrTheirs,
                ocrText, tesseractText))
            return;
        state.SetIterationTime(pdfOurs + ocrOurs);
    }
    state.counters["pdf_pages"] = pagesRead;
    state.counters["pdf_s"] = pdfOurs;
    state.counters["pdftotext_s"] = pdfTheirs;
    state.counters["pdf_ratio"] = pdfTheirs > 0 ? pdfOurs / pdfTheirs : 0; // goal: at most 1.2
    // Our text is cut at 16,000 bytes, inside its last page: the agreement is measured over our words.
    state.counters["pdf_words_agree"] = wordAccuracy(words(plainText(pdfText)), words(pdftotextText));
    state.counters["ocr_s"] = ocrOurs;
    state.counters["tesseract_s"] = ocrTheirs;
    state.counters["ocr_ratio"] = ocrTheirs > 0 ? ocrOurs / ocrTheirs : 0; // goal: at most 1.2
    state.counters["ocr_accuracy"] = wordAccuracy(words(expectedScan), words(plainText(ocrText)));
    state.counters["tesseract_accuracy"] = wordAccuracy(words(expectedScan), words(tesseractText));
}

BENCHMARK(documentExtraction)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
