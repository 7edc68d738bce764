#include "KitTestApplication.h"

#include <QCoreApplication>

namespace quillfen::testing {

QCoreApplication& kitTestApplication()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "foundation_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

} // namespace quillfen::testing
