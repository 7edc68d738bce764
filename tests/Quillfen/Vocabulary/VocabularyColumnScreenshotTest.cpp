// The vocabulary card last in a full left column on a virtual X display: a card of long sentences, at
// the Standard and the Large text size, scrolled to the column's end as the wheel does, shows its footer
// inside the card and the column. The pictures are kept under the build folder's test-artifacts.
#include "VocabularyCardTestSupport.h"

#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::vocabularycolumntest {

using namespace std::chrono_literals;
using vocabularytesting::VocabularyAppModel;

constexpr const char* childVariable = "QUILLFEN_VOCABULARY_COLUMN_CHILD";

// A dark wallpaper behind the column.
class Wallpaper final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1d, 0x2b, 0x3a));
    }
};

QRect frameIn(const QWidget& widget, const QWidget& ancestor)
{
    return QRect(widget.mapTo(&ancestor, QPoint(0, 0)), widget.size());
}

TEST(VocabularyColumnScreenshot, ChildShowsTheFullColumn)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheLastCardScrollsToItsFooter";
    }
    vocabularytesting::application();
    registerVocabularyCards();
    int round = 0;
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        SCOPED_TRACE(size == AppFontSize::standard ? "standard text" : "large text");
        VocabularyAppModel f;
        f.catalogue.pages = [](VocabularyDifficulty, std::int64_t) -> VocabularyResult<VocabularyCatalogPage> {
            return VocabularyCatalogPage{"r1", std::nullopt,
                {VocabularyStudyCard{"lighthouse keeper", "灯台守", "とうだいもり",
                    "Every evening the lighthouse keeper climbed the spiral stairs, polished the great lens and lit "
                    "the lamp that guided the fishing boats home through the fog.",
                    "毎晩、灯台守はらせん階段を上り、大きなレンズを磨いて、霧の中を漁船が港へ帰れるようにランプを灯した"
                    "。",
                    VocabularyCatalogSource{"tk-reference-382", 77, "r1", 3}}}};
        };
        AppModel& model = *f.model;
        model.appFontSize = size;
        model.usesDarkDesktopAppearance = true;
        // Tall cards first (their content is not built here: each keeps its estimated height), the
        // vocabulary card last, all on the left.
        for (const DesktopModule module :
            {DesktopModule::documents, DesktopModule::weather, DesktopModule::vocabularyStudy}) {
            model.setModule(module, true);
            model.moveModule(module, std::nullopt, DesktopSide::left);
        }
        Wallpaper window;
        window.setWindowTitle(QStringLiteral("Dashboard column"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        DesktopDashboardView::Configuration configuration;
        configuration.side = DesktopSide::left;
        configuration.maximumPanelHeight = 720;
        auto* column = new DesktopDashboardView(model, configuration, &window);
        layout->addWidget(column);
        window.show();
        ASSERT_EQ(column->listedModules().back(), DesktopModule::vocabularyStudy);
        for (int i = 0; i < 20 && !model.vocabularyStudyDashboardHeight.peek(); ++i) {
            f.settle();
        }
        ASSERT_TRUE(model.vocabularyStudyDashboardHeight.peek()) << "the card measured itself";
        // The card of long sentences needs more than the card's estimate: the case where a card cut to
        // its estimate loses its footer.
        EXPECT_GT(
            *model.vocabularyStudyDashboardHeight.peek() + dashboardCardTitleRowHeight, 272 * estimateScale(size));
        quillfen::testing::runEventsFor(500ms);
        auto* card = column->findChild<QWidget*>(QStringLiteral("card-vocabularyStudy"));
        ASSERT_NE(card, nullptr);
        auto* module = card->findChild<DesktopVocabularyStudyModule*>();
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(module->body(), DesktopVocabularyStudyModule::Body::card);
        EXPECT_EQ(window.height(), 720) << "the column is full";
        // To the end, as the wheel scrolls.
        auto* stack = column->findChild<QScrollArea*>();
        ASSERT_NE(stack, nullptr);
        stack->verticalScrollBar()->setValue(stack->verticalScrollBar()->maximum());
        quillfen::testing::runEventsFor(300ms);
        auto* footer = module->findChild<QLabel*>(QStringLiteral("vocabularyFooterText"));
        ASSERT_NE(footer, nullptr);
        ASSERT_TRUE(footer->isVisible());
        const QRect footerInCard = frameIn(*footer, *card);
        EXPECT_LE(footerInCard.bottom(), card->height() - 1) << "the footer lies below the card's end";
        const QRect footerInView = frameIn(*footer, *stack->viewport());
        EXPECT_LE(footerInView.bottom(), stack->viewport()->height() - 1) << "the footer cannot be scrolled to";
        EXPECT_GE(footerInView.top(), 0);
        std::cout << "READY " << window.winId() << std::endl;
        quillfen::testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
        window.hide();
    }
}

TEST(VocabularyColumnScreenshot, TheLastCardScrollsToItsFooter)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("VocabularyColumnScreenshot.ChildShowsTheFullColumn", childVariable,
        {std::string("vocabulary-column-standard.png"), std::string("vocabulary-column-large.png")});
}

} // namespace quillfen::vocabularycolumntest
