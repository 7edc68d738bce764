// The to-do list card in a dashboard column sized by the height estimates, and in the expanded module
// panel, at the states a user meets: no items, a few with a done one, more than six, a thousand scrolled
// halfway with the list not being saved. The card names the
// list once, in its title row (which holds "CLEAR DONE"), and its add row lies whole within the card.
// The states are pictured under the build folder's test-artifacts.
#include "PlannerTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::todocardstatestest {

using namespace std::chrono_literals;

namespace {

// Puts the to-do card into a fixed set of states and checks its frame and contents in each. Each
// state is applied to a model of its own; the card is then built over that model, in a single-card
// column and in an expanded panel, and one shared checker returns its complaints as strings, so a
// failure can name the state and the place. Another test clicks the clear button and runs the same
// checker on what is left. The pictures take two processes: one test starts the other as a child,
// which lays all the states out in one window and waits there.
struct CardState {
    const char* name;
    int items;
    // Needs at least two items, since the second one is the one marked done.
    bool oneDone;
    // The row scrolled to the top of the list, and whether the list says it is not being saved.
    int scrolledTo = 0;
    bool unsaved = false;
};

// The order matters to callers: index 1 is the state with a done item, used by the clear test and
// the pictured panel, and index 3 is the one the picture grid moves to its second row.
const std::vector<CardState>& cardStates()
{
    static const std::vector<CardState> states = {{"no items", 0, false}, {"three items, one done", 3, true},
        {"eight items", 8, false}, {"1,000 items scrolled to the 500th, not saved", 1000, false, 499, true}};
    return states;
}

void apply(AppModel& model, const CardState& state)
{
    model.usesDarkDesktopAppearance.set(true);
    std::vector<DesktopTodoItem> items;
    for (int i = 0; i < state.items; ++i) {
        DesktopTodoItem item;
        item.id = QUuid::createUuid();
        item.text = "Task number " + std::to_string(i + 1) + " for the week";
        items.push_back(item);
    }
    model.todoItems = items;
    // The toggle finds its item by id in the model, so the list has to be assigned first.
    if (state.oneDone)
        model.toggleTodoCompletion(model.todoItems.peek()[1].id);
    model.todoItemsAreUnsaved = state.unsaved;
}

void scroll(const DesktopModuleCard* card, const CardState& state)
{
    // Counts 28 pixels to a row: 499 gives 13,972, which brings "Task number 500" to the top. The
    // scroll bar clamps values to its range, so this has to run after the layout has given the
    // list its full range; before that the value would be cut short.
    if (auto* content = card != nullptr ? card->findChild<DesktopTodoListModule*>() : nullptr)
        content->scrollArea()->verticalScrollBar()->setValue(state.scrolledTo * 28);
}

// A dashboard view that shows the to-do list as the expanded module panel's body.
std::unique_ptr<DesktopDashboardView> expandedPanel(AppModel& model, QWidget* parent = nullptr)
{
    DesktopDashboardView::Configuration configuration;
    configuration.expandedModule = DesktopModule::todoList;
    configuration.expandedPresentationWidth = 460;
    auto panel = std::make_unique<DesktopDashboardView>(model, configuration, parent);
    panel->show();
    // The events run before the preferred size is read, so that it is taken from a panel already
    // shown and laid out; the second wait lets the layout settle at the new size.
    testing::runEventsFor(200ms);
    panel->resize(panel->preferredSize());
    testing::runEventsFor(100ms);
    return panel;
}

DesktopModuleCard* todoCard(const QWidget& view)
{
    for (auto* card : view.findChildren<DesktopModuleCard*>()) {
        // Visibility is judged relative to the view, so a card hidden inside it is passed over
        // even if it is of the right module.
        if (card->module() == DesktopModule::todoList && card->isVisibleTo(&view))
            return card;
    }
    return nullptr;
}

// Everything that goes wrong with `card` as the to-do list's frame, given the model's items.
std::vector<std::string> problems(const DesktopModuleCard* card, const AppModel& model)
{
    // The two missing-widget cases return at once because everything below dereferences the card
    // and its list; later findings are gathered, so one run reports them together.
    if (card == nullptr)
        return {"no to-do card is shown"};
    const auto* content = card->findChild<DesktopTodoListModule*>();
    if (content == nullptr)
        return {"the card has no to-do list"};
    std::vector<std::string> found = testing::cardFrameProblems(card, content);
    int titles = 0;
    for (const auto* title : card->findChildren<DesktopModuleTitle*>())
        titles += title->isVisibleTo(card) ? 1 : 0;
    if (titles != 1)
        found.push_back(std::to_string(titles) + " titles are shown");
    const QWidget* addField = content->addField();
    // The row is the field's parent widget, mapped to the card's coordinates so that it can be
    // compared with the card's own rectangle.
    const QRect addRow(addField->parentWidget()->mapTo(card, QPoint(0, 0)), addField->parentWidget()->size());
    if (!addField->isVisibleTo(card) || !card->rect().contains(addRow))
        found.push_back(testing::describe(addField->parentWidget(), addRow) + " is not whole in the card");
    const QLabel* unsaved = content->unsavedNotice();
    const QRect unsavedRect(unsaved->mapTo(card, QPoint(0, 0)), unsaved->size());
    // A mismatch is reported in either direction, a missing notice or a needless one; its position
    // is checked only when it is rightly shown.
    if (unsaved->isVisibleTo(card) != model.todoItemsAreUnsaved.peek())
        found.push_back(model.todoItemsAreUnsaved.peek() ? "the list does not say it is not saved"
                                                         : "the list says it is not saved while it is");
    else if (unsaved->isVisibleTo(card) && !card->rect().contains(unsavedRect))
        found.push_back(testing::describe(unsaved, unsavedRect) + " is not whole in the card");
    const auto& items = model.todoItems.peek();
    const bool anyDone = std::any_of(items.begin(), items.end(), [](const auto& item) { return item.isCompleted; });
    const QWidget* clear = content->clearDoneButton();
    if (clear->isVisibleTo(card) != anyDone)
        found.push_back(anyDone ? "\"CLEAR DONE\" is hidden" : "\"CLEAR DONE\" shows with nothing done");
    // The button's bottom edge may reach 20 pixels from the card's top: y 4 with height 16 passes,
    // y 5 is reported.
    if (anyDone && clear->mapTo(card, QPoint(0, 0)).y() + clear->height() > 20)
        found.push_back("\"CLEAR DONE\" is not in the title row");
    return found;
}

constexpr const char* childVariable = "QUILLFEN_TODO_CARD_STATES_CHILD";

} // namespace

