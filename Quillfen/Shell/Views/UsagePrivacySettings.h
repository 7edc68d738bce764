#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace quillfen {

class UsageAnalytics;

// The preview of the unsent usage summary: the journal as it was when the preview was asked for.
class UsageSummaryPreview final : public QDialog {
    Q_OBJECT

public:
    UsageSummaryPreview(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QPlainTextEdit* m_text = nullptr;
};

// The privacy section of the general settings: the opt-in switch for usage sharing, what is and is not
// collected, the preview of the unsent summaries, the button that deletes them, and the link to the
// privacy details (the service's own page, next to its address; none without a service address).
class UsagePrivacySettings final : public QGroupBox {
    Q_OBJECT

public:
    explicit UsagePrivacySettings(UsageAnalytics& analytics, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_toggle; }
    // The preview on screen, if one is.
    UsageSummaryPreview* preview() const { return m_preview; }
    void showPreview();
    void clearUnsent();
    // The privacy page's address; empty without a service address.
    QString privacyPageURL() const;

private:
    QPointer<UsageAnalytics> m_analytics;
    QCheckBox* m_toggle = nullptr;
    QPointer<UsageSummaryPreview> m_preview;
};

} // namespace quillfen
