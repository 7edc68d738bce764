// The accessible parts of a view that paints its own pieces: one child element per part, read afresh
// from the view, whether or not the view had an interface of its own before its parts were set.
#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(AccessibleParts, AViewListsItsPartsAfterItsWidgetsEvenWhenItsInterfaceCameFirst)
{
    testing::ensureWidgetApplication("dashboard_tests", "offscreen");
    QWidget view;
    view.setAccessibleName(QStringLiteral("Painted keys"));
    ASSERT_NE(QAccessible::queryAccessibleInterface(&view), nullptr) << "an interface before the parts";
    int count = 2;
    setAccessibleParts(&view, [&count] {
        std::vector<AccessiblePart> parts;
        for (int i = 0; i < count; ++i) {
            AccessiblePart part;
            part.name = QStringLiteral("Part %1").arg(i);
            part.rect = QRect(10 * i, 0, 10, 10);
            parts.push_back(part);
        }
        return parts;
    });
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Painted keys"));
    ASSERT_EQ(shown->childCount(), 2);
    EXPECT_EQ(shown->child(1)->text(QAccessible::Name), QStringLiteral("Part 1"));
    EXPECT_EQ(shown->child(1)->role(), QAccessible::Button);
    count = 3;
    EXPECT_EQ(shown->childCount(), 3) << "the parts are asked for again";
    EXPECT_EQ(shown->child(2)->text(QAccessible::Name), QStringLiteral("Part 2"));
}

} // namespace
} // namespace quillfen
