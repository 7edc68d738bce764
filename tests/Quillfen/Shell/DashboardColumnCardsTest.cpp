// The dashboard's two columns over one application model, with the program's planner and chat cards:
// the columns keep each module's card while the model changes around it. Keys typed one by one into
// the focused to-do field and note stay there while the cards grow; a card's scroll position and open
// popup stay across another card's height change; a module shown, hidden, moved or restyled changes
// only what it must; and the module search's list shows whole over a column without cards.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/Astronomy/Views/TideDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/EarthData/JMATideClient.h"
#include "Quillfen/EarthData/NOAATideClient.h"
#include "Quillfen/EarthData/RegionalTideClient.h"
#include "Quillfen/EarthData/Views/EarthDataRegistration.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace quillfen {
namespace dashboardcolumncardstest {

using namespace std::chrono_literals;

class DashboardColumnCards : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerPlannerCards();
        registerAIChatWindowCards();
    }

    void SetUp() override
    {
        weatherService.setHandler([](const testing::RecordedHttpRequest&) {
            return testing::PeerResponse{404, {}, "{}"};
        });
        model = fixture.makeModel();
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        for (const DesktopSide side : {DesktopSide::left, DesktopSide::right}) {
            DesktopDashboardView::Configuration configuration;
            configuration.side = side;
            configuration.maximumPanelHeight = 4000;
            columns[side] = new DesktopDashboardView(*model, configuration, window.get());
            row->addWidget(columns[side], 0, Qt::AlignTop);
        }
        window->resize(800, 1600);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        settle();
    }
    void TearDown() override
    {
        window.reset();
        model.reset();
    }

    static void settle() { testing::runEventsFor(50ms); }

    // Thirty messages, long enough for the chat card's transcript to scroll.
    static std::vector<AIChatMessage> longConversation()
    {
        std::vector<AIChatMessage> messages;
        for (int i = 0; i < 30; ++i) {
            AIChatMessage message;
            message.role = i % 2 == 0 ? AIChatMessage::Role::user : AIChatMessage::Role::assistant;
            message.text = "Line " + std::to_string(i) + " of a conversation long enough to scroll its transcript.";
            messages.push_back(message);
        }
        return messages;
    }

    // The card of `module` that a column shows (one it put away may wait to go, hidden).
    DesktopModuleCard* cardOf(DesktopModule module) const
    {
        for (const auto& [side, column] : columns) {
            for (DesktopModuleCard* card : column->findChildren<DesktopModuleCard*>()) {
                if (card->module() == module && !card->isHidden()) {
                    return card;
                }
            }
        }
        return nullptr;
    }
    DesktopDashboardView& columnOf(DesktopModule module) { return *columns[model->side(module)]; }

    // Types `text` key by key into the focused widget, letting the program follow each key; true while
    // `field` keeps the focus throughout.
    static bool typeKeyByKey(QWidget* field, const QString& text)
    {
        for (const QChar c : text) {
            QWidget* focused = QApplication::focusWidget();
            if (focused != field) {
                ADD_FAILURE() << "the focus left the field before \"" << QString(c).toStdString() << "\" of \""
                              << text.toStdString() << "\"";
                return false;
            }
            QTest::keyClicks(focused, QString(c));
            settle();
        }
        return QApplication::focusWidget() == field;
    }
    static bool pressReturn(QWidget* field)
    {
        if (QApplication::focusWidget() != field) {
            return false;
        }
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        return QApplication::focusWidget() == field;
    }

    testing::ShellModelFixture fixture; // first: it makes the widgets application
    // The default dashboard's weather card asks its forecast of a loopback peer, which knows none.
    testing::LoopbackHttpPeer weatherService;
    testing::ScopedEnvironment weatherAddress{"HALVANE_OPEN_METEO_URL", weatherService.baseUrl()};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    std::map<DesktopSide, DesktopDashboardView*> columns;
};

