/*
 * Provides two dialogs that hold an action back until the user has read something: one shows an
 * assistant request before it is sent, the other a filled draft before it is revealed in the file
 * manager. In both, a checkbox enables the action button, the click handler tests the box again,
 * and the action itself is a callback from the owner. Declining runs a separate callback before
 * the dialog closes. The draft dialog embeds a scrolling page view, whose pictures come from a
 * replaceable rendering function.
 */
#include "Quillfen/Documents/Views/DocumentPreviews.h"

#include "Quillfen/Documents/DocumentAssistantRequests.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace quillfen {

namespace {

// The scale applies to the font the label gets from its parent: 10 points at 1.45 become 14.5.
// Plain text format matters because callers pass in names, and markup in a name must appear as
// typed.
QLabel* boldTitle(const QString& text, QWidget* parent, double scale)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Empty until a renderer is assigned. It is looked up at each opening, so one installed later
// serves only the files opened after that.
std::function<std::vector<QImage>(const std::string& path, int width)> documentPageImages;

DocumentPDFView::DocumentPDFView(const std::string& url, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("documentPDFView"));
    setWidgetResizable(true);
    auto* pages = new QWidget(this);
    m_layout = new QVBoxLayout(pages);
    m_layout->setSpacing(8);
    m_layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The container has to be set before open() runs, since open() makes its page labels children
    // of widget().
    setWidget(pages);
    open(url);
}

// A path that failed to open is not remembered, so asking for it again makes a new attempt, while
// a path already shown returns at once.
void DocumentPDFView::setUrl(const std::string& url)
{
    if (m_documentURL && *m_documentURL == url) {
        return;
    }
    open(url);
}

void DocumentPDFView::open(const std::string& url)
{
    // takeAt() hands the layout item to the caller but does not delete the widget in it, so both
    // are deleted here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Pages are requested 760 pixels wide. A missing renderer gives the same empty list as a file
    // that cannot be opened, so both cases end in an empty view with no URL.
    m_pages = documentPageImages ? documentPageImages(url, 760) : std::vector<QImage>();
    // A file that does not open as a PDF leaves the view empty.
    m_documentURL = m_pages.empty() ? std::nullopt : std::optional<std::string>(url);
    for (const QImage& page : m_pages) {
        auto* label = new QLabel(widget());
        label->setTextFormat(Qt::PlainText);
        label->setPixmap(QPixmap::fromImage(page));
        m_layout->addWidget(label);
    }
}

