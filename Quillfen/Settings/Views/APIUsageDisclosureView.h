#pragma once

#include <QDialog>

#include <functional>

class QUrl;

namespace quillfen {

// The data sources and network use sheet: a header, the scrolling rows of the outside services and
// local-only features, a closing note, links to the providers' terms, and "Done" (also Return).
class APIUsageDisclosureView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 570;
    static constexpr int sheetHeight = 590;

    // `openURL` opens a link (the desktop's handler when empty).
    explicit APIUsageDisclosureView(std::function<void(const QUrl&)> openURL = {}, QWidget* parent = nullptr);
};

} // namespace quillfen
