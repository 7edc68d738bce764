#pragma once

// The application object of the suites that need Qt's event loop but no widgets: made on first use and
// kept until the program ends. Header-only, for the suites that link QtCore.

#include <QCoreApplication>
#include <clocale>

#include <string>

namespace quillfen::testing {

// Makes the application if there is none yet, named `programName`.
inline void ensureCoreApplication(const char* programName)
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    static QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
}

} // namespace quillfen::testing
