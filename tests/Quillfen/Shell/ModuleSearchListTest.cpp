// The module search of a dashboard column: while the user types, the list under the field shows its
// rows whole, for every query, and the "No modules found" line when nothing matches.
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "ShellTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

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

// A left column on a model over fakes, shown, with its search field and the list of its results.
struct SearchColumn {
    SearchColumn()
    {
        testing::ensureShellTestApplication();
        DesktopDashboardView::Configuration left;
        left.side = DesktopSide::left;
        left.displayContext = DesktopDisplayContext::primary;
        left.maximumPanelHeight = 900;
        view = std::make_unique<DesktopDashboardView>(*model, left);
        view->show();
        QApplication::processEvents();
        editor = view->findChild<QLineEdit*>(QStringLiteral("moduleSearchEditor"));
        list = view->findChild<QFrame*>(QStringLiteral("moduleSearchResults"));
    }

    testing::ShellModelFixture models;
    std::unique_ptr<AppModel> model = models.makeModel();
    std::unique_ptr<DesktopDashboardView> view;
    QLineEdit* editor = nullptr;
    QFrame* list = nullptr;
};

TEST(ModuleSearchList, TheListShowsItsRowsWholeWhileTyping)
{
    SearchColumn column;
    QLineEdit* editor = column.editor;
    QFrame* list = column.list;
    ASSERT_NE(editor, nullptr);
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

// A row shows the module's name as it is written: the "&" of "Moon & Solar System" stays (a button
// would otherwise take it for the mark of a shortcut letter and show "Moon Solar System").
TEST(ModuleSearchList, ARowShowsTheNameAsWritten)
{
    SearchColumn column;
    QLineEdit* editor = column.editor;
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    type(*editor, QStringLiteral("lunar"));
    ASSERT_NE(column.list, nullptr);
    const auto rows = column.list->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(rows.size(), 1);
    // What the row shows and what assistive technologies read: the text with the shortcut marks taken out.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(rows.front());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text(QAccessible::Name).startsWith(QStringLiteral("Moon & Solar System")))
        << shown->text(QAccessible::Name).toStdString();
}

} // namespace modulesearchlisttest
} // namespace quillfen
