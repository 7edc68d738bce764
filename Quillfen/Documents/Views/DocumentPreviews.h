#pragma once

#include "Quillfen/Documents/DocumentRequestReview.h"

#include <QDialog>
#include <QImage>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace quillfen {

// The pages of a PDF as pictures, `width` pixels wide; none when the file cannot be opened as a PDF.
// The program installs the platform's renderer; without one nothing is shown.
extern std::function<std::vector<QImage>(const std::string& path, int width)> documentPageImages;

// A PDF shown page after page, scaled to the view's width. Showing the same file again keeps the
// pages and the scroll position; another file replaces them.
class DocumentPDFView final : public QScrollArea {
    Q_OBJECT

public:
    explicit DocumentPDFView(const std::string& url, QWidget* parent = nullptr);

    void setUrl(const std::string& url);
    const std::optional<std::string>& documentURL() const { return m_documentURL; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }

private:
    void open(const std::string& url);

    std::optional<std::string> m_documentURL;
    std::vector<QImage> m_pages;
    QVBoxLayout* m_layout = nullptr;
};

// The consent sheet of an assistant request: the recipient, what is and is not sent, and the exact
// request text; "Send" needs the acknowledgement ticked.
class DocumentTransmissionDisclosure final : public QDialog {
    Q_OBJECT

public:
    DocumentTransmissionDisclosure(
        DocumentRequestReview review, std::function<void()> cancel, std::function<void()> send, QWidget* parent);

    const DocumentRequestReview& review() const { return m_review; }
    QCheckBox* understood() const { return m_understood; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* keepLocalButton() const { return m_keepLocal; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    DocumentRequestReview m_review;
    std::function<void()> m_cancel;
    QCheckBox* m_understood = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_keepLocal = nullptr;
};

// The sheet that shows a filled draft page by page; the draft can be revealed in the file manager
// once the checklist toggle is on.
class DocumentDraftPreview final : public QDialog {
    Q_OBJECT

public:
    DocumentDraftPreview(
        std::string url, std::function<void()> close, std::function<void(const std::string&)> reveal, QWidget* parent);

    void setUrl(const std::string& url);
    const std::string& url() const { return m_url; }
    DocumentPDFView* pdfView() const { return m_pdf; }
    QCheckBox* reviewed() const { return m_reviewed; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* backButton() const { return m_back; }

protected:
    void reject() override;

private:
    std::string m_url;
    std::function<void()> m_close;
    DocumentPDFView* m_pdf = nullptr;
    QCheckBox* m_reviewed = nullptr;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_back = nullptr;
};

} // namespace quillfen
