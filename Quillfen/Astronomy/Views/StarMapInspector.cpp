/*
 * Builds and refreshes the star map's side panel from a shared StarMapState, which the chart view
 * also reads and writes. The controls write the user's changes into the state and do not touch the
 * panel's own labels. Observers on the state then queue rebuild(), which reads the state again and
 * brings the texts, check boxes, details and result buttons into line with it. The static
 * functions hold the logic without widgets: they turn a state into rows and text lines, or a
 * chosen row back into a selection. setLocation() and setPalette() store their values and call
 * rebuild() at once, so the widgets must all exist before either runs.
 */
#include "Quillfen/Astronomy/Views/StarMapInspector.h"

#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "core/CLocaleNumbers.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// searchResults() writes a star's id with this and choose() compares with it, so both sides must
// keep the same format for a clicked row to find its star.
QString starIdText(int id)
{
    return QString::number(id);
}

// The system's monospaced font at `size` pixels: the coordinates and the star's position line keep their
// columns from one value to the next.
QFont monospacedFont(double size)
{
    // QFont does not accept a pixel size of zero or less, so the rounded size is held at 1 or
    // above.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

// A result row: the title at the leading edge, a dot at the trailing edge that is bright while the
// star or constellation is above the horizon, and the selection's faint background.
class ResultRowButton final : public QPushButton {
public:
    // The row is painted by hand and the button's own text is never set, so the accessible name
    // has to be given from outside, as rebuild() does. Clicks and keyboard activation still come
    // from QPushButton.
    ResultRowButton(const StarMapInspector::ResultRow& row, const QColor& ink, QWidget* parent)
        : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setRow(row, ink);
    }

    // The row shown now, which may differ from the one the button was made with. rebuild() matches
    // buttons to results by it, and the click handler reads it at the moment of the click.
    const StarMapInspector::ResultRow& row() const { return m_row; }

    // Shows `row` in `ink`, in place of what the button showed.
    void setRow(const StarMapInspector::ResultRow& row, const QColor& ink)
    {
        // The font depends on the row only through `selected`, so font and height are set again
        // just when that flips. m_fontSet covers the first call: m_row starts out unselected, and
        // without the flag a first unselected row would compare as unchanged and get neither font
        // nor height.
        const bool weightChanged = !m_fontSet || row.selected != m_row.selected;
        m_row = row;
        m_ink = ink;
        if (weightChanged) {
            m_fontSet = true;
            setFont(astronomyFont(11, row.selected ? QFont::DemiBold : QFont::Normal, 1));
            setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font()).height())) + 16);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, atOpacity(m_ink, m_row.selected ? 0.08 : 0));
        // The text stops short of the dot: 9 for the margin, 4 for the dot and 4 for the gap
        // between them. In a button 200 wide the title runs from 9 to 183 and the dot from 187 to
        // 191.
        const QRectF text = QRectF(rect()).adjusted(9, 0, -9 - 4 - 4, 0);
        painter.setFont(font());
        painter.setPen(atOpacity(m_ink, 0.85));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font()).elidedText(m_row.title, Qt::ElideRight, text.width()));
        painter.setPen(Qt::NoPen);
        // The dot keeps a faint fill below the horizon instead of vanishing, so the trailing edge
        // looks the same from row to row and only its strength changes.
        painter.setBrush(atOpacity(m_ink, m_row.aboveHorizon ? 0.55 : 0.15));
        painter.drawEllipse(QRectF(width() - 9 - 4, height() / 2.0 - 2, 4, 4));
    }

private:
    StarMapInspector::ResultRow m_row;
    QColor m_ink;
    bool m_fontSet = false;
};

} // namespace

// The sign becomes a letter, so the number is printed without it: -33.87 gives "33.87° S". Zero
// counts as north and east, so a panel without a location yet reads "0.00° N · 0.00° E".
QString StarMapInspector::coordinateText(double latitude, double longitude)
{
    char buffer[96];
    formatCNumbers(buffer, sizeof buffer, "%.2f° %s · %.2f° %s", std::abs(latitude), latitude >= 0 ? "N" : "S",
        std::abs(longitude), longitude >= 0 ? "E" : "W");
    return QString::fromUtf8(buffer);
}

