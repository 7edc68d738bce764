#include "Quillfen/Dashboard/Views/ModuleDocumentationViews.h"

#include "Quillfen/Dashboard/ModuleDocumentation.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString documentationText(const char* english)
{
    return QCoreApplication::translate("ModuleDocumentation", english);
}

QString verbatim(const std::string& value)
{
    return QString::fromStdString(value);
}

QFont sized(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The texts of the documentation take their size at the standard text size in pixels, and are set at
// that size times the text size of the window they are in (its font against the application's): now,
// and again whenever the window's font changes.
constexpr const char* pixelsProperty = "documentationPixels";
constexpr const char* weightProperty = "documentationWeight";
// A label cut after this many lines of its own font.
constexpr const char* linesProperty = "documentationMaximumLines";
// A mark as high as a line of text of this many pixels.
constexpr const char* lineOfProperty = "documentationLineOf";

void setDocumentationFont(QWidget& widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    widget.setProperty(pixelsProperty, pixels);
    widget.setProperty(weightProperty, static_cast<int>(weight));
    widget.setFont(sized(widget.font(), pixels, weight));
}

double textSizeFactor(const QWidget& root)
{
    const double application = QApplication::font().pointSizeF();
    const double own = root.font().pointSizeF();
    return application > 0 && own > 0 ? own / application : 1.0;
}

int scaledPixels(int pixels, double factor)
{
    return std::max(1, static_cast<int>(std::lround(pixels * factor)));
}

void applyDocumentationFonts(QWidget& root)
{
    const double factor = textSizeFactor(root);
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        const QVariant pixels = widget->property(pixelsProperty);
        if (pixels.isValid()) {
            widget->setFont(sized(root.font(), scaledPixels(pixels.toInt(), factor),
                static_cast<QFont::Weight>(widget->property(weightProperty).toInt())));
        }
        if (const QVariant lines = widget->property(linesProperty); lines.isValid()) {
            widget->setMaximumHeight(lines.toInt() * QFontMetrics(widget->font()).lineSpacing());
        }
        if (const QVariant lineOf = widget->property(lineOfProperty); lineOf.isValid()) {
            widget->setFixedHeight(QFontMetrics(sized(root.font(), scaledPixels(lineOf.toInt(), factor))).height());
        }
    }
}

QColor secondary(const QWidget& widget)
{
    QColor colour = widget.palette().color(QPalette::WindowText);
    colour.setAlphaF(0.62F);
    return colour;
}

// A label that wraps to its full height.
QLabel* wrapped(const QString& value, int pixels, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setWordWrap(true);
    setDocumentationFont(*label, pixels, weight);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A row of the settings list: symbol, title and summary (two lines at most), the open-window mark.
class DocumentationRow final : public QPushButton {
public:
    DocumentationRow(const ModuleDocumentation& page, const QColor& accent, QWidget* parent)
        : QPushButton(parent)
    {
        setObjectName(QStringLiteral("documentationRow-") + QString::fromLatin1(rawValue(page.module).data()));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(documentationText("Open %1 documentation").arg(verbatim(page.title)));
        setMinimumHeight(66);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto* symbol = new QLabel(systemSymbolGlyph(verbatim(page.symbol)), this);
        symbol->setTextFormat(Qt::PlainText);
        setDocumentationFont(*symbol, 20);
        symbol->setFixedWidth(24);
        symbol->setAlignment(Qt::AlignCenter);
        QPalette tinted = symbol->palette();
        tinted.setColor(QPalette::WindowText, accent);
        symbol->setPalette(tinted);
        row->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(verbatim(page.title), this);
        title->setTextFormat(Qt::PlainText);
        setDocumentationFont(*title, 13, QFont::DemiBold);
        texts->addWidget(title);
        // The summary, cut after its second line.
        m_summary = new QLabel(verbatim(page.summary), this);
        m_summary->setTextFormat(Qt::PlainText);
        setDocumentationFont(*m_summary, 11);
        m_summary->setWordWrap(true);
        m_summary->setProperty(linesProperty, 2);
        m_summary->setMaximumHeight(2 * QFontMetrics(m_summary->font()).lineSpacing());
        m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette faded = m_summary->palette();
        faded.setColor(QPalette::WindowText, secondary(*this));
        m_summary->setPalette(faded);
        texts->addWidget(m_summary);
        row->addLayout(texts, 1);
        row->addSpacing(4);
        auto* mark = new QLabel(QStringLiteral("↗"), this);
        mark->setTextFormat(Qt::PlainText);
        setDocumentationFont(*mark, 11);
        row->addWidget(mark);
        for (QLabel* label : findChildren<QLabel*>()) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ground = palette().color(QPalette::WindowText);
        ground.setAlphaF(underMouse() ? 0.12F : 0.07F);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, ground);
    }

private:
    QLabel* m_summary = nullptr;
};

