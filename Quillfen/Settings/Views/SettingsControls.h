#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QTabWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillfen {

// In `window` (the Settings window) the mouse wheel scrolls the page under the pointer and never
// changes a value control it passes over (a picker, a slider, a stepper): those change by a click or
// the keyboard only, and the wheel gives them no focus. For as long as `window` lives.
void scrollPagesWithTheWheel(QWidget* window);

// Runs `refresh` now and again after every change of an observable value it read, for as long as
// `owner` lives. Each run records its reads anew, so a refresh that reads other values as the state
// changes follows those.
void keepUpdated(QObject* owner, std::function<void()> refresh);

// A row of exclusive buttons, one per option, in the order given ("segmented" picker).
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList& options, QWidget* parent = nullptr);

    void setOptions(const QStringList& options);
    QStringList options() const;
    int currentIndex() const;
    // Checks the option without announcing it.
    void setCurrentIndex(int index);
    QAbstractButton* button(int index) const;
    int count() const;

signals:
    // The user chose the option at `index` (also the one already chosen).
    void activated(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QButtonGroup* m_group = nullptr;
};

// A text for a button, toggle or section title, where "&" would otherwise mark a shortcut key.
QString plainText(const QString& text);

// The pieces of the window's forms.
QLabel* captionLabel(const QString& text, QWidget* parent);

// A selectable one-line text, a path say, cut short in its middle to the width it is given, so that its
// beginning and its end show (through `displayText`); copying it gives the whole text as it is, whatever
// of it is shown.
class MiddleElidedLabel final : public QLabel {
public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();
    QString m_fullText;
    bool m_shortened = false;
};
QLabel* headerLabel(const QString& text, QWidget* parent);
// A section of a grouped form: a titled box whose rows go into its column.
QGroupBox* formSection(const QString& title, QWidget* parent);
QVBoxLayout* sectionColumn(QGroupBox* section);
// The column of a section given as a plain widget (the registered sections' builders get one).
QVBoxLayout* sectionColumn(QWidget* section);
// Adds a section at the end of a form made by makeSettingsForm.
QGroupBox* addFormSection(QWidget* form, const QString& title);
// Adds a caption line (the English text looked up) at the end of a section.
void addSectionCaption(QWidget* section, const char* english);
// A labelled row: the label on the left and `content` on the right.
QWidget* labelledRow(const QString& label, QWidget* content, QWidget* parent);
// Gives a label, a row (its title) or a button the symbol `symbol` before its text: a button as its icon,
// a label drawn in the room its left margin gives, in the label's colour, whatever text it shows later.
// A symbol given again replaces the one shown.
void setSymbol(QWidget* widget, const char* symbol);
// Adds an option to a picker with `symbol` drawn before its text (its name kept as the item's data).
void addSymbolItem(QComboBox* picker, const QString& text, const char* symbol);
// Gives each tab of `tabs` the symbol named by its page's "symbolName" property as its icon, at the
// height of the tab bar's text in its text colour; given again when the font or colours change.
void applyTabSymbols(QTabWidget* tabs);
// The character that stands for a symbol of the Settings window, from the fonts the program carries.
QString settingsSymbolGlyph(const QString& name);

// Controls bound to the model: each shows what `read` gives (and follows it), and hands the user's
// change to `write`. Showing a value never writes it back.
QCheckBox* boundToggle(
    const QString& text, std::function<bool()> read, std::function<void(bool)> write, QWidget* parent);
SegmentedPicker* boundSegmented(
    const QStringList& options, std::function<int()> read, std::function<void(int)> write, QWidget* parent);
QComboBox* boundPicker(
    const QStringList& options, std::function<int()> read, std::function<void(int)> write, QWidget* parent);
// A text field that sends every edit to `write`; a change from elsewhere replaces the text only while
// it differs from what is shown.
QLineEdit* boundTextField(std::function<QString()> read, std::function<void(const QString&)> write, QWidget* parent);
// Enables `widget` while `condition` holds.
void enableWhile(QWidget* widget, std::function<bool()> condition);
// Shows `widget` while `condition` holds.
void showWhile(QWidget* widget, std::function<bool()> condition);

} // namespace quillfen