// Takes the sun's altitude in degrees and tests from the highest band down, so each test relies on
// the ones before it having failed. The bounds are strict: exactly 0 is already twilight, exactly
// -6 takes the moon symbol, and exactly -18 is night. For example, -3 and -10 give the same text
// but different symbols.
StarMapInspector::SkyState StarMapInspector::skyState(double sunAltitude)
{
    if (sunAltitude > 0) {
        return {astronomyText("Daylight · stars shown for reference"), QStringLiteral("sun.max")};
    }
    if (sunAltitude > -6) {
        return {astronomyText("Twilight · faint stars may be hidden"), QStringLiteral("sun.max")};
    }
    if (sunAltitude > -18) {
        return {astronomyText("Twilight · faint stars may be hidden"), QStringLiteral("moon.stars")};
    }
    return {astronomyText("Night sky · clear-horizon chart"), QStringLiteral("moon.stars")};
}

// Rows come out in the snapshot's order, constellations before stars, without sorting. Without a
// snapshot the list is empty whatever the query, which is why rebuild() checks for a snapshot
// before it says that nothing matched.
std::vector<StarMapInspector::ResultRow> StarMapInspector::searchResults(const StarMapState& state)
{
    std::vector<ResultRow> rows;
    const auto& snapshot = state.snapshot.peek();
    if (!snapshot) {
        return rows;
    }
    const QString query = QString::fromStdString(state.query.peek());
    const auto matches = [&](const QString& name) { return name.contains(query, Qt::CaseInsensitive); };
    for (const auto& constellation : snapshot->constellations) {
        const QString name = QString::fromStdString(constellation.catalog.name);
        // A constellation counts as above the horizon when the projection left it at least one
        // line path; there is no altitude to test here as there is for a star.
        const bool visible = !constellation.paths.empty();
        // The two cases filter differently: an empty query asks for visibility, a typed one for
        // the name alone. Typing can therefore bring up constellations below the horizon, which
        // show a faint dot.
        if (query.isEmpty() ? visible : matches(name)) {
            rows.push_back({true, QString::fromStdString(constellation.catalog.id), name, visible,
                state.selectedConstellation.peek() == constellation.catalog.id});
        }
    }
    // An empty query would match every star name, so stars are left out until something is typed.
    if (!query.isEmpty()) {
        int stars = 0;
        for (const auto& star : snapshot->stars) {
            const QString name = QString::fromStdString(star.catalog.displayName());
            if (!matches(name)) {
                continue;
            }
            rows.push_back({false, starIdText(star.catalog.id), name, star.position.altitude >= 0,
                state.selectedStar.peek() == star.catalog.id});
            // The count rises after the row is added, so the thirtieth match is kept and the loop
            // ends there. Constellations do not count towards the limit.
            if (++stars == 30) {
                break;
            }
        }
    }
    return rows;
}

// The number of lines tells rebuild() what it has: three for a star, two for a constellation, one
// for the hint. Keep the counts distinct and the list non-empty, since rebuild() reads the first
// line without a check. A selected star wins over a constellation, and an id the snapshot does not
// hold falls through to the next case.
std::vector<QString> StarMapInspector::selectionDetails(const StarMapState& state)
{
    const auto& snapshot = state.snapshot.peek();
    if (snapshot && state.selectedStar.peek()) {
        for (const auto& star : snapshot->stars) {
            if (star.catalog.id != *state.selectedStar.peek()) {
                continue;
            }
            char position[96];
            // The sign is always printed and the azimuth is padded with zeros to five characters,
            // so the columns hold still: altitude 7.25 starts with "+", and azimuth 7.5 becomes
            // "007.5".
            formatCNumbers(
                position, sizeof position, "ALT %+.1f°   AZ %05.1f°", star.position.altitude, star.position.azimuth);
            return {QString::fromStdString(star.catalog.displayName()), QString::fromUtf8(position),
                astronomyText("Magnitude %1 · %2")
                    .arg(fixedFormat("%.2f", star.catalog.magnitude),
                        astronomyText(star.position.altitude >= 0 ? "Above horizon" : "Below horizon"))};
        }
    }
    if (snapshot && state.selectedConstellation.peek()) {
        for (const auto& constellation : snapshot->constellations) {
            if (constellation.catalog.id == *state.selectedConstellation.peek()) {
                return {QString::fromStdString(constellation.catalog.name),
                    astronomyText(constellation.paths.empty() ? "Below the horizon. Try another observing time."
                                                              : "Visible lines are highlighted on the chart.")};
            }
        }
    }
    return {astronomyText("Choose a constellation or click a star to explore.")};
}

