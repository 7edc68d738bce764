#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <map>

namespace quillfen {

QIcon aiChatSymbolIcon(const std::string& symbol, const QWidget* widget)
{
    struct DesktopIcon {
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    static const std::map<std::string, DesktopIcon> icons{
        {"plus.bubble", {"list-add", QStyle::SP_FileDialogNewFolder}},
        {"folder", {"folder", QStyle::SP_DirIcon}},
        {"ladybug", {"tools-report-bug", QStyle::SP_MessageBoxWarning}},
        {"doc.text.magnifyingglass", {"edit-find", QStyle::SP_FileDialogContentsView}},
        {"checkmark", {"object-select", QStyle::SP_DialogApplyButton}},
        {"bubble.left", {"mail-message", QStyle::SP_FileDialogDetailedView}},
        {"doc.text", {"text-x-generic", QStyle::SP_FileIcon}},
        {"questionmark.square.dashed", {"dialog-question", QStyle::SP_MessageBoxQuestion}},
        {"clock.arrow.circlepath", {"document-open-recent", QStyle::SP_BrowserReload}},
        {"chevron.down", {"go-down", QStyle::SP_ArrowDown}},
        {"key", {"dialog-password", QStyle::SP_MessageBoxInformation}},
        {"trash", {"user-trash", QStyle::SP_TrashIcon}},
        {"bubble.left.and.bubble.right", {"user-available", QStyle::SP_MessageBoxInformation}},
    };
    const auto found = icons.find(symbol);
    if (found == icons.end()) {
        return {};
    }
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return QIcon::fromTheme(QString::fromLatin1(found->second.themeName), style->standardIcon(found->second.fallback));
}

QString aiChatText(const std::string& english)
{
    return QCoreApplication::translate("AIChat", english.c_str());
}

} // namespace quillfen
