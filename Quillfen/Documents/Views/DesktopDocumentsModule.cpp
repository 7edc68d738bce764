/*
 * Shows the document inbox in one of two forms, chosen once in the constructor: the full
 * workspace, or a compact card whose widgets are built once and afterwards only updated. For the
 * card, a change of the records, the busy flag, the activity text or the error runs one refresh,
 * which reads the current values from the documents model and matches row widgets to records by
 * ID. User actions flow the other way: a row click sets the model's selection, chosen and dropped
 * files go to the import helpers, and expanding goes through the application model. Both forms
 * start the listing of the inbox from their show event.
 */
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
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

// Keeps the order of the dropped URLs and leaves out those that are not local files, so a drag of
// web links alone gives an empty list. The paths are UTF-8, which is what toStdString() produces.
// The data must not be null.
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

// The two models are held by reference and must outlive this widget; the palette is copied.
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
        // In the expanded form the summary's pointers stay null and no observer is registered, so
        // updateSummary() never runs here. A new caller of updateSummary() would have to check for
        // this form first.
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
    // One handler serves all four values, since updateSummary() works out the whole card from
    // their present state and does not need to know which of them changed.
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{
             &m_documents.records, &m_documents.isBusy, &m_documents.activity, &m_documents.error}) {
        observable->observe(this, [this] { updateSummary(); });
    }
    // The order matters: updateSummary() writes through the label and container pointers that
    // buildSummary() sets. The direct call then shows what the model already holds, without
    // waiting for a first change.
    buildSummary();
    updateSummary();
}

// Adds the fixed parts from top to bottom: header, count line, drop zone, busy line, error line.
// All but the header start hidden, and updateSummary() alone decides which of them appear.
void DesktopDocumentsModule::buildSummary()
{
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
    // This button takes its action as a constructor argument, so it has no connect() call like the
    // two before it. It opens the full desktop page, whereas the open button expands the module in
    // place.
    auto* full = new DesktopIconButton(
        QStringLiteral("rectangle.inset.filled"), documentsText("Open Documents in Dera Dovodov"),
        inkAt(m_palette.appKitInk, 0.56), [this] { m_model.showFullDesktopModule(DesktopModule::documents); }, header);
    full->setObjectName(QStringLiteral("documentsCardFullDesktop"));
    full->setFixedSize(18, 18);
    row->addWidget(full);
    // The header has to remain item 0 of this layout: updateSummary() puts record rows at places 1
    // to 3, and the parts added below move down to make room.
    m_summaryLayout->addWidget(header);
    // The rows of the first records come here, after the header.

    m_count = documentsCaption(QString(), m_summary, false);
    m_count->setObjectName(QStringLiteral("documentsCardCount"));
    m_count->setStyleSheet(secondaryInk);
    m_count->hide();
    m_summaryLayout->addWidget(m_count);

    m_dropZone = new QWidget(m_summary);
    m_dropZone->setObjectName(QStringLiteral("documentsDropZone"));
    m_dropZone->setMinimumHeight(116);
    auto* column = new QVBoxLayout(m_dropZone);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignCenter);
    auto* tray = new QLabel(documentsGlyph(QStringLiteral("tray.and.arrow.down")), m_dropZone);
    tray->setTextFormat(Qt::PlainText);
    QFont font = tray->font();
    font.setPointSizeF(font.pointSizeF() * 1.45);
    tray->setFont(font);
    tray->setStyleSheet(ink58);
    column->addWidget(tray, 0, Qt::AlignHCenter);
    auto* title = new QLabel(documentsText("Drop documents here"), m_dropZone);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(ink68);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = documentsCaption(documentsText("Find out what needs action, and what to do next."), m_dropZone, false);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setStyleSheet(secondaryInk);
    column->addWidget(hint);
    m_dropZone->hide();
    m_summaryLayout->addWidget(m_dropZone);

    m_busy = new QWidget(m_summary);
    m_busy->setObjectName(QStringLiteral("documentsCardBusy"));
    auto* busyRow = new QHBoxLayout(m_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_busy);
    // An empty range of 0 to 0 makes Qt draw a moving busy indicator instead of a percentage, as
    // the length of the work is not known here.
    spinner->setRange(0, 0);
    spinner->setFixedSize(36, 6);
    spinner->setTextVisible(false);
    busyRow->addWidget(spinner);
    m_activity = documentsCaption(QString(), m_busy, false);
    m_activity->setObjectName(QStringLiteral("documentsCardActivity"));
    // The card's messages are its smallest type: drawn in the ink that such thin strokes need.
    m_activity->setStyleSheet(documentsColorStyle(inkAt(m_palette.ink, smallSecondaryTextOpacity)));
    busyRow->addWidget(m_activity, 1);
    m_busy->hide();
    m_summaryLayout->addWidget(m_busy);

    m_error = documentsCaption(QString(), m_summary, false);
    m_error->setObjectName(QStringLiteral("documentsCardError"));
    // Its words are the card's smallest and many: each in an ink that keeps them readable one by one.
    m_error->setStyleSheet(documentsColorStyle(smallestLegibleCardShade(documentsWarningOrange(), m_palette)));
    m_error->hide();
    m_summaryLayout->addWidget(m_error);
}

