/*
 * Turns plain Left and Right key presses into one-frame steps of the playhead, through an event
 * filter on the application object that lasts as long as the widget. The filter looks at the key
 * first and at the focus and editor state after that, and swallows a press only when it steps a
 * frame.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorFrameKeyboardHandler.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillfen {

namespace {

// Whether `widget` edits text, so that the arrows move its caret.
bool editsText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A combo box that cannot be edited is no text field, so the arrows step frames even while it
    // has the focus.
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->isEditable();
    // A read-only text view still needs its arrows when its text can be selected by keyboard.
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly() || (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly() || (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    return false;
}

} // namespace

VideoEditorFrameKeyboardHandler::VideoEditorFrameKeyboardHandler(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("frameKeyboardHandler"));
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    qApp->installEventFilter(this);
}

VideoEditorFrameKeyboardHandler::~VideoEditorFrameKeyboardHandler()
{
    qApp->removeEventFilter(this);
}

bool VideoEditorFrameKeyboardHandler::stepsFrames() const
{
    if (!m_model || !isVisible() || !window()->isActiveWindow())
        return false;
    if (editsText(QApplication::focusWidget()))
        return false;
    const VideoEditorModel& editor = m_model->videoEditor();
    return !editor.isAudioMode.peek() && !editor.isRebuilding.peek() && !editor.clips.peek().empty();
}

bool VideoEditorFrameKeyboardHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    // The keypad modifier is left out on purpose of matching: macOS sets it on ordinary arrow
    // keys, which still have to step.
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!arrow || (key->modifiers() & held) || !stepsFrames())
        return QWidget::eventFilter(watched, event);
    m_model->videoEditor().stepFrame(key->key() == Qt::Key_Left ? -1 : 1);
    // Returning true keeps the press from the focused widget, which could otherwise act on the
    // same arrow.
    return true;
}

} // namespace quillfen
