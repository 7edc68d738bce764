/*
 * Builds the fixed-size disclosure sheet from the static tables of rows and links. The constructor
 * stacks a header, a scroll area, and a footer with the "Done" button; the middle part alone
 * scrolls. Texts are translated while the sheet is built, and a link click goes to the caller's
 * function or, without one, to the desktop.
 */
#include "Quillfen/Settings/Views/APIUsageDisclosureView.h"

#include "Quillfen/Settings/APIUsageDisclosure.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace quillfen {

namespace {

// One row: the title and provider on the first line, the whole detail below.
class APIUsageRowView final : public QFrame {
public:
    // Takes the row's texts once, at construction; the row table is not referred to afterwards.
    APIUsageRowView(const APIUsageRow& row, QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("apiUsageRow"));
        setSymbol(this, row.symbol);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(3);
        auto* line = new QHBoxLayout;
        auto* title = headerLabel(settingsText(row.title), this);
        title->setObjectName(QStringLiteral("title"));
        line->addWidget(title);
        // The stretch pushes the provider to the right edge, away from the title.
        line->addStretch(1);
        auto* provider = captionLabel(settingsText(row.provider), this);
        provider->setObjectName(QStringLiteral("provider"));
        provider->setWordWrap(false);
        line->addWidget(provider);
        layout->addLayout(line);
        auto* detail = new QLabel(settingsText(row.detail), this);
        // Shows the text literally, so QLabel does not try to detect rich text in it.
        detail->setTextFormat(Qt::PlainText);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setWordWrap(true);
        QPalette colours = detail->palette();
        // Borrows the theme's placeholder colour to make the detail fainter than the title in
        // light and dark palettes alike.
        colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
        detail->setPalette(colours);
        layout->addWidget(detail);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Deriving the fill from the text colour at 6 % opacity gives a faint tint that contrasts
        // with either a light or a dark background.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

APIUsageDisclosureView::APIUsageDisclosureView(std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("apiUsageDisclosure"));
    setWindowTitle(settingsText(apiUsageTitle));
    setFixedSize(sheetWidth, sheetHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(22, 22, 22, 22);
    headerColumn->setSpacing(2);
    auto* title = headerLabel(settingsText(apiUsageTitle), header);
    QFont big = title->font();
    // Scales the existing font instead of fixing a size, so a 10 point label becomes 14 point and
    // follows the user's font setting.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    headerColumn->addWidget(title);
    headerColumn->addWidget(captionLabel(settingsText(apiUsageSubtitle), header));
    stack->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    stack->addWidget(rule);

    auto* scroll = new QScrollArea(this);
    // Makes the content follow the viewport's width, which lets the details wrap; with the
    // horizontal bar off, wider content would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(22, 22, 22, 22);
    rows->setSpacing(14);
    for (const APIUsageRow& row : apiUsageRows()) {
        rows->addWidget(new APIUsageRowView(row, content));
    }
    rows->addWidget(captionLabel(settingsText(apiUsageClosingNote), content));
    // Two links to a line, so that the sheet never scrolls sideways.
    auto* links = new QGridLayout;
    links->setHorizontalSpacing(18);
    int place = 0;
    for (const APIUsageLink& link : apiUsageLinks()) {
        auto* button = new QPushButton(plainText(settingsText(link.text)), content);
        button->setFlat(true);
        // Push buttons in a dialog are auto-default, so a focused link would otherwise take Return
        // away from "Done".
        button->setAutoDefault(false);
        button->setProperty("url", QString::fromLatin1(link.url));
        // The function and the address are copied into the handler, because the constructor's
        // argument and the loop variable are gone when the click comes.
        connect(button, &QPushButton::clicked, this, [openURL, url = QUrl(QString::fromLatin1(link.url))] {
            if (openURL) {
                openURL(url);
            } else {
                QDesktopServices::openUrl(url);
            }
        });
        // Fills the grid row by row: the third link has place 2 and lands in row 1, column 0.
        links->addWidget(button, place / 2, place % 2, Qt::AlignLeft);
        ++place;
    }
    // Column 2 holds nothing and absorbs the spare width, which keeps both link columns together
    // at the left.
    links->setColumnStretch(2, 1);
    rows->addLayout(links);
    // Set after the content has its layout, as QScrollArea requires for the widget to show
    // properly; the scroll area then owns it.
    scroll->setWidget(content);
    // The stretch factor gives the scroll area the height that header and footer leave over.
    stack->addWidget(scroll, 1);
    auto* lower = new QFrame(this);
    lower->setFrameShape(QFrame::HLine);
    stack->addWidget(lower);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addStretch(1);
    auto* done = new QPushButton(settingsText("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    stack->addLayout(footer);
}

} // namespace quillfen
