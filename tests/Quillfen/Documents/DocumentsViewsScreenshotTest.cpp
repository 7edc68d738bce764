// The documents views on a virtual X display: the compact card, alone and in a dashboard column, the
// workspace with an analysed document, the personal facts with the proposed form answers, the consent
// sheet and the draft preview; each picture is kept under the build folder's test-artifacts.
#include "DocumentsTestSupport.h"
#include "FakeDocumentArchive.h"

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"
#include "Quillfen/Documents/Views/DocumentPreviews.h"
#include "Quillfen/Documents/Views/DocumentTextReader.h"
#include "Quillfen/Documents/Views/DocumentsRegistration.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>

namespace quillfen {
namespace documentsviewsscreenshottest {

using namespace std::chrono_literals;
using documentstesting::FakeDocumentArchive;

constexpr const char* childVariable = "QUILLFEN_DOCUMENTS_VIEWS_SCREENSHOT_CHILD";

DocumentRecord analysedBill()
{
    DocumentRecord bill;
    bill.id = Uuid::random();
    bill.filename = "Original-water-bill.pdf";
    bill.extractionNotice = "All 2 pages were read.";
    DocumentAssessment answer;
    answer.actionRequired = DocumentAssessment::Action::yes;
    answer.summary = "A quarterly water bill from Harbour Water.";
    answer.nextAction = "Pay 84.20 by 20 January 2027.";
    answer.steps = {"Check the meter reading on page 1.", "Pay by bank transfer with the reference on page 2."};
    answer.deadlines = {"20 January 2027: payment due (page 1, \"Due date\")"};
    answer.missingInformation = {"Account holder's email; needed for e-billing; ask Harbour Water."};
    answer.usefulInformation = {{"Customer number", "HW-2231", "page 1, \"Customer no. HW-2231\""}};
    bill.assessment = answer;
    bill.drafts = {"Draft-5A1C.pdf"};
    return bill;
}

// The text in small letters with every run of white space made one space, as OCR's lines and a label's
// wrapped text may differ in where their lines break; "l" reads as "i", since a sans-serif capital I and
// a small l look alike ("AI" is read as "Al").
std::string words(const std::string& text)
{
    std::string joined;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!joined.empty() && joined.back() != ' ') {
                joined += ' ';
            }
        } else {
            const char small = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            joined += small == 'l' ? 'i' : small;
        }
    }
    return joined;
}

void announce(QWidget& window, const std::string& handshake, int round)
{
    window.show();
    quillfen::testing::runEventsFor(600ms);
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(handshake + "." + std::to_string(round));
    window.hide();
}

