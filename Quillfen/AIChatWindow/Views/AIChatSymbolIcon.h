#pragma once

#include <QIcon>

#include <string>

class QColor;
class QWidget;

namespace quillfen {

// The desktop icon standing for one of the chat window's symbol names ("folder", "doc.text", …): the
// icon theme's when it has one, else the widget style's.
QIcon aiChatSymbolIcon(const std::string& symbol, const QWidget* widget);

// The line symbols of the chat card's header, history menu and empty state, drawn in `ink` at any size
// (sharp at every pixel ratio, faded when disabled): "trash", "clock.arrow.circlepath", "chevron.down",
// the menu's "plus.bubble", "folder", "ladybug", "doc.text.magnifyingglass", "checkmark" and
// "bubble.left", and "bubble.left.and.bubble.right" and "key". Drawing them reads no picture file, so
// the card's first screen loads none of the picture format plugins (Qt's reader loads every one of
// them to guess a file's format). An empty icon for another name.
QIcon aiChatLineSymbol(const std::string& symbol, const QColor& ink);

// An interface text of the chat window through the application's translations (English is the key).
QString aiChatText(const std::string& english);

} // namespace quillfen
