/*
 * Two checkable buttons on a rounded track show and set the media editor's audio mode. A click
 * writes the mode into the model, and `refresh` reads it back to set the checks, font and colours,
 * so the widget holds no mode of its own. The same `refresh` follows changes of the mode, the dark
 * appearance and the app font size, which keeps the switch right when something else changes them.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorEditingModeSwitch.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewColors.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QToolButton>

namespace quillfen {

VideoEditorEditingModeSwitch::VideoEditorEditingModeSwitch(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("videoEditorEditingModeSwitch"));
    setAccessibleName(QCoreApplication::translate("VideoEditorEditingModeSwitch", "Editing mode"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    const auto button = [&](const QString& title, const char* symbol, bool audio) {
        auto* result = new QToolButton(this);
        result->setText(systemSymbolGlyph(QString::fromLatin1(symbol)) + QStringLiteral(" ") + title);
        result->setAccessibleName(title);
        result->setCheckable(true);
        connect(result, &QToolButton::clicked, this, [this, audio] {
            m_model.videoEditor().setAudioMode(audio);
            // The mode may already have been on: the buttons show the model's mode, not the click.
            refresh();
        });
        row->addWidget(result);
        return result;
    };
    m_video = button(QCoreApplication::translate("VideoEditorEditingModeSwitch", "Video"), "film", false);
    m_audio = button(QCoreApplication::translate("VideoEditorEditingModeSwitch", "Audio"), "waveform", true);
    m_model.videoEditor().isAudioMode.observe(this, [this] { refresh(); });
    m_model.usesDarkDesktopAppearance.observe(this, [this] { refresh(); });
    m_model.appFontSize.observe(this, [this] { refresh(); });
    // `refresh` dereferences both buttons, so it may run only once they are built.
    refresh();
}

void VideoEditorEditingModeSwitch::refresh()
{
    const bool audio = m_model.videoEditor().isAudioMode.peek();
    QFont label = font();
    label.setWeight(QFont::DemiBold);
    label.setPointSizeF(appScaledPointSize(10, scale(m_model.appFontSize.peek())));
    for (QToolButton* button : {m_video, m_audio}) {
        // True for exactly one button: with audio on, the audio button gives true == true and the
        // video button false == true; with audio off the two swap.
        const bool selected = (button == m_audio) == audio;
        button->setChecked(selected);
        button->setFont(label);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 7px 12px; "
                           "color: %1; background: %2; }")
                .arg(videoEditorInk(m_model, selected ? 0.95 : 0.55).name(QColor::HexArgb),
                    selected ? videoEditorInk(m_model, 0.15).name(QColor::HexArgb) : QStringLiteral("transparent")));
    }
    // The track behind the buttons takes its colours in `paintEvent`, so restyling the buttons
    // alone would leave it in the old appearance.
    QWidget::update();
}

void VideoEditorEditingModeSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(videoEditorInk(m_model, 0.1), 1));
    painter.setBrush(videoEditorInk(m_model, 0.07));
    // The half-pixel inset keeps the 1-wide border inside the widget instead of cutting it at the
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

} // namespace quillfen