// The guided tour finds the column's editing controls: the arrange button, the preset selector, the
// module search and each card's title button.
// A column whose cards are taller than its panel scrolls without a bar: a mark at its bottom edge says
// more lies below, and once scrolled, one at its top edge that more lies above.
TEST_F(DashboardColumnCards, AColumnThatScrollsSaysSoAtItsEdges)
{
    DesktopDashboardView::Configuration configuration;
    configuration.side = model->side(DesktopModule::aiChat);
    configuration.maximumPanelHeight = 320;
    QWidget short_;
    auto* layout = new QVBoxLayout(&short_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new DesktopDashboardView(*model, configuration, &short_);
    layout->addWidget(column);
    short_.resize(int(DesktopDashboardView::columnWidth), 320);
    short_.show();
    testing::runEventsFor(300ms);
    QScrollBar* bar = column->cardScroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the column's cards fit: nothing to scroll";
    EXPECT_TRUE(column->moreBelowMark()->isVisible());
    EXPECT_FALSE(column->moreAboveMark()->isVisible());
    const QRect viewport = column->cardScroll()->viewport()->geometry();
    EXPECT_EQ(column->moreBelowMark()->geometry().bottom(), viewport.bottom()) << "at the column's bottom edge";
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(short_.grab().save(QString::fromStdString((artifacts / "dashboard-column-more-below.png").string())));
    bar->setValue(bar->maximum());
    settle();
    EXPECT_FALSE(column->moreBelowMark()->isVisible()) << "scrolled to its end";
    EXPECT_TRUE(column->moreAboveMark()->isVisible());
    bar->setValue(bar->maximum() / 2);
    settle();
    EXPECT_TRUE(column->moreBelowMark()->isVisible());
    EXPECT_TRUE(column->moreAboveMark()->isVisible());
}

TEST_F(DashboardColumnCards, TheColumnsCarryTheTourAnchorsOfTheirEditingControls)
{
    model->setModule(DesktopModule::todoList, true);
    model->setModule(DesktopModule::notepad, true);
    settle();
    std::map<QString, int> shown;
    for (const auto& [side, column] : columns) {
        for (QWidget* widget : column->findChildren<QWidget*>()) {
            const QString step = widget->property("tourAnchor").toString();
            if (!step.isEmpty() && widget->isVisible()) {
                ++shown[step];
            }
        }
    }
    for (const char* step : {"layout", "presets", "search", "expand"}) {
        EXPECT_GE(shown[QString::fromLatin1(step)], 1) << step;
    }
    EXPECT_EQ(shown[QStringLiteral("layout")], 1) << "one arrange button shows, the control column's";
    EXPECT_EQ(shown[QStringLiteral("presets")], 3) << "the selector's three buttons";
    EXPECT_GE(shown[QStringLiteral("expand")], 2) << "every card's title button";
}

// At its first showing a column's cards fade in as each comes down 6 points to its place; under reduced
// motion they only fade. Nothing of it is left once they are shown.
TEST_F(DashboardColumnCards, TheFirstShowingFadesTheCardsInAsTheyComeDownToTheirPlaces)
{
    for (const char* reduced : {"0", "1"}) {
        SCOPED_TRACE(reduced);
        testing::ScopedEnvironment motion{"QUILLFEN_REDUCE_MOTION", std::string(reduced)};
        QWidget shown;
        auto* row = new QHBoxLayout(&shown);
        DesktopDashboardView::Configuration configuration;
        configuration.side = DesktopSide::right;
        configuration.maximumPanelHeight = 4000;
        auto* column = new DesktopDashboardView(*model, configuration, &shown);
        row->addWidget(column, 0, Qt::AlignTop);
        shown.resize(400, 1600);
        shown.show();
        QCoreApplication::processEvents(); // the reveal starts on the loop's next turn
        const auto cards = column->findChildren<DesktopModuleCard*>();
        ASSERT_FALSE(cards.empty());
        for (DesktopModuleCard* card : cards) {
            ASSERT_NE(card->graphicsEffect(), nullptr);
            EXPECT_EQ(card->graphicsEffect()->property("revealOffset").toDouble(), *reduced == '1' ? 0.0 : 6.0);
            EXPECT_EQ(card->graphicsEffect()->property("revealOpacity").toDouble(), 0.0);
        }
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return std::all_of(
                    cards.begin(), cards.end(), [](DesktopModuleCard* card) { return !card->graphicsEffect(); });
            },
            5s));
    }
}

