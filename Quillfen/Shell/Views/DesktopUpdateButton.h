#pragma once

#include "Quillfen/Dashboard/HalvaneThemeColor.h"

#include <QAbstractButton>
#include <QPointer>

namespace quillfen {

class AppUpdateController;

// The one button that installs an update: its title on the theme colour, or the download's progress
// while the installation runs (then it cannot be pressed). Its tooltip is the update's status line.
class DesktopUpdateButton final : public QAbstractButton {
    Q_OBJECT

public:
    DesktopUpdateButton(
        AppUpdateController& updates, HalvaneThemeColor themeColor, QString title, QWidget* parent = nullptr);

    void setThemeColor(HalvaneThemeColor color);
    // The label as drawn ("UPDATE", "42%").
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<AppUpdateController> m_updates;
    HalvaneThemeColor m_themeColor;
    QString m_title;
};

// Offers `updates` (none: nothing) to the dashboard's columns: they follow its version on offer and show
// this button, titled "UPDATE", in the model's theme colour.
void offerUpdatesToDashboard(AppUpdateController* updates);

} // namespace quillfen
