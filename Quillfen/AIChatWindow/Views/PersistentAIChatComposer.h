#pragma once

#include <QPlainTextEdit>

#include <string>

namespace quillfen {

// The chat's message field: a multi-line field where Return submits and Shift-Return types a line
// break. It grows with its text up to `maximumLines` line heights and reports the height it needs,
// keeps the caret when the draft is set to the text it already shows, and takes the keyboard focus
// once for each new focus request, only while its window is the active one.
class PersistentAIChatComposer : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PersistentAIChatComposer(int focusRequest = 0, QWidget* parent = nullptr);

    // Shows `text`: left alone when it already shows it (its undo history and caret kept), else replaced
    // with the caret at the end.
    void setDraftText(const std::string& text);
    std::string draftText() const;
    // The size of the system font in pixels.
    void setFontSize(double pixels);
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }
    // The placeholder, on one line: shortened with an ellipsis where the field is narrower than it.
    void setPlaceholderLine(const QString& line);
    const QString& placeholderLine() const { return m_placeholderLine; }
    // When false the text is shown but cannot be focused, selected or changed.
    void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }
    // A new value asks for the keyboard focus once (later, on the event loop).
    void setFocusRequest(int request);

    // The height the text needs at `width`: at least one line, at most `maximumLines` lines.
    double heightForText(double width) const;
    double measuredHeight() const { return m_measuredHeight; }

signals:
    // The user changed the text: the draft with the characters the user edited changed, every other
    // byte as it was (a no-break space, a CR LF).
    void draftEdited(const std::string& draft);
    // Return without Shift.
    void submitted();
    void measuredHeightChanged(double height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void remeasure();
    void fitPlaceholderLine();

    int m_maximumLines = 4;
    int m_lastHandledFocusRequest = 0;
    double m_measuredHeight = 0;
    bool m_settingText = false;
    // The draft the field shows, byte for byte, and the field's text when it last matched it.
    std::string m_draft;
    QString m_shown;
    QString m_placeholderLine;
};

} // namespace quillfen