TEST(TodoCardStates, EveryStateShowsOneTitleAndFitsTheCardsFrame)
{
    registerPlannerCards();
    for (const CardState& state : cardStates()) {
        plannertesting::PlannerTestModel fixture;
        AppModel& model = *fixture.model;
        apply(model, state);
        {
            // The inner scope destroys the column before the panel is built, so the two never
            // watch the same model at once.
            testing::SingleCardColumn shown(model, DesktopModule::todoList);
            for (const std::string& problem : problems(shown.card(), model))
                ADD_FAILURE() << state.name << " in a column: " << problem;
        }
        const auto panel = expandedPanel(model);
        for (const std::string& problem : problems(todoCard(*panel), model))
            ADD_FAILURE() << state.name << " in the expanded panel: " << problem;
    }
}

TEST(TodoCardStates, ClearDoneInTheTitleRowClearsTheDoneItems)
{
    registerPlannerCards();
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    apply(model, cardStates()[1]);
    testing::SingleCardColumn shown(model, DesktopModule::todoList);
    ASSERT_NE(shown.card(), nullptr);
    auto* content = shown.card()->findChild<DesktopTodoListModule*>();
    ASSERT_NE(content, nullptr);
    content->clearDoneButton()->click();
    // The applied state has three items with one done, so two remain.
    EXPECT_EQ(model.todoItems.peek().size(), 2U);
    shown.settle();
    // The card is asked for again after settling instead of reusing the earlier pointer. With
    // nothing done any more, the checker now expects the button to be hidden.
    ASSERT_NE(shown.card(), nullptr);
    for (const std::string& problem : problems(shown.card(), model))
        ADD_FAILURE() << problem;
}

TEST(TodoCardStates, ChildShowsTheStates)
{
    // The variable's value doubles as a path prefix: the test ends by waiting on that value with
    // ".1" added. Run without it, the test skips instead of waiting for a parent that isn't there.
    const char* done = std::getenv(childVariable);
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of StatesOnAVirtualDisplay";
    plannertesting::ensureWidgetApplication();
    registerPlannerCards();
    const auto& states = cardStates();
    // Declared before the window and the panel, so the models outlive the views built on them.
    std::vector<std::unique_ptr<plannertesting::PlannerTestModel>> fixtures;
    std::vector<std::unique_ptr<testing::SingleCardColumn>> columns;
    QWidget window;
    QGridLayout* grid = testing::showStatesWindow(window, QStringLiteral("To-do card states"), QSize(1000, 720));
    for (std::size_t i = 0; i < states.size(); ++i) {
        fixtures.push_back(std::make_unique<plannertesting::PlannerTestModel>());
        apply(*fixtures.back()->model, states[i]);
        columns.push_back(
            std::make_unique<testing::SingleCardColumn>(*fixtures.back()->model, DesktopModule::todoList, &window));
        // Three states in the first row; the fourth beside the expanded panel.
        const bool below = i >= 3;
        grid->addWidget(&columns.back()->column(), below ? 1 : 0, below ? 2 : static_cast<int>(i), Qt::AlignTop);
    }
    // The expanded panel of the second state, below the columns.
    const auto panel = expandedPanel(*fixtures[1]->model, &window);
    // The panel has two owners, its unique_ptr and its parent window. Being declared after the
    // window, it is destroyed first and removes itself from the parent, which avoids a double
    // delete.
    grid->addWidget(panel.get(), 1, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    testing::runEventsFor(300ms);
    for (std::size_t i = 0; i < states.size(); ++i)
        scroll(columns[i]->card(), states[i]);
    testing::runEventsFor(200ms);
    // Printed only once the scrolled lists have had time to repaint; std::endl flushes the line,
    // so it doesn't sit in a buffer during the wait.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(done) + ".1");
}

TEST(TodoCardStates, StatesOnAVirtualDisplay)
{
    // Keeps a child process from starting children of its own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The string must match the child test's suite and name, so renaming that test means changing
    // it here too.
    testing::captureChildPictures(
        "TodoCardStates.ChildShowsTheStates", childVariable, {std::string("todo-card-states.png")});
}

} // namespace quillfen::todocardstatestest