// While arranging, the add-module control is filled with the ink, more while a module is dragged over it,
// and its words turn stronger then.
TEST_F(DashboardColumnCards, TheAddModuleControlFillsAndStrengthensUnderADraggedModule)
{
    model->isReorderingDesktopModules = true;
    settle();
    auto* control = columns[DesktopSide::right]->findChild<QToolButton*>(QStringLiteral("addModuleControl"));
    ASSERT_NE(control, nullptr);
    const auto fillAlpha = [control] {
        const QImage picture = control->grab().toImage();
        return qAlpha(picture.pixel(4 * picture.devicePixelRatio(), picture.height() / 2));
    };
    const QString restingStyle = control->styleSheet();
    const int resting = fillAlpha();
    EXPECT_GE(resting, 4) << "ink at 0.025";
    EXPECT_LE(resting, 9);
    QMimeData dragged;
    dragged.setText(QString::fromLatin1(rawValue(DesktopModule::notepad).data()));
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &enter);
    const int targeted = fillAlpha();
    EXPECT_GE(targeted, 28) << "ink at 0.12";
    EXPECT_LE(targeted, 34);
    EXPECT_NE(control->styleSheet(), restingStyle) << "the words at 0.8";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(control, &leave);
    EXPECT_EQ(control->styleSheet(), restingStyle);
    EXPECT_EQ(fillAlpha(), resting);
    model->isReorderingDesktopModules = false;
}

// No card's control lies under another: on a card whose content heads itself, the content's own
// controls at its top left take their clicks, and a click there that none of them takes still expands
// the module.
TEST_F(DashboardColumnCards, TheContentsOwnControlsTakeTheirClicksUnderTheTitleButton)
{
    DesktopModuleCard* card = cardOf(DesktopModule::calendar);
    ASSERT_NE(card, nullptr);
    auto* title = card->findChild<QPushButton*>(QStringLiteral("cardTitleButton"));
    ASSERT_NE(title, nullptr);
    auto* calendar = card->findChild<DesktopCalendarModule*>();
    ASSERT_NE(calendar, nullptr);
    QAbstractButton* previous = nullptr;
    for (auto* button : calendar->findChildren<QAbstractButton*>()) {
        if (button->toolTip() == "Previous month" && button->isVisible())
            previous = button;
    }
    ASSERT_NE(previous, nullptr);
    const QPoint centre = previous->mapTo(card, previous->rect().center());
    ASSERT_TRUE(title->geometry().contains(centre)) << "the case this is about: the month's ‹ under the title";
    QWidget* hit = card->childAt(centre);
    EXPECT_TRUE(hit == previous || previous->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "none");

    const Date shown = calendar->displayedMonth();
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(card, centre));
    settle();
    EXPECT_LT(calendar->displayedMonth(), shown) << "the previous month is shown";
    EXPECT_FALSE(model->isModuleExpanded(DesktopModule::calendar)) << "and the card is not expanded";

    // The day view's back button too.
    calendar->selectDay(calendar->displayedMonth());
    settle();
    const QPoint back = calendar->backButton()->mapTo(card, calendar->backButton()->rect().center());
    QWidget* backHit = card->childAt(back);
    EXPECT_TRUE(backHit == calendar->backButton() || calendar->backButton()->isAncestorOf(backHit));
    QTest::mouseClick(backHit, Qt::LeftButton, {}, backHit->mapFrom(card, back));
    settle();
    EXPECT_FALSE(calendar->selectedDate()) << "back to the month";

    // Where no control of the content lies, the title button's place expands the module.
    QPoint empty;
    bool found = false;
    for (int x = title->geometry().left(); x <= title->geometry().right() && !found; ++x) {
        const QPoint at(x, title->geometry().center().y());
        QWidget* under = card->childAt(at);
        if (under && !qobject_cast<QAbstractButton*>(under) && !qobject_cast<QAbstractButton*>(under->parentWidget())) {
            empty = at;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    QWidget* under = card->childAt(empty);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(card, empty));
    settle();
    EXPECT_TRUE(model->isModuleExpanded(DesktopModule::calendar));
}

