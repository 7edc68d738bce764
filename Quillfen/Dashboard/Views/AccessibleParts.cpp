/*
 * Lets a widget that paints its own contents show them to assistive technology as child elements.
 * The setters store callbacks in a source object attached to the host, and a factory gives any
 * widget with such a source a host interface that lists the real child widgets first and the
 * described parts after them. Part interfaces hold only the host and a position, and call the
 * description again for each question, so answers follow the host's present state. The source must
 * exist before Qt asks the factory, which is why both setters go through the same creating
 * function.
 */
#include "Quillfen/Dashboard/Views/AccessibleParts.h"

#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace quillfen {

namespace {

// Kept as a child of the host: the description of its parts and the interfaces made for them, which go
// with the host.
class PartsSource final : public QObject {
public:
    PartsSource(QWidget* host, AccessiblePartsSource parts)
        : QObject(host)
        , describe(std::move(parts))
    {
        // sourceOf finds the source by this name, so the two literals must agree; otherwise each
        // setter call would create another source.
        setObjectName(QStringLiteral("accessibleParts"));
    }
    // Part interfaces have no QObject of their own, so Qt does not drop them when the host goes;
    // they are deleted here by id.
    ~PartsSource() override
    {
        for (const QAccessible::Id id : made)
            QAccessible::deleteAccessibleInterface(id);
    }

