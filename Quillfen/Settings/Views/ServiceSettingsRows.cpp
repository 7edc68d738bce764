// Rows that several sections share: the model-bound text field, the stepper row and the rows of a key
// kept in the keychain.
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillfen {

// The field holds a reference to `property`, not a copy, so the property must outlive the field.
// Each edit by the user is written to it at once, and a change made elsewhere comes back through
// boundTextField. Text crosses as UTF-8 in both directions.
QLineEdit* modelTextField(Observable<std::string>& property, const char* placeholder, QWidget* parent)
{
    auto* field = boundTextField([&property] { return QString::fromStdString(property.get()); },
        [&property](const QString& text) { property.set(text.toStdString()); }, parent);
    field->setPlaceholderText(QString::fromUtf8(placeholder));
    field->setFixedWidth(230);
    return field;
}

// The value label gets its text from the refresh alone: a step goes out through `write`, and the
// label changes when the model announces its new number and the refresh runs again. `read` must
// therefore read observed state.
QWidget* stepperRow(const char* title, const char* name, int minimum, int maximum, std::function<int()> read,
    std::function<void(int)> write, std::function<QString(int)> valueText, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(settingsText(title), row);
    titleLabel->setTextFormat(Qt::PlainText);
    line->addWidget(titleLabel);
    line->addStretch(1);
    auto* value = new QLabel(row);
    value->setTextFormat(Qt::PlainText);
    value->setObjectName(QString::fromLatin1(name) + QStringLiteral(".value"));
    line->addWidget(value);
    auto* stepper = new QSpinBox(row);
    stepper->setObjectName(QString::fromLatin1(name));
    // The range has to be set before the first refresh, since a spin box clamps what it is given
    // and starts out with 0 to 99: with a maximum of 200, a stored 150 would otherwise show as 99.
    stepper->setRange(minimum, maximum);
    stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    line->addWidget(stepper);
    keepUpdated(stepper, [read = std::move(read), valueText = std::move(valueText), stepper, value] {
        const int count = read();
        // Without the blocker, showing the model's number would emit valueChanged and write it
        // straight back.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(count);
        value->setText(valueText(count));
    });
    QObject::connect(
        stepper, &QSpinBox::valueChanged, stepper, [write = std::move(write)](int count) { write(count); });
    return row;
}

// Adds three widgets to the section's column, in this order: the entry line, the status line and
// the feedback caption. Saving and removing are left to the callbacks in `rows`; the widgets only
// follow the draft, `hasKey` and feedback observables.
void addKeychainKeyRows(const SettingsPageContext& page, QWidget* section, const KeychainKeyRows& rows)
{
    auto* entry = new QWidget(section);
    auto* entryRow = new QHBoxLayout(entry);
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->setSpacing(8);
    // The lambdas capture the observable itself instead of `rows`, so `rows` may end with this
    // call while the draft must outlive the section.
    Observable<std::string>& draft = rows.draft;
    auto* key = boundTextField([&draft] { return QString::fromStdString(draft.get()); },
        [&draft](const QString& text) { draft.set(text.toStdString()); }, entry);
    key->setObjectName(QString::fromLatin1(rows.names.field));
    key->setEchoMode(QLineEdit::Password);
    // One character more than a key may have: a longer paste is refused whole, not cut and saved.
    key->setMaxLength(maximumAPIKeyLength + 1);
    key->setPlaceholderText(settingsText(rows.texts.placeholder));
    entryRow->addWidget(key, 1);
    auto* save = new QPushButton(settingsText(rows.texts.save), entry);
    save->setObjectName(QString::fromLatin1(rows.names.save));
    save->setAutoDefault(false);
    QObject::connect(save, &QPushButton::clicked, save, rows.save);
    enableWhile(save, [&draft] { return canSaveAPIKeyDraft(draft.get()); });
    entryRow->addWidget(save);
    sectionColumn(section)->addWidget(entry);

    auto* status = new QWidget(section);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(12);
    // The status texts are short: each keeps one line, whatever room the link beside it takes.
    auto* saved = captionLabel(settingsText(rows.texts.saved), status);
    saved->setWordWrap(false);
    saved->setObjectName(QString::fromLatin1(rows.names.saved));
    setSymbol(saved, "checkmark.shield");
    // The palette changes after setSymbol, yet the symbol turns green too: it takes the label's
    // colour each time it is painted.
    QPalette green = saved->palette();
    green.setColor(QPalette::WindowText, QColor(52, 199, 89));
    saved->setPalette(green);
    auto* remove = new QPushButton(settingsText(rows.texts.remove), status);
    remove->setObjectName(QString::fromLatin1(rows.names.remove));
    remove->setProperty("destructive", true);
    QObject::connect(remove, &QPushButton::clicked, remove, rows.remove);
    auto* none = captionLabel(settingsText(rows.texts.none), status);
    none->setWordWrap(false);
    none->setObjectName(QString::fromLatin1(rows.names.none));
    setSymbol(none, "key.slash");
    const Observable<bool>& hasKey = rows.hasKey;
    // One of two states shows at a time: the saved caption with its remove button, or the caption
    // for no key.
    keepUpdated(status, [&hasKey, saved, remove, none] {
        const bool has = hasKey.get();
        saved->setVisible(has);
        remove->setVisible(has);
        none->setVisible(!has);
    });
    statusRow->addWidget(saved);
    statusRow->addWidget(remove);
    statusRow->addWidget(none);
    statusRow->addStretch(1);
    if (rows.texts.link != nullptr) {
        auto* link = new QPushButton(settingsText(rows.texts.link), status);
        link->setObjectName(QString::fromLatin1(rows.names.link));
        link->setFlat(true);
        // A target function is asked at the click, so its answer can depend on the state at that
        // moment; without one the fixed `linkURL` is opened.
        QObject::connect(link, &QPushButton::clicked, link,
            [page, url = rows.linkURL, target = rows.linkTarget] { page.openURL(target ? target() : url); });
        statusRow->addWidget(link);
    }
    sectionColumn(section)->addWidget(status);

    auto* feedback = captionLabel(QString(), section);
    feedback->setObjectName(QString::fromLatin1(rows.names.feedback));
    Observable<std::optional<std::string>>& feedbackText = rows.feedback;
    // No feedback clears the text and hides the caption, so that it takes no room in the column.
    keepUpdated(feedback, [&feedbackText, feedback] {
        const auto& text = feedbackText.get();
        feedback->setText(text ? displayText(*text) : QString());
        feedback->setVisible(text.has_value());
    });
    sectionColumn(section)->addWidget(feedback);
}

} // namespace quillfen
