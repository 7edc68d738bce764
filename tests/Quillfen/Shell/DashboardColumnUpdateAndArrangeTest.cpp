// The dashboard's columns with the program's update controller and in arrange mode: an update on offer
// puts the "UPDATE" button into the one column of the screen that carries it, and that column and its
// panel grow by the button's row and shrink again when the offer goes; arrange-mode tiles show their
// module's card, which takes no click, with the remove button and the handle over it; the vocabulary
// card shown expanded measures only its own view. A picture of the columns with the update button and
// one in arrange mode are kept under the build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DashboardUpdateOffer.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "ShellTestSupport.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <set>

namespace quillfen {
namespace dashboardcolumnupdatetest {

using namespace std::chrono_literals;
using M = DesktopModule;
using S = DesktopSide;

// The shell's children draw on the display their parent started when this variable is set.
constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

void settle()
{
    testing::runEventsFor(100ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void arrange(AppModel& model, const std::vector<std::pair<M, S>>& modules)
{
    std::set<M> visible;
    std::map<M, S> sides;
    std::vector<M> order;
    for (const auto& [module, side] : modules) {
        visible.insert(module);
        sides[module] = side;
        order.push_back(module);
    }
    model.applyDesktopLayout(DesktopLayoutPreset::normalizing(visible, sides, order));
}

// Offers the controller's updates to the dashboard for as long as it lives.
struct OfferedUpdates {
    OfferedUpdates() { offerUpdatesToDashboard(&controller); }
    ~OfferedUpdates() { offerUpdatesToDashboard(nullptr); }
    AppUpdateController controller{UpdaterEnablement{}, nullptr};

    void offer(const std::string& version)
    {
        UpdateItem item;
        item.displayVersion = version;
        controller.didFindValidUpdate(item);
    }
};

// Two columns, left and right, side by side in one window on the dark wallpaper's colour.
class Columns final : public QWidget {
public:
    explicit Columns(AppModel& model)
    {
        setObjectName(QStringLiteral("columnsWindow"));
        setStyleSheet(QStringLiteral("QWidget#columnsWindow { background: #1d2b3a; }"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        for (const S side : {S::left, S::right}) {
            DesktopDashboardView::Configuration configuration;
            configuration.side = side;
            configuration.maximumPanelHeight = 2000;
            columns[side] = new DesktopDashboardView(model, configuration, this);
            row->addWidget(columns[side], 0, Qt::AlignTop);
        }
        resize(760, 900);
    }
    std::map<S, DesktopDashboardView*> columns;
};

bool showsUpdateButton(const DesktopDashboardView& column)
{
    return column.updateButton() != nullptr && column.updateButton()->isVisibleTo(&column);
}

TEST(DashboardColumnUpdate, TheHeaderColumnCarriesTheButtonWhileAnUpdateIsOnOffer)
{
    testing::ShellModelFixture fixture;
    OfferedUpdates updates;
    auto model = fixture.makeModel();
    arrange(*model, {{M::clock, S::left}, {M::calculator, S::right}});
    Columns window(*model);
    window.show();
    settle();
    DesktopDashboardView& left = *window.columns[S::left];
    DesktopDashboardView& right = *window.columns[S::right];
    const int leftHeight = left.height();
    const int rightHeight = right.height();
    EXPECT_FALSE(showsUpdateButton(left));
    EXPECT_FALSE(showsUpdateButton(right));

    updates.offer("0.2");
    settle();
    ASSERT_TRUE(showsUpdateButton(left)) << "a module on the left: the left column carries it";
    EXPECT_FALSE(showsUpdateButton(right));
    EXPECT_EQ(left.height(), leftHeight + 44) << "the button's row and its spacing";
    EXPECT_EQ(right.height(), rightHeight);
    auto* button = qobject_cast<DesktopUpdateButton*>(left.updateButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), "UPDATE");
    // Below the header, above the cards.
    const QRect header = left.findChild<QWidget*>(QStringLiteral("columnHeader"))->geometry();
    EXPECT_GE(button->geometry().top(), header.bottom());
    EXPECT_LT(button->geometry().bottom(), left.card(M::clock)->mapTo(&left, QPoint(0, 0)).y());

    // Every module on the right: the right column carries it, the left one gives it up.
    arrange(*model, {{M::clock, S::right}, {M::calculator, S::right}});
    settle();
    EXPECT_FALSE(showsUpdateButton(left));
    EXPECT_TRUE(showsUpdateButton(right));

    // The offer goes: so do the button and its row.
    const int withButton = right.height();
    updates.controller.dismissUpdateInstallation();
    settle();
    EXPECT_FALSE(showsUpdateButton(right));
    EXPECT_EQ(right.height(), withButton - 44);
}

TEST(DashboardColumnUpdate, ThePanelsFollowTheOfferOnTheirOwn)
{
    testing::ShellModelFixture fixture;
    OfferedUpdates updates;
    auto model = fixture.makeModel();
    arrange(*model, {{M::clock, S::left}, {M::calculator, S::right}});
    const FakeScreenProvider screens({FakeScreenProvider::builtInScreen()});
    DesktopDashboardPanels panels(*model, screens);
    panels.updatePanels();
    settle();
    std::map<S, int> before;
    for (const DesktopPanelKey& key : panels.keys()) {
        before[key.side] = panels.panel(key)->height();
    }
    ASSERT_EQ(before.size(), 2U);

    // Nobody calls updatePanels: the panels hear the offer themselves.
    updates.offer("0.2");
    settle();
    for (const DesktopPanelKey& key : panels.keys()) {
        EXPECT_EQ(panels.panel(key)->height(), before[key.side] + (key.side == S::left ? 44 : 0))
            << (key.side == S::left ? "left" : "right");
    }
    updates.controller.dismissUpdateInstallation();
    settle();
    for (const DesktopPanelKey& key : panels.keys()) {
        EXPECT_EQ(panels.panel(key)->height(), before[key.side]);
    }
}

TEST(DashboardColumnArrange, TilesShowTheirCardWhichTakesNoClick)
{
    testing::ShellModelFixture fixture;
    registerSystemCards();
    auto model = fixture.makeModel();
    arrange(*model, {{M::calculator, S::left}, {M::clock, S::left}});
    Columns window(*model);
    window.show();
    settle();
    DesktopDashboardView& left = *window.columns[S::left];

    model->isReorderingDesktopModules = true;
    settle();
    DesktopModuleCard* tile = left.card(M::calculator);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(tile->presentation().arranging);
    auto* remove = tile->findChild<QAbstractButton*>(QStringLiteral("removeModuleButton"));
    ASSERT_NE(remove, nullptr);
    // The calculator's keys are there, under the tile's remove button (the card's title button is not).
    const auto buttons = tile->findChildren<QAbstractButton*>();
    int keys = 0;
    for (QAbstractButton* key : buttons) {
        if (key == remove || !key->isVisibleTo(tile)) {
            continue;
        }
        ++keys;
        // Where a key shows, a press reaches the tile, not the key.
        const QPoint centre = key->mapTo(tile, key->rect().center());
        QWidget* hit = tile->childAt(centre);
        EXPECT_TRUE(hit == nullptr || !(hit == key || key->isAncestorOf(hit)))
            << key->text().toStdString() << " takes the press";
    }
    EXPECT_GT(keys, 5) << "the tile shows the calculator's keys";
    // The controls stand over the tile's top trailing corner and take their clicks.
    const QRect controls = tile->findChild<QWidget*>(QStringLiteral("arrangeTileControls"))->geometry();
    EXPECT_EQ(controls.top(), 3);
    EXPECT_EQ(tile->width() - controls.right() - 1, 3);
    EXPECT_EQ(tile->childAt(remove->mapTo(tile, remove->rect().center())), remove);
    testing::click(remove);
    settle();
    EXPECT_FALSE(model->desktopLayout(DesktopDisplayContext::primary).visibleModules.contains(M::calculator));
}

TEST(DashboardColumnArrange, TheExpandedVocabularyCardLeavesTheColumnsHeightAlone)
{
    testing::ShellModelFixture fixture;
    registerVocabularyCards();
    auto model = fixture.makeModel();
    arrange(*model, {{M::vocabularyStudy, S::left}});
    Columns window(*model);
    window.show();
    settle();
    const auto columnHeight = model->vocabularyStudyDashboardHeight.peek();
    ASSERT_TRUE(columnHeight.has_value()) << "the column's card measures itself into the model";

    QWidget expandedWindow;
    DesktopDashboardView::Configuration configuration;
    configuration.expandedModule = M::vocabularyStudy;
    configuration.expandedPresentationWidth = 720;
    configuration.displayID = "expanded-module";
    auto* expanded = new DesktopDashboardView(*model, configuration, &expandedWindow);
    expandedWindow.resize(760, 700);
    expandedWindow.show();
    settle();
    ASSERT_TRUE(expanded->expandedContentHeight().has_value()) << "the expanded card measured itself";
    EXPECT_NE(*expanded->expandedContentHeight(), *columnHeight) << "wider, so of another height";
    EXPECT_EQ(model->vocabularyStudyDashboardHeight.peek(), columnHeight) << "the column's card height stays";
    EXPECT_EQ(expanded->preferredSize().height(),
        static_cast<int>(std::lround(
            *expanded->expandedContentHeight() + dashboardCardTitleRowHeight + dashboardCardTitleSpacing + 28)));
}

TEST(DashboardColumnUpdateScreenshot, ChildShowsTheColumns)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ColumnsOnAVirtualDisplay";
    }
    testing::ShellModelFixture fixture;
    registerSystemCards();
    OfferedUpdates updates;
    auto model = fixture.makeModel();
    model->usesDarkDesktopAppearance = true;
    arrange(*model, {{M::clock, S::left}, {M::calculator, S::left}, {M::todoList, S::right}});
    Columns window(*model);
    window.setWindowTitle(QStringLiteral("Columns"));
    updates.offer("0.2");
    window.show();
    testing::runEventsFor(1000ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    model->isReorderingDesktopModules = true;
    testing::runEventsFor(1000ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".2");
    window.hide();
}

TEST(DashboardColumnUpdateScreenshot, ColumnsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("DashboardColumnUpdateScreenshot.ChildShowsTheColumns", childVariable,
        {std::string("dashboard-columns-update-button.png"), std::string("dashboard-columns-arranging.png")});
}

} // namespace dashboardcolumnupdatetest
} // namespace quillfen
