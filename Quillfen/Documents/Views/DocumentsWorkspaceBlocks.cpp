// The blocks inside the documents workspace's scroll area: the document picker, the detail of the
// selected document, personal facts with form filling, and the review of proposed form answers.
#include "Quillfen/Documents/DocumentArchiving.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DocumentTextReader.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace quillfen {

namespace {

// Installs the layout on `block` itself. The rebuild methods get only the layout and find their
// block again through parentWidget(), so they depend on this.
QVBoxLayout* blockLayout(QWidget* block, int spacing)
{
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* selectable(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Document text and model answers are shown as they stand; with automatic detection, a value
    // that looks like HTML would be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* medium(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QString statusTitle(DocumentRecord::Status status)
{
    // Built from pointer and length, so the raw value need not end in a zero byte.
    return QString::fromUtf8(rawValue(status).data(), static_cast<qsizetype>(rawValue(status).size()));
}

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

// A section of the answer: its title and its body as selectable text.
QWidget* answerSection(const QString& title, const QString& body, QWidget* parent)
{
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = blockLayout(section, 5);
    layout->addWidget(headline(title, section));
    layout->addWidget(selectable(body, section));
    return section;
}

} // namespace

// Builds the whole content anew from the model and the view's members. What the user has typed,
// opened or filtered lasts through a rebuild only if it is kept in a member, as the old widgets
// are deleted.
void DocumentsWorkspaceView::rebuildBlocks()
{
    // Read before the content is replaced and set again at the end, so that a rebuild does not
    // throw the reader back to the top.
    const int scrollPosition = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    m_blocks = new QWidget;
    m_blocks->setObjectName(QStringLiteral("documentsBlocks"));
    QVBoxLayout* stack = blockLayout(m_blocks, 16);
    stack->setContentsMargins(0, 0, 8, 0);

    auto* picker = new QWidget(m_blocks);
    picker->setObjectName(QStringLiteral("documentsPicker"));
    rebuildPicker(blockLayout(picker, 8));
    stack->addWidget(picker);

    // Without a selected record the detail is left out, and the personal block follows right after
    // the picker.
    if (const std::optional<DocumentRecord> record = m_documents.selectedRecord()) {
        auto* detail = new QWidget(m_blocks);
        detail->setObjectName(QStringLiteral("documentsDetail"));
        rebuildDetail(blockLayout(detail, 12), *record);
        stack->addWidget(detail);
    }

    auto* personal = new QWidget(m_blocks);
    personal->setObjectName(QStringLiteral("documentsPersonal"));
    rebuildPersonal(blockLayout(personal, 8));
    stack->addWidget(personal);

    // The review goes with its proposals: once the last one has been left blank, the next rebuild
    // has no such block.
    if (!m_documents.fillProposals.peek().empty()) {
        auto* review = new QWidget(m_blocks);
        review->setObjectName(QStringLiteral("documentsAnswerReview"));
        rebuildReview(blockLayout(review, 8));
        stack->addWidget(review);
    }
    stack->addStretch(1);
    // The scroll area takes ownership of the new widget and deletes the one it held, along with
    // all the controls and their connections.
    m_scroll->setWidget(m_blocks);
    m_scroll->verticalScrollBar()->setValue(scrollPosition);
}

// Fills the block with the status filter and, if any record passes it, the document chooser. The
// filter narrows the list only; it does not change which document is selected.
void DocumentsWorkspaceView::rebuildPicker(QVBoxLayout* layout)
{
    QWidget* block = layout->parentWidget();
    const bool busy = m_documents.isBusy.peek();

    auto* viewRow = new QHBoxLayout;
    auto* viewLabel = new QLabel(documentsText("View"), block);
    viewLabel->setTextFormat(Qt::PlainText);
    viewRow->addWidget(viewLabel);
    auto* filter = new QComboBox(block);
    filter->setObjectName(QStringLiteral("documentsFilter"));
    // The item data carries the status as a number, and -1 stands for no filter.
    filter->addItem(documentsText("All documents"), -1);
    for (const DocumentRecord::Status status : DocumentRecord::allStatuses) {
        filter->addItem(statusTitle(status), static_cast<int>(status));
    }
    // Entry 0 is "All documents", so a status with the value 2 sits at entry 3. This holds while
    // `allStatuses` lists the statuses in the order of their values, starting at 0.
    filter->setCurrentIndex(m_filter ? static_cast<int>(*m_filter) + 1 : 0);
    // `activated` reports the user's choices and not setCurrentIndex, so showing the current
    // filter does not set it again.
    connect(filter, &QComboBox::activated, this, [this, filter](int index) {
        const int status = filter->itemData(index).toInt();
        setFilter(status < 0 ? std::nullopt : std::optional(static_cast<DocumentRecord::Status>(status)));
    });
    viewRow->addWidget(filter);
    viewRow->addStretch(1);
    layout->addLayout(viewRow);

    std::vector<DocumentRecord> filtered;
    for (const DocumentRecord& record : m_documents.records.peek()) {
        if (!m_filter || record.status == *m_filter) {
            filtered.push_back(record);
        }
    }
    // Also reached when records exist but none has the filtered status. The chooser is left out
    // then.
    if (filtered.empty()) {
        auto* empty = documentsCaption(documentsText("Drop files here, or choose Import."), block);
        empty->setObjectName(QStringLiteral("documentsPickerEmpty"));
        layout->addWidget(empty);
        return;
    }
    auto* documentRow = new QHBoxLayout;
    auto* documentLabel = new QLabel(documentsText("Document"), block);
    documentLabel->setTextFormat(Qt::PlainText);
    documentRow->addWidget(documentLabel);
    auto* chooser = new QComboBox(block);
    chooser->setObjectName(QStringLiteral("documentsChooser"));
    // Stays the current entry when nothing is selected, and also when the selected record is
    // hidden by the filter.
    chooser->addItem(documentsText("Choose a document"), QString());
    const std::optional<Uuid> selected = m_documents.selectedID.peek();
    for (const DocumentRecord& record : filtered) {
        chooser->addItem(displayText(documentDisplayName(record), DisplayTextKind::title) + QStringLiteral(" · ")
                + statusTitle(record.status),
            qText(record.id.toString()));
        if (selected && *selected == record.id) {
            // The entry just added is the last one, so its index is the count less one.
            chooser->setCurrentIndex(chooser->count() - 1);
        }
    }
    chooser->setEnabled(!busy);
    connect(chooser, &QComboBox::activated, this, [this, chooser](int index) {
        // The entry holds the ID as text, which is parsed back here. Assigning it to the model
        // changes the selection for all that follow it, not just for this block.
        m_documents.selectedID = Uuid::fromString(chooser->itemData(index).toString().toStdString());
    });
    documentRow->addWidget(chooser, 1);
    layout->addLayout(documentRow);
}

namespace {

// The report without the place of each line on its page ("[x=0.100 y=0.200 w=0.300 h=0.040] "), which
// is there for the assistant's form filling, not for reading.
QString withoutTextPositions(QString report)
{
    // In multiline mode "^" matches at the start of each line. "> [x=0.100 y=0.200 w=0.300
    // h=0.040] Total" becomes "> Total": the first group puts the quote mark back, which the
    // reader needs to tell quoted text from headings. On an unquoted line the group is empty.
    static const QRegularExpression position(
        QStringLiteral(R"(^(> )?\[x=-?[0-9.]+ y=-?[0-9.]+ w=-?[0-9.]+ h=-?[0-9.]+\] )"),
        QRegularExpression::MultilineOption);
    return report.replace(position, QStringLiteral("\\1"));
}

} // namespace

// The text extracted on this computer, as the extraction report holds it, for the user to read in the
// program: a group, collapsed at first, that reads the report off the main thread when it opens.
void DocumentsWorkspaceView::addExtractedText(QVBoxLayout* layout, const DocumentRecord& record)
{
    QWidget* block = layout->parentWidget();
    auto* group = new DocumentsDisclosureGroup(documentsText("Extracted text"), m_showingText, block);
    group->setObjectName(QStringLiteral("documentsExtractedText"));
    auto* reader = new DocumentTextReader(group);
    // Open, the text takes the height the view shows, less the group's title and a margin.
    reader->followRoom(m_scroll->viewport(), 72);
    const std::string id = record.id.toString();
    // The kept text is used if it belongs to this record, so a rebuild shows it at once, and the
    // text of another document never appears here while the new one is being read.
    if (m_extractedText && m_extractedText->first == id) {
        reader->setReport(m_extractedText->second);
    }
    // Puts the search from before the rebuild back. Set before the connection below is made, so it
    // does not write itself back, while the reader's own connection already runs the search.
    reader->findField()->setText(m_extractedTextSearch);
    connect(reader->findField(), &QLineEdit::textChanged, this,
        [this](const QString& searched) { m_extractedTextSearch = searched; });
    group->contentLayout()->addWidget(reader);
    layout->addWidget(group);

    // Copied into the toggle handler and run after this method has returned, so it takes the
    // record by value. The reader is held by a QPointer, because the next rebuild deletes it while
    // a read may still be going on.
    const auto read = [this, record, view = QPointer<DocumentTextReader>(reader)] {
        // A read begun earlier, perhaps for another document, must not deliver its text after this
        // one.
        m_extractedTextRead.cancel();
        DocumentArchiving* archive = &m_documents.archive();
        QPointer<DocumentsWorkspaceView> self(this);
        m_extractedTextRead
            = TaskHandle::start([self, archive, record, view](CancellationToken token) -> QCoro::Task<> {
                  auto text = co_await archive->readExtractionReport(record);
                  // While the read was waiting the view may have been destroyed or a newer read
                  // may have taken over. `self` has to be tested before any member is touched.
                  if (!self || token.isCancelled()) {
                      co_return;
                  }
                  // The positions are taken out before the text is kept, so searches and match
                  // positions refer to what the user sees. A failure is kept and shown in the same
                  // way, as a sentence in place of the report.
                  const QString shown = text ? withoutTextPositions(QString::fromStdString(text.value()))
                                             : documentsText("The extracted text could not be read: ")
                          + QString::fromStdString(text.error().localizedDescription());
                  // Kept even if this reader is gone by now, so that the one built next for the
                  // same record can show it.
                  self->m_extractedText = std::make_pair(record.id.toString(), shown);
                  if (view) {
                      view->setReport(shown);
                  }
              });
    };
    group->onToggled = [this, read](bool expanded) {
        m_showingText = expanded;
        if (expanded) {
            read();
        }
    };
    // A group built open does not call its toggle handler, so a rebuild with the text showing has
    // to start the read here.
    if (m_showingText) {
        read();
    }
}

// Lays out the actions, the extracted text, the assessment if there is one, and the saved drafts.
// `record` is a copy that lives only as long as the caller's block, so each handler that needs it
// captures its own.
void DocumentsWorkspaceView::rebuildDetail(QVBoxLayout* layout, const DocumentRecord& record)
{
    QWidget* block = layout->parentWidget();
    const bool busy = m_documents.isBusy.peek();

    auto* actions = new QHBoxLayout;
    auto* original = new QPushButton(documentsText("Show original"), block);
    original->setObjectName(QStringLiteral("documentsShowOriginal"));
    original->setEnabled(!busy);
    connect(original, &QPushButton::clicked, this, [this, record] {
        // The inner function may still be running after the button has been deleted by a rebuild,
        // so it holds the model and its own copy of the record and nothing of the view.
        m_documents.perform("Opening original", [documents = &m_documents, record](CancellationToken token) {
            return documents->revealOriginal(record, token);
        });
    });
    actions->addWidget(original);
    auto* analyze = new QPushButton(
        record.assessment ? documentsText("Analyze again…") : documentsText("Analyze document…"), block);
    analyze->setObjectName(QStringLiteral("documentsAnalyze"));
    analyze->setDefault(true);
    analyze->setEnabled(!busy);
    // False asks for an analysis of the document; the button in the personal block passes true to
    // have a form filled.
    connect(analyze, &QPushButton::clicked, this, [this] { requestAssistant(false); });
    actions->addWidget(analyze);
    actions->addStretch(1);
    layout->addLayout(actions);

    if (record.extractionNotice) {
        layout->addWidget(documentsCaption(qText(*record.extractionNotice), block));
    }
    // Stands outside the assessment, so the text can be read before any analysis has been made.
    addExtractedText(layout, record);

    if (const std::optional<DocumentAssessment>& assessment = record.assessment) {
        std::string action(rawValue(assessment->actionRequired));
        // Capitalises the raw value to open the sentence. The cast to unsigned char is needed
        // because toupper is undefined for negative char values.
        action[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(action[0])));
        auto* first = answerSection(documentsText("1. Do I need to take action?"),
            qText(action) + QStringLiteral(" — ") + qText(assessment->summary), block);
        first->setObjectName(QStringLiteral("documentsAnswerAction"));
        layout->addWidget(first);
        layout->addWidget(
            answerSection(documentsText("2. What do I need to do?"), qText(assessment->nextAction), block));

        auto* steps = new QWidget(block);
        steps->setObjectName(QStringLiteral("documentsAnswerSteps"));
        QVBoxLayout* stepLayout = blockLayout(steps, 6);
        stepLayout->addWidget(headline(documentsText("3. Step by step"), steps));
        for (std::size_t index = 0; index < assessment->steps.size(); ++index) {
            stepLayout->addWidget(
                selectable(QString::number(index + 1) + QStringLiteral(". ") + qText(assessment->steps[index]), steps));
        }
        layout->addWidget(steps);

        QStringList deadlines;
        for (const std::string& deadline : assessment->deadlines) {
            deadlines << qText(deadline);
        }
        // An empty list is answered with a sentence and not with a missing section, so that
        // finding no date is not mistaken for having no deadline.
        auto* dates = answerSection(documentsText("Dates to verify"),
            deadlines.isEmpty()
                ? documentsText("No deadline was identified in the analyzed text. Check the original and confirm "
                                "timing with the issuer if action is needed.")
                : deadlines.join(QLatin1Char('\n')),
            block);
        dates->setObjectName(QStringLiteral("documentsAnswerDates"));
        layout->addWidget(dates);
        if (!assessment->missingInformation.empty()) {
            QStringList missing;
            for (const std::string& line : assessment->missingInformation) {
                missing << qText(line);
            }
            auto* section = answerSection(
                documentsText("Missing information — where to get it"), missing.join(QLatin1Char('\n')), block);
            section->setObjectName(QStringLiteral("documentsAnswerMissing"));
            layout->addWidget(section);
        }

        auto* extracted
            = new DocumentsDisclosureGroup(documentsText("4. Extracted information"), m_showingExtracted, block);
        extracted->setObjectName(QStringLiteral("documentsExtracted"));
        // The open state is written to a member, and the constructor call above reads it again on
        // the next rebuild. The other groups here do the same.
        extracted->onToggled = [this](bool expanded) { m_showingExtracted = expanded; };
        for (const DocumentAssessment::Fact& fact : assessment->usefulInformation) {
            auto* row = new QWidget(extracted);
            QVBoxLayout* rowLayout = blockLayout(row, 4);
            rowLayout->setContentsMargins(0, 6, 0, 6);
            rowLayout->addWidget(medium(qText(fact.label), row));
            rowLayout->addWidget(selectable(qText(fact.value), row));
            rowLayout->addWidget(documentsCaption(qText(fact.evidence), row));
            auto* keep = new QPushButton(documentsText("I verified this — keep for forms"), row);
            keep->setObjectName(QStringLiteral("documentsKeepFact"));
            keep->setEnabled(!busy);
            // Records where the fact came from: the path of the document's Review.md and the
            // quoted evidence. The personal block shows it later as the fact's source.
            const std::string source = documentItemPath(record, "Review.md") + " — " + fact.evidence;
            connect(keep, &QPushButton::clicked, this,
                [this, fact, source] { m_documents.saveFact(fact.label, fact.value, source); });
            rowLayout->addWidget(keep, 0, Qt::AlignLeft);
            extracted->contentLayout()->addWidget(row);
        }
        layout->addWidget(extracted);

        auto* tracking = new DocumentsDisclosureGroup(documentsText("Track completion"), m_showingTracking, block);
        tracking->setObjectName(QStringLiteral("documentsTracking"));
        tracking->onToggled = [this](bool expanded) { m_showingTracking = expanded; };
        tracking->contentLayout()->addWidget(documentsCaption(
            documentsText("A draft is not a submission. For bills, keep payment proof before marking completed."),
            tracking, false));
        auto* note = new QLineEdit(qText(m_completionNote), tracking);
        note->setObjectName(QStringLiteral("documentsCompletionNote"));
        note->setPlaceholderText(documentsText("Completion note / location of proof"));
        // Each keystroke goes to the member, so a half-written note lasts through a rebuild and
        // the status buttons below find the current text.
        connect(
            note, &QLineEdit::textEdited, this, [this](const QString& text) { m_completionNote = text.toStdString(); });
        tracking->contentLayout()->addWidget(note);
        auto* statuses = new QHBoxLayout;
        for (const DocumentRecord::Status status : DocumentRecord::allStatuses) {
            auto* button = new QPushButton(statusTitle(status), tracking);
            button->setObjectName(QStringLiteral("documentsStatus ") + statusTitle(status));
            button->setEnabled(!busy);
            // The note is read at the moment of the click, not captured when the button is built,
            // so it includes what was typed since.
            connect(button, &QPushButton::clicked, this,
                [this, status] { m_documents.setStatus(status, m_completionNote); });
            statuses->addWidget(button);
        }
        statuses->addStretch(1);
        tracking->contentLayout()->addLayout(statuses);
        if (!record.reviewedCompletionNote.empty()) {
            tracking->contentLayout()->addWidget(
                documentsCaption(qText(record.reviewedCompletionNote), tracking, false));
        }
        layout->addWidget(tracking);
    }

    // Independent of the assessment: drafts stay listed for a record that has none.
    if (!record.drafts.empty()) {
        auto* drafts = new DocumentsDisclosureGroup(
            documentsText("Saved filled drafts (") + QString::number(record.drafts.size()) + QStringLiteral(")"),
            m_showingDrafts, block);
        drafts->setObjectName(QStringLiteral("documentsDrafts"));
        drafts->onToggled = [this](bool expanded) { m_showingDrafts = expanded; };
        for (const std::string& name : record.drafts) {
            auto* button = new QPushButton(qText(name), drafts);
            button->setEnabled(!busy);
            connect(button, &QPushButton::clicked, this, [this, name, record] {
                m_documents.perform("Opening draft", [documents = &m_documents, name, record](CancellationToken token) {
                    return documents->openDraft(name, record, token);
                });
            });
            drafts->contentLayout()->addWidget(button, 0, Qt::AlignLeft);
        }
        layout->addWidget(drafts);
    }
}

// Shows the filling switch, the kept facts with their ticks, and the fields for a new fact. The
// ticks live in the model's `selectedFactIDs`, and the half-typed fact lives in the view's
// members.
void DocumentsWorkspaceView::rebuildPersonal(QVBoxLayout* layout)
{
    QWidget* block = layout->parentWidget();
    const bool busy = m_documents.isBusy.peek();
    const bool fillEnabled = m_documents.fillEnabled.peek();

    layout->addWidget(divider(block));
    auto* fillSwitch = new QCheckBox(documentsText("Enable form filling"), block);
    fillSwitch->setObjectName(QStringLiteral("documentsFillSwitch"));
    // The switch shows the model's setting; switching it on only asks for the confirmation.
    fillSwitch->setChecked(fillEnabled);
    // By the time `clicked` arrives the box has already flipped itself. It is put back to the
    // model's value before the request is passed on, so a confirmation that is declined leaves the
    // right state showing. setChecked does not emit `clicked`, so this does not call itself.
    connect(fillSwitch, &QCheckBox::clicked, this, [this, fillSwitch](bool checked) {
        fillSwitch->setChecked(m_documents.fillEnabled.peek());
        setFillSwitch(checked);
    });
    layout->addWidget(fillSwitch);
    layout->addWidget(documentsCaption(
        documentsText("Off by default. Filled copies use only the facts you choose and approve for transmission."),
        block));

    auto* group = new DocumentsDisclosureGroup(
        documentsText("Personal information · local Markdown"), m_showingPersonal, block);
    group->setObjectName(QStringLiteral("documentsPersonalGroup"));
    group->onToggled = [this](bool expanded) { setShowingPersonal(expanded); };
    QVBoxLayout* content = group->contentLayout();
    content->setContentsMargins(14, 8, 0, 0);
    content->setSpacing(8);
    content->addWidget(documentsCaption(
        documentsText("Keep only reusable details you need. These are ordinary local files, not an encrypted vault. "
                      "Do not store passwords, PINs, or recovery codes. Check sources and dates before reuse."),
        group, false));
    // Refers to the model's own set and is used until the end of this method, so nothing in
    // between may replace that set.
    const std::set<Uuid>& chosen = m_documents.selectedFactIDs.peek();
    for (const DocumentFact& fact : m_documents.facts.peek()) {
        auto* row = new QWidget(group);
        row->setObjectName(QStringLiteral("documentsFactRow"));
        row->setEnabled(!busy);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setAlignment(Qt::AlignTop);
        auto* tick = new QCheckBox(row);
        // Set before the handler is connected. The other way round, each chosen fact would emit
        // `toggled` and assign the very set that this loop is reading.
        tick->setChecked(chosen.count(fact.id) != 0);
        connect(tick, &QCheckBox::toggled, this, [this, id = fact.id](bool on) {
            // The set is copied, changed and assigned as a whole, so that the model sees one new
            // value. The copy is taken at the click and so contains the ticks made since this row
            // was built.
            std::set<Uuid> ids = m_documents.selectedFactIDs.peek();
            if (on) {
                ids.insert(id);
            } else {
                ids.erase(id);
            }
            m_documents.selectedFactIDs = std::move(ids);
        });
        rowLayout->addWidget(tick, 0, Qt::AlignTop);
        auto* label = new QWidget(row);
        QVBoxLayout* labelLayout = blockLayout(label, 2);
        labelLayout->addWidget(selectable(qText(fact.label) + QStringLiteral(": ") + qText(fact.value), label));
        // The date is given in the user's time zone and short local form; the time of day is left
        // out.
        const QDateTime updated = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(fact.updatedAt.unixTime()));
        labelLayout->addWidget(documentsCaption(
            qText(fact.source) + QStringLiteral(" · ") + QLocale().toString(updated.date(), QLocale::ShortFormat),
            label));
        rowLayout->addWidget(label, 1);
        auto* trash = documentsIconButton(QStringLiteral("trash"), documentsText("Remove ") + qText(fact.label), row);
        // Hands the fact to the asking step instead of removing it here, with a copy because the
        // row may be rebuilt in the meantime.
        connect(trash, &QToolButton::clicked, this, [this, fact] { askToRemove(fact); });
        rowLayout->addWidget(trash, 0, Qt::AlignTop);
        content->addWidget(row);
    }
    // Both fields start from the members that their handlers write to, so a rebuild while the user
    // is typing loses no text.
    auto* labelField = new QLineEdit(qText(m_factLabel), group);
    labelField->setObjectName(QStringLiteral("documentsFactLabel"));
    labelField->setPlaceholderText(documentsText("Field name, e.g. Mailing address"));
    content->addWidget(labelField);
    auto* valueField = new QLineEdit(qText(m_factValue), group);
    valueField->setObjectName(QStringLiteral("documentsFactValue"));
    valueField->setPlaceholderText(documentsText("Verified value"));
    content->addWidget(valueField);
    auto* save = new QPushButton(documentsText("Save locally"), group);
    save->setObjectName(QStringLiteral("documentsSaveFact"));
    // Saving needs both a name and a value. `busy` is the state at the time of building, so a
    // change of it takes effect with the next rebuild.
    const auto saveEnabled
        = [this, save, busy] { save->setEnabled(!busy && !m_factLabel.empty() && !m_factValue.empty()); };
    connect(labelField, &QLineEdit::textChanged, this, [this, saveEnabled](const QString& text) {
        m_factLabel = text.toStdString();
        saveEnabled();
    });
    connect(valueField, &QLineEdit::textChanged, this, [this, saveEnabled](const QString& text) {
        m_factValue = text.toStdString();
        saveEnabled();
    });
    // The starting texts came through the constructors, before the handlers existed, so the
    // button's first state has to be set by hand.
    saveEnabled();
    // The source sets typed facts apart from those kept out of an analysis, which name their
    // document.
    connect(
        save, &QPushButton::clicked, this, [this] { m_documents.saveFact(m_factLabel, m_factValue, "User-provided"); });
    content->addWidget(save, 0, Qt::AlignLeft);
    if (fillEnabled) {
        auto* fill = new QPushButton(documentsText("Review selected facts and fill…"), group);
        fill->setObjectName(QStringLiteral("documentsReviewAndFill"));
        // Filling needs a selected document to fill and at least one ticked fact to fill it with.
        fill->setEnabled(!busy && m_documents.selectedRecord().has_value() && !chosen.empty());
        connect(fill, &QPushButton::clicked, this, [this] { requestAssistant(true); });
        content->addWidget(fill, 0, Qt::AlignLeft);
    }
    layout->addWidget(group);
}

