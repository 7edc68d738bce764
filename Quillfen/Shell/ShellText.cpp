/*
 * Translates shell texts through Qt under one shared context name.
 */
#include "Quillfen/Shell/ShellText.h"

#include <QCoreApplication>

namespace quillfen {

QString shellText(const char* english)
{
    return QCoreApplication::translate("Zentrova", english);
}

} // namespace quillfen
