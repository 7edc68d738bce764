/*
 * Turns a refresh interval into its translated title.
 */
#include "Quillfen/XFeed/XFeedRefreshInterval.h"

#include <QCoreApplication>

namespace quillfen {

std::string title(XFeedRefreshInterval interval)
{
    // The starting text doubles as the title for sixtyMinutes, whose case only breaks; a value
    // outside the four cases would get it too.
    const char* english = "Every 60 minutes";
    switch (interval) {
    case XFeedRefreshInterval::manual:
        english = "Manual";
        break;
    case XFeedRefreshInterval::fifteenMinutes:
        english = "Every 15 minutes";
        break;
    case XFeedRefreshInterval::thirtyMinutes:
        english = "Every 30 minutes";
        break;
    case XFeedRefreshInterval::sixtyMinutes:
        break;
    }
    return QCoreApplication::translate("XFeedRefreshInterval", english).toStdString();
}

} // namespace quillfen