// The icon square of a page's header.
class IconBadge final : public QLabel {
public:
    IconBadge(const QString& glyph, const QColor& accent, QWidget* parent)
        : QLabel(glyph, parent)
        , m_accent(accent)
    {
        setTextFormat(Qt::PlainText);
        setFixedSize(54, 54);
        setAlignment(Qt::AlignCenter);
        setDocumentationFont(*this, 32, QFont::Medium);
        QPalette tinted = palette();
        tinted.setColor(QPalette::WindowText, accent);
        setPalette(tinted);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ground = m_accent;
        ground.setAlphaF(0.1F);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 13, 13);
        painter.fillPath(shape, ground);
        painter.end();
        QLabel::paintEvent(event);
    }

public:
    void setAccent(const QColor& accent)
    {
        m_accent = accent;
        QPalette tinted = palette();
        tinted.setColor(QPalette::WindowText, accent);
        setPalette(tinted);
        update();
    }

private:
    QColor m_accent;
};

} // namespace

ModuleDocumentationSettingsView::ModuleDocumentationSettingsView(
    QColor accent, std::function<void(DesktopModule)> openDocumentation, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("moduleDocumentationList"));
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(wrapped(documentationText("Module Documentation"), 22, QFont::Bold, content));
    auto* intro
        = wrapped(documentationText(
                      "Technical details for every Zentrova desktop module. Each document opens in its own window."),
            13, QFont::Normal, content);
    QPalette faded = intro->palette();
    faded.setColor(QPalette::WindowText, secondary(*content));
    intro->setPalette(faded);
    header->addWidget(intro);
    stack->addLayout(header);

    for (const auto category : allModuleDocumentationCategories) {
        auto* block = new QVBoxLayout;
        block->setSpacing(9);
        auto* heading = new QLabel(QString::fromLatin1(rawValue(category).data()), content);
        heading->setTextFormat(Qt::PlainText);
        heading->setObjectName(QStringLiteral("documentationCategory"));
        setDocumentationFont(*heading, 13, QFont::DemiBold);
        block->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setVerticalSpacing(10);
        int index = 0;
        for (const auto& page : ModuleDocumentation::all()) {
            if (page.category != category) {
                continue;
            }
            auto* row = new DocumentationRow(page, accent, content);
            const DesktopModule module = page.module;
            connect(row, &QPushButton::clicked, row, [openDocumentation, module] {
                if (openDocumentation) {
                    openDocumentation(module);
                }
            });
            grid->addWidget(row, index / 2, index % 2);
            ++index;
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        block->addLayout(grid);
        stack->addLayout(block);
    }
    stack->addStretch(1);
    setWidget(content);
    applyDocumentationFonts(*this);
}

void ModuleDocumentationSettingsView::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyDocumentationFonts(*this);
    }
}

