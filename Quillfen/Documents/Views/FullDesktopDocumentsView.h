#pragma once

#include "Quillfen/Dashboard/Views/FullDesktopUnavailablePage.h"

namespace quillfen {

// The documents page of Dera Dovodov: the documents model's progress while an operation runs and its
// message, over the line that says the documents archive is not available on this build.
class FullDesktopDocumentsView final : public FullDesktopUnavailablePage {
    Q_OBJECT

public:
    explicit FullDesktopDocumentsView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace quillfen