// While weather is open elsewhere, its slot is one button from the title to the arrow: a click on the
// title or the room after it shows weather in the expanded panel; the Dera Dovodov icon stays its own.
TEST_F(DashboardColumnCards, TheWeatherPlaceholderRowIsOneButton)
{
    model->setModule(DesktopModule::weather, true);
    model->showFullDesktopModule(DesktopModule::weather);
    settle();
    DesktopModuleCard* card = cardOf(DesktopModule::weather);
    ASSERT_NE(card, nullptr);
    auto* row = card->findChild<QPushButton*>(QStringLiteral("weatherPlaceholderButton"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->toolTip(), QStringLiteral("Weather is open in a larger workspace"));
    auto* title = row->findChild<DesktopModuleTitle*>();
    auto* arrow = row->findChild<QLabel*>(QStringLiteral("weatherPlaceholderArrow"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("weatherPlaceholderFullDesktop")), nullptr);
    // The title, the room between and the arrow, each a place the button takes the click.
    const QPoint titleCentre = title->geometry().center();
    const QPoint between((title->geometry().right() + arrow->geometry().left()) / 2, titleCentre.y());
    const QPoint arrowCentre = arrow->geometry().center();
    for (const QPoint& at : {titleCentre, between, arrowCentre}) {
        SCOPED_TRACE(at.x());
        EXPECT_EQ(row->childAt(at), nullptr) << "nothing in the row takes the click itself";
        model->showFullDesktopModule(DesktopModule::weather);
        settle();
        row = cardOf(DesktopModule::weather)->findChild<QPushButton*>(QStringLiteral("weatherPlaceholderButton"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, at);
        EXPECT_FALSE(model->fullDesktopModule.peek().has_value()) << "Dera Dovodov left";
        EXPECT_EQ(model->expandedDesktopModule.peek(), DesktopModule::weather);
    }
}

TEST_F(DashboardColumnCards, TodosAndANoteTypedKeyByKeyStayInTheirFields)
{
    model->setModule(DesktopModule::todoList, true);
    model->setModule(DesktopModule::notepad, true);
    settle();
    const QPointer<DesktopModuleCard> todoCard = cardOf(DesktopModule::todoList);
    ASSERT_NE(todoCard, nullptr);
    const double todoHeight = todoCard->height();
    QLineEdit* field = nullptr;
    for (QLineEdit* editor : todoCard->findChildren<QLineEdit*>()) {
        if (editor->placeholderText().startsWith(QStringLiteral("Add a task"))) {
            field = editor;
        }
    }
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), field);

    const std::vector<std::string> todos{"Buy film", "Call the framer", "Post the prints"};
    for (const std::string& todo : todos) {
        ASSERT_TRUE(typeKeyByKey(field, QString::fromStdString(todo)));
        ASSERT_TRUE(pressReturn(field)) << "the focus left the to-do field after adding \"" << todo << "\"";
    }
    std::vector<std::string> added;
    for (const DesktopTodoItem& item : model->todoItems.peek()) {
        added.push_back(item.text);
    }
    EXPECT_EQ(added, todos);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_EQ(todoCard.data(), cardOf(DesktopModule::todoList)) << "the to-do card was made anew";
    EXPECT_GT(todoCard->height(), todoHeight) << "the card did not grow with its to-dos";

    // The note: its edit button, then two lines (the second grows the card).
    const QPointer<DesktopModuleCard> noteCard = cardOf(DesktopModule::notepad);
    ASSERT_NE(noteCard, nullptr);
    const double noteHeight = noteCard->height();
    QAbstractButton* edit = nullptr;
    for (QAbstractButton* button : noteCard->findChildren<QAbstractButton*>()) {
        if (button->toolTip() == QStringLiteral("Edit note")
            || button->accessibleName() == QStringLiteral("Edit note")) {
            edit = button;
        }
    }
    ASSERT_NE(edit, nullptr);
    edit->click();
    settle();
    auto* editor = noteCard->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    ASSERT_TRUE(typeKeyByKey(editor, QStringLiteral("Frame the harbour print")));
    ASSERT_TRUE(pressReturn(editor));
    ASSERT_TRUE(typeKeyByKey(editor, QStringLiteral("and hang it")));
    EXPECT_EQ(model->desktopNote.peek(), "Frame the harbour print\nand hang it");
    EXPECT_EQ(noteCard.data(), cardOf(DesktopModule::notepad));
    EXPECT_GT(noteCard->height(), noteHeight);
    EXPECT_EQ(todoCard.data(), cardOf(DesktopModule::todoList));
}

