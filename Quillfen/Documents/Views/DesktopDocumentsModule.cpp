#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace quillfen {

namespace {

QColor inkAt(const QColor& ink, double opacity)
{
    QColor color = ink;
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

std::vector<std::string> localPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

} // namespace

DesktopDocumentsModule::DesktopDocumentsModule(AppModel& model, DocumentsModel& documents, bool expanded,
    bool isFullDesktop, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_documents(documents)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("desktopDocumentsModule"));
    setAcceptDrops(true);
    // Before any part is made: each part's font derives from this one.
    if (!isFullDesktop) {
        QFont scaled = QApplication::font();
        scaled.setPointSizeF(appScaledPointSize(scaled.pointSizeF(), fontScale));
        setFont(scaled);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (expanded) {
        m_workspace = new DocumentsWorkspaceView(model, documents, isFullDesktop, this);
        layout->addWidget(m_workspace);
        return;
    }
    m_summary = new QWidget(this);
    m_summary->setObjectName(QStringLiteral("documentsSummary"));
    m_summary->setMinimumHeight(218);
    m_summaryLayout = new QVBoxLayout(m_summary);
    m_summaryLayout->setContentsMargins(0, 0, 0, 0);
    m_summaryLayout->setSpacing(10);
    m_summaryLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_summary);
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{
             &m_documents.records, &m_documents.isBusy, &m_documents.activity, &m_documents.error}) {
        observable->observe(this, [this] { rebuildSummary(); });
    }
    rebuildSummary();
}