// Selecting a constellation drops the star, because selectionDetails() would otherwise go on
// showing the star, and returns the chart to its reset view. A star row carries just the id as
// text, so the star is looked up in the current snapshot; if a newer snapshot no longer has it,
// nothing happens.
void StarMapInspector::choose(StarMapState& state, const ResultRow& row)
{
    if (row.isConstellation) {
        state.selectedConstellation = row.id.toStdString();
        state.selectedStar = std::nullopt;
        state.resetView();
        return;
    }
    if (const auto& snapshot = state.snapshot.peek()) {
        for (const auto& star : snapshot->stars) {
            if (starIdText(star.catalog.id) == row.id) {
                state.select(star);
                return;
            }
        }
    }
}

// Widgets join the column in the order they are created here, which is also their order on screen.
// The state is held by reference and has to outlive the panel.
StarMapInspector::StarMapInspector(StarMapState& state, const DesktopDashboardPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_palette(palette)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    // Makes a wrapping label and adds it to the column straight away, so the place of each call
    // decides the label's place. Plain text is set so that a location name with markup characters
    // is shown as written.
    const auto label = [&](const QString& text, double size, QFont::Weight weight, bool mono = false) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setFont(astronomyFont(size, weight, 1, mono));
        l->setWordWrap(true);
        column->addWidget(l);
        return l;
    };
    QLabel* title = label(astronomyText("YOUR SKY"), 10, QFont::Bold);
    // QLabel hands out its font as a constant reference, so the spacing is set on a copy and given
    // back.
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    title->setFont(titleFont);
    m_location = label(QString(), 15, QFont::Light);
    m_coordinates = label(QString(), 10, QFont::Normal, true);
    m_coordinates->setFont(monospacedFont(10));
    column->setSpacing(14);
    QLabel* note = label(astronomyText("Uses your Weather location"), 10, QFont::Normal);
    // The sky state: its symbol, then its text, wrapping beside the symbol.
    m_skyRow = new QWidget(this);
    m_skyRow->setObjectName(QStringLiteral("starMapSkyState"));
    auto* skyRow = new QHBoxLayout(m_skyRow);
    skyRow->setContentsMargins(0, 0, 0, 0);
    skyRow->setSpacing(5);
    m_skySymbol = new QLabel(m_skyRow);
    m_skySymbol->setTextFormat(Qt::PlainText);
    m_skySymbol->setObjectName(QStringLiteral("starMapSkySymbol"));
    // A square as tall as one line of the text beside it; with top alignment the symbol stays
    // level with the first line when the text wraps.
    const int symbolSide = QFontMetrics(astronomyFont(10, QFont::Normal, 1)).height();
    m_skySymbol->setFixedSize(symbolSide, symbolSide);
    skyRow->addWidget(m_skySymbol, 0, Qt::AlignTop);
    m_skyState = new QLabel(m_skyRow);
    m_skyState->setTextFormat(Qt::PlainText);
    m_skyState->setFont(astronomyFont(10, QFont::Normal, 1));
    m_skyState->setWordWrap(true);
    skyRow->addWidget(m_skyState, 1);
    column->addWidget(m_skyRow);

    auto* toggles = new QHBoxLayout;
    m_lines = new QCheckBox(astronomyText("Lines"), this);
    m_labels = new QCheckBox(astronomyText("Labels"), this);
    for (QCheckBox* box : {m_lines, m_labels}) {
        box->setFont(astronomyFont(11, QFont::Normal, 1));
        toggles->addWidget(box);
    }
    toggles->addStretch(1);
    column->addLayout(toggles);
    // The signal also fires when code changes the box, so rebuild() has to block it while it
    // copies the state into the boxes.
    connect(m_lines, &QCheckBox::toggled, this, [this](bool on) { m_state.showsLines = on; });
    connect(m_labels, &QCheckBox::toggled, this, [this](bool on) { m_state.showsLabels = on; });

    auto* zoom = new QHBoxLayout;
    // Flat buttons in the ink of the text, as Reset View is: a tool button with only a transparent
    // background given drew as a black square.
    auto* zoomOut = new QPushButton(QStringLiteral("\u2212"), this);
    zoomOut->setObjectName(QStringLiteral("starMapZoomOut"));
    zoomOut->setAccessibleName(astronomyText("Zoom Out"));
    auto* zoomIn = new QPushButton(QStringLiteral("+"), this);
    zoomIn->setObjectName(QStringLiteral("starMapZoomIn"));
    zoomIn->setAccessibleName(astronomyText("Zoom In"));
    for (QPushButton* button : {zoomOut, zoomIn}) {
        button->setFlat(true);
        button->setFixedSize(30, 24);
    }
    auto* reset = new QPushButton(astronomyText("Reset View"), this);
    reset->setFlat(true);
    for (QWidget* button : std::initializer_list<QWidget*>{zoomOut, zoomIn, reset}) {
        button->setFont(astronomyFont(11, QFont::Normal, 1));
    }
    zoom->addWidget(zoomOut);
    zoom->addWidget(zoomIn);
    zoom->addStretch(1);
    zoom->addWidget(reset);
    column->addLayout(zoom);
    connect(zoomOut, &QPushButton::clicked, this, [this] { m_state.zoomOut(); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { m_state.zoomIn(); });
    connect(reset, &QPushButton::clicked, this, [this] { m_state.resetView(); });

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    m_details = label(QString(), 11, QFont::Normal);
    // Replaces the plain text format the helper set, as rebuild() writes HTML here. Anything
    // placed in this label must therefore be escaped first.
    m_details->setTextFormat(Qt::RichText);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(astronomyText("Find a star or constellation"));
    m_search->setAccessibleName(astronomyText("Find a star or constellation"));
    m_search->setFont(astronomyFont(11, QFont::Normal, 1));
    column->addWidget(m_search);
    // textEdited comes from the user's typing and not from setText(), so rebuild() can write the
    // query into the field without starting another round.
    connect(
        m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.query = text.toStdString(); });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("starMapResults"));
    scroll->viewport()->setAutoFillBackground(false);
    m_results = new QWidget(scroll);
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(3);
    scroll->setWidget(m_results);
    m_results->setAutoFillBackground(false); // the scroll area turns it on
    // The stretch gives the results whatever height is left, so a long list scrolls inside its
    // area and the footnote stays at the bottom.
    column->addWidget(scroll, 1);
    QLabel* footnote = label(astronomyText("Geometric sky · clear horizon") + QLatin1Char('\n')
            + astronomyText("Star brightness is relative. Weather, daylight and light pollution affect visibility."),
        9, QFont::Normal);
    // The order matters: setPalette() reaches the note as entry 3, the divider as entry 10 and the
    // footnote as the last one. A widget added in between shifts those positions and gives the
    // wrong widget the special colours.
    m_styled = {title, m_location, m_coordinates, note, m_skyState, m_lines, m_labels, zoomOut, zoomIn, reset, divider,
        m_details, footnote};

    // Zoom and centre are not observed because the panel displays neither. The timer has the panel
    // as its context, so a rebuild still waiting when the panel is destroyed does not run. When
    // one handler writes several properties, the rebuilds start after all the writes and see the
    // finished state.
    for (const ObservableBase* property :
        std::initializer_list<const ObservableBase*>{&m_state.snapshot, &m_state.showsLines, &m_state.showsLabels,
            &m_state.selectedStar, &m_state.selectedConstellation, &m_state.query}) {
        // Rows rebuild after the click that changed the state has returned.
        m_connections.push_back(property->observe([this] { QTimer::singleShot(0, this, [this] { rebuild(); }); }));
    }
    // Comes last because it styles widgets by position and by object name and then calls
    // rebuild(), which fills the labels, check boxes, search field and results.
    setPalette(palette);
}