TEST_F(DashboardColumnCards, ACardKeepsItsScrollPositionAndOpenPopupWhileAnotherCardGrows)
{
    auto* session = dynamic_cast<AIChatSessionModel*>(&model->aiChatSession());
    ASSERT_NE(session, nullptr);
    testing::runEventsWhile([session] { return session->isLoadingHistory.peek(); });
    model->setModule(DesktopModule::aiChat, true);
    model->setModule(DesktopModule::todoList, true);
    // The to-do card on the other side from the chat's, so that the chat card keeps its height.
    const DesktopSide chatSide = model->side(DesktopModule::aiChat);
    model->moveModule(
        DesktopModule::todoList, std::nullopt, chatSide == DesktopSide::left ? DesktopSide::right : DesktopSide::left);
    session->messages = longConversation();
    settle();

    const QPointer<DesktopModuleCard> chatCard = cardOf(DesktopModule::aiChat);
    ASSERT_NE(chatCard, nullptr);
    auto* transcript = chatCard->findChild<AIChatTranscriptView*>();
    ASSERT_NE(transcript, nullptr);
    testing::runEventsWhile([transcript] { return transcript->verticalScrollBar()->maximum() < 100; });
    // The transcript follows its newest message while it lays out; then the user scrolls up.
    testing::runEventsFor(1s);
    QScrollBar* scroll = transcript->verticalScrollBar();
    ASSERT_GE(scroll->maximum(), 100) << "the transcript does not scroll";
    const int position = scroll->maximum() / 3;
    scroll->setValue(position);
    auto* menu = chatCard->findChild<AIChatHistoryMenuButton*>();
    ASSERT_NE(menu, nullptr);
    menu->click();
    settle();
    ASSERT_TRUE(menu->showsConversationMenu());
    ASSERT_EQ(scroll->value(), position);

    const QPointer<DesktopModuleCard> todoCard = cardOf(DesktopModule::todoList);
    ASSERT_NE(todoCard, nullptr);
    const int todoHeight = todoCard->height();
    model->addTodoItem("Buy film");
    model->addTodoItem("Call the framer");
    settle();
    EXPECT_GT(todoCard->height(), todoHeight);
    ASSERT_EQ(chatCard.data(), cardOf(DesktopModule::aiChat)) << "the chat card was made anew";
    EXPECT_EQ(scroll->value(), position);
    EXPECT_TRUE(menu->showsConversationMenu()) << "the open menu closed";
}

