#pragma once

#include <QWidget>

namespace quillfen {

class AppModel;
class DesktopDocumentsModule;

// The documents page of Dera Dovodov: the documents card, always expanded, laid out for the whole
// screen on the window background, with the theme colour, the desktop's appearance and the app-wide
// text size.
class FullDesktopDocumentsView final : public QWidget {
    Q_OBJECT

public:
    explicit FullDesktopDocumentsView(AppModel& model, QWidget* parent = nullptr);

    DesktopDocumentsModule* card() const { return m_card; }

private:
    void applyAppearance();

    AppModel& m_model;
    DesktopDocumentsModule* m_card = nullptr;
};

} // namespace quillfen
