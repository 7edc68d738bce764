// The module search of a dashboard column: while the user types, the list under the field shows its
// rows whole, for every query, and the "No modules found" line when nothing matches.
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillfen {
namespace modulesearchlisttest {

void type(QLineEdit& editor, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&editor, &press);
        QApplication::processEvents();
    }
    QApplication::processEvents();
}

TEST(ModuleSearchList, TheListShowsItsRowsWholeWhileTyping)
{
    testing::ensureShellTestApplication();
    testing::ShellModelFixture models;
    auto model = models.makeModel();
    DesktopDashboardView::Configuration left;
    left.side = DesktopSide::left;
    left.displayContext = DesktopDisplayContext::primary;
    left.maximumPanelHeight = 900;
    DesktopDashboardView view(*model, left);
    view.show();
    QApplication::processEvents();
    auto* editor = view.findChild<QLineEdit*>(QStringLiteral("moduleSearchEditor"));
    ASSERT_NE(editor, nullptr);
    auto* list = view.findChild<QFrame*>(QStringLiteral("moduleSearchResults"));
    ASSERT_NE(list, nullptr);
    editor->setFocus();

    struct Step {
        const char* typed;
        bool matches;
    };
    // Each step types on from the last: the list is rebuilt at every key.
    for (const Step& step : {Step{"c", true}, Step{"a", true}, Step{"lendar", true}, Step{"zzz", false}}) {
        type(*editor, QString::fromLatin1(step.typed));
        SCOPED_TRACE(editor->text().toStdString());
        ASSERT_TRUE(list->isVisible());
        QList<QWidget*> rows;
        for (QWidget* row : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisible()) {
                rows << row;
            }
        }
        ASSERT_FALSE(rows.isEmpty()) << "an empty strip";
        int rowsHeight = 0;
        for (const QWidget* row : rows) {
            EXPECT_TRUE(list->rect().contains(row->geometry())) << "a row outside the list";
            EXPECT_GE(row->height(), row->sizeHint().height()) << "a row cut";
            rowsHeight += row->height();
            if (!step.matches) {
                const auto* none = qobject_cast<const QLabel*>(row);
                ASSERT_NE(none, nullptr);
                EXPECT_EQ(none->text(), QStringLiteral("No modules found"));
            } else {
                EXPECT_NE(qobject_cast<const QPushButton*>(row), nullptr);
            }
        }
        EXPECT_GE(list->height(), rowsHeight);
    }
}

} // namespace modulesearchlisttest
} // namespace quillfen
