/*
 * Shows the usage-sharing switch with its captions and buttons, plus a dialog holding a read-only
 * copy of the unsent summary. The analytics object owns the setting and the summaries: the switch
 * writes to it and an observer brings its changes back. The preview text is fetched once per
 * request, so an open dialog does not follow later changes, including a clear. The group box holds
 * the analytics object through a guarded pointer, and its handlers do nothing once that object is
 * gone.
 */
#include "Quillfen/Shell/Views/UsagePrivacySettings.h"

#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/UsageAnalytics.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillfen {

namespace {

// Copies the palette's placeholder colour into the text role when the label is built, so a later
// palette change does not update the caption's colour.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    label->setPalette(colours);
    return label;
}

} // namespace

UsageSummaryPreview::UsageSummaryPreview(const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("usageSummaryPreview"));
    setWindowTitle(shellText("Unsent usage summary"));
    setFixedSize(620, 420);
    auto* stack = new QVBoxLayout(this);
    auto* heading = new QLabel(shellText("Unsent usage summary"), this);
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    stack->addWidget(heading);
    m_text = new QPlainTextEdit(text, this);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_text->setFont(mono);
    // The stretch of 1 gives the text box the height left over by the heading and the button.
    stack->addWidget(m_text, 1);
    auto* done = new QPushButton(shellText("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    stack->addWidget(done, 0, Qt::AlignLeft);
}

QString UsageSummaryPreview::text() const
{
    return m_text->toPlainText();
}

UsagePrivacySettings::UsagePrivacySettings(UsageAnalytics& analytics, QWidget* parent)
    : QGroupBox(shellText("Help improve Zentrova"), parent)
    , m_analytics(&analytics)
{
    setObjectName(QStringLiteral("usagePrivacySettings"));
    auto* stack = new QVBoxLayout(this);
    m_toggle = new QCheckBox(shellText("Share usage and reliability summaries"), this);
    // Set before the signal is connected, so showing the stored value does not write it back.
    m_toggle->setChecked(analytics.enabled.peek());
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_analytics) {
            // Only the new value is passed on; what the caption below says about clearing on
            // turn-off rests on this call, as clearUnsent() is not run here.
            m_analytics->setEnabled(on);
        }
    });
    analytics.enabled.observe(this, [this] {
        // The comparison stops an echo: a click that turned the setting on finds the box already
        // checked. If the setting changes elsewhere, setChecked() fires toggled and hands back the
        // value it already has.
        if (m_analytics && m_toggle->isChecked() != m_analytics->enabled.peek()) {
            m_toggle->setChecked(m_analytics->enabled.peek());
        }
    });
    stack->addWidget(m_toggle);
    stack->addWidget(
        caption(shellText("Optional. Help improve modules with daily counts and approximate usage minutes, "
                          "app/Linux versions, and basic error categories. No content, account identity, "
                          "location, or raw logs. Off by default."),
            this));
    auto* buttons = new QHBoxLayout;
    auto* previewButton = new QPushButton(shellText("Preview unsent summary"), this);
    previewButton->setObjectName(QStringLiteral("previewUnsentSummary"));
    connect(previewButton, &QPushButton::clicked, this, [this] { showPreview(); });
    auto* clearButton = new QPushButton(shellText("Clear unsent summaries"), this);
    clearButton->setObjectName(QStringLiteral("clearUnsentSummaries"));
    connect(clearButton, &QPushButton::clicked, this, [this] { clearUnsent(); });
    buttons->addWidget(previewButton);
    buttons->addWidget(clearButton);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    stack->addWidget(caption(shellText("Turning this off clears unsent summaries and stops future sharing. Already "
                                       "combined statistics have no persistent analytics identity."),
        this));
    const QString page = privacyPageURL();
    auto* link = new QLabel(this);
    link->setTextFormat(Qt::PlainText);
    link->setObjectName(QStringLiteral("usagePrivacyLink"));
    if (page.isEmpty()) {
        link->setText(shellText("Usage sharing privacy details"));
        link->setEnabled(false);
    } else {
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(page.toHtmlEscaped(), shellText("Usage sharing privacy details").toHtmlEscaped()));
        link->setOpenExternalLinks(true);
    }
    stack->addWidget(link);
}

// Keeps the endpoint's host and port but replaces its path and drops its query: a path of /v1/send
// with query k=1 becomes /privacy/usage with none. The result is empty without an endpoint or for
// a scheme other than https. The constructor calls this once, so m_analytics must be set by then.
QString UsagePrivacySettings::privacyPageURL() const
{
    if (!m_analytics || !m_analytics->endpoint()) {
        return {};
    }
    QUrl page(QString::fromStdString(*m_analytics->endpoint()));
    if (page.scheme() != QLatin1String("https")) {
        return {};
    }
    page.setPath(QStringLiteral("/privacy/usage"));
    page.setQuery(QString());
    return page.toString();
}

void UsagePrivacySettings::showPreview()
{
    if (!m_analytics) {
        return;
    }
    if (m_preview) {
        m_preview->close();
        // Deletion is deferred, so the old dialog outlives this call briefly while m_preview moves
        // on to the new one.
        m_preview->deleteLater();
    }
    m_preview = new UsageSummaryPreview(QString::fromStdString(m_analytics->previewText()), this);
    // Closing the dialog, also through Done, deletes it, and the guarded pointer then makes
    // preview() return null.
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once with the dialog window-modal, so no result is awaited here.
    m_preview->open();
}

void UsagePrivacySettings::clearUnsent()
{
    if (m_analytics) {
        m_analytics->clearUnsentSummaries();
    }
}

} // namespace quillfen
