/*
 * Holds what the documents views share: symbols, captions, colours, translated texts, the
 * collapsible group and the rules for filing chosen or dropped files. A symbol is first tried as a
 * drawn picture and then as a glyph, from the local table before the dashboard's. Chosen and
 * dropped files pass the same limit and end in one call that starts the import as a single
 * operation of the model. Problems are reported by setting the model's error, not by a return
 * value or a dialog.
 */
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/WindowLegibility.h"
#include "Quillfen/Documents/DocumentsModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillfen {

namespace {

// The most documents filed by one drop or one choice.
constexpr std::size_t maximumDocumentsAtOnce = 8;
// Names the limit in words, so it has to change together with `maximumDocumentsAtOnce`.
constexpr const char* tooManyDocuments = "Drop up to eight documents at once.";
constexpr const char* filingActivity = "Filing originals and extracting text locally — nothing sent";

void fileDocuments(DocumentsModel& documents, std::vector<std::string> paths)
{
    // The operation owns its copy of the paths but refers to the model, which has to outlive it.
    documents.perform(filingActivity, [&documents, paths = std::move(paths)](CancellationToken token) {
        return documents.importFiles(paths, token);
    });
}

// An upright exclamation mark on the 24-unit grid of the drawn symbols: a rounded bar above a dot.
QPainterPath exclamationMark(double top, double barHeight, double width)
{
    // For the shield (top 5.8, height 8.2, width 3) the bar ends at 14 and the dot is centred at
    // 17.3 with a radius of 1.86, so the mark ends near 19.2, inside the outline that reaches
    // 22.5.
    QPainterPath mark;
    mark.addRoundedRect(QRectF(12 - width / 2, top, width, barHeight), width / 2, width / 2);
    mark.addEllipse(QPointF(12, top + barHeight + width * 1.1), width * 0.62, width * 0.62);
    return mark;
}

// The symbols the desktop fonts have no glyph for, `side` logical pixels square in `color`; a null
// picture for any other name.
QPixmap drawnSymbol(const QString& symbol, const QColor& color, int side, qreal devicePixelRatio)
{
    const bool shield = symbol == QLatin1String("exclamationmark.shield.fill");
    if ((!shield && symbol != QLatin1String("exclamationmark.circle")) || side <= 0) {
        return {};
    }
    // Sized in device pixels: a side of 16 at a ratio of 2 gives 32 by 32. With the ratio set on
    // the picture, the painter goes on working in logical units, and the scale below maps the
    // 24-unit grid onto `side`.
    QPixmap picture(QSize(side, side) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 24.0, side / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (shield) {
        // A filled shield with the exclamation mark cut out of it.
        QPainterPath outline;
        outline.moveTo(12, 1.5);
        outline.lineTo(20.5, 4.6);
        outline.lineTo(20.5, 11);
        outline.cubicTo(20.5, 16.4, 16.9, 20.3, 12, 22.5);
        outline.cubicTo(7.1, 20.3, 3.5, 16.4, 3.5, 11);
        outline.lineTo(3.5, 4.6);
        outline.closeSubpath();
        // The mark is subtracted from the shape instead of painted over it, so whatever lies
        // behind the label shows through and no second colour is needed.
        painter.drawPath(outline.subtracted(exclamationMark(5.8, 8.2, 3)));
    } else {
        // An exclamation mark in a ring.
        painter.drawPath(exclamationMark(6.5, 7.6, 2.2));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 1.9));
        // The pen runs along the middle of the ring's line, so 1.9 units of width reach from 1.55
        // to 22.45 and nothing is cut off at the picture's edge.
        painter.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    }
    return picture;
}

} // namespace

std::function<DocumentsChooserResult(QWidget* parent)> chooseDocumentFiles = [](QWidget* parent) {
    QFileDialog panel(parent);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    std::vector<std::string> paths;
    // A cancelled panel leaves the list empty, and that still counts as success;
    // `importChosenDocuments` then does nothing.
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
            {"tray.and.arrow.down", u"\u21E9"}, {"doc.text", u"\u25A4"}};
    for (const auto& [name, glyph] : glyphs) {
        if (symbol == QLatin1String(name)) {
            return QString::fromUtf16(glyph);
        }
    }
    return systemSymbolGlyph(symbol);
}

