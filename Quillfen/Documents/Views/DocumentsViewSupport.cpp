#include "Quillfen/Documents/Views/DocumentsViewSupport.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Documents/DocumentsModel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace quillfen {

namespace {

// The most documents filed by one drop or one choice.
constexpr std::size_t maximumDocumentsAtOnce = 8;
constexpr const char* tooManyDocuments = "Drop up to eight documents at once.";
constexpr const char* filingActivity = "Filing originals and extracting text locally — nothing sent";

void fileDocuments(DocumentsModel& documents, std::vector<std::string> paths)
{
    documents.perform(filingActivity, [&documents, paths = std::move(paths)](CancellationToken token) {
        return documents.importFiles(paths, token);
    });
}

} // namespace

std::function<DocumentsChooserResult(QWidget* parent)> chooseDocumentFiles = [](QWidget* parent) {
    QFileDialog panel(parent);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    std::vector<std::string> paths;
    if (panel.exec() == QDialog::Accepted) {
        for (const QString& file : panel.selectedFiles()) {
            paths.push_back(file.toStdString());
        }
    }
    return DocumentsChooserResult(std::move(paths));
};

QString documentsGlyph(const QString& symbol)
{
    // The documents' own symbols that the dashboard's table does not have.
    static const std::pair<const char*, const char16_t*> glyphs[]
        = {{"arrow.clockwise", u"\u21BB"}, {"folder", u"\u25A4"}, {"trash", u"\u232B"}, {"minus.circle", u"\u2296"},
            {"exclamationmark.circle", u"\u24D8"}, {"tray.and.arrow.down", u"\u21E9"}, {"doc.text", u"\u25A4"}};
    for (const auto& [name, glyph] : glyphs) {
        if (symbol == QLatin1String(name)) {
            return QString::fromUtf16(glyph);
        }
    }
    return systemSymbolGlyph(symbol);
}

QString documentsText(const char* english)
{
    return QCoreApplication::translate("Documents", english);
}

QLabel* documentsCaption(const QString& text, QWidget* parent, bool secondary)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        QColor color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.6F);
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QToolButton* documentsIconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(documentsGlyph(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

void importChosenDocuments(DocumentsModel& documents, const DocumentsChooserResult& chosen)
{
    if (!chosen.ok()) {
        documents.error = std::optional<std::string>(chosen.error());
        return;
    }
    if (chosen.value().empty()) {
        return;
    }
    if (chosen.value().size() > maximumDocumentsAtOnce) {
        documents.error = std::optional<std::string>(tooManyDocuments);
        return;
    }
    fileDocuments(documents, chosen.value());
}

bool fileDroppedDocuments(DocumentsModel& documents, const std::vector<std::string>& paths)
{
    if (paths.empty() || documents.isBusy.peek()) {
        return false;
    }
    if (paths.size() > maximumDocumentsAtOnce) {
        documents.error = std::optional<std::string>(tooManyDocuments);
        return true;
    }
    fileDocuments(documents, paths);
    return true;
}

DocumentsDisclosureGroup::DocumentsDisclosureGroup(const QString& title, bool expanded, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_title = new QToolButton(this);
    m_title->setText(title);
    m_title->setAutoRaise(true);
    m_title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    stack->addWidget(m_title);
    m_content = new QWidget(this);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(14, 0, 0, 0);
    stack->addWidget(m_content);
    setExpanded(expanded);
    connect(m_title, &QToolButton::clicked, this, [this] {
        setExpanded(!m_expanded);
        if (onToggled) {
            onToggled(m_expanded);
        }
    });
}

void DocumentsDisclosureGroup::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_title->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

} // namespace quillfen