// The code below reads m_review and not the parameter, whose contents were moved into the member
// by the initializer list.
DocumentTransmissionDisclosure::DocumentTransmissionDisclosure(
    DocumentRequestReview review, std::function<void()> cancel, std::function<void()> send, QWidget* parent)
    : QDialog(parent)
    , m_review(std::move(review))
    , m_cancel(std::move(cancel))
{
    setObjectName(QStringLiteral("documentTransmissionDisclosure"));
    // The recipient is the connection's: the provider, the server on this computer, or the hosted relay.
    const DocumentRecipient recipient = documentRecipient(m_review.connection);
    const QString recipientName = displayText(recipient.name, DisplayTextKind::title);
    // The same flag also chooses the wording of the send button, so that the heading and the
    // button agree on where the information goes.
    const QString heading = recipient.onThisComputer
        ? documentsText("Information will be sent to a server on this computer")
        : documentsText("Information will be sent outside your computer");
    setWindowTitle(heading);
    setFixedWidth(640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    const QColor warning = documentsWarningShade(*this);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = boldTitle(heading, this, 1.45);
    title->setObjectName(QStringLiteral("disclosureTitle"));
    title->setStyleSheet(documentsColorStyle(warning));
    auto* symbol = documentsSymbolLabel(QStringLiteral("exclamationmark.shield.fill"), warning, title->font(), this);
    symbol->setObjectName(QStringLiteral("disclosureTitleSymbol"));
    titleRow->addWidget(symbol, 0, Qt::AlignVCenter);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* recipientLine = boldTitle(documentsText("Recipient: ") + recipientName, this, 1.1);
    recipientLine->setObjectName(QStringLiteral("disclosureRecipient"));
    column->addWidget(recipientLine);

    QString explanation = documentsText("This sends extracted text and form-field information from ")
        + displayText(documentDisplayName(m_review.record), DisplayTextKind::title);
    // Personal facts are mentioned only for a request that fills a form; for other requests the
    // sentence ends after the document's name.
    if (m_review.filling) {
        explanation += documentsText(", plus the personal facts listed below");
    }
    explanation
        += documentsText(
               ". Documents themselves may contain private financial, health, identity, or contact information. ")
        + displayText(recipient.handling, DisplayTextKind::title)
        + documentsText(" You cannot recall information already sent by disabling this feature.");
    auto* body = new QLabel(explanation, this);
    body->setTextFormat(Qt::PlainText);
    body->setObjectName(QStringLiteral("disclosureExplanation"));
    body->setWordWrap(true);
    column->addWidget(body);

    column->addWidget(documentsCaption(QString::fromStdString(m_review.extraction.notice), this));
    column->addWidget(documentsCaption(
        documentsText("Only the request below is sent. Your other documents, Chat history, and unselected personal "
                      "facts are excluded. Original files and images are not uploaded."),
        this, false));

    auto* preview = new QPlainTextEdit(this);
    preview->setObjectName(QStringLiteral("disclosureRequestText"));
    preview->setReadOnly(true);
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text is generated from the stored review, the same object that review() gives to
    // callers.
    preview->setPlainText(QString::fromStdString(documentRequestText(m_review)));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font brings its own size, so it is set from the preview's present
    // font: 10 points become 8.5. The size has to be read before setFont() replaces that font.
    mono.setPointSizeF(preview->font().pointSizeF() * 0.85);
    preview->setFont(mono);
    // 256 pixels in all: the style sheet's padding takes 8 above and 8 below, which leaves 240 for
    // the text.
    preview->setFixedHeight(240 + 16);
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(128,128,128,0.12); border-radius: 8px; "
                                          "padding: 8px; border: none; }"));
    column->addWidget(preview);

    m_understood = new QCheckBox(documentsText("I understand and approve sending this information"), this);
    m_understood->setObjectName(QStringLiteral("disclosureUnderstood"));
    column->addWidget(m_understood);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_keepLocal = new QPushButton(documentsText("Keep local"), this);
    m_keepLocal->setObjectName(QStringLiteral("disclosureKeepLocal"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them. With this off for both buttons, Enter neither sends nor declines.
    m_keepLocal->setAutoDefault(false);
    row->addWidget(m_keepLocal);
    m_send = new QPushButton(documentsText("Send to ")
            + (recipient.onThisComputer ? documentsText("the server on this computer") : recipientName),
        this);
    m_send->setObjectName(QStringLiteral("disclosureSend"));
    m_send->setAutoDefault(false);
    m_send->setEnabled(false);
    row->addWidget(m_send);
    column->addLayout(row);

    // The button follows the box in both directions: clearing the tick disables sending again.
    connect(m_understood, &QCheckBox::toggled, m_send, &QPushButton::setEnabled);
    connect(m_keepLocal, &QPushButton::clicked, this, [this] { reject(); });
    // An empty callback is skipped. The handler does not close the dialog, so closing it after
    // sending is left to the owner's callback.
    connect(m_send, &QPushButton::clicked, this, [this, send = std::move(send)] {
        if (m_understood->isChecked() && send) {
            send();
        }
    });
}

void DocumentTransmissionDisclosure::showEvent(QShowEvent* event)
{
    // The height the wrapped texts take at the sheet's fixed width. A window opens at the height its
    // texts take at their own preferred width, which is wider: the last rows would overlap the request.
    setFixedHeight(heightForWidth(width()));
    QDialog::showEvent(event);
}

void DocumentTransmissionDisclosure::reject()
{
    // Escape, "Keep local" and closing the sheet all decline: nothing is sent.
    if (m_cancel) {
        m_cancel();
    }
    QDialog::reject();
}

DocumentDraftPreview::DocumentDraftPreview(
    std::string url, std::function<void()> close, std::function<void(const std::string&)> reveal, QWidget* parent)
    : QDialog(parent)
    , m_url(std::move(url))
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("documentDraftPreview"));
    setWindowTitle(documentsText("Filled draft — review every page"));
    setFixedSize(820, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(boldTitle(documentsText("Filled draft — review every page"), this, 1.45));
    column->addWidget(documentsCaption(documentsText("Check text fit, placement, missing fields, dates, and the "
                                                     "original instructions. This has not been signed or submitted."),
        this, false));
    // Uses the member, as the url parameter was moved from in the initializer list.
    m_pdf = new DocumentPDFView(m_url, this);
    column->addWidget(m_pdf, 1);
    m_reviewed = new QCheckBox(documentsText("I have checked the values, placement, and blank fields"), this);
    m_reviewed->setObjectName(QStringLiteral("draftReviewed"));
    column->addWidget(m_reviewed);
    auto* row = new QHBoxLayout;
    m_back = new QPushButton(documentsText("Back to field positions"), this);
    m_back->setObjectName(QStringLiteral("draftBack"));
    m_back->setAutoDefault(false);
    row->addWidget(m_back);
    row->addStretch(1);
    m_reveal = new QPushButton(documentsText("Show draft in file manager"), this);
    m_reveal->setObjectName(QStringLiteral("draftReveal"));
    m_reveal->setAutoDefault(false);
    m_reveal->setEnabled(false);
    row->addWidget(m_reveal);
    column->addLayout(row);

    connect(m_reviewed, &QCheckBox::toggled, m_reveal, &QPushButton::setEnabled);
    connect(m_back, &QPushButton::clicked, this, [this] { reject(); });
    // The path is read from m_url at the time of the click, so after setUrl() the button reveals
    // the new draft and not the one the dialog was opened with.
    connect(m_reveal, &QPushButton::clicked, this, [this, reveal = std::move(reveal)] {
        if (m_reviewed->isChecked() && reveal) {
            reveal(m_url);
        }
    });
}

// Both have to change together: m_url is the path handed to the reveal callback, and the PDF view
// is what the user checks. The view itself skips a path it already shows.
void DocumentDraftPreview::setUrl(const std::string& url)
{
    m_url = url;
    m_pdf->setUrl(url);
}

// The back button, Escape and closing the window all end here, so the owner's close callback runs
// for each of them, before the dialog is hidden.
void DocumentDraftPreview::reject()
{
    if (m_close) {
        m_close();
    }
    QDialog::reject();
}

} // namespace quillfen