// Lists each proposed answer with its value, its source and, where it is placed by coordinates,
// fields to move it. Every edit goes straight into the model's `fillProposals`, so the rows hold
// no state that would have to be collected later.
void DocumentsWorkspaceView::rebuildReview(QVBoxLayout* layout)
{
    QWidget* block = layout->parentWidget();
    const bool busy = m_documents.isBusy.peek();

    layout->addWidget(divider(block));
    layout->addWidget(headline(documentsText("Review proposed form answers"), block));
    const std::optional<DocumentRecord>& record = m_documents.fillRecord.peek();
    layout->addWidget(
        documentsCaption((record ? displayText(documentDisplayName(*record), DisplayTextKind::title) : QString())
                + documentsText(" — Unknown answers are left blank. Check every value and its position in the PDF "
                                "preview; overlays may need adjustment."),
            block, false));

    for (const DocumentFill& proposal : m_documents.fillProposals.peek()) {
        auto* row = new QWidget(block);
        row->setObjectName(QStringLiteral("documentsProposal"));
        row->setEnabled(!busy);
        QVBoxLayout* rowLayout = blockLayout(row, 4);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* header = new QHBoxLayout;
        header->addWidget(medium(qText(proposal.label), row), 1);
        auto* leave = documentsIconButton(QStringLiteral("minus.circle"),
            documentsText("Leave ") + qText(proposal.label) + documentsText(" blank"), row);
        leave->setObjectName(QStringLiteral("documentsLeaveBlank"));
        // Leaving an answer blank means taking its proposal out of the list. It is found by its
        // ID, because earlier removals may have shifted the positions, and a reference from this
        // loop would no longer be valid at the click.
        connect(leave, &QToolButton::clicked, this, [this, id = proposal.id] {
            std::vector<DocumentFill> proposals = m_documents.fillProposals.peek();
            std::erase_if(proposals, [&id](const DocumentFill& fill) { return fill.id == id; });
            m_documents.fillProposals = std::move(proposals);
        });
        header->addWidget(leave);
        rowLayout->addLayout(header);
        const std::vector<DocumentFact>& facts = m_documents.fillFacts.peek();
        // A proposal names its fact by ID only, so value and source are looked up in `fillFacts`.
        // If the fact is not there, the row shows neither but can still be left blank.
        const auto fact = std::find_if(facts.begin(), facts.end(),
            [&proposal](const DocumentFact& candidate) { return candidate.id == proposal.factID; });
        if (fact != facts.end()) {
            rowLayout->addWidget(selectable(qText(fact->value), row));
            rowLayout->addWidget(documentsCaption(documentsText("Source: ") + qText(fact->source), row));
        }
        // An answer tied to a form field gets its place from that field. Without one it is laid
        // over the page, so page, position and size are shown for adjustment.
        if (!proposal.fieldID) {
            auto* position = new QHBoxLayout;
            auto* page = documentsCaption(documentsText("Page ") + QString::number(proposal.page), row, false);
            page->setObjectName(QStringLiteral("documentsProposalPage"));
            position->addWidget(page);
            // The pointer to member lets one function build all four fields: the same handler
            // writes to x, y, width or height. It exists only during this pass, so the handler
            // inside copies what it needs.
            const auto numberField = [this, row, position, id = proposal.id](
                                         const QString& title, double value, double DocumentFill::*member) {
                position->addWidget(documentsCaption(title, row, false));
                auto* field = new QDoubleSpinBox(row);
                field->setObjectName(QStringLiteral("documentsProposal") + title);
                field->setLocale(QLocale());
                // Decimals and range have to be set before the value. With the defaults of two
                // decimals and 0 to 99.99, a value of 0.125 would be rounded and a negative one
                // cut to 0.
                field->setDecimals(3);
                field->setRange(-1000, 1000);
                field->setSingleStep(0.01);
                field->setButtonSymbols(QAbstractSpinBox::NoButtons);
                field->setFixedWidth(65);
                field->setValue(value);
                // Runs on Enter and when the field loses focus, not on each keystroke, so a
                // half-typed number does not reach the model. What is stored is the field's value
                // with three decimals: 0.12345 becomes 0.123.
                connect(field, &QDoubleSpinBox::editingFinished, this, [this, field, id, member] {
                    std::vector<DocumentFill> proposals = m_documents.fillProposals.peek();
                    for (DocumentFill& fill : proposals) {
                        if (fill.id == id) {
                            // If the proposal has been taken out by now, no ID matches and the
                            // list goes back unchanged.
                            fill.*member = field->value();
                        }
                    }
                    m_documents.fillProposals = std::move(proposals);
                });
                position->addWidget(field);
            };
            numberField(documentsText("X"), proposal.x, &DocumentFill::x);
            numberField(documentsText("Y"), proposal.y, &DocumentFill::y);
            numberField(documentsText("Width"), proposal.width, &DocumentFill::width);
            numberField(documentsText("Height"), proposal.height, &DocumentFill::height);
            position->addStretch(1);
            rowLayout->addLayout(position);
        }
        layout->addWidget(row);
    }
    auto* create = new QPushButton(documentsText("Create filled PDF draft and preview"), block);
    create->setObjectName(QStringLiteral("documentsCreateDraft"));
    // The review can still be showing after form filling has been switched off, so the setting is
    // tested here as well.
    create->setEnabled(!busy && m_documents.fillEnabled.peek());
    // Needs no arguments from the rows, as their changes are already in the model.
    connect(create, &QPushButton::clicked, this, [this] { m_documents.createDraft(); });
    layout->addWidget(create, 0, Qt::AlignLeft);
    layout->addWidget(documentsCaption(
        documentsText("Keeps the original unchanged. No signature, payment, or submission is performed."), block));
}

} // namespace quillfen
