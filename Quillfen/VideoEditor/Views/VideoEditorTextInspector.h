#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "core/Uuid.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillfen {

struct VideoEditorTextClip;
class VideoEditorAdjustmentBlock;

// The inspector's section for a selected text overlay: its text, font, size, character spacing, colour
// and drop shadow, each edited through the model. Typing and the two sliders merge into one undo step
// per burst or drag ("text:", "textSize:" and "textSpacing:" with the clip's id); the end of a drag
// closes its step; the font, colour and shadow are one step per change. Reads the model again on
// `refresh`.
class VideoEditorTextInspector final : public QWidget {
    Q_OBJECT

public:
    VideoEditorTextInspector(
        const VideoEditorInspectorContext& context, const VideoEditorTextClip& clip, QWidget* parent = nullptr);
    ~VideoEditorTextInspector() override;

    void refresh();

    QPlainTextEdit* textField() const { return m_text; }
    QComboBox* fontMenu() const { return m_font; }
    VideoEditorAdjustmentBlock* sizeBlock() const { return m_size; }
    VideoEditorAdjustmentBlock* spacingBlock() const { return m_spacing; }
    QPushButton* colorWell() const { return m_color; }
    QCheckBox* shadowSwitch() const { return m_shadow; }
    QLabel* linkedMark() const { return m_linked; }

    // Stores a colour picked in the well (as "#RRGGBB", one undo step).
    void pickColor(const QColor& color);
    // "#RRGGBB" of a colour in sRGB, each channel rounded to the nearest of 0...255; "#FFFFFF" for a
    // colour that cannot be converted.
    static QString hexColorString(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The clip as the model holds it now: the selected text clip, else this one's entry.
    std::optional<VideoEditorTextClip> liveClip() const;
    void setFocused(bool focused);
    void fitTextField();

    VideoEditorInspectorContext m_context;
    Uuid m_clipID;
    QPlainTextEdit* m_text = nullptr;
    // What the text field showed when it last agreed with the clip's text (its raw text): an edit
    // changes only the characters the user edited.
    QString m_shownText;
    QComboBox* m_font = nullptr;
    VideoEditorAdjustmentBlock* m_size = nullptr;
    VideoEditorAdjustmentBlock* m_spacing = nullptr;
    QPushButton* m_color = nullptr;
    QCheckBox* m_shadow = nullptr;
    QLabel* m_linked = nullptr;
};

} // namespace quillfen