void StarMapInspector::setLocation(const QString& name, double latitude, double longitude)
{
    m_locationName = name;
    m_latitude = latitude;
    m_longitude = longitude;
    rebuild();
}

// Gives all the listed widgets the common ink first, then replaces the style of those that differ;
// the other way round, the loop would wipe out the exceptions. The two zoom buttons and the
// results area are found by object name, so the names here must match those set in the
// constructor.
void StarMapInspector::setPalette(const DesktopDashboardPalette& palette)
{
    m_palette = palette;
    const QColor ink = palette.ink;
    const QString base = QStringLiteral("color: %1; background: transparent;");
    for (QWidget* widget : m_styled) {
        widget->setStyleSheet(base.arg(styleSheetColor(atOpacity(ink, 0.85))));
    }
    m_coordinates->setStyleSheet(base.arg(styleSheetColor(atOpacity(ink, secondaryTextOpacity))));
    m_styled[3]->setStyleSheet(base.arg(styleSheetColor(atOpacity(ink, secondaryTextOpacity))));
    m_skyState->setStyleSheet(base.arg(styleSheetColor(atOpacity(ink, 0.65))));
    m_styled.back()->setStyleSheet(base.arg(styleSheetColor(atOpacity(ink, secondaryTextOpacity))));
    // The divider is an empty frame one pixel high, so it shows through its background; a text
    // colour would leave it invisible.
    m_styled[10]->setStyleSheet(QStringLiteral("background: %1;").arg(styleSheetColor(atOpacity(ink, 0.08))));
    for (const char* name : {"starMapZoomOut", "starMapZoomIn"}) {
        findChild<QPushButton*>(QLatin1String(name))
            ->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                           "border-radius: 5px; } QPushButton:pressed { background: %3; }")
                                .arg(styleSheetColor(atOpacity(ink, 0.85)), styleSheetColor(atOpacity(ink, 0.06)),
                                    styleSheetColor(atOpacity(ink, 0.25))));
    }
    findChild<QScrollArea*>(QStringLiteral("starMapResults"))
        ->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }")
            + thinScrollBarStyle({.handle = atOpacity(ink, 0.25), .minimumHandle = 20}));
    // The field's inks in its palette: a style sheet's colour would also make the placeholder's, at half of it.
    m_search->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 5px; padding: 3px;")
            .arg(styleSheetColor(atOpacity(palette.surface, 0.3)), styleSheetColor(atOpacity(ink, 0.2))));
    QPalette fieldPalette = m_search->palette();
    fieldPalette.setColor(QPalette::Text, atOpacity(ink, 0.9));
    fieldPalette.setColor(QPalette::PlaceholderText, atOpacity(ink, secondaryTextOpacity));
    m_search->setPalette(fieldPalette);
    // The ink is also written into the details' HTML, the sky symbol's picture and the result
    // buttons, none of which follow a style sheet change here.
    rebuild();
}

