#pragma once

#include <QIcon>

#include <string>

class QWidget;

namespace quillfen {

// The desktop icon standing for one of the chat window's symbol names ("folder", "doc.text", …): the
// icon theme's when it has one, else the widget style's.
QIcon aiChatSymbolIcon(const std::string& symbol, const QWidget* widget);

// An interface text of the chat window through the application's translations (English is the key).
QString aiChatText(const std::string& english);

} // namespace quillfen
