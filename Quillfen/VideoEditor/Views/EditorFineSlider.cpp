/*
 * Stacks a title and a value text above a slider and passes the slider's drag signals on to the
 * owner. Values come in through `show`, which also remembers the last one; drags go out as
 * `action`, and the release as `commit`. The owner is expected to answer with `show`, because the
 * remembered value is what the slider returns to after a release.
 */
#include "Quillfen/VideoEditor/Views/EditorFineSlider.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillfen {

namespace style = videoeditorinspector;

EditorFineSlider::EditorFineSlider(
    const QString& title, double minimum, double maximum, const QColor& ink, double fontScale, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* header = new QHBoxLayout;
    const QFont headerFont = style::font(9, QFont::Medium, fontScale);
    auto* titleLabel = style::label(title, headerFont, style::withOpacity(ink, 0.72), this);
    titleLabel->setObjectName(QStringLiteral("fineSliderTitle"));
    header->addWidget(titleLabel);
    header->addStretch();
    // Empty until the owner's first `show`, as the text is formatted by the owner.
    m_label = style::label(
        QString(), style::font(9, QFont::Medium, fontScale, true), style::withOpacity(ink, secondaryTextOpacity), this);
    m_label->setObjectName(QStringLiteral("fineSliderLabel"));
    header->addWidget(m_label);
    column->addLayout(header);
    m_slider = new VideoEditorValueSlider(Qt::Horizontal, minimum, maximum, this);
    m_slider->setAccessibleName(title);
    column->addWidget(m_slider);
    connect(m_slider, &VideoEditorValueSlider::dragged, this, &EditorFineSlider::action);
    // The order matters: an owner that calls `show` while handling `commit` updates m_value before
    // it is read. If the owner's value is 0.5, the drag ends at 0.8 and the owner shows nothing
    // new, the slider goes back to 0.5.
    connect(m_slider, &VideoEditorValueSlider::dragEnded, this, [this] {
        emit commit();
        // The slider stands where the owner's model says, not where the pointer left it.
        m_slider->showValue(m_value);
    });
}

void EditorFineSlider::show(double value, const QString& label)
{
    m_label->setText(label);
    m_value = value;
    m_slider->showValue(value);
}

// Leaves m_value and the text as they were, so a `show` should follow to bring them in line with
// the new bounds.
void EditorFineSlider::setRange(double minimum, double maximum)
{
    m_slider->setBounds(minimum, maximum);
}

QString EditorFineSlider::label() const
{
    return m_label->text();
}

} // namespace quillfen
