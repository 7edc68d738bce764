#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/Result.h"

class QColor;
class QFont;
class QLabel;
class QVBoxLayout;

namespace quillfen {

class DocumentsModel;

// The glyph that stands for a named symbol in the documents views.
QString documentsGlyph(const QString& symbol);
// A label showing a named symbol in `color`, sized for `font`. The alert symbols the desktop fonts
// have no glyph for ("exclamationmark.shield.fill", "exclamationmark.circle") are drawn; every other
// symbol shows its glyph in that font.
QLabel* documentsSymbolLabel(const QString& symbol, const QColor& color, const QFont& font, QWidget* parent);
// Shows the named symbol on `label`, as `documentsSymbolLabel` draws it.
void setDocumentsSymbol(QLabel& label, const QString& symbol, const QColor& color, const QFont& font);
// A style sheet rule giving a widget's text `color`.
QString documentsColorStyle(const QColor& color);
// The documents' warning orange at its legible shade on `window`'s own ground (its palette's window and
// window text colours), for the error and warning lines of the page and its sheets.
QColor documentsWarningShade(const QWidget& window);
// The same for a message of several lines of small words (the error line): each word, whose thin strokes
// reach less of their ink than a heading's, keeps its contrast on the window's ground.
QColor documentsMessageShade(const QWidget& window);
// The documents' warning orange, as the card and the page start from.
QColor documentsWarningOrange();
// A text of the documents views from the localised-string table (English key).
QString documentsText(const char* english);

// A caption line (smaller type), dimmed when `secondary`.
QLabel* documentsCaption(const QString& text, QWidget* parent, bool secondary = true);
// A small borderless button showing a named symbol, with its help text as tooltip and accessible name.
QToolButton* documentsIconButton(const QString& symbol, const QString& help, QWidget* parent);

// What the file chooser returns: the chosen files (none when cancelled), or the chooser's failure.
using DocumentsChooserResult = Result<std::vector<std::string>, std::string>;
// The system's open panel for any kind of file, several at once. Tests replace it.
extern std::function<DocumentsChooserResult(QWidget* parent)> chooseDocumentFiles;

// The import rule of the documents' file choosers: a failure or more than eight files only set the
// message; otherwise the files are filed as one operation.
void importChosenDocuments(DocumentsModel& documents, const DocumentsChooserResult& chosen);
// The documents' file drop: refused while busy or without files; more than eight only set the
// message; otherwise filed as one operation. Whether the drop was taken.
bool fileDroppedDocuments(DocumentsModel& documents, const std::vector<std::string>& paths);

// A titled group that shows its content only while expanded; a click on the title toggles it.
class DocumentsDisclosureGroup final : public QWidget {
    Q_OBJECT

public:
    DocumentsDisclosureGroup(const QString& title, bool expanded, QWidget* parent);

    QVBoxLayout* contentLayout() const { return m_layout; }
    QToolButton* titleButton() const { return m_title; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Runs after every change of the expanded state made by a click.
    std::function<void(bool expanded)> onToggled;

private:
    QToolButton* m_title = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_expanded = false;
};

} // namespace quillfen
