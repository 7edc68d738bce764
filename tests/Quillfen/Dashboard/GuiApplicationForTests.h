#pragma once

class QGuiApplication;

namespace quillfen::testing {

// The one GUI application of a test process (fonts and screens need it), created on first use and
// destroyed when the tests end, before the process's static objects go.
QGuiApplication& guiApplication();

} // namespace quillfen::testing
