// Local document extraction against Debian's own tools on the same files in the same run:
// - a 100-page PDF with a text layer through the extractor (page text and boxed lines, up to its
//   limits, and the digest read twice) against `pdftotext` on the whole file; goal: at most 1.2x;
// - one 300-dpi scanned page (US Letter, 2550 × 3300 pixels, PNG) through the extractor's picture
//   reading (decode, text recognition, digest read twice) against `tesseract <page> stdout`; goal: at
//   most 1.2x.
// Each side runs alternately several times and the medians are compared. The files are made at run
// time in a private temporary folder, removed at the end.

#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quillfen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 5;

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
        painter.drawText(
            300, 300 + line * 70, QString::number(line + 1) + QStringLiteral(". ") + QLatin1String(sentence).left(60));
    painter.end();
    return page.save(QString::fromStdString(path.string()));
}

// Runs our extraction and the command alternately; their median times in seconds.
bool compare(benchmark::State& state, const fs::path& file, const std::string& command, double& ours, double& theirs)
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
        benchmark::DoNotOptimize(result.value().text.data());
        start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return false;
        }
        theirTimes.push_back(bench::seconds(Clock::now() - start));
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
    writeHundredPages(pdf);
    if (!writeScannedPage(scan)) {
        state.SkipWithError("the scanned page could not be written");
        return;
    }
    double pdfOurs = 0, pdfTheirs = 0, ocrOurs = 0, ocrTheirs = 0;
    for (auto _ : state) {
        if (!compare(state, pdf, "pdftotext '" + pdf.string() + "' - > /dev/null", pdfOurs, pdfTheirs))
            return;
        if (!compare(state, scan, "tesseract '" + scan.string() + "' stdout > /dev/null 2>&1", ocrOurs, ocrTheirs))
            return;
        state.SetIterationTime(pdfOurs + ocrOurs);
    }
    state.counters["pdf_s"] = pdfOurs;
    state.counters["pdftotext_s"] = pdfTheirs;
    state.counters["pdf_ratio"] = pdfTheirs > 0 ? pdfOurs / pdfTheirs : 0; // goal: at most 1.2
    state.counters["ocr_s"] = ocrOurs;
    state.counters["tesseract_s"] = ocrTheirs;
    state.counters["ocr_ratio"] = ocrTheirs > 0 ? ocrOurs / ocrTheirs : 0; // goal: at most 1.2
}

BENCHMARK(documentExtraction)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
