#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quillfen {

class AppModel;
class VideoEditorModel;
class VideoEditorWorkbenchState;

// What every section of the inspector works with: the application, its editor, the workbench's shared
// view state, and the colours and text size of the desktop's appearance when the section was made.
struct VideoEditorInspectorContext {
    AppModel& model;
    VideoEditorModel& editor;
    VideoEditorWorkbenchState& state;
    QColor ink; // the dashboard palette's ink, opaque
    QColor accent; // the theme colour, opaque
    QColor surface; // the dashboard palette's surface
    bool isDark = true; // the palette for dark wallpapers
    double fontScale = 1;
};

// The look the media editor's inspector column shares: its texts, colours at fixed opacities, fonts of
// the application's text size, labels and dividers.
namespace videoeditorinspector {

// `english` looked up in the inspector's strings table.
QString text(const char* english);
// The kit's: the colour's own alpha times the factor.
using ::quillfen::withOpacity;
// The system font at `size` points times `fontScale`; `monospacedDigits` takes a face whose digits are
// all as wide.
QFont font(double size, QFont::Weight weight, double fontScale, bool monospacedDigits = false);
// A label in `colour` (opacity included) and `labelFont`.
QLabel* label(const QString& words, const QFont& labelFont, const QColor& colour, QWidget* parent = nullptr);
void setLabelColour(QLabel& label, const QColor& colour);
// A one-pixel horizontal rule in `colour`.
QWidget* divider(const QColor& colour, QWidget* parent = nullptr);
// A collapsible section: a header button with a disclosure triangle and `title`, above `content`, which
// shows only while the section is open (it starts closed). The section's body takes `content`.
struct Disclosure {
    QWidget* section;
    QToolButton* header;
    QVBoxLayout* body;
};
Disclosure disclosure(const QString& title, const QFont& headerFont, const QColor& colour, QWidget* parent);

// A text that fits whatever width its column gives it: it wraps at word boundaries, or anywhere inside
// a word longer than the width, onto at most `lines` lines, and the last line ends with an ellipsis
// when more is left. `text()` is what shows; the whole text is `fullText()` and the tooltip.
class FittingLabel final : public QLabel {
public:
    FittingLabel(const QString& words, int lines, QWidget* parent = nullptr);
    void setFullText(const QString& words);
    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList fittedLines(int width) const;
    void fit();

    QString m_full;
    int m_lines;
};

// The C format "%+.0f" of `value`: the whole number with its sign, "+0" for zero.
QString signedWhole(double value);

} // namespace videoeditorinspector

} // namespace quillfen
