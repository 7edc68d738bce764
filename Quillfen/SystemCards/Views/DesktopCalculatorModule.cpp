/*
 * Builds the calculator card: two display lines above a four-column keypad made from a table of
 * key definitions. A click runs the key's action on the model's calculator state; the observer of
 * that state then calls showState, which hands both texts to the display lines. Keys never write
 * to the display themselves, so a change from elsewhere takes the same path. Measuring, shrinking,
 * cutting and drawing the display text share the same digit-cell helpers, and must keep doing so
 * for the text to fit and end at the right edge.
 */
#include "Quillfen/SystemCards/Views/DesktopCalculatorModule.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/SystemCards/Views/ClockFont.h"
#include "Quillfen/SystemCards/Views/SystemCardStyle.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The radius, gaps and insets here are fixed pixels: the font scale changes the text and the key
// height, but not these.
constexpr double keyCornerRadius = 8;
constexpr int keySpacing = 6;
constexpr int sectionSpacing = 7;
constexpr int horizontalInset = 10;
// The title row above already leaves room: the display block starts this far below it.
constexpr int topInset = 4;
// The smallest share of the full size the display font may shrink to: at 30 pixels, 14.4, which is
// rounded up to 15.
constexpr double minimumDisplayScale = 0.48;

QString text(std::string_view utf8)
{
    // The length is passed on because a string view need not end in a null character.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The display line is set in the rounded face with digits of one width, so that a number keeps its
// place as its digits change. The rounded face (Quicksand) has digits of different widths and Qt 6.4
// cannot ask a font for its tabular figures: each digit is set in a cell as wide as the widest one.
double widestDigit(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    return widest;
}

double characterAdvance(const QFontMetricsF& metrics, double digitCell, QChar character)
{
    // Signs and the decimal point keep their natural width. With a digit cell of 18 and a point 6
    // wide, "1.5" takes 18 + 6 + 18 = 42.
    return character.isDigit() ? digitCell : metrics.horizontalAdvance(character);
}

// `text` cut at its end, with an ellipsis, to fit `width` on the display line.
QString elidedDisplayText(const QFont& font, const QString& text, double width)
{
    const QFontMetricsF metrics(font);
    const double cell = widestDigit(metrics);
    const QString ellipsis(QChar(0x2026));
    // The ellipsis is paid for first, so the kept text always leaves room for it. With a width of
    // 100, an ellipsis of 10 and cells of 20, four digits reach 90 and a fifth would reach 110, so
    // four are kept. A width too small for any character still yields the ellipsis alone.
    double used = metrics.horizontalAdvance(ellipsis);
    QString kept;
    for (const QChar character : text) {
        const double advance = characterAdvance(metrics, cell, character);
        if (used + advance > width) {
            break;
        }
        used += advance;
        kept += character;
    }
    return kept + ellipsis;
}

// Draws `text` against the right edge of `box`, on the baseline of its bottom line.
void drawDisplayText(QPainter& painter, const QRectF& box, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const double cell = widestDigit(metrics);
    double x = box.right() - CalculatorDisplayLines::displayAdvance(painter.font(), text);
    // Measuring up from the bottom keeps the digits in place even when the font's ascent is taller
    // than the box.
    const double baseline = box.bottom() - metrics.descent();
    for (const QChar character : text) {
        const double advance = characterAdvance(metrics, cell, character);
        // A narrow digit is centred in its cell: 10 wide in a cell of 18, it starts 4 further in,
        // while x still moves on by the full 18.
        const double inset = character.isDigit() ? (cell - metrics.horizontalAdvance(character)) / 2 : 0;
        painter.drawText(QPointF(x + inset, baseline), QString(character));
        x += advance;
    }
}

// One entry of the keypad table. Rows and columns count from zero, and the action is what a click
// applies to the calculator state.
struct KeyDefinition {
    QString label;
    CalculatorKeyRole role;
    const char* accessibilityLabel; // looked up when it is a word
    // True sends the accessibility label through systemCardText; false uses it exactly as written.
    bool translated;
    int row;
    int column;
    int columnSpan;
    std::function<void(CalculatorState&)> action;
};

std::vector<KeyDefinition> keyDefinitions()
{
    using Role = CalculatorKeyRole;
    using Op = CalculatorOperation;
    // The labels are static because the definition keeps only a pointer to its text, which must
    // stay valid after this lambda returns.
    const auto digit = [](int value, int row, int column, int span = 1) {
        static const char* const labels[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        return KeyDefinition{QString::number(value), Role::digit, labels[value], false, row, column, span,
            [value](CalculatorState& state) { state.inputDigit(value); }};
    };
    // Operation keys all sit in the last column. The visible sign comes from the operation itself,
    // while the label is the word used for accessibility.
    const auto operation = [](Op op, const char* label, int row) {
        return KeyDefinition{text(symbol(op)), Role::operation, label, true, row, 3, 1,
            [op](CalculatorState& state) { state.applyOperation(op); }};
    };
    // Every cell of the grid must be taken once: zero spans columns 0 and 1 of the last row, which
    // is why the decimal point starts at column 2.
    return {
        {QStringLiteral("AC"), Role::function, "AC", false, 0, 0, 1, [](CalculatorState& s) { s.clear(); }},
        {QStringLiteral("\u00B1"), Role::function, "Change sign", true, 0, 1, 1,
            [](CalculatorState& s) { s.toggleSign(); }},
        {QStringLiteral("%"), Role::function, "%", false, 0, 2, 1, [](CalculatorState& s) { s.applyPercent(); }},
        operation(Op::divide, "Divide", 0),
        digit(7, 1, 0),
        digit(8, 1, 1),
        digit(9, 1, 2),
        operation(Op::multiply, "Multiply", 1),
        digit(4, 2, 0),
        digit(5, 2, 1),
        digit(6, 2, 2),
        operation(Op::subtract, "Subtract", 2),
        digit(1, 3, 0),
        digit(2, 3, 1),
        digit(3, 3, 2),
        operation(Op::add, "Add", 3),
        digit(0, 4, 0, 2),
        {QStringLiteral("."), Role::digit, "Decimal point", true, 4, 2, 1,
            [](CalculatorState& s) { s.inputDecimalPoint(); }},
        {QStringLiteral("="), Role::equals, "Equals", true, 4, 3, 1, [](CalculatorState& s) { s.evaluateEquals(); }},
    };
}

} // namespace

// MARK: Key

CalculatorKey::CalculatorKey(const QString& label, CalculatorKeyRole role, const QString& accessibilityLabel,
    const DesktopDashboardPalette& palette, double fontScale, std::function<QColor()> themeColor, QWidget* parent)
    : QAbstractButton(parent)
    , m_role(role)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_themeColor(std::move(themeColor))
{
    setText(label);
    // DesktopCalculatorModule::key finds keys by this name, so changing it also changes what that
    // lookup accepts.
    setAccessibleName(accessibilityLabel);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // The height is fixed and the width left to the grid. At a font scale of 1.25 the height is
    // 37.5, rounded to 38.
    setFixedHeight(static_cast<int>(std::lround(DesktopCalculatorModule::keyHeight(fontScale))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont CalculatorKey::labelFont() const
{
    // Operation and equals keys break out to the shared return below, which also gives the
    // function a result for a value outside the enumerators.
    switch (m_role) {
    case CalculatorKeyRole::digit:
        return systemCardFont(12, QFont::Medium, m_fontScale);
    case CalculatorKeyRole::function:
        return systemCardFont(10, QFont::DemiBold, m_fontScale);
    case CalculatorKeyRole::operation:
    case CalculatorKeyRole::equals:
        break;
    }
    return systemCardFont(12, QFont::DemiBold, m_fontScale);
}

QColor CalculatorKey::labelColor() const
{
    switch (m_role) {
    case CalculatorKeyRole::digit:
        return atOpacity(m_palette.ink, 0.82);
    case CalculatorKeyRole::function:
        return atOpacity(m_palette.ink, 0.62);
    case CalculatorKeyRole::operation:
    case CalculatorKeyRole::equals:
        break;
    }
    // The theme colour is asked for on each call instead of being stored, so a repaint is enough
    // to show a new one. The palette, by contrast, is a copy taken at construction.
    return atOpacity(m_themeColor(), 1);
}

QColor CalculatorKey::fillColor() const
{
    switch (m_role) {
    case CalculatorKeyRole::digit:
        return atOpacity(m_palette.ink, 0.045);
    case CalculatorKeyRole::function:
        return atOpacity(m_palette.ink, 0.075);
    case CalculatorKeyRole::operation:
        return atOpacity(m_themeColor(), 0.09);
    case CalculatorKeyRole::equals:
        break;
    }
    return atOpacity(m_themeColor(), 0.16);
}

void CalculatorKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), keyCornerRadius, keyCornerRadius);
    QColor fill = fillColor();
    // Pressing changes only the opacity: 0.045 becomes 0.111 and 0.16 becomes 0.318. The cap keeps
    // the result within Qt's range of 0 to 1.
    if (isDown()) {
        // A pressed key darkens its fill a little, as a plain button does.
        fill.setAlphaF(std::min(1.0f, fill.alphaF() * 1.8f + 0.03f));
    }
    painter.fillPath(shape, fill);
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// MARK: Display lines

CalculatorDisplayLines::CalculatorDisplayLines(
    const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setAccessibleName(systemCardText("Calculator display"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is set once from the full-size fonts, so shrinking a long number never moves the
    // keypad below.
    setFixedHeight(sizeHint().height());
}

void CalculatorDisplayLines::setLines(const QString& expression, const QString& display)
{
    // A calculator change that leaves both texts alone costs no repaint and no accessibility
    // update.
    if (expression == m_expression && display == m_display) {
        return;
    }
    m_expression = expression;
    m_display = display;
    // The accessible name stays fixed and the description carries the current number; the
    // expression is not included.
    setAccessibleDescription(display);
    update();
}

QFont CalculatorDisplayLines::expressionFont() const
{
    return systemCardFont(8, QFont::Medium, m_fontScale);
}

QFont CalculatorDisplayLines::displayFont() const
{
    return clockFont(DesktopClockFontDesign::rounded, 30 * m_fontScale, QFont::Light);
}

double CalculatorDisplayLines::displayAdvance(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double cell = widestDigit(metrics);
    double advance = 0;
    for (const QChar character : text) {
        advance += characterAdvance(metrics, cell, character);
    }
    return advance;
}

// Scales the font in proportion to the overflow, then checks the rounded result. At 30 pixels, a
// text 250 wide in a space of 200 gives 24; one 600 wide would give 10, is held at 15, and is
// reported as elided if it still overflows.
QFont CalculatorDisplayLines::fittedDisplayFont(bool* elided) const
{
    QFont font = displayFont();
    // The width can be zero before layout. The floor of 1 also means that past the early return
    // the full width is above 1, so the division below is never by zero.
    const double available = std::max(1.0, displayRect().width());
    const double full = displayAdvance(font, m_display);
    // Set before the early return, so the caller's flag is written on both ways out.
    if (elided) {
        *elided = false;
    }
    if (full <= available) {
        return font;
    }
    // This relies on clockFont setting its size in pixels; Qt reports a pixel size of -1 for a
    // font sized in points.
    const int fullSize = font.pixelSize();
    const int smallest = std::max(1, static_cast<int>(std::ceil(fullSize * minimumDisplayScale)));
    int size = std::max(smallest, static_cast<int>(std::floor(fullSize * available / full)));
    font.setPixelSize(size);
    // Rounding can leave a pixel too much: step down while there is room to shrink.
    while (size > smallest && displayAdvance(font, m_display) > available) {
        font.setPixelSize(--size);
    }
    if (elided) {
        *elided = displayAdvance(font, m_display) > available;
    }
    return font;
}

QRectF CalculatorDisplayLines::expressionRect() const
{
    return QRectF(0, 0, width(), QFontMetricsF(expressionFont()).height());
}

QRectF CalculatorDisplayLines::displayRect() const
{
    // The gap of 1 is also counted in sizeHint, and the two must change together or the display
    // line loses or gains height.
    const double top = expressionRect().bottom() + 1;
    return QRectF(0, top, width(), std::max(0.0, height() - top));
}

QSize CalculatorDisplayLines::sizeHint() const
{
    // The display line is as high as a line of the system face at the display size: the rounded face
    // reserves a much taller ascent, which its digits and signs leave empty, and the keypad must keep
    // its place below the line in the card's fixed height.
    const QFontMetricsF display(systemCardFont(30, QFont::Light, m_fontScale));
    // The total is rounded up so that a fractional line height does not cost the display line its
    // last pixel.
    const double height = QFontMetricsF(expressionFont()).height() + 1 + display.ascent() + display.descent();
    // The width of 200 is only a suggestion; the expanding policy lets the layout give more.
    return QSize(200, static_cast<int>(std::ceil(height)));
}

void CalculatorDisplayLines::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(expressionFont());
    painter.setPen(atOpacity(m_palette.ink, secondaryTextOpacity));
    const QRectF expressionLine = expressionRect();
    // The expression is drawn as ordinary text, not in digit cells, so Qt's own elision measures
    // it correctly.
    painter.drawText(expressionLine, Qt::AlignRight | Qt::AlignVCenter,
        QFontMetricsF(expressionFont()).elidedText(m_expression, Qt::ElideRight, expressionLine.width()));

    bool elided = false;
    const QFont font = fittedDisplayFont(&elided);
    painter.setFont(font);
    painter.setPen(atOpacity(m_palette.ink, 0.9));
    const QRectF line = displayRect();
    // The cut is made with the fitted font and the width of the very rectangle it is drawn in, so
    // the ellipsis ends at the right edge.
    drawDisplayText(painter, line, elided ? elidedDisplayText(font, m_display, line.width()) : m_display);
}

// MARK: Card

DesktopCalculatorModule::DesktopCalculatorModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAccessibleName(systemCardText("Calculator"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalInset, topInset, horizontalInset, 0);
    layout->setSpacing(sectionSpacing);
    m_lines = new CalculatorDisplayLines(palette, fontScale, this);
    layout->addWidget(m_lines);

    auto* keypad = new QGridLayout;
    keypad->setContentsMargins(0, 0, 0, 0);
    keypad->setHorizontalSpacing(keySpacing);
    keypad->setVerticalSpacing(keySpacing);
    // Equal stretch factors share the spare width evenly among the four columns.
    for (int column = 0; column < 4; ++column) {
        keypad->setColumnStretch(column, 1);
    }
    // Each key keeps a copy of this callback, which refers to the model, so the model must outlive
    // the keys.
    const auto themeColor = [&model] { return model.halvaneThemeColor.peek().color(); };
    for (const KeyDefinition& definition : keyDefinitions()) {
        const QString accessibility = definition.translated ? systemCardText(definition.accessibilityLabel)
                                                            : QString::fromUtf8(definition.accessibilityLabel);
        auto* key
            = new CalculatorKey(definition.label, definition.role, accessibility, palette, fontScale, themeColor, this);
        keypad->addWidget(key, definition.row, definition.column, 1, definition.columnSpan);
        // The action is copied into the connection because the definitions are gone once the loop
        // ends.
        connect(key, &QAbstractButton::clicked, this,
            [this, action = definition.action] { m_model.calculator.mutate(action); });
        m_keys.push_back(key);
    }
    layout->addLayout(keypad);
    // The stretch takes up spare height under the keypad, so the lines and keys stay together at
    // the top.
    layout->addStretch(1);

    m_model.calculator.observe(this, [this] { showState(); });
    // A repaint is all the keys need, since they fetch the theme colour while painting.
    m_model.halvaneThemeColor.observe(this, [this] {
        for (CalculatorKey* key : m_keys) {
            key->update();
        }
    });
    // Fills the lines from the current state, so the card does not depend on a later change to
    // show its first number.
    showState();
}

CalculatorKey* DesktopCalculatorModule::key(const QString& accessibilityLabel) const
{
    // The comparison uses the name the key was given, so for translated entries the argument must
    // be the text systemCardText returned. An unknown label gives a null pointer, which callers
    // must check.
    const auto found = std::find_if(m_keys.begin(), m_keys.end(),
        [&](const CalculatorKey* key) { return key->accessibleName() == accessibilityLabel; });
    return found == m_keys.end() ? nullptr : *found;
}

void DesktopCalculatorModule::showState()
{
    const CalculatorState& state = m_model.calculator.peek();
    // An empty expression keeps its line as a single space.
    m_lines->setLines(state.expression.empty() ? QStringLiteral(" ") : QString::fromStdString(state.expression),
        QString::fromStdString(state.display));
}

} // namespace quillfen