// A change of the dark appearance or of the text size restyles the cards that hold what the user is
// doing: the to-do field being typed in, the note being edited and the chat card (its draft in the
// focused composer, its scrolled transcript) keep their widgets, their focus, their text and their
// scroll, and show the new colours and text size.
TEST_F(DashboardColumnCards, AnAppearanceChangeRestylesTheCardsInPlace)
{
    auto* session = dynamic_cast<AIChatSessionModel*>(&model->aiChatSession());
    ASSERT_NE(session, nullptr);
    testing::runEventsWhile([session] { return session->isLoadingHistory.peek(); });
    model->usesDarkDesktopAppearance = false;
    model->appFontSize = AppFontSize::standard;
    // The user's own key: the chat's field takes typing.
    model->configuredAIProviders = std::set<AIProvider>{model->aiProvider.peek()};
    for (const DesktopModule module : {DesktopModule::todoList, DesktopModule::notepad, DesktopModule::aiChat}) {
        model->setModule(module, true);
    }
    session->messages = longConversation();
    settle();
    const QPointer<DesktopModuleCard> todoCard = cardOf(DesktopModule::todoList);
    const QPointer<DesktopModuleCard> noteCard = cardOf(DesktopModule::notepad);
    const QPointer<DesktopModuleCard> chatCard = cardOf(DesktopModule::aiChat);
    ASSERT_TRUE(todoCard && noteCard && chatCard);
    QPointer<QLineEdit> field;
    for (QLineEdit* editor : todoCard->findChildren<QLineEdit*>()) {
        if (editor->placeholderText().startsWith(QStringLiteral("Add a task"))) {
            field = editor;
        }
    }
    ASSERT_TRUE(field);
    const QPointer<AIChatTranscriptView> transcript = chatCard->findChild<AIChatTranscriptView*>();
    const QPointer<PersistentAIChatComposer> composer = chatCard->findChild<PersistentAIChatComposer*>();
    ASSERT_TRUE(transcript && composer);
    testing::runEventsWhile([&] { return transcript->verticalScrollBar()->maximum() < 100; });
    testing::runEventsFor(1s);

    // The palette's ink and the text size each change takes the cards to, in turn.
    const auto darken = [&] { model->usesDarkDesktopAppearance = !model->usesDarkDesktopAppearance.peek(); };
    const auto enlarge = [&] {
        model->appFontSize
            = model->appFontSize.peek() == AppFontSize::standard ? AppFontSize::large : AppFontSize::standard;
    };
    const auto inkNow = [&] {
        return DesktopDashboardPalette::forDarkDesktopAppearance(model->usesDarkDesktopAppearance.peek()).ink;
    };
    const auto expectKept = [&](const char* change) {
        SCOPED_TRACE(change);
        EXPECT_EQ(todoCard.data(), cardOf(DesktopModule::todoList)) << "the to-do card was made anew";
        EXPECT_EQ(noteCard.data(), cardOf(DesktopModule::notepad)) << "the note card was made anew";
        EXPECT_EQ(chatCard.data(), cardOf(DesktopModule::aiChat)) << "the chat card was made anew";
        EXPECT_TRUE(field && transcript && composer) << "a widget of the user's state went";
    };

    // The to-do field, half typed.
    field->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(typeKeyByKey(field, QStringLiteral("Buy fi")));
    const int standardFieldSize = field->font().pixelSize() > 0 ? field->font().pixelSize() : field->font().pointSize();
    darken();
    settle();
    expectKept("dark appearance, typing a to-do");
    ASSERT_TRUE(field);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_EQ(field->text(), QStringLiteral("Buy fi"));
    EXPECT_EQ(field->palette().color(QPalette::Text).rgb(), inkNow().rgb()) << "the field kept the light ink";
    enlarge();
    settle();
    expectKept("larger text, typing a to-do");
    ASSERT_TRUE(field);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_GT(field->font().pixelSize() > 0 ? field->font().pixelSize() : field->font().pointSize(), standardFieldSize)
        << "the field kept its text size";
    ASSERT_TRUE(typeKeyByKey(field, QStringLiteral("lm")));
    ASSERT_TRUE(pressReturn(field));
    ASSERT_EQ(model->todoItems.peek().size(), 1u);
    EXPECT_EQ(model->todoItems.peek().front().text, "Buy film");

    // The note, edited with its caret inside the text.
    QAbstractButton* edit = nullptr;
    for (QAbstractButton* button : noteCard->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Edit note")) {
            edit = button;
        }
    }
    ASSERT_NE(edit, nullptr);
    edit->click();
    settle();
    const QPointer<QPlainTextEdit> note = noteCard->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(note);
    ASSERT_EQ(QApplication::focusWidget(), note.data());
    ASSERT_TRUE(typeKeyByKey(note, QStringLiteral("Frame print")));
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(note, Qt::Key_Left);
    }
    ASSERT_TRUE(typeKeyByKey(note, QStringLiteral("the ")));
    darken();
    settle();
    enlarge();
    settle();
    expectKept("dark appearance and text size, editing the note");
    ASSERT_TRUE(note);
    EXPECT_EQ(QApplication::focusWidget(), note.data());
    EXPECT_EQ(note->textCursor().position(), 10) << "the caret moved";
    ASSERT_TRUE(typeKeyByKey(note, QStringLiteral("harbour ")));
    EXPECT_EQ(model->desktopNote.peek(), "Frame the harbour print");
    EXPECT_EQ(note->palette().color(QPalette::Text).rgb(), inkNow().rgb());

    // The chat: the transcript scrolled up, a draft in the focused composer.
    QScrollBar* scroll = transcript->verticalScrollBar();
    const int position = scroll->maximum() / 3;
    scroll->setValue(position);
    composer->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(typeKeyByKey(composer, QStringLiteral("What did")));
    darken();
    settle();
    testing::runEventsFor(400ms);
    expectKept("dark appearance, in the chat");
    ASSERT_TRUE(transcript && composer);
    EXPECT_EQ(scroll->value(), position) << "the transcript scrolled";
    EXPECT_EQ(QApplication::focusWidget(), composer.data());
    ASSERT_TRUE(typeKeyByKey(composer, QStringLiteral(" I say")));
    EXPECT_EQ(session->draft.peek(), "What did I say");
    auto* message = transcript->findChild<QWidget*>(QStringLiteral("ai-message-text"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->styleSheet().contains(
        QStringLiteral("rgba(%1,%2,%3,").arg(inkNow().red()).arg(inkNow().green()).arg(inkNow().blue())))
        << message->styleSheet().toStdString();
    // A larger text makes the card taller: the transcript follows its newest message then, as it does
    // whenever its view changes size; the draft and the focus stay.
    enlarge();
    settle();
    expectKept("text size, in the chat");
    EXPECT_EQ(QApplication::focusWidget(), composer.data());
    EXPECT_EQ(composer->draftText(), "What did I say");

    // The columns in the dark appearance with the larger text, over a dark wallpaper.
    QPalette wallpaper = window->palette();
    wallpaper.setColor(QPalette::Window, QColor(28, 30, 36));
    window->setPalette(wallpaper);
    window->setAutoFillBackground(true);
    settle();
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((artifacts / "dashboard-columns-restyled-dark-large.png").string())));
}

