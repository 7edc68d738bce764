#pragma once

#include <QLabel>

namespace quillfen {

// A one-line label that gives way to its neighbours and ends in "…" where its text is cut; its text
// stays whole (for readers and tests), only the painting is cut. Main thread only.
class DesktopEllipsisLabel final : public QLabel {
public:
    // Its text is plain text.
    explicit DesktopEllipsisLabel(QWidget* parent = nullptr)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
    }
    explicit DesktopEllipsisLabel(const QString& text, QWidget* parent = nullptr)
        : DesktopEllipsisLabel(parent)
    {
        setText(text);
    }

    // Room for an ellipsis is all it needs.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The text a one-line label shows in its width: cut with an ellipsis where the whole does not fit.
QString shownLabelText(const QLabel& label);

// `text` wrapped to `width` in `font`, at most `lines` lines joined by line feeds; the last line ends in
// an ellipsis when text is left over.
QString textCutToLines(const QString& text, const QFont& font, int width, int lines);

} // namespace quillfen