    AccessiblePartsSource describe;
    // What assistive technology reads as the host's own value, when the host gives one.
    std::function<QString()> value;
    // The position in this list equals the part's index. It grows on demand and keeps its entries
    // when the description gets shorter.
    std::vector<QAccessible::Id> made;
};

// Accepts null. Only direct children are searched, so the source of a nested widget is not
// mistaken for the host's.
PartsSource* sourceOf(const QObject* host)
{
    return host ? host->findChild<PartsSource*>(QStringLiteral("accessibleParts"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// Runs the host's callback on each call. The list is empty when there is no source, or when only a
// value was set and the description is still an empty function.
std::vector<AccessiblePart> partsOf(const QObject* host)
{
    const PartsSource* source = sourceOf(host);
    return source && source->describe ? source->describe() : std::vector<AccessiblePart>{};
}

// One part: read afresh from the host on every question, by its place in the list.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(QWidget* host, int index)
        : m_host(host)
        , m_index(index)
    {
    }

    // An interface can outlive its part: with index 2 and a list shrunk to two parts it is
    // invalid, and it becomes valid again when a third returns.
    bool isValid() const override { return m_host && m_index < static_cast<int>(partsOf(m_host).size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_host.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        const auto found = part();
        if (!found)
            return {};
        if (kind == QAccessible::Name)
            return found->name;
        if (kind == QAccessible::Value)
            return found->value;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const auto found = part();
        if (!found || !m_host)
            return {};
        // The part's rectangle is in host coordinates; only its corner is mapped to the screen,
        // the size stays.
        return QRect(m_host->mapToGlobal(found->rect.topLeft()), found->rect.size());
    }
    QAccessible::Role role() const override
    {
        const auto found = part();
        return found ? found->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto found = part();
        if (!found) {
            state.invalid = true;
            return state;
        }
        // A part counts as selectable exactly when it can be pressed.
        state.selectable = found->press != nullptr;
        state.selected = found->selected;
        state.invisible = !m_host->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is a void pointer, so the cast to the action base must happen here, where the
        // compiler can still adjust the address.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        const auto found = part();
        if (!found)
            return names;
        if (found->press)
            names << pressAction();
        if (found->increase)
            names << increaseAction();
        if (found->decrease)
            names << decreaseAction();
        return names;
    }
    void doAction(const QString& action) override
    {
        // The local copy keeps the callback alive while it runs, even if pressing changes the
        // host's list. The callbacks are checked again because the list may differ from when the
        // action names were read.
        const auto found = part();
        if (!found)
            return;
        if (action == pressAction() && found->press)
            found->press();
        else if (action == increaseAction() && found->increase)
            found->increase();
        else if (action == decreaseAction() && found->decrease)
            found->decrease();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<AccessiblePart> part() const
    {
        std::vector<AccessiblePart> parts = partsOf(m_host);
        if (m_index < 0 || m_index >= static_cast<int>(parts.size()))
            return std::nullopt;
        // Moving is fine because the list is a local copy that ends here.
        return std::move(parts[static_cast<std::size_t>(m_index)]);
    }

    // Becomes null when the widget is destroyed, which turns later questions into empty answers.
    QPointer<QWidget> m_host;
    int m_index;
};

// The host: its child widgets, then its parts.
class HostAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit HostAccessible(QWidget* host)
        : QAccessibleWidget(host, qobject_cast<QAbstractSlider*>(host) ? QAccessible::Slider : QAccessible::Client)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const PartsSource* source = sourceOf(widget());
        if (kind == QAccessible::Value && source && source->value)
            return source->value();
        return QAccessibleWidget::text(kind);
    }
    // A slider keeps its range and steps, its value read as the host says.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Other widgets get no value interface from here, so the zeros returned below do not pass
        // for a real range.
        if (type == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return slider() ? slider()->value() : 0; }
    void setCurrentValue(const QVariant& value) override
    {
        if (slider())
            slider()->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return slider() ? slider()->maximum() : 0; }
    QVariant minimumValue() const override { return slider() ? slider()->minimum() : 0; }
    QVariant minimumStepSize() const override { return slider() ? slider()->singleStep() : 0; }

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + static_cast<int>(partsOf(widget()).size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        // With two child widgets and three parts, index 4 is part 2.
        const int part = index - widgets;
        if (part >= static_cast<int>(partsOf(widget()).size()))
            return nullptr;
        // Not null here: the check above has just found at least one part, which takes a source.
        PartsSource* source = sourceOf(widget());
        // Interfaces are made once per place and kept for the host's life (the accessibility cache owns them).
        while (static_cast<int>(source->made.size()) <= part) {
            // The size before the append is the new index. Asking for part 2 first makes 0, 1 and
            // 2, so no position is skipped.
            auto* made = new PartAccessible(widget(), static_cast<int>(source->made.size()));
            source->made.push_back(QAccessible::registerAccessibleInterface(made));
        }
        return QAccessible::accessibleInterface(source->made[static_cast<std::size_t>(part)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        // Compares only interfaces already made; a part never asked for has none that could be
        // passed in. Anything else goes to the base class as a child widget.
        if (const PartsSource* source = sourceOf(widget())) {
            for (std::size_t i = 0; i < source->made.size(); ++i) {
                if (QAccessible::accessibleInterface(source->made[i]) == child)
                    return widgets + static_cast<int>(i);
            }
        }
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QAbstractSlider* slider() const { return qobject_cast<QAbstractSlider*>(widget()); }
};

QAccessibleInterface* partsHostFactory(const QString&, QObject* object)
{
    // Returning null for other objects leaves them to Qt's remaining factories and defaults.
    if (object && object->isWidgetType() && sourceOf(object))
        return new HostAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

namespace {

// The host's parts source, made at the first call: an interface made for the host before it had one
// (naming it makes one while assistive technology listens) would hide its parts and value, so it gives
// way to one that gives them.
PartsSource& sourceMadeFor(QWidget* host)
{
    // The static runs its initialiser once, so the factory is installed a single time, before the
    // query below needs it.
    static const bool installed = [] {
        QAccessible::installFactory(partsHostFactory);
        return true;
    }();
    (void)installed;
    if (PartsSource* existing = sourceOf(host))
        return *existing;
    // Created before the query, so that an interface made by that query already comes from the
    // factory as a HostAccessible and is kept.
    auto* made = new PartsSource(host, {});
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(host);
        earlier != nullptr && dynamic_cast<HostAccessible*>(earlier) == nullptr) {
        // Only the cached interface is removed; the next query makes its replacement through the
        // factory.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    }
    return *made;
}

} // namespace

void setAccessibleParts(QWidget* host, AccessiblePartsSource parts)
{
    // Replaces the description only. A value set earlier stays, and part interfaces already handed
    // out read from the new list.
    sourceMadeFor(host).describe = std::move(parts);
}

void setAccessibleValue(QWidget* host, std::function<QString()> value)
{
    // Works without any parts: the source alone is enough for the host to get the interface that
    // reads this value.
    sourceMadeFor(host).value = std::move(value);
}

} // namespace quillfen