// Brings every changing part of the panel into line with the state and can be repeated at will:
// widgets that still fit are kept, so focus, caret and buttons survive a refresh.
void StarMapInspector::rebuild()
{
    const QColor ink = m_palette.ink;
    m_location->setText(m_locationName);
    m_coordinates->setText(coordinateText(m_latitude, m_longitude));
    const auto& snapshot = m_state.snapshot.peek();
    m_skyRow->setVisible(snapshot != nullptr);
    if (snapshot) {
        const SkyState sky = skyState(snapshot->sunAltitude);
        m_skyState->setText(sky.text);
        // The label remembers which symbol and ink its picture was drawn with, so the picture is
        // painted again just when one of them changes.
        if (m_skySymbol->property("symbolName").toString() != sky.symbol
            || m_skySymbol->property("symbolInk").value<QColor>() != ink) {
            const qreal scale = devicePixelRatioF();
            // The picture is made in device pixels and then tagged with the ratio, so the drawing
            // below still works in the label's own units. A 14 by 14 label at ratio 2 gets 28 by
            // 28 pixels and stays sharp.
            QPixmap picture(m_skySymbol->size() * scale);
            picture.setDevicePixelRatio(scale);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            paintAstronomySymbol(
                painter, sky.symbol, QRectF(QPointF(0, 0), QSizeF(m_skySymbol->size())), atOpacity(ink, 0.65));
            // The painter must let go of the picture before the label takes it.
            painter.end();
            m_skySymbol->setPixmap(picture);
            m_skySymbol->setProperty("symbolName", sky.symbol);
            m_skySymbol->setProperty("symbolInk", ink);
        }
    }
    // Without the blockers setChecked() would emit toggled, write the value back into the state
    // and could queue another rebuild. They last until the function returns.
    const QSignalBlocker linesBlocker(m_lines);
    const QSignalBlocker labelsBlocker(m_labels);
    m_lines->setChecked(m_state.showsLines.peek());
    m_labels->setChecked(m_state.showsLabels.peek());

    const auto details = selectionDetails(m_state);
    QString html;
    if (details.size() == 1) {
        html = QStringLiteral("<span style='color:%1'>%2</span>")
                   .arg(styleSheetColor(atOpacity(ink, secondaryTextOpacity)), details[0].toHtmlEscaped());
    } else {
        html = QStringLiteral("<span style='font-size:%1px; font-weight:300'>%2</span>")
                   .arg(18)
                   .arg(details[0].toHtmlEscaped());
        // A star's position line (the middle one of three) is monospaced, its three spaces kept.
        const bool starDetails = details.size() == 3;
        for (std::size_t i = 1; i < details.size(); ++i) {
            // The attribute is quoted with double quotes, so that the family's own quotes stay inside it.
            const QString family = starDetails && i == 1
                ? QStringLiteral(" font-family:'%1'; white-space:pre;").arg(monospacedFont(10).family().toHtmlEscaped())
                : QString();
            // The three values go in with a single call, so a percent sign and digit inside one
            // value are not taken for a placeholder. The last line is the faintest: for a star
            // that is the magnitude, while the position before it keeps the stronger ink.
            html += QStringLiteral("<br><span style=\"font-size:10px;%1 color:%2\">%3</span>")
                        .arg(family, styleSheetColor(atOpacity(ink, i + 1 == details.size() ? 0.5 : 0.85)),
                            details[i].toHtmlEscaped());
        }
    }
    m_details->setText(html);
    // setText() moves the caret to the end, so it is skipped while the field already holds the
    // query, as it does after the user's own typing. It matters when the query was changed
    // elsewhere.
    if (m_search->text().toStdString() != m_state.query.peek()) {
        m_search->setText(QString::fromStdString(m_state.query.peek()));
    }

    // The button of a result that stays is kept, in its new place; a new result gets one.
    const auto rows = searchResults(m_state);
    std::vector<QWidget*> buttons;
    for (const auto& row : rows) {
        const QString subtitle = astronomyText(row.aboveHorizon ? "Above horizon" : "Below horizon");
        // A result is the same one when both kind and id agree; title, visibility and selection
        // may have changed and are handed over by setRow(). The cast holds because nothing but
        // ResultRowButton objects enter this list.
        const auto kept = std::find_if(m_resultButtons.begin(), m_resultButtons.end(), [&row](const QWidget* shown) {
            const auto& was = static_cast<const ResultRowButton*>(shown)->row();
            return was.isConstellation == row.isConstellation && was.id == row.id;
        });
        ResultRowButton* button = nullptr;
        if (kept != m_resultButtons.end()) {
            button = static_cast<ResultRowButton*>(*kept);
            // Taking the kept button out means that whatever is left in m_resultButtons after the
            // loop belongs to results that are gone. If rows A, B become B, C, then B is taken
            // out, C is made and A remains to be retired.
            m_resultButtons.erase(kept);
            button->setRow(row, ink);
        } else {
            button = new ResultRowButton(row, ink, m_results);
            StarMapState* state = &m_state;
            // Connected once, when the button is made. The handler asks the button for its row on
            // each click, so a button reused for a newer row acts on that row and not on the first
            // one.
            connect(button, &QPushButton::clicked, this, [state, button] { choose(*state, button->row()); });
        }
        button->setAccessibleName(row.title + QStringLiteral(", ") + subtitle);
        button->setToolTip(subtitle);
        buttons.push_back(button);
    }
    // The buttons of the results that went, removed once the click under way has been handled.
    for (QWidget* gone : m_resultButtons) {
        retireFromLayout(*m_resultsLayout, *gone);
    }
    m_resultButtons = buttons;
    if (!m_noResults) {
        m_noResults = new QLabel(astronomyText("No matching stars or constellations"), m_results);
        m_noResults->setTextFormat(Qt::PlainText);
        m_noResults->setFont(astronomyFont(11, QFont::Normal, 1));
    }
    // The label is kept between rebuilds, so its style is compared first and set again just when
    // the ink has changed.
    const QString noResultsStyle
        = QStringLiteral("color: %1; padding: 12px 0;").arg(styleSheetColor(atOpacity(ink, secondaryTextOpacity)));
    if (m_noResults->styleSheet() != noResultsStyle) {
        m_noResults->setStyleSheet(noResultsStyle);
    }
    // Three conditions together: something was typed, nothing matched, and there was a sky to
    // search. An empty list while the sky is still loading thus shows no message.
    const bool noneFound = !m_state.query.peek().empty() && rows.empty() && snapshot;
    std::vector<QWidget*> order = buttons;
    if (noneFound) {
        order.push_back(m_noResults);
    }
    m_noResults->setVisible(noneFound);
    layOutInOrder(*m_resultsLayout, order);
}

// The half pixel inset keeps the thin outline, which is centred on its path, inside the widget's
// edge instead of being cut off there.
void StarMapInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(shape, atOpacity(m_palette.ink, 0.025));
    painter.setPen(QPen(atOpacity(m_palette.ink, 0.08), 0.7));
    painter.drawPath(shape);
}

} // namespace quillfen