QLabel* documentsSymbolLabel(const QString& symbol, const QColor& color, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    setDocumentsSymbol(*label, symbol, color, font);
    return label;
}

void setDocumentsSymbol(QLabel& label, const QString& symbol, const QColor& color, const QFont& font)
{
    label.setFont(font);
    label.setStyleSheet(documentsColorStyle(color));
    // Drawn as high as the font's ascent, so a picture lines up with text beside it as a glyph
    // would. A null picture means the symbol has to be shown as text.
    const QPixmap picture = drawnSymbol(symbol, color, QFontMetrics(font).ascent(), label.devicePixelRatioF());
    if (picture.isNull()) {
        label.setText(documentsGlyph(symbol));
    } else {
        label.setPixmap(picture);
    }
}

QString documentsColorStyle(const QColor& color)
{
    return QStringLiteral("color: rgba(%1,%2,%3,%4);")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

QString documentsText(const char* english)
{
    // All the texts share the "Documents" context of the translation table. A text without a
    // translation comes back as its English key.
    return QCoreApplication::translate("Documents", english);
}

namespace {

// A caption in smaller type than what holds it: its font follows the holder's, so that a larger text size
// given to the page after the caption was made reaches it too.
class DocumentsCaptionLabel final : public QLabel {
public:
    DocumentsCaptionLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        followHolder();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange) {
            followHolder();
        }
        return QLabel::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt tells the holder about its own font change, not this label, hence the filter on the
        // holder.
        if (watched == m_holder && event->type() == QEvent::FontChange) {
            followHolder();
        }
        return QLabel::eventFilter(watched, event);
    }

private:
    void followHolder()
    {
        // The filter moves along when the label gets another parent. The holder is held by a
        // QPointer, so one that has been destroyed reads as null and is not touched.
        if (m_holder != parentWidget()) {
            if (m_holder) {
                m_holder->removeEventFilter(this);
            }
            m_holder = parentWidget();
            if (m_holder) {
                m_holder->installEventFilter(this);
            }
        }
        // The size is worked out from the holder's font each time, not from the label's own, so
        // repeated calls do not shrink it further.
        QFont font = m_holder ? m_holder->font() : QApplication::font();
        // A font has its size either in points or in pixels, and the other one reads as -1. 10
        // points become 8.5, and 13 pixels become 11, as 11.05 is rounded.
        if (font.pointSizeF() > 0) {
            font.setPointSizeF(font.pointSizeF() * 0.85);
        } else if (font.pixelSize() > 0) {
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * 0.85))));
        }
        // Setting a font sends change events and causes a new layout, so an equal one is left
        // alone.
        if (font != this->font()) {
            setFont(font);
        }
    }

    QPointer<QWidget> m_holder;
};

} // namespace

QColor documentsWarningOrange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QColor documentsWarningShade(const QWidget& window)
{
    return legibleWindowShade(documentsWarningOrange(), window);
}

QColor documentsMessageShade(const QWidget& window)
{
    return smallestLegibleCardShade(documentsWarningOrange(), windowInks(window));
}

QLabel* documentsCaption(const QString& text, QWidget* parent, bool secondary)
{
    auto* label = new DocumentsCaptionLabel(text, parent);
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        QColor color = palette.color(QPalette::WindowText);
        // Dimmed through the alpha of the palette's own text colour, so the caption suits light
        // and dark palettes alike.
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
    // Too many files are turned down as a whole; the first eight are not filed.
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
        // True although nothing is filed: the drop was dealt with by showing the message.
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
    // Brings arrow and content in line with the starting state. `onToggled` cannot run here, so a
    // caller that starts work on opening has to do so itself for a group created open.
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
    // Folding only hides the content. Its widgets stay alive and keep what was typed into them.
    m_expanded = expanded;
    m_title->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

} // namespace quillfen
