#include "Quillfen/Settings/Views/SettingsControls.h"

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Settings/SettingsText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace quillfen {

namespace {

// Holds the observation of one refresh; destroyed with its owner.
class RefreshTracker final : public QObject {
public:
    RefreshTracker(QObject* owner, std::function<void()> refresh)
        : QObject(owner)
        , m_refresh(std::move(refresh))
    {
    }

    void run()
    {
        // A change announced while the refresh runs is seen by the next tracking.
        QPointer<RefreshTracker> self(this);
        m_tracking = withObservationTracking(m_refresh, [self] {
            if (self) {
                self->run();
            }
        });
    }

private:
    std::function<void()> m_refresh;
    ObservationTracking m_tracking;
};

} // namespace

void keepUpdated(QObject* owner, std::function<void()> refresh)
{
    auto* tracker = new RefreshTracker(owner, std::move(refresh));
    tracker->run();
}

SegmentedPicker::SegmentedPicker(const QStringList& options, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    // The chosen segment in the window's tint.
    setStyleSheet(
        QStringLiteral("QToolButton { padding: 3px 10px; } QToolButton:checked { background: palette(highlight); "
                       "color: palette(highlighted-text); border: 1px solid palette(highlight); }"));
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
    setOptions(options);
}

void SegmentedPicker::setOptions(const QStringList& options)
{
    if (options == this->options()) {
        return;
    }
    const int current = currentIndex();
    for (QAbstractButton* old : m_group->buttons()) {
        m_group->removeButton(old);
        delete old;
    }
    for (int i = 0; i < options.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(plainText(options[i]));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout()->addWidget(button);
    }
    setCurrentIndex(current);
}

QStringList SegmentedPicker::options() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i) {
        texts << m_group->button(i)->text().replace(QLatin1String("&&"), QLatin1String("&"));
    }
    return texts;
}

int SegmentedPicker::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // No option: none is checked.
    m_group->setExclusive(false);
    for (QAbstractButton* each : m_group->buttons()) {
        each->setChecked(false);
    }
    m_group->setExclusive(true);
}

QAbstractButton* SegmentedPicker::button(int index) const
{
    return m_group->button(index);
}

int SegmentedPicker::count() const
{
    return int(m_group->buttons().size());
}

QString plainText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("settingsCaption", true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    label->setPalette(colours);
    return label;
}

QLabel* headerLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QGroupBox* formSection(const QString& title, QWidget* parent)
{
    auto* section = new QGroupBox(plainText(title), parent);
    section->setProperty("plainTitle", title);
    auto* column = new QVBoxLayout(section);
    column->setSpacing(8);
    return section;
}

QVBoxLayout* sectionColumn(QGroupBox* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}

QVBoxLayout* sectionColumn(QWidget* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}

QGroupBox* addFormSection(QWidget* form, const QString& title)
{
    auto* section = formSection(title, form);
    auto* layout = static_cast<QVBoxLayout*>(form->layout());
    // Before the form's closing stretch.
    layout->insertWidget(layout->count() - 1, section);
    return section;
}

void addSectionCaption(QWidget* section, const char* english)
{
    sectionColumn(section)->addWidget(captionLabel(settingsText(english), section));
}

QWidget* labelledRow(const QString& label, QWidget* content, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(plainText(label), row);
    layout->addWidget(title);
    layout->addStretch(1);
    content->setParent(row);
    layout->addWidget(content);
    title->setBuddy(content);
    return row;
}

void setSymbol(QWidget* widget, const char* symbol)
{
    widget->setProperty("symbolName", QString::fromLatin1(symbol));
}

QCheckBox* boundToggle(
    const QString& text, std::function<bool()> read, std::function<void(bool)> write, QWidget* parent)
{
    auto* toggle = new QCheckBox(plainText(text), parent);
    keepUpdated(toggle, [toggle, read] {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(read());
    });
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [toggle, read, write](bool on) {
        write(on);
        // The model may refuse or change the value: show what it holds.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(read());
    });
    return toggle;
}

SegmentedPicker* boundSegmented(
    const QStringList& options, std::function<int()> read, std::function<void(int)> write, QWidget* parent)
{
    auto* picker = new SegmentedPicker(options, parent);
    keepUpdated(picker, [picker, read] { picker->setCurrentIndex(read()); });
    QObject::connect(picker, &SegmentedPicker::activated, picker, [picker, read, write](int index) {
        write(index);
        picker->setCurrentIndex(read());
    });
    return picker;
}

QComboBox* boundPicker(
    const QStringList& options, std::function<int()> read, std::function<void(int)> write, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->addItems(options);
    keepUpdated(picker, [picker, read] {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(read());
    });
    QObject::connect(picker, &QComboBox::activated, picker, [picker, read, write](int index) {
        write(index);
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(read());
    });
    return picker;
}

QLineEdit* boundTextField(std::function<QString()> read, std::function<void(const QString&)> write, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    keepUpdated(field, [field, read] {
        const QString value = read();
        if (field->text() != value) {
            const QSignalBlocker quiet(field);
            const int cursor = field->cursorPosition();
            field->setText(value);
            field->setCursorPosition(std::min(cursor, int(value.size())));
        }
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [write](const QString& text) { write(text); });
    return field;
}

void enableWhile(QWidget* widget, std::function<bool()> condition)
{
    keepUpdated(widget, [widget, condition] { widget->setEnabled(condition()); });
}

void showWhile(QWidget* widget, std::function<bool()> condition)
{
    keepUpdated(widget, [widget, condition] { widget->setVisible(condition()); });
}

} // namespace quillfen