TEST(DocumentsViewsScreenshot, ChildShowsTheViews)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ViewsOnAVirtualDisplay";
    }
    documentstesting::DocumentsTestModel fixture;
    auto archive = std::make_shared<FakeDocumentArchive>();
    auto defaults = SettingsStore::inMemory("com.quillfen.Halvane");
    DocumentsModel documents(archive, defaults.get());
    DocumentRecord bill = analysedBill();
    DocumentRecord form;
    form.id = Uuid::random();
    form.filename = "Original-library-card-form.pdf";
    form.status = DocumentRecord::Status::inProgress;
    DocumentRecord old;
    old.id = Uuid::random();
    old.filename = "Original-insurance-letter.pdf";
    old.status = DocumentRecord::Status::completed;
    archive->storedRecords = {bill, form, old};
    const DocumentFact name{Uuid::random(), "Full name", "Ada Lovelace", "User-provided", Date::fromReference(7.9e8)};
    const DocumentFact address{Uuid::random(), "Mailing address", "1 Harbour Row, Portside",
        "Items/X/Review.md — page 1", Date::fromReference(7.9e8)};
    archive->storedFacts = {name, address};
    const auto settle = [&documents] {
        quillfen::testing::waitUntil(
            [&documents] {
                QApplication::processEvents();
                return !documents.isBusy.peek();
            },
            std::chrono::seconds(10));
    };
    documents.perform("Opening local inbox", [&documents](CancellationToken token) { return documents.load(token); });
    settle();

    // 1. The compact card, one operation running.
    QWidget cardWindow;
    cardWindow.setWindowTitle(QStringLiteral("Documents card"));
    cardWindow.setStyleSheet(QStringLiteral("background: #2B3440;"));
    auto* card = new DesktopDocumentsModule(
        *fixture.model, documents, false, false, DesktopDashboardPalette::darkWallpaper(), 1, &cardWindow);
    card->setGeometry(12, 12, 330, 260);
    cardWindow.resize(354, 284);
    archive->pause = fixture.clock;
    documents.perform(
        "Refreshing local records", [&documents](CancellationToken token) { return documents.refresh(token); });
    announce(cardWindow, handshake, 1);
    fixture.clock->advance(1s);
    settle();
    archive->pause.reset();

    // 2. The card in a dashboard column on a dark wallpaper, below the title row the column draws.
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance.set(true);
    documentstesting::showDocumentsCardAlone(model);
    QWidget columnWindow;
    columnWindow.setWindowTitle(QStringLiteral("Documents card in a column"));
    QPalette wallpaper = columnWindow.palette();
    wallpaper.setColor(QPalette::Window, QColor(0x1d, 0x2b, 0x3a));
    columnWindow.setPalette(wallpaper);
    columnWindow.setAutoFillBackground(true);
    auto* columnRow = new QHBoxLayout(&columnWindow);
    columnRow->setContentsMargins(16, 16, 16, 16);
    columnRow->addWidget(
        new DesktopDashboardView(model, DesktopDashboardView::Configuration{}, &columnWindow), 0, Qt::AlignTop);
    columnWindow.resize(390, 760);
    columnWindow.show();
    // The card lists the (empty) inbox when it is first shown; the column then shows these records.
    DocumentsModel& inbox = model.documents();
    quillfen::testing::waitUntil(
        [&inbox] {
            QApplication::processEvents();
            return inbox.loaded() && !inbox.isBusy.peek();
        },
        std::chrono::seconds(10));
    // Like the model's own updates, the records arrive from the event loop.
    QTimer::singleShot(0, &columnWindow, [&inbox, &bill, &form, &old] {
        inbox.records = std::vector<DocumentRecord>{bill, form, old};
    });
    announce(columnWindow, handshake, 2);

    // 3. The workspace with the analysed bill, its groups open.
    DocumentsWorkspaceView workspace(*fixture.model, documents, false);
    workspace.setWindowTitle(QStringLiteral("Documents workspace"));
    workspace.resize(720, 720);
    for (const char* groupName : {"documentsExtracted", "documentsTracking"}) {
        auto* group = workspace.findChild<DocumentsDisclosureGroup*>(QLatin1String(groupName));
        ASSERT_NE(group, nullptr) << groupName;
        group->titleButton()->click();
    }
    announce(workspace, handshake, 3);

    // 4. Personal facts (form filling on, facts ticked) and proposed answers, scrolled into view.
    documents.fillEnabled = true;
    documents.selectedFactIDs = std::set<Uuid>{name.id, address.id};
    workspace.setShowingPersonal(true);
    settle();
    DocumentFill field;
    field.fieldID = "p0-a2";
    field.label = "Name";
    field.factID = name.id;
    DocumentFill overlay;
    overlay.label = "Address";
    overlay.factID = address.id;
    overlay.page = 1;
    overlay.x = 0.12;
    overlay.y = 0.31;
    overlay.width = 0.5;
    overlay.height = 0.03;
    documents.fillRecord = form;
    documents.fillFacts = std::vector<DocumentFact>{name, address};
    documents.fillExtraction = DocumentExtraction{};
    documents.fillProposals = std::vector<DocumentFill>{field, overlay};
    documents.selectedID = std::optional<Uuid>(form.id);
    quillfen::testing::runEventsFor(300ms);
    auto* scroll = workspace.findChild<QScrollArea*>(QStringLiteral("documentsScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_NE(workspace.findChild<QWidget*>(QStringLiteral("documentsAnswerReview")), nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    announce(workspace, handshake, 4);

    // 5. The consent sheet of a filling request.
    DocumentRequestReview review;
    review.record = form;
    review.extraction.text = "Library card application\nName: ____\nAddress: ____";
    review.extraction.notice = "All 1 page was read; 2 form fields were found.";
    review.extraction.pageCount = 1;
    review.extraction.fields = {DocumentField{"p0-a2", "Name", 1, 0.12, 0.22, 0.5, 0.03, true}};
    review.facts = {name, address};
    review.filling = true;
    DocumentTransmissionDisclosure sheet(
        review, [] {}, [] {}, nullptr);
    announce(sheet, handshake, 5);

    // 6 and 7. The sheet of a request that goes to the provider of the user's own key, and of one that goes
    // to a server on this computer: each names where it goes.
    review.connection.apiKey = std::string("sk-own");
    review.connection.keyAddress = AIProviderEndpoints::defaultBaseURL(AIProvider::openAI);
    DocumentTransmissionDisclosure providerSheet(
        review, [] {}, [] {}, nullptr);
    // Ticked, so that the send button shows its text in full ink.
    providerSheet.understood()->setChecked(true);
    announce(providerSheet, handshake, 6);
    (void)AIProviderEndpoints::configure([](const char* key) -> std::optional<std::string> {
        return std::string(key) == AIProviderEndpoints::settingKey(AIProvider::openAI)
            ? std::optional<std::string>("http://127.0.0.1:11434")
            : std::nullopt;
    });
    review.connection.apiKey = std::string();
    review.connection.keyAddress = AIProviderEndpoints::baseURL(AIProvider::openAI);
    DocumentTransmissionDisclosure localSheet(
        review, [] {}, [] {}, nullptr);
    localSheet.understood()->setChecked(true);
    announce(localSheet, handshake, 7);
    AIProviderEndpoints::resetToDefaults();

    // 6. The draft preview, with a drawn page standing in for the filled PDF.
    documentPageImages = [](const std::string&, int width) {
        QImage page(width, width * 297 / 210, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setPen(Qt::black);
        painter.drawText(QRect(60, 60, width - 120, 40), QStringLiteral("Library card application"));
        painter.drawText(QRect(60, 160, width - 120, 30), QStringLiteral("Name: Ada Lovelace"));
        painter.drawText(QRect(60, 200, width - 120, 30), QStringLiteral("Address: 1 Harbour Row, Portside"));
        return std::vector<QImage>{page};
    };
    DocumentDraftPreview preview(
        "/archive/Items/X/Draft-5A1C.pdf", [] {}, [](const std::string&) {}, nullptr);
    EXPECT_EQ(preview.pdfView()->pageCount(), 1);
    announce(preview, handshake, 8);
    documentPageImages = nullptr;

    // 9. The form-filling confirmation, where no connection is set up yet: it names the setting.
    documents.fillEnabled = false;
    workspace.setFillSwitch(true);
    ASSERT_NE(workspace.fillAlert(), nullptr);
    announce(*workspace.fillAlert(), handshake, 9);
    workspace.answerFillAlert(false);
}

TEST(DocumentsViewsScreenshot, ViewsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("DocumentsViewsScreenshot.ChildShowsTheViews", childVariable,
        {std::string("documents-card.png"), std::string("documents-card-in-column.png"),
            std::string("documents-workspace.png"), std::string("documents-personal-facts-and-answers.png"),
            std::string("documents-consent-sheet.png"), std::string("documents-consent-sheet-provider.png"),
            std::string("documents-consent-sheet-local-server.png"), std::string("documents-draft-preview.png"),
            std::string("documents-fill-confirmation.png")},
        3000, {}, [](const std::filesystem::path& shot) {
            // The sheets' recipients as the screen shows them, read by OCR from the pictures.
            const std::string name = shot.filename().string();
            std::vector<std::string> expected;
            if (name == "documents-consent-sheet.png") {
                expected = {"Recipient: Zentrova AI", "outside your computer"};
            } else if (name == "documents-consent-sheet-provider.png") {
                expected = {"Recipient: OpenAI", "Send to OpenAI", "OpenAI processes submitted content"};
            } else if (name == "documents-fill-confirmation.png") {
                expected = {"transmitted to the AI service chosen in Zentrova Settings"};
            } else if (name == "documents-consent-sheet-local-server.png") {
                expected = {"Recipient: the server on this computer at http://127.0.0.1:11434",
                    "Send to the server on this computer", "sent to a server on this computer",
                    "keeps what it is sent on this computer"};
            } else {
                return;
            }
            const std::string tesseract = testing::findProgram("tesseract");
            ASSERT_FALSE(tesseract.empty()) << "tesseract reads the pictures";
            // On one thread: its threads wait for one another by spinning, which beside other work on a
            // small machine takes many times as long.
            const std::string read = words(
                testing::commandOutput({tesseract, shot.string(), "-", "--psm", "4"}, {{"OMP_THREAD_LIMIT", "1"}}));
            for (const std::string& text : expected) {
                EXPECT_NE(read.find(words(text)), std::string::npos) << "\"" << text << "\" in " << name << ":\n"
                                                                     << read;
            }
        });
}

constexpr const char* expandedChildVariable = "QUILLFEN_DOCUMENTS_EXPANDED_CHILD";

// The expanded module panel gives the workspace its height; a document a user files there appears under
// the name they gave it, and the view keeps its header and picker in place rather than scrolling them
// away.
TEST(DocumentsViewsScreenshot, ChildShowsTheExpandedPanelAfterAnImport)
{
    const char* handshake = std::getenv(expandedChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheExpandedPanelKeepsItsHeaderAfterAnImport";
    }
    documentstesting::DocumentsTestModel fixture;
    registerDocumentsFullDesktopPage();
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance.set(true);
    model.expandedDesktopModule.set(DesktopModule::documents);
    DesktopExpandedModuleRoot root(model);
    root.setWindowTitle(QStringLiteral("Expanded documents"));
    root.resize(900, 860);
    root.show();
    quillfen::testing::runEventsFor(600ms);
    auto* workspace = root.findChild<DocumentsWorkspaceView*>(QStringLiteral("documentsWorkspace"));
    ASSERT_NE(workspace, nullptr);
    EXPECT_GE(workspace->height(), 700) << "the workspace takes the panel's height (at most 720)";
    const int top = workspace->mapTo(&root, QPoint(0, 0)).y();

    const std::string notice = fixture.applicationSupport.file("Council tax notice.txt");
    quillfen::testing::writeFile(notice, "Council tax for 2027: 1,204.00, due in ten instalments from April.");
    ASSERT_TRUE(fileDroppedDocuments(model.documents(), {notice}));
    quillfen::testing::runEventsWhile([&] { return model.documents().isBusy.peek(); });
    quillfen::testing::runEventsFor(400ms);
    ASSERT_EQ(model.documents().records.peek().size(), 1U) << model.documents().error.peek().value_or("");
    auto* chooser = root.findChild<QComboBox*>(QStringLiteral("documentsChooser"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Council tax notice.txt · Needs User"));
    EXPECT_EQ(workspace->mapTo(&root, QPoint(0, 0)).y(), top) << "the workspace did not move";
    EXPECT_EQ(root.findChild<QScrollArea*>(QStringLiteral("documentsScroll"))->verticalScrollBar()->value(), 0)
        << "the picker stays in view";
    std::cout << "READY " << root.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");
    root.hide();

    // At Large text the panel's text is larger; the notice's extracted text, opened, reads as text in
    // the height the panel shows and finds what is searched.
    const double standardPointSize = root.findChild<DesktopDocumentsModule*>()->font().pointSizeF();
    model.appFontSize = AppFontSize::large;
    DesktopExpandedModuleRoot large(model);
    large.setWindowTitle(QStringLiteral("Expanded documents at Large text"));
    large.resize(900, 860);
    large.show();
    quillfen::testing::runEventsFor(600ms);
    auto* module = large.findChild<DesktopDocumentsModule*>();
    ASSERT_NE(module, nullptr);
    EXPECT_NEAR(module->font().pointSizeF(), standardPointSize * scale(AppFontSize::large), 0.01);
    auto* group = large.findChild<DocumentsDisclosureGroup*>(QStringLiteral("documentsExtractedText"));
    ASSERT_NE(group, nullptr);
    group->titleButton()->click();
    auto* reader = large.findChild<DocumentTextReader*>();
    ASSERT_NE(reader, nullptr);
    quillfen::testing::waitUntil(
        [reader] {
            QApplication::processEvents();
            return !reader->report().isEmpty();
        },
        std::chrono::seconds(10));
    reader->findField()->setText(QStringLiteral("instalments"));
    quillfen::testing::runEventsFor(300ms);
    EXPECT_EQ(reader->matchCount(), 1);
    EXPECT_FALSE(reader->textView()->toPlainText().contains(QStringLiteral("> "))) << "no quote marks";
    const QWidget* viewport = large.findChild<QScrollArea*>(QStringLiteral("documentsScroll"))->viewport();
    EXPECT_GE(reader->textView()->height(), viewport->height() - 72) << "the text takes the room the panel shows";
    std::cout << "READY " << large.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".2");
}

TEST(DocumentsViewsScreenshot, TheExpandedPanelKeepsItsHeaderAfterAnImport)
{
    if (std::getenv(expandedChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("DocumentsViewsScreenshot.ChildShowsTheExpandedPanelAfterAnImport",
        expandedChildVariable,
        {std::string("documents-expanded-panel.png"), std::string("documents-expanded-panel-large-text-found.png")},
        3000);
}

} // namespace documentsviewsscreenshottest
} // namespace quillfen
