#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"

#include "Quillfen/Foundation/AppFontSize.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace quillfen::videoeditorinspector {

QString text(const char* english)
{
    return QCoreApplication::translate("VideoEditorInspector", english);
}

QFont font(double size, QFont::Weight weight, double fontScale, bool monospacedDigits)
{
    QFont result = monospacedDigits ? QFont(QStringLiteral("DejaVu Sans Mono")) : QFont();
    result.setPointSizeF(appScaledPointSize(size, fontScale));
    result.setWeight(weight);
    return result;
}

void setLabelColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

QLabel* label(const QString& words, const QFont& labelFont, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(words, parent);
    result->setFont(labelFont);
    setLabelColour(*result, colour);
    return result;
}

QWidget* divider(const QColor& colour, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

Disclosure disclosure(const QString& title, const QFont& headerFont, const QColor& colour, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QToolButton(section);
    header->setText(title);
    header->setAccessibleName(title);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::RightArrow);
    header->setFont(headerFont);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; "
                                         "text-align: left; padding: 0px; }")
                              .arg(colour.name(QColor::HexArgb)));
    column->addWidget(header);
    auto* content = new QWidget(section);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 8, 0, 0);
    content->setVisible(false);
    column->addWidget(content);
    QObject::connect(header, &QToolButton::toggled, content, [header, content](bool open) {
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return {section, header, body};
}

QString signedWhole(double value)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.0f", value);
    return QString::fromLatin1(buffer);
}

} // namespace quillfen::videoeditorinspector
