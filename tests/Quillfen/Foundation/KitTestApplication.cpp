#include "KitTestApplication.h"

#include <QCoreApplication>
#include <clocale>

namespace quillfen::testing {

QCoreApplication& kitTestApplication()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "foundation_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    return application;
}

} // namespace quillfen::testing
