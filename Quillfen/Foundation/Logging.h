#pragma once

#include <QLoggingCategory>

// Logging categories of the application are named "com.quillfen.Halvane.<Category>", so that the
// journal and QT_LOGGING_RULES can select them by subsystem and category. In one source file:
//
//     QUILLFEN_LOGGING_CATEGORY(lcAppModel, "AppModel")
//
// and, where other files need it, in a header:
//
//     QUILLFEN_DECLARE_LOGGING_CATEGORY(lcAppModel)
//
// Never log a secret, a key, a token or the text of a user's document.
#define QUILLFEN_LOGGING_SUBSYSTEM "com.quillfen.Halvane"
#define QUILLFEN_LOGGING_CATEGORY(identifier, category)                                                                \
    Q_LOGGING_CATEGORY(identifier, QUILLFEN_LOGGING_SUBSYSTEM "." category)
#define QUILLFEN_DECLARE_LOGGING_CATEGORY(identifier) Q_DECLARE_LOGGING_CATEGORY(identifier)

namespace quillfen {

// The full name of a category, "com.quillfen.Halvane." followed by `category`.
inline QString loggingCategoryName(const QString& category)
{
    return QStringLiteral(QUILLFEN_LOGGING_SUBSYSTEM ".") + category;
}

} // namespace quillfen
