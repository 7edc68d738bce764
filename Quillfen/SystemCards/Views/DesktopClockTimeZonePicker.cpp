/*
 * Builds a searchable list of time zones and reports the clicked one through a callback. Typing in
 * the search field, or clearing it, runs `refresh()`, which refills the list and decides whether
 * the list or the "no results" label shows. Each list item carries its identifier and its selected
 * mark in custom data roles; the row delegate paints from these roles, and the click handler and
 * lookup methods read the identifier back from them. The panel background is painted separately,
 * at an opacity taken from a glass object that is tied to the window the picker is shown in.
 */
#include "Quillfen/SystemCards/Views/DesktopClockTimeZonePicker.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopGround.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The display role holds only the offset label, so the raw identifier needs a role of its own.
// Lookups and the selection callback depend on it, never on the label text.
constexpr int identifierRole = Qt::UserRole + 1;
constexpr int selectedRole = Qt::UserRole + 2;

// The context string is part of the translation lookup key. Text with no translation under that
// context comes back unchanged in English.
QString localized(const char* text)
{
    return QCoreApplication::translate("Zentrova", text);
}

// Rounds to whole pixels: size 9 at scale 1.25 gives 11.25, so 11. The floor of 1 matters because
// `setPixelSize` rejects zero and negative sizes.
QFont pickerFont(double size, QFont::Weight weight, double scale)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    font.setWeight(weight);
    return font;
}