TEST_F(DashboardColumnCards, OnlyTheCardsAChangeConcernsAreMadeOrRemoved)
{
    model->setModule(DesktopModule::todoList, true);
    model->setModule(DesktopModule::notepad, true);
    model->setModule(DesktopModule::calculator, false);
    settle();
    // The cards as they are now, each by its module.
    const auto cardsNow = [this] {
        std::map<DesktopModule, QPointer<DesktopModuleCard>> cards;
        for (const auto& [side, column] : columns) {
            for (const DesktopModule module : column->listedModules()) {
                cards[module] = cardOf(module);
            }
        }
        return cards;
    };
    // The cards of `before` that are still the same ones, apart from `except`.
    const auto expectKept = [&](const std::map<DesktopModule, QPointer<DesktopModuleCard>>& before,
                                std::optional<DesktopModule> except) {
        for (const auto& [module, card] : before) {
            if (module != except) {
                EXPECT_TRUE(card && card.data() == cardOf(module)) << displayName(module).toStdString() << " made anew";
            }
        }
    };

    struct Step {
        const char* name;
        std::function<void()> change;
        // The one card that is made (shown, remade) or goes; none for a change that keeps every card.
        std::optional<DesktopModule> changedCard;
    };
    const DesktopSide todoSide = model->side(DesktopModule::todoList);
    const std::vector<Step> steps{
        {"a module shown", [&] { model->setModule(DesktopModule::calculator, true); }, DesktopModule::calculator},
        {"a module hidden", [&] { model->setModule(DesktopModule::calculator, false); }, DesktopModule::calculator},
        {"a module moved to the top of its column",
            [&] {
                model->moveModule(
                    DesktopModule::todoList, columnOf(DesktopModule::todoList).listedModules().front(), todoSide);
            },
            std::nullopt},
        {"the theme colour",
            [&] {
                model->halvaneThemeColor = HalvaneThemeColor{0.9, 0.3, 0.2};
            },
            std::nullopt},
        {"a module expanded", [&] { model->expandModule(DesktopModule::todoList); }, DesktopModule::todoList},
        {"the wallpaper tint's opacity", [&] { model->desktopWallpaperTintOpacity = 0.4; }, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = cardsNow();
        step.change();
        settle();
        expectKept(before, step.changedCard);
        if (step.changedCard) {
            const bool listed = cardOf(*step.changedCard) != nullptr;
            const auto found = before.find(*step.changedCard);
            const bool wasListed = found != before.end();
            if (listed && wasListed) {
                EXPECT_NE(found->second.data(), cardOf(*step.changedCard)) << "the card was not made anew";
            } else {
                EXPECT_NE(listed, wasListed) << "the card neither came nor went";
            }
        }
    }
    // The moved card is at the top of its column, laid out there.
    DesktopDashboardView& todoColumn = columnOf(DesktopModule::todoList);
    ASSERT_EQ(todoColumn.listedModules().front(), DesktopModule::todoList);
    for (const DesktopModule module : todoColumn.listedModules()) {
        if (module != DesktopModule::todoList) {
            EXPECT_LT(cardOf(DesktopModule::todoList)->y(), cardOf(module)->y());
        }
    }
}

TEST_F(DashboardColumnCards, TheModuleSearchShowsItsListWholeOverAColumnWithoutCards)
{
    for (const DesktopModule module : allDesktopModules()) {
        if (model->side(module) == DesktopSide::left) {
            model->setModule(module, false);
        }
    }
    settle();
    DesktopDashboardView& left = *columns[DesktopSide::left];
    ASSERT_TRUE(left.listedModules().empty());
    auto* editor = left.findChild<QLineEdit*>(QStringLiteral("moduleSearchEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("c"));
    settle();
    auto* list = left.findChild<QFrame*>(QStringLiteral("moduleSearchResults"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_GT(list->height(), 40) << "the list holds its rows";
    EXPECT_EQ(list->visibleRegion().boundingRect().size(), list->size()) << "the list is cut";
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the list took the focus from the field";
    // The list begins under the field.
    EXPECT_GE(list->mapToGlobal(QPoint(0, 0)).y(), editor->mapToGlobal(QPoint(0, editor->height())).y());
    left.hide();
    EXPECT_FALSE(list->isVisible()) << "the list stayed without its column";
}

// The earthquakes' and the tides' services on loopback peers that count what they are asked, while the
// user adds, removes, moves, expands, hides and restyles cards: each card's data is asked for once in
// its module's interval (300 s for the earthquakes, 6 hours for the tides), however often the
// dashboard changes around it; the interval's end asks again.
TEST_F(DashboardColumnCards, EachModulesDataIsAskedForOnceInItsIntervalWhateverTheDashboardDoes)
{
    testing::LoopbackHttpPeer usgs;
    usgs.setHandler([](const testing::RecordedHttpRequest&) -> testing::PeerResponse {
        return {200, {},
            R"({"features":[{"id":"us1","properties":{"mag":4.2,"place":"near Gilroy, California","time":1714550000000},)"
            R"("geometry":{"coordinates":[-121.5,37.0,8.1]}}]})"};
    });
    testing::LoopbackHttpPeer noaa;
    noaa.setHandler([](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.find("stations.json") != std::string::npos) {
            return {200, {}, R"({"stations":[{"id":"9414290","name":"San Francisco","lat":37.8063,"lng":-122.4659}]})"};
        }
        return {200, {},
            R"({"predictions":[{"t":"2024-05-01 10:00","v":"0.8"},{"t":"2024-05-01 11:00","v":"1.2"},)"
            R"({"t":"2024-05-01 12:00","v":"1.0"},{"t":"2024-05-01 13:00","v":"0.5"}]})"};
    });
    const testing::ScopedEnvironment usgsAddress("HALVANE_USGS_URL", usgs.baseUrl());
    registerEarthDataCards(EarthDataCardServices{});
    const auto tides = std::make_shared<RegionalTideClient>(
        std::make_shared<JMATideService>(std::make_shared<NetworkHttpTransport>(), "http://127.0.0.1:9"),
        std::make_shared<NOAATideService>(std::make_shared<NetworkHttpTransport>(), noaa.baseUrl()), nullptr);
    registerTideCard([tides] { return tides; });
    model->weatherLocationName = "Gilroy";
    model->weatherCountryCode = "US";
    model->weatherLatitude = 37.8;
    model->weatherLongitude = -122.4;
    model->setModule(DesktopModule::earthquakes, true);
    model->setModule(DesktopModule::tides, true);
    // Asks of a module's service: the earthquake lists, and the tide predictions (the stations come once).
    const auto asked = [&] {
        int predictions = 0;
        for (const auto& request : noaa.requests()) {
            predictions += request.target.find("stations.json") == std::string::npos ? 1 : 0;
        }
        return std::make_pair(static_cast<int>(usgs.requests().size()), predictions);
    };
    testing::runEventsWhile([&] { return asked().first == 0 || asked().second == 0; });
    const auto settleServed = [] { testing::runEventsFor(150ms); };
    settleServed();
    // One fetch of each (the tides' may take more than one request).
    const auto once = asked();
    ASSERT_EQ(once.first, 1);
    ASSERT_GE(once.second, 1);

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a card added", [&] { model->setModule(DesktopModule::calculator, true); }},
        {"a card removed", [&] { model->setModule(DesktopModule::calculator, false); }},
        {"the earthquakes moved to the other side",
            [&] {
                model->moveModule(DesktopModule::earthquakes, std::nullopt,
                    model->side(DesktopModule::earthquakes) == DesktopSide::left ? DesktopSide::right
                                                                                 : DesktopSide::left);
            }},
        {"the tides expanded", [&] { model->expandModule(DesktopModule::tides); }},
        {"the tides compact again", [&] { model->collapseModule(DesktopModule::tides); }},
        {"the tides hidden and shown again",
            [&] {
                model->setModule(DesktopModule::tides, false);
                settle();
                model->setModule(DesktopModule::tides, true);
            }},
        {"the dark appearance", [&] { model->usesDarkDesktopAppearance = !model->usesDarkDesktopAppearance.peek(); }},
        {"a larger text", [&] { model->appFontSize = AppFontSize::large; }},
        {"a to-do added", [&] { model->addTodoItem("Check the tide tables"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        settleServed();
        EXPECT_EQ(asked(), once);
    }
    ASSERT_NE(cardOf(DesktopModule::earthquakes), nullptr);
    ASSERT_NE(cardOf(DesktopModule::tides), nullptr);

    // The earthquakes' interval ends: their list is asked for again, the tides' not yet.
    fixture.clock->advance(std::chrono::seconds(300));
    testing::runEventsWhile([&] { return asked().first < 2; });
    settleServed();
    EXPECT_EQ(asked(), std::make_pair(2, once.second));
}

} // namespace dashboardcolumncardstest
} // namespace quillfen