// Returns a row that is not finished: it has no ID, no name text and no place in the layout.
// updateSummary() supplies these. The symbol name also stays empty, which makes the first update
// differ from it and set the symbol for the actual record.
DesktopDocumentsModule::SummaryRow DesktopDocumentsModule::makeSummaryRow()
{
    SummaryRow made;
    auto* button = new QPushButton(m_summary);
    made.button = button;
    button->setObjectName(QStringLiteral("documentsCardRow"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    auto* content = new QHBoxLayout(button);
    content->setContentsMargins(0, 2, 0, 2);
    made.symbol = documentsSymbolLabel(QStringLiteral("doc.text"), inkAt(m_palette.ink, 0.68), button->font(), button);
    made.symbol->setObjectName(QStringLiteral("docSymbol"));
    content->addWidget(made.symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    made.name = new QLabel(button);
    made.name->setTextFormat(Qt::PlainText);
    made.name->setStyleSheet(documentsColorStyle(inkAt(m_palette.ink, 0.68)));
    texts->addWidget(made.name);
    made.line = documentsCaption(QString(), button, false);
    // Without wrapping, a long next action does not add lines to the row.
    made.line->setWordWrap(false);
    made.line->setStyleSheet(documentsColorStyle(inkAt(m_palette.ink, secondaryTextOpacity)));
    texts->addWidget(made.line);
    content->addLayout(texts, 1);
    // Mouse events over the three labels go to the button beneath them, so the whole row is one
    // click target.
    for (QLabel* label : {made.symbol, made.name, made.line}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    button->setMinimumHeight(36);
    // The record is looked up at the time of the click, because the row has no ID yet when this
    // connection is made. A button that has left m_rows but still exists finds no match, and its
    // click does nothing.
    connect(button, &QPushButton::clicked, this, [this, button] {
        const auto shown = std::find_if(
            m_rows.begin(), m_rows.end(), [button](const SummaryRow& row) { return row.button == button; });
        if (shown == m_rows.end()) {
            return;
        }
        // The selection is set before expanding, so the model already names the record when the
        // module opens.
        m_documents.selectedID = std::optional<Uuid>(shown->id);
        expand();
    });
    return made;
}

// Moves the rows still needed out of m_rows into a new list, then retires what is left. Example:
// the card shows A, B, C and the records become D, A, B, C. D gets a new row at place 1, which
// pushes A and B to places 2 and 3, where they belong, so neither is moved. C is not claimed and
// is retired, and m_rows becomes D, A, B.
void DesktopDocumentsModule::updateSummary()
{
    const std::vector<DocumentRecord>& records = m_documents.records.peek();
    // The rows of the first three records: a record that stays keeps its row, in its new place.
    std::vector<SummaryRow> rows;
    for (std::size_t index = 0; index < std::min<std::size_t>(3, records.size()); ++index) {
        const DocumentRecord& record = records[index];
        const auto kept = std::find_if(
            m_rows.begin(), m_rows.end(), [&record](const SummaryRow& row) { return row.id == record.id; });
        SummaryRow row;
        if (kept != m_rows.end()) {
            // The row is copied first because erase() invalidates the iterator. Erasing it also
            // marks the row as claimed: it is not retired below, and no second record in this pass
            // can take the same button.
            row = *kept;
            m_rows.erase(kept);
        } else {
            row = makeSummaryRow();
        }
        row.id = record.id;
        // A record without an assessment counts as needing no action and gets the plain document
        // symbol.
        const bool actionRequired
            = record.assessment && record.assessment->actionRequired == DocumentAssessment::Action::yes;
        const QString symbol = actionRequired ? QStringLiteral("exclamationmark.circle") : QStringLiteral("doc.text");
        // The symbol is redrawn only when it changes; a new row always passes this test, as its
        // symbol name is empty.
        if (symbol != row.symbolName) {
            row.symbolName = symbol;
            setDocumentsSymbol(*row.symbol, symbol, inkAt(m_palette.ink, 0.68), row.button->font());
            row.symbol->setObjectName(
                actionRequired ? QStringLiteral("actionRequiredSymbol") : QStringLiteral("docSymbol"));
        }
        row.name->setText(displayText(documentDisplayName(record), DisplayTextKind::title));
        // A record whose text could not be extracted has nothing to review yet: it says so.
        const bool extractionFailed
            = record.extractionNotice == std::string(DocumentArchiveStore::extractionFailedNotice);
        // An assessment takes precedence: its next action is shown even if the record also carries
        // the failed-extraction notice.
        row.line->setText(record.assessment ? QString::fromStdString(record.assessment->nextAction)
                : extractionFailed          ? documentsText("Text extraction failed · stored locally")
                                            : documentsText("Ready for review · stored locally"));
        // Index 0 goes to place 1, directly below the header. Going through the records in
        // ascending order means that the places above are already final when a row is checked.
        const int place = 1 + static_cast<int>(index);
        // For a new button indexOf() gives -1, which equals no place, so it is always inserted;
        // removing it beforehand has no effect.
        if (m_summaryLayout->indexOf(row.button) != place) {
            m_summaryLayout->removeWidget(row.button);
            m_summaryLayout->insertWidget(place, row.button);
        }
        // A child widget created after its parent became visible stays hidden until it is shown
        // explicitly.
        row.button->show();
        rows.push_back(row);
    }
    // The rows of records no longer among the first: removed once the events under way are handled.
    for (const SummaryRow& gone : m_rows) {
        retireFromLayout(*m_summaryLayout, *gone.button);
    }
    m_rows = std::move(rows);

    if (!records.empty()) {
        // Counts over the whole inbox, not just the three rows: five records of which two are
        // completed read "5 documents · 3 to review".
        const auto toReview = std::count_if(records.begin(), records.end(),
            [](const DocumentRecord& record) { return record.status != DocumentRecord::Status::completed; });
        m_count->setText(QString::number(records.size())
            + (records.size() == 1 ? documentsText(" document · ") : documentsText(" documents · "))
            + QString::number(toReview) + documentsText(" to review"));
    }
    // The count line and the drop zone exclude each other: an empty inbox shows the zone, any
    // other shows the count.
    m_count->setVisible(!records.empty());
    m_dropZone->setVisible(records.empty());

    // The text is replaced only while work is running. Afterwards the old text stays in the label,
    // which is hidden with its row; the error line below works the same way.
    if (m_documents.isBusy.peek()) {
        m_activity->setText(QString::fromStdString(m_documents.activity.peek()));
    }
    m_busy->setVisible(m_documents.isBusy.peek());
    const std::optional<std::string>& error = m_documents.error.peek();
    if (error) {
        m_error->setText(QString::fromStdString(*error));
    }
    m_error->setVisible(error.has_value());
}

void DesktopDocumentsModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The load step: the inbox is listed once; after a failed listing the next showing tries again.
    if (!m_documents.loaded()) {
        // The job captures the model and not this widget, so the listing itself does not touch the
        // card.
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

// Qt delivers a drop only if the drag was accepted on entry. Any URL is enough at this point, web
// links included; which files are taken is decided in dropEvent().
void DesktopDocumentsModule::dragEnterEvent(QDragEnterEvent* event)
{
    // No highlight while files hover.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// The result of the import decides the answer to the drag's source: accepted if the files were
// taken, ignored otherwise.
void DesktopDocumentsModule::dropEvent(QDropEvent* event)
{
    if (dropFiles(localPaths(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

} // namespace quillfen