// A row: the label over the identifier, a check mark on the selected one.
class ZoneRowDelegate final : public QStyledItemDelegate {
public:
    // The palette is held by reference, so it must outlive the delegate.
    ZoneRowDelegate(const DesktopDashboardPalette& palette, double scale, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_palette(palette)
        , m_scale(scale)
    {
    }

    // The height depends on the fonts alone and not on the index, so every row gets the same one.
    // The list is set to uniform item sizes and relies on that.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const QFontMetricsF label(pickerFont(10, QFont::Medium, m_scale));
        const QFontMetricsF identifier(pickerFont(8, QFont::Normal, m_scale));
        // The metrics follow `paint()`: two lines with 1 pixel between them, plus 8 pixels of
        // padding. Line heights of 12 and 10 add up to 31, so the minimum of 36 applies; 24 and 19
        // add up to 52 and make the row grow.
        const double height = std::max(36.0, label.height() + 1 + identifier.height() + 8);
        return QSize(option.rect.width(), static_cast<int>(std::ceil(height)));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
        const bool selected = index.data(selectedRole).toBool();
        if (selected) {
            QPainterPath background;
            background.addRoundedRect(row, 6, 6);
            painter->fillPath(background, withOpacity(m_palette.ink, 0.08));
        }
        const QRectF content = row.adjusted(8, 0, -8, 0);
        // Stays 0 on rows without a check mark, so their text may use the full content width. On
        // the selected row it reserves the glyph's advance plus a 6 pixel gap, which keeps elided
        // text from running under the mark.
        double trailing = 0;
        if (selected) {
            const QFont checkFont = pickerFont(9, QFont::DemiBold, m_scale);
            painter->setFont(checkFont);
            painter->setPen(withOpacity(m_palette.ink, 0.76));
            const QString check = systemSymbolGlyph(QStringLiteral("checkmark"));
            trailing = QFontMetricsF(checkFont).horizontalAdvance(check) + 6;
            painter->drawText(content, Qt::AlignRight | Qt::AlignVCenter, check);
        }
        const QFont labelFont = pickerFont(10, QFont::Medium, m_scale);
        const QFont identifierFont = pickerFont(8, QFont::Normal, m_scale);
        const QFontMetricsF labelMetrics(labelFont);
        const QFontMetricsF identifierMetrics(identifierFont);
        const double textWidth = content.width() - trailing;
        const double total = labelMetrics.height() + 1 + identifierMetrics.height();
        // Centres both lines as one block. With a 34 pixel row rectangle and line heights of 12
        // and 10, the block is 23 high and starts 5.5 pixels below the top.
        double y = content.center().y() - total / 2;
        painter->setFont(labelFont);
        painter->setPen(withOpacity(m_palette.ink, 0.76));
        painter->drawText(QRectF(content.left(), y, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            labelMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        y += labelMetrics.height() + 1;
        painter->setFont(identifierFont);
        painter->setPen(withOpacity(m_palette.ink, secondaryTextOpacity));
        painter->drawText(QRectF(content.left(), y, textWidth, identifierMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            identifierMetrics.elidedText(index.data(identifierRole).toString(), Qt::ElideRight, textWidth));
        painter->restore();
    }

private:
    const DesktopDashboardPalette& m_palette;
    double m_scale;
};

} // namespace

// Keeps the palette by reference for later painting, so the caller must keep it alive as long as
// the picker. The colours put into style sheets and the field's palette below are computed once,
// here.
DesktopClockTimeZonePicker::DesktopClockTimeZonePicker(const DesktopDashboardPalette& palette, double fontScale,
    std::string selectedIdentifier, std::function<void(const std::string&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_selected(std::move(selectedIdentifier))
    , m_onSelect(std::move(onSelect))
{
    setFixedSize(310, 370);
    // Leaves the window's background unfilled, so the corners outside the rounded shape and a
    // partly opaque surface from `paintEvent()` can show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QLabel(localized("CHANGE TIME ZONE"), this);
    header->setTextFormat(Qt::PlainText);
    QFont headerFont = pickerFont(9, QFont::Bold, fontScale);
    // Absolute spacing is in pixels and does not grow with the font scale.
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    header->setFont(headerFont);
    header->setStyleSheet(
        QStringLiteral("color: %1;").arg(styleSheetColor(withOpacity(palette.ink, secondaryTextOpacity))));
    column->addWidget(header);

    auto* searchRow = new QWidget(this);
    searchRow->setObjectName(QStringLiteral("clockTimeZoneSearchRow"));
    searchRow->setFixedHeight(28);
    searchRow->setStyleSheet(QStringLiteral("#clockTimeZoneSearchRow { background: %1; border-radius: 7px; }")
                                 .arg(styleSheetColor(withOpacity(palette.ink, 0.08))));
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(6);
    auto* magnifier = new QLabel(systemSymbolGlyph(QStringLiteral("magnifyingglass")), searchRow);
    magnifier->setTextFormat(Qt::PlainText);
    magnifier->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(withOpacity(palette.ink, 0.48))));
    row->addWidget(magnifier);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("clockTimeZoneSearchField"));
    m_search->setPlaceholderText(localized("Search city or time zone"));
    m_search->setFrame(false);
    // The inks in the palette: a style sheet's colour would also make the placeholder's, at half of it.
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    QPalette fieldPalette = m_search->palette();
    fieldPalette.setColor(QPalette::Text, withOpacity(palette.ink, 0.9));
    fieldPalette.setColor(QPalette::PlaceholderText, withOpacity(palette.ink, secondaryTextOpacity));
    m_search->setPalette(fieldPalette);
    row->addWidget(m_search, 1);
    m_clear = new QToolButton(searchRow);
    m_clear->setText(QStringLiteral("\u2297"));
    m_clear->setAccessibleName(localized("Clear search"));
    m_clear->setToolTip(localized("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                               .arg(styleSheetColor(withOpacity(palette.ink, 0.4))));
    row->addWidget(m_clear);
    column->addWidget(searchRow);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("clockTimeZoneList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(1); // one point on each side: rows 2 points apart
    m_list->setUniformItemSizes(true);
    // Rows never scroll sideways; the delegate elides text that is too long instead.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // `setItemDelegate` does not take ownership, so the list is passed as the delegate's parent to
    // have it deleted along with the list.
    m_list->setItemDelegate(new ZoneRowDelegate(palette, fontScale, m_list));
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }")
        + thinScrollBarStyle({.handle = withOpacity(palette.ink, 0.3)}));
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list, 1);

    m_empty = new QLabel(localized("No time zones found"), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(pickerFont(10, QFont::Normal, fontScale));
    m_empty->setStyleSheet(
        QStringLiteral("color: %1;").arg(styleSheetColor(withOpacity(palette.ink, secondaryTextOpacity))));
    // Has the same stretch factor as the list. `refresh()` shows exactly one of the two, so
    // whichever is visible takes the space below the search row.
    column->addWidget(m_empty, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Clearing the field emits `textChanged`, which runs `refresh()`; no separate call is needed
    // here.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Calling an empty `std::function` would throw, so a picker built without a callback
        // ignores clicks. The check mark does not move on a click, because `m_selected` keeps the
        // value given at construction.
        if (m_onSelect) {
            m_onSelect(item->data(identifierRole).toString().toStdString());
        }
    });
    // Must come after all the widgets exist, since it uses the search field, the clear button, the
    // list and the empty label. It fills the list for the initial empty query.
    refresh();
}

// Rebuilds every row from the current search text instead of editing the old ones. Item pointers
// obtained earlier are invalid afterwards, because `clear()` deletes the items.
void DesktopClockTimeZonePicker::refresh()
{
    const std::vector<std::string> results = clockTimeZoneSearchResults(m_search->text().toStdString());
    m_clear->setVisible(!m_search->text().isEmpty());
    m_list->clear();
    // Read once before the loop so that all the offsets are computed for the same instant, even if
    // a zone's clock change falls while the list is being built.
    const Date now = Date::now();
    for (const std::string& identifier : results) {
        const QString label = QString::fromStdString(timeZoneOffsetLabel(identifier, now));
        // Giving the list as parent appends the item and hands over its ownership, so rows keep
        // the order of the search results.
        auto* item = new QListWidgetItem(label, m_list);
        const bool selected = identifier == m_selected;
        item->setData(identifierRole, QString::fromStdString(identifier));
        item->setData(selectedRole, selected);
        item->setData(Qt::AccessibleTextRole, label);
        item->setData(Qt::AccessibleDescriptionRole, selected ? localized("Selected") : QString());
    }
    m_list->setVisible(!results.empty());
    m_empty->setVisible(results.empty());
}

std::vector<std::string> DesktopClockTimeZonePicker::listedIdentifiers() const
{
    std::vector<std::string> identifiers;
    // `isHidden()` reports whether the widget was explicitly hidden, not whether it is on screen.
    // The answer is therefore right even before the picker itself has been shown, when
    // `isVisible()` would be false for each child. The two queries below use it for the same
    // reason.
    if (m_list->isHidden()) {
        return identifiers;
    }
    for (int row = 0; row < m_list->count(); ++row) {
        identifiers.push_back(m_list->item(row)->data(identifierRole).toString().toStdString());
    }
    return identifiers;
}

bool DesktopClockTimeZonePicker::showsNoResults() const
{
    return !m_empty->isHidden();
}

bool DesktopClockTimeZonePicker::showsClearButton() const
{
    return !m_clear->isHidden();
}

namespace {

// Linear search by exact, case-sensitive identifier. Returns null when the current search has
// filtered the zone out; the item stays owned by the list and lasts only until the next
// `refresh()`.
QListWidgetItem* findRow(const QListWidget& list, const std::string& identifier)
{
    const QString wanted = QString::fromStdString(identifier);
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(identifierRole).toString() == wanted) {
            return list.item(row);
        }
    }
    return nullptr;
}

} // namespace