ModuleDocumentationView::ModuleDocumentationView(DesktopModule module, QColor accent, QWidget* parent)
    : QScrollArea(parent)
    , m_module(module)
{
    const ModuleDocumentation page = ModuleDocumentation::documentation(module);
    setObjectName(QStringLiteral("moduleDocumentation-") + QString::fromLatin1(rawValue(module).data()));
    setWindowTitle(documentationText("%1 Documentation").arg(verbatim(page.title)));
    setMinimumSize(560, 480);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);

    auto* outer = new QWidget;
    auto* frame = new QHBoxLayout(outer);
    frame->setContentsMargins(28, 28, 28, 28);
    auto* column = new QWidget(outer);
    column->setMaximumWidth(780);
    // The column takes the width up to 780 and stays on the leading side; the rest stays empty.
    frame->addWidget(column, 1, Qt::AlignTop);
    frame->addStretch(0);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    m_badge = new IconBadge(systemSymbolGlyph(verbatim(page.symbol)), accent, column);
    m_badge->setObjectName(QStringLiteral("documentationBadge"));
    header->addWidget(m_badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = wrapped(verbatim(page.title), 26, QFont::Bold, column);
    title->setObjectName(QStringLiteral("documentationTitle"));
    titles->addWidget(title);
    auto* summary = wrapped(verbatim(page.summary), 16, QFont::Normal, column);
    summary->setObjectName(QStringLiteral("documentationSummary"));
    QPalette faded = summary->palette();
    faded.setColor(QPalette::WindowText, secondary(*column));
    summary->setPalette(faded);
    titles->addWidget(summary);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);

    for (const auto& section : page.sections) {
        auto* block = new QVBoxLayout;
        block->setSpacing(9);
        auto* heading = wrapped(verbatim(section.title), 16, QFont::Bold, column);
        heading->setObjectName(QStringLiteral("documentationSectionTitle"));
        block->addWidget(heading);
        auto* body = wrapped(verbatim(section.body), 13, QFont::Normal, column);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        block->addWidget(body);
        for (const auto& bullet : section.bullets) {
            auto* row = new QHBoxLayout;
            row->setSpacing(9);
            auto* dot = new QLabel(QStringLiteral("●"), column);
            dot->setObjectName(QStringLiteral("documentationBulletDot"));
            dot->setTextFormat(Qt::PlainText);
            setDocumentationFont(*dot, 5);
            dot->setProperty(lineOfProperty, 13);
            dot->setFixedHeight(QFontMetrics(sized(font(), 13)).height());
            row->addWidget(dot, 0, Qt::AlignTop);
            auto* item = wrapped(verbatim(bullet), 13, QFont::Normal, column);
            item->setObjectName(QStringLiteral("documentationBullet"));
            row->addWidget(item, 1);
            block->addLayout(row);
        }
        stack->addLayout(block);
    }
    stack->addStretch(1);
    setWidget(outer);
    applyDocumentationFonts(*this);
    setAccent(accent);
}

void ModuleDocumentationView::setAccent(const QColor& accent)
{
    // The badge, the bullet dots and selected text take the accent; the page is restyled in place.
    static_cast<IconBadge*>(m_badge)->setAccent(accent);
    for (QLabel* dot : widget()->findChildren<QLabel*>(QStringLiteral("documentationBulletDot"))) {
        QPalette tinted = dot->palette();
        tinted.setColor(QPalette::WindowText, accent);
        dot->setPalette(tinted);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, accent);
    setPalette(colours);
}

void ModuleDocumentationView::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyDocumentationFonts(*this);
    }
}

ModuleDocumentationWindows::ModuleDocumentationWindows(std::function<QColor()> accent, QObject* parent)
    : QObject(parent)
    , m_accent(std::move(accent))
{
}

ModuleDocumentationWindows::~ModuleDocumentationWindows()
{
    for (auto& [module, window] : m_windows) {
        delete window.data();
    }
}

void ModuleDocumentationWindows::open(DesktopModule module)
{
    QPointer<ModuleDocumentationView>& existing = m_windows[module];
    if (!existing) {
        existing = new ModuleDocumentationView(module, m_accent ? m_accent() : QColor(0x2f, 0xa8, 0xd8));
        existing->setAttribute(Qt::WA_DeleteOnClose);
        existing->resize(760, 720);
        if (prepareWindow) {
            prepareWindow(*existing);
        }
    }
    existing->show();
    existing->raise();
    existing->activateWindow();
}

void ModuleDocumentationWindows::accentChanged()
{
    if (!m_accent) {
        return;
    }
    const QColor accent = m_accent();
    for (auto& [module, window] : m_windows) {
        if (window) {
            window->setAccent(accent);
        }
    }
}

ModuleDocumentationView* ModuleDocumentationWindows::window(DesktopModule module) const
{
    const auto found = m_windows.find(module);
    return found == m_windows.end() ? nullptr : found->second.data();
}

int ModuleDocumentationWindows::openCount() const
{
    int count = 0;
    for (const auto& [module, window] : m_windows) {
        count += window ? 1 : 0;
    }
    return count;
}

} // namespace quillfen