void DesktopDocumentsModule::rebuildSummary()
{
    while (QLayoutItem* item = m_summaryLayout->takeAt(0)) {
        if (item->widget() != nullptr) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    const QString ink68 = documentsColorStyle(inkAt(m_palette.ink, 0.68));
    const QString ink58 = documentsColorStyle(inkAt(m_palette.ink, 0.58));
    const QString secondaryInk = documentsColorStyle(inkAt(m_palette.ink, secondaryTextOpacity));

    // The card's header holds its buttons only: the dashboard column (the compact card's only host)
    // names the module in the title row it draws above every card.
    auto* header = new QWidget(m_summary);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* import = documentsIconButton(QStringLiteral("plus"), documentsText("Import documents"), header);
    import->setObjectName(QStringLiteral("documentsCardImport"));
    import->setStyleSheet(ink58);
    connect(import, &QToolButton::clicked, this, [this] { openFileChooser(); });
    row->addWidget(import);
    auto* open = documentsIconButton(
        QStringLiteral("arrow.up.left.and.arrow.down.right"), documentsText("Open Documents"), header);
    open->setObjectName(QStringLiteral("documentsCardOpen"));
    open->setStyleSheet(ink58);
    connect(open, &QToolButton::clicked, this, [this] { expand(); });
    row->addWidget(open);
    auto* full = new DesktopIconButton(
        QStringLiteral("rectangle.inset.filled"), documentsText("Open Documents in Dera Dovodov"),
        inkAt(m_palette.appKitInk, 0.56), [this] { m_model.showFullDesktopModule(DesktopModule::documents); }, header);
    full->setObjectName(QStringLiteral("documentsCardFullDesktop"));
    full->setFixedSize(18, 18);
    row->addWidget(full);
    m_summaryLayout->addWidget(header);

    const std::vector<DocumentRecord>& records = m_documents.records.peek();
    if (!records.empty()) {
        for (std::size_t index = 0; index < std::min<std::size_t>(3, records.size()); ++index) {
            const DocumentRecord& record = records[index];
            const bool actionRequired
                = record.assessment && record.assessment->actionRequired == DocumentAssessment::Action::yes;
            auto* button = new QPushButton(m_summary);
            button->setObjectName(QStringLiteral("documentsCardRow"));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
            auto* content = new QHBoxLayout(button);
            content->setContentsMargins(0, 2, 0, 2);
            auto* symbol = documentsSymbolLabel(
                actionRequired ? QStringLiteral("exclamationmark.circle") : QStringLiteral("doc.text"),
                inkAt(m_palette.ink, 0.68), button->font(), button);
            symbol->setObjectName(
                actionRequired ? QStringLiteral("actionRequiredSymbol") : QStringLiteral("docSymbol"));
            content->addWidget(symbol, 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* name = new QLabel(displayText(documentDisplayName(record), DisplayTextKind::title), button);
            name->setTextFormat(Qt::PlainText);
            name->setStyleSheet(ink68);
            texts->addWidget(name);
            // A record whose text could not be extracted has nothing to review yet: it says so.
            const bool extractionFailed
                = record.extractionNotice == std::string(DocumentArchiveStore::extractionFailedNotice);
            auto* line = documentsCaption(record.assessment ? QString::fromStdString(record.assessment->nextAction)
                    : extractionFailed                      ? documentsText("Text extraction failed · stored locally")
                                                            : documentsText("Ready for review · stored locally"),
                button, false);
            line->setWordWrap(false);
            line->setStyleSheet(secondaryInk);
            texts->addWidget(line);
            content->addLayout(texts, 1);
            for (QLabel* label : {symbol, name, line}) {
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            button->setMinimumHeight(36);
            connect(button, &QPushButton::clicked, this, [this, id = record.id] {
                m_documents.selectedID = std::optional<Uuid>(id);
                expand();
            });
            m_summaryLayout->addWidget(button);
        }
        const auto toReview = std::count_if(records.begin(), records.end(),
            [](const DocumentRecord& record) { return record.status != DocumentRecord::Status::completed; });
        auto* count = documentsCaption(QString::number(records.size())
                + (records.size() == 1 ? documentsText(" document · ") : documentsText(" documents · "))
                + QString::number(toReview) + documentsText(" to review"),
            m_summary, false);
        count->setObjectName(QStringLiteral("documentsCardCount"));
        count->setStyleSheet(secondaryInk);
        m_summaryLayout->addWidget(count);
    } else {
        auto* zone = new QWidget(m_summary);
        zone->setObjectName(QStringLiteral("documentsDropZone"));
        zone->setMinimumHeight(116);
        auto* column = new QVBoxLayout(zone);
        column->setSpacing(6);
        column->setAlignment(Qt::AlignCenter);
        auto* tray = new QLabel(documentsGlyph(QStringLiteral("tray.and.arrow.down")), zone);
        tray->setTextFormat(Qt::PlainText);
        QFont font = tray->font();
        font.setPointSizeF(font.pointSizeF() * 1.45);
        tray->setFont(font);
        tray->setStyleSheet(ink58);
        column->addWidget(tray, 0, Qt::AlignHCenter);
        auto* title = new QLabel(documentsText("Drop documents here"), zone);
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(ink68);
        column->addWidget(title, 0, Qt::AlignHCenter);
        auto* hint = documentsCaption(documentsText("Find out what needs action, and what to do next."), zone, false);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setStyleSheet(secondaryInk);
        column->addWidget(hint);
        m_summaryLayout->addWidget(zone);
    }

    if (m_documents.isBusy.peek()) {
        auto* busy = new QWidget(m_summary);
        busy->setObjectName(QStringLiteral("documentsCardBusy"));
        auto* busyRow = new QHBoxLayout(busy);
        busyRow->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new QProgressBar(busy);
        spinner->setRange(0, 0);
        spinner->setFixedSize(36, 6);
        spinner->setTextVisible(false);
        busyRow->addWidget(spinner);
        auto* activity = documentsCaption(QString::fromStdString(m_documents.activity.peek()), busy, false);
        activity->setObjectName(QStringLiteral("documentsCardActivity"));
        // The card's messages are its smallest type: drawn in the ink that such thin strokes need.
        activity->setStyleSheet(documentsColorStyle(inkAt(m_palette.ink, smallSecondaryTextOpacity)));
        busyRow->addWidget(activity, 1);
        m_summaryLayout->addWidget(busy);
    }
    if (const std::optional<std::string>& error = m_documents.error.peek()) {
        auto* message = documentsCaption(QString::fromStdString(*error), m_summary, false);
        message->setObjectName(QStringLiteral("documentsCardError"));
        // Its words are the card's smallest and many: each in an ink that keeps them readable one by one.
        message->setStyleSheet(documentsColorStyle(smallestLegibleCardShade(documentsWarningOrange(), m_palette)));
        m_summaryLayout->addWidget(message);
    }
}

void DesktopDocumentsModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The load step: the inbox is listed once; after a failed listing the next showing tries again.
    if (!m_documents.loaded()) {
        m_documents.perform("Opening local inbox",
            [documents = &m_documents](CancellationToken token) { return documents->load(token); });
    }
}

bool DesktopDocumentsModule::dropFiles(const std::vector<std::string>& paths)
{
    return fileDroppedDocuments(m_documents, paths);
}

void DesktopDocumentsModule::openFileChooser()
{
    importChosenDocuments(m_documents, chooseDocumentFiles(this));
}

void DesktopDocumentsModule::expand()
{
    m_model.expandModule(DesktopModule::documents);
}

void DesktopDocumentsModule::dragEnterEvent(QDragEnterEvent* event)
{
    // No highlight while files hover.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void DesktopDocumentsModule::dropEvent(QDropEvent* event)
{
    if (dropFiles(localPaths(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

} // namespace quillfen
