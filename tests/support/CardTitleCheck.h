#pragma once

// What the title row of a dashboard card draws: its title, and the symbol before it as a glyph of its
// own (not the stand-in dot of an unknown symbol), seen in the row's picture beside a bare title's.

#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QImage>
#include <QPixmap>

#include <string>
#include <vector>

namespace quillfen::testing {

// `palette` and `fontScale` are the column's.
inline std::vector<std::string> cardTitleProblems(const QWidget* card, const QString& expectedTitle,
    const QString& expectedSymbol, const DesktopDashboardPalette& palette, double fontScale)
{
    std::vector<std::string> problems;
    const auto* title = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly);
    if (title == nullptr)
        return {"the card has no title row"};
    if (title->title() != expectedTitle)
        problems.push_back("the title reads \"" + title->title().toStdString() + "\"");
    if (title->systemImage().value_or(QString()) != expectedSymbol)
        problems.push_back("the title's symbol is \"" + title->systemImage().value_or(QString()).toStdString() + "\"");
    if (systemSymbolGlyph(expectedSymbol) == QStringLiteral("\u2022"))
        problems.push_back(expectedSymbol.toStdString() + " has no glyph of its own");
    const QImage drawn = const_cast<DesktopModuleTitle*>(title)->grab().toImage();
    // The same title without a symbol, drawn in the card's palette and size: the symbol moves the title.
    DesktopModuleTitle bare(title->title(), std::nullopt, palette, fontScale);
    bare.resize(title->size());
    if (drawn == bare.grab().toImage())
        problems.push_back("the title row is drawn without its symbol");
    return problems;
}

} // namespace quillfen::testing
