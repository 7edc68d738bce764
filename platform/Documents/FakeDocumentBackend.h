#pragma once

#include "platform/Documents/DocumentBackend.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillfen {

// A document facility for tests: it passes every call to another facility (the system's unless
// given), except where the test scripts the answer of text recognition or asks to run something when
// a PDF is opened. It logs the calls it takes ("openPdf <path>", "recognizeText <width>x<height>").
class FakeDocumentBackend final : public DocumentBackend {
public:
    explicit FakeDocumentBackend(DocumentBackend& inner = DocumentBackend::system())
        : m_inner(inner)
    {
    }

    // Every later text recognition answers this instead of looking at the picture.
    void scriptRecognition(Result<RecognizedText, std::string> answer)
    {
        std::lock_guard lock(m_mutex);
        m_recognition.emplace(std::move(answer));
    }
    // Runs before each PDF is opened, with its path.
    void onOpenPdf(std::function<void(const std::string&)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_onOpenPdf = std::move(hook);
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    Result<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdf(const std::string& path) override
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back("openPdf " + path);
            hook = m_onOpenPdf;
        }
        if (hook)
            hook(path);
        return m_inner.openPdf(path);
    }
    Result<std::unique_ptr<PdfDocument>, std::string> pdfOfImage(const RasterImage& image) override
    {
        return m_inner.pdfOfImage(image);
    }
    Result<RecognizedText, std::string> recognizeText(const RasterImage& image, std::size_t maxLines) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back("recognizeText " + std::to_string(image.width) + "x" + std::to_string(image.height));
            if (m_recognition)
                return *m_recognition;
        }
        return m_inner.recognizeText(image, maxLines);
    }
    std::optional<DecodedImage> decodeImage(const std::string& path, int longerSide) override
    {
        return m_inner.decodeImage(path, longerSide);
    }
    std::optional<std::string> zipEntry(
        const std::string& archive, const std::string& name, std::size_t maxBytes) override
    {
        return m_inner.zipEntry(archive, name, maxBytes);
    }
    TextExtent measureText(const std::string& text, double pointSize, bool wrapped, double width) override
    {
        return m_inner.measureText(text, pointSize, wrapped, width);
    }

private:
    DocumentBackend& m_inner;
    mutable std::mutex m_mutex;
    std::optional<Result<RecognizedText, std::string>> m_recognition;
    std::function<void(const std::string&)> m_onOpenPdf;
    std::vector<std::string> m_calls;
};

} // namespace quillfen