QString DesktopClockTimeZonePicker::rowAccessibilityLabel(const std::string& identifier) const
{
    const QListWidgetItem* item = findRow(*m_list, identifier);
    return item ? item->data(Qt::AccessibleTextRole).toString() : QString();
}

// Empty both for a listed row that is not selected and for an identifier that is not listed, so
// this value alone cannot tell the two apart.
QString DesktopClockTimeZonePicker::rowAccessibilityValue(const std::string& identifier) const
{
    const QListWidgetItem* item = findRow(*m_list, identifier);
    return item ? item->data(Qt::AccessibleDescriptionRole).toString() : QString();
}

bool DesktopClockTimeZonePicker::pressRow(const std::string& identifier)
{
    QListWidgetItem* item = findRow(*m_list, identifier);
    if (!item) {
        return false;
    }
    // Emits the list's own signal, so the handler connected in the constructor runs just as for a
    // mouse click, and has finished by the time this returns. The result is true for a listed row
    // even when no callback was given.
    emit m_list->itemClicked(item);
    return true;
}

// Can run many times. The glass is rebuilt only when the picker has moved to another window, while
// the focus request is repeated at each show.
void DesktopClockTimeZonePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The glass of the window it shows in (a popover of its own, clear under a compositing manager):
    // followed from before that window's first painting.
    if (m_glassWindow != window()) {
        delete m_glass;
        // A `QPointer` turns null when its window is destroyed, so a new window that happens to
        // reuse the old address is still seen as a different one.
        m_glassWindow = window();
        m_glass = new ClearWindowGlass(*window(), m_palette, this);
    }
    // Right after the panel shows, the search field takes the keyboard focus.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(Qt::OtherFocusReason); });
}

// Fully opaque until the first show event has created the glass.
double DesktopClockTimeZonePicker::glassOpacity() const
{
    return m_glass != nullptr ? m_glass->opacity() : 1.0;
}

// Only the rounded rectangle is filled. The corners stay unpainted, and the child widgets draw
// over this surface.
void DesktopClockTimeZonePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(background, withOpacity(m_palette.surface, glassOpacity()));
}

} // namespace quillfen
