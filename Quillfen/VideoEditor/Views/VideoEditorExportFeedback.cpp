// The media editor's export feedback banner.

#include "Quillfen/VideoEditor/Views/VideoEditorExportFeedback.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AIChatWindow/Views/FileManagerReveal.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace quillfen {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VideoEditorExportFeedback", text);
}

} // namespace

VideoEditorExportFeedback::VideoEditorExportFeedback(AppModel& model, bool compact, QWidget* parent)
    : VideoEditorExportFeedback(model.videoEditor(), compact, scale(model.appFontSize.peek()),
        FileManagerReveal::sessionRevealTellingFailure(), parent)
{
}

VideoEditorExportFeedback::VideoEditorExportFeedback(
    VideoEditorModel& editor, bool compact, double fontScale, Reveal reveal, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_compact(compact)
    , m_revealFiles(std::move(reveal))
{
    setObjectName(QStringLiteral("exportFeedback"));
    QFont font = QApplication::font();
    font.setPointSizeF(appScaledPointSize(compact ? 7 : 10, fontScale));
    font.setWeight(QFont::Medium);
    // The banner takes the font itself because `fitText` measures with it; a label in another font
    // would be cut at the wrong width.
    setFont(font);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("exportFeedbackMessage"));
    // With an ignored size hint a long message cannot widen the banner, and the shortened text
    // cannot influence the width it was cut to.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    m_file = new QLabel(this);
    m_file->setTextFormat(Qt::PlainText);
    m_file->setObjectName(QStringLiteral("exportFeedbackFile"));
    m_file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_file->setMinimumWidth(40);
    row->addWidget(m_file, 1, Qt::AlignVCenter);
    m_spacer = new QWidget(this);
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(m_spacer);
    auto* revealButton = new QToolButton(this);
    revealButton->setObjectName(QStringLiteral("exportFeedbackReveal"));
    revealButton->setAutoRaise(true);
    revealButton->setText(
        systemSymbolGlyph(QStringLiteral("folder")) + QLatin1Char(' ') + localized("Show in file manager"));
    revealButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (compact) {
        // The compact line is as tall as its text: the card's height counts one line of it.
        revealButton->setMaximumHeight(QFontMetrics(font).height());
    }
    connect(revealButton, &QToolButton::clicked, this, [this] {
        // Read at the click, so the button reveals the latest export rather than the one known
        // when the banner was built.
        const std::optional<std::string>& file = m_editor.lastExportURL.peek();
        if (!file || !m_revealFiles)
            return;
        // The failure callback may outlive the banner, hence the guarded pointer. The path is
        // copied because the model's value may name another export by then. Writing the failure to
        // `feedback` brings it back through `follow` into this banner.
        m_revealFiles({std::filesystem::path(*file)}, [banner = QPointer(this), file = *file] {
            if (banner)
                banner->m_editor.feedback = fileManagerFailureMessage(file);
        });
    });
    m_reveal = revealButton;
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);

    // Set on each part too: a style sheet above the banner would otherwise give them its own font.
    for (QWidget* part :
        {static_cast<QWidget*>(m_message), static_cast<QWidget*>(m_file), static_cast<QWidget*>(m_reveal)})
        part->setFont(font);

    const auto followNow = [this] { follow(); };
    m_editor.feedback.observe(this, followNow);
    m_editor.exportResultMessage.observe(this, followNow);
    m_editor.lastExportURL.observe(this, followNow);
    follow();
}

VideoEditorExportFeedback::~VideoEditorExportFeedback() = default;

// Takes over the model's state: full texts go into the members, visibility into the parts, and
// `fitText` then writes what fits into the labels.
void VideoEditorExportFeedback::follow()
{
    // Feedback goes before the export result: with both set only the feedback shows, and the
    // result appears again once the feedback is cleared.
    const std::optional<std::string> message
        = m_editor.feedback.peek() ? m_editor.feedback.peek() : m_editor.exportResultMessage.peek();
    const std::optional<std::string>& file = m_editor.lastExportURL.peek();
    m_fullMessage = message ? QString::fromStdString(*message) : QString();
    // Unlike the labels, which are fixed to plain text, a Qt tool tip decides by itself whether
    // its text is rich text.
    m_message->setToolTip(displayTextForAutoFormat(m_fullMessage));
    const QString path = file ? QString::fromStdString(*file) : QString();
    // "/tmp/cut.mp4" gives "cut.mp4"; without a file both the path and the name are empty.
    m_fullFileName = QFileInfo(path).fileName();
    m_file->setToolTip(displayTextForAutoFormat(path));
    m_reveal->setToolTip(displayTextForAutoFormat(path));
    // The compact form has no room for the name, but the button's tool tip still carries the whole
    // path.
    m_file->setVisible(file.has_value() && !m_compact);
    m_spacer->setVisible(file.has_value());
    m_reveal->setVisible(file.has_value());
    // Without a message the whole banner hides, even when an exported file is known.
    setVisible(message.has_value());
    // New text need not change the banner's size, so waiting for `resizeEvent` could leave the old
    // text standing.
    fitText();
}

void VideoEditorExportFeedback::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

// Cuts from the stored full texts and never from what the labels show, so a banner that grows
// wider gets the missing words back. It must run after each change of text or width.
void VideoEditorExportFeedback::fitText()
{
    m_message->setText(textCutToLines(m_fullMessage, font(), m_message->width(), m_compact ? 1 : 3));
    // Cutting in the middle keeps the start of the name and its extension readable.
    m_file->setText(fontMetrics().elidedText(m_fullFileName, Qt::ElideMiddle, m_file->width()));
}

} // namespace quillfen
